/* limit_walk.h -- the part the decoder-floor programs share: read a whole ZIP archive into memory
 * and hand each item's method, stored bytes, CRC-32 and size to a checking function. No Zip64, no
 * encryption: the benchmark corpus needs neither. */
#ifndef KS_BENCH_LIMIT_WALK_H
#define KS_BENCH_LIMIT_WALK_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

/* Returns nonzero when the item decodes to Size bytes whose CRC-32 is Crc. */
typedef int (*limit_check_fn)(uint32_t Method, const unsigned char* Data, uint32_t CompSize, uint32_t Crc,
                              uint32_t Size);

static uint32_t limit_le16(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}
static uint32_t limit_le32(const unsigned char* p) {
    return limit_le16(p) | limit_le16(p + 2) << 16;
}

/* The program's main: "NAME ARCHIVE"; prints the count of items and of bad ones. Exit status 1
 * when an item fails, 2 for a usage or read error. */
static int limit_main(int argc, char** argv, const char* Name, limit_check_fn Check) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s ARCHIVE\n", Name);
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
    while (e >= 0 && limit_le32(a + e) != 0x06054b50)
        --e;
    if (e < 0)
        return 2;
    uint32_t count = limit_le16(a + e + 10), cd = limit_le32(a + e + 16);
    int bad = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* c = a + cd;
        uint32_t method = limit_le16(c + 10), crc = limit_le32(c + 16), csize = limit_le32(c + 20);
        uint32_t usize = limit_le32(c + 24), lh = limit_le32(c + 42);
        cd += 46 + limit_le16(c + 28) + limit_le16(c + 30) + limit_le16(c + 32);
        const unsigned char* data = a + lh + 30 + limit_le16(a + lh + 26) + limit_le16(a + lh + 28);
        if (!Check(method, data, csize, crc, usize))
            ++bad;
    }
    free(a);
    printf("%u items, %d bad\n", count, bad);
    return bad ? 1 : 0;
}

#endif
