// KSCRC32.cpp -- bulk CRC-32: ISA-L's folding implementation where the build has it, zlib's
// word-wise one elsewhere.
//
// ISA-L chooses its code by the processor at run time: carry-less multiply folding (PCLMULQDQ or
// VPCLMULQDQ on x86-64, PMULL on arm64) where the processor has it, a table otherwise. Both
// libraries follow the same convention (preset and complement inside, a running value passed
// between calls), so the register is handed over the same way to either.
#include "archive/KSCRC32.h"

#include <zlib.h>

#include <algorithm>
#include <limits>

#ifndef KS_HAVE_ISAL
#define KS_HAVE_ISAL 0
#endif
#if KS_HAVE_ISAL
#include <isa-l/crc.h>
#endif

namespace ks {

std::uint32_t CRC32Bulk(std::uint32_t CRC, const void* Data, std::size_t DataSize) {
    if (Data == nullptr || DataSize == 0)
        return CRC;
#if KS_HAVE_ISAL
    return ~crc32_gzip_refl(~CRC, static_cast<const unsigned char*>(Data), DataSize);
#else
    // zlib presets and complements; undo both so that the register runs on unchanged.
    uLong c = static_cast<uLong>(~CRC & 0xFFFFFFFFu);
    auto p = static_cast<const Bytef*>(Data);
    constexpr std::size_t kMaxChunk = std::numeric_limits<uInt>::max() / 2;
    while (DataSize > 0) {
        const std::size_t n = std::min(DataSize, kMaxChunk);
        c = crc32(c, p, static_cast<uInt>(n));
        p += n;
        DataSize -= n;
    }
    return static_cast<std::uint32_t>(~c & 0xFFFFFFFFu);
#endif
}

std::uint32_t CRC32(std::uint32_t CRC, const void* Data, std::int32_t DataSize) {
    if (Data == nullptr || DataSize <= 0)
        return CRC;
    return CRC32Bulk(CRC, Data, static_cast<std::size_t>(DataSize));
}

void UpdateCRC32(const void* buf, std::int32_t Count, std::uint32_t& crc_32) {
    crc_32 = CRC32(crc_32, buf, Count);
}

} // namespace ks
