/* zlib_limit.c -- the floor for testing a ZIP archive: read the whole file into memory, then
 * inflate every item with zlib into a 1 MiB buffer and CRC it. Exit status 1 when an item fails. */
#include <string.h>
#include <zlib.h>

#include "limit_walk.h"

static int check(uint32_t Method, const unsigned char* Data, uint32_t CompSize, uint32_t Crc, uint32_t Size) {
    static unsigned char out[1 << 20];
    uLong got = crc32(0, Z_NULL, 0), total = 0;
    if (Method == 0) {
        got = crc32(got, Data, CompSize);
        total = CompSize;
    } else {
        z_stream s;
        memset(&s, 0, sizeof s);
        inflateInit2(&s, -15);
        s.next_in = (Bytef*)Data;
        s.avail_in = CompSize;
        int r;
        do {
            s.next_out = out;
            s.avail_out = sizeof out;
            r = inflate(&s, Z_NO_FLUSH);
            got = crc32(got, out, (uInt)(sizeof out - s.avail_out));
        } while (r == Z_OK);
        total = s.total_out;
        inflateEnd(&s);
    }
    return got == Crc && total == Size;
}

int main(int argc, char** argv) {
    return limit_main(argc, argv, "zlib_limit", check);
}
