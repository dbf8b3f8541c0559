/* isal_limit.c -- the floor for testing a ZIP archive with ISA-L: read the whole file into memory,
 * then inflate every item with ISA-L's streaming decoder into a 1 MiB buffer and CRC it with
 * ISA-L's CRC-32. No Zip64, no encryption: the benchmark corpus needs neither. Exit status 1 when
 * an item fails. */
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static uint32_t le16(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
static uint32_t le32(const unsigned char* p) {
    return le16(p) | le16(p + 2) << 16;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: isal_limit ARCHIVE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f)
        return 2;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char* a = malloc((size_t)size);
    if (!a || fread(a, 1, (size_t)size, f) != (size_t)size)
        return 2;
    fclose(f);
    long e = size - 22;
    while (e >= 0 && le32(a + e) != 0x06054b50)
        --e;
    if (e < 0)
        return 2;
    uint32_t count = le16(a + e + 10), cd = le32(a + e + 16);
    static unsigned char out[1 << 20];
    int bad = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* c = a + cd;
        uint32_t method = le16(c + 10), crc = le32(c + 16), csize = le32(c + 20), usize = le32(c + 24);
        uint32_t lh = le32(c + 42);
        cd += 46 + le16(c + 28) + le16(c + 30) + le16(c + 32);
        const unsigned char* data = a + lh + 30 + le16(a + lh + 26) + le16(a + lh + 28);
        uint32_t got = 0;
        uint64_t total = 0;
        if (method == 0) {
            got = crc32_gzip_refl(got, data, csize);
            total = csize;
        } else {
            static struct inflate_state s;
            isal_inflate_init(&s);
            s.crc_flag = ISAL_DEFLATE;
            s.next_in = (uint8_t*)data;
            s.avail_in = csize;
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
        if (got != crc || total != usize)
            ++bad;
    }
    free(a);
    printf("%u items, %d bad\n", count, bad);
    return bad ? 1 : 0;
}
