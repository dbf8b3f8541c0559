/* isal_limit.c -- the floor for testing a ZIP archive with ISA-L: read the whole file into memory,
 * then inflate every item with ISA-L's streaming decoder into a 1 MiB buffer and CRC it with
 * ISA-L's CRC-32. Exit status 1 when an item fails. */
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include "limit_walk.h"

static int check(uint32_t Method, const unsigned char* Data, uint32_t CompSize, uint32_t Crc, uint32_t Size) {
    static unsigned char out[1 << 20];
    uint32_t got = 0;
    uint64_t total = 0;
    if (Method == 0) {
        got = crc32_gzip_refl(got, Data, CompSize);
        total = CompSize;
    } else {
        static struct inflate_state s;
        isal_inflate_init(&s);
        s.crc_flag = ISAL_DEFLATE;
        s.next_in = (uint8_t*)Data;
        s.avail_in = CompSize;
        int r;
        do {
            s.next_out = out;
            s.avail_out = sizeof out;
            r = isal_inflate(&s);
            got = crc32_gzip_refl(got, out, sizeof out - s.avail_out);
            total += sizeof out - s.avail_out;
        } while (r == ISAL_DECOMP_OK && s.block_state != ISAL_BLOCK_FINISH &&
                 (s.avail_in > 0 || s.avail_out == 0));
    }
    return got == Crc && total == Size;
}

int main(int argc, char** argv) {
    return limit_main(argc, argv, "isal_limit", check);
}
