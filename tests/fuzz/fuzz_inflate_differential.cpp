// fuzz_inflate_differential.cpp -- arbitrary bytes as the deflate data of one item, extracted
// once with each deflate decoder of the build: both must reach the same verdict (sound, or the
// same native code) and, for a sound item, produce the same bytes. A difference aborts.
//
// Input: one control byte, then the item's stored data. Most such data would fail on its CRC-32
// alone and so hide what the decoders do, so the item's declared size and CRC-32 are taken from a
// reference decode of the data (zlib's raw inflate, up to the end of the stream, an error or
// 4 MiB); the control byte then keeps them, shifts the size by one either way, declares 0 bytes,
// or spoils the CRC-32.
//
// One divergence is known and let through: ISA-L builds Huffman tables from code length sets that
// zlib rejects as incomplete or over-subscribed ("invalid code lengths set", "invalid
// literal/lengths set", "invalid distances set"), for instance the distance codes of a block that
// uses none. Where ISA-L then produces exactly the bytes zlib produced before it rejected the set,
// the item's content is intact and only the verdicts differ (ISA-L sound, zlib not). Any other
// difference -- different bytes, a different code, or ISA-L failing where zlib does not -- aborts.
#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "archive/KSExcept.h"
#include "archive/KSInflater.h"
#include "archive/Kestrel.h"
#include "platform/KSException.h"
#include "platform/KSStreams.h"
#include "tests/fuzz/FuzzInputFile.h"

namespace {

using Bytes = std::vector<uint8_t>;

void Le16(Bytes& B, uint32_t V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}
void Le32(Bytes& B, uint32_t V) {
    Le16(B, V & 0xFFFF);
    Le16(B, V >> 16);
}

// What zlib's raw inflate produces from Data before it ends, fails or reaches Cap bytes; Rejected
// tells whether it failed on a Huffman code length set.
Bytes ReferenceDecode(const uint8_t* Data, size_t Size, size_t Cap, bool& RejectedCodeSet) {
    Bytes Out;
    RejectedCodeSet = false;
    z_stream S{};
    if (inflateInit2(&S, -15) != Z_OK)
        return Out;
    S.next_in = const_cast<Bytef*>(Data);
    S.avail_in = static_cast<uInt>(Size);
    uint8_t Chunk[65536];
    while (Out.size() < Cap) {
        S.next_out = Chunk;
        S.avail_out = sizeof Chunk;
        const int R = inflate(&S, Z_NO_FLUSH);
        Out.insert(Out.end(), Chunk, Chunk + (sizeof Chunk - S.avail_out));
        if (R == Z_DATA_ERROR && S.msg != nullptr) {
            const std::string_view Msg(S.msg);
            RejectedCodeSet = Msg == "invalid code lengths set" || Msg == "invalid literal/lengths set" ||
                              Msg == "invalid distances set";
        }
        if (R != Z_OK)
            break;
    }
    inflateEnd(&S);
    if (Out.size() > Cap)
        Out.resize(Cap);
    return Out;
}

// A one-item archive holding Data as deflate data with the given CRC-32 and declared size.
Bytes OneItemArchive(const uint8_t* Data, size_t Size, uint32_t Crc, uint32_t Declared) {
    Bytes Z;
    Le32(Z, 0x04034b50);
    Le16(Z, 20), Le16(Z, 0), Le16(Z, 8), Le16(Z, 0), Le16(Z, 0x21);
    Le32(Z, Crc), Le32(Z, static_cast<uint32_t>(Size)), Le32(Z, Declared);
    Le16(Z, 1), Le16(Z, 0);
    Z.push_back('x');
    Z.insert(Z.end(), Data, Data + Size);
    const uint32_t Dir = static_cast<uint32_t>(Z.size());
    Le32(Z, 0x02014b50);
    Le16(Z, 20), Le16(Z, 20), Le16(Z, 0), Le16(Z, 8), Le16(Z, 0), Le16(Z, 0x21);
    Le32(Z, Crc), Le32(Z, static_cast<uint32_t>(Size)), Le32(Z, Declared);
    Le16(Z, 1), Le16(Z, 0), Le16(Z, 0), Le16(Z, 0), Le16(Z, 0);
    Le32(Z, 0x20), Le32(Z, 0);
    Z.push_back('x');
    const uint32_t DirSize = static_cast<uint32_t>(Z.size()) - Dir;
    Le32(Z, 0x06054b50);
    Le16(Z, 0), Le16(Z, 0), Le16(Z, 1), Le16(Z, 1);
    Le32(Z, DirSize), Le32(Z, Dir), Le16(Z, 0);
    return Z;
}

struct Outcome {
    int Verdict = 0; // 0 sound, else the native code, -1 for any other exception
    Bytes Data;
};

Outcome ExtractWith(ks::TKSInflater Which) {
    Outcome R;
    ks::TKestrel Arc;
    Arc.SetFileName(ks::test::FuzzInputFile().u16string());
    ks::TMemoryStream Out;
    try {
        Arc.OpenArchive(ks::KSOpenModeReadOnly);
        if (!Arc.Options()->SetInflater(Which))
            std::abort();
        Arc.ExtractItem(0, &Out);
    } catch (const ks::EKSException& E) {
        R.Verdict = E.NativeError;
    } catch (const ks::Exception&) {
        R.Verdict = -1;
    }
    Arc.CloseArchive();
    R.Data = Out.Bytes();
    return R;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1)
        return 0;
    const uint8_t Control = Data[0];
    ++Data, --Size;
    bool RejectedCodeSet = false;
    const Bytes Plain = ReferenceDecode(Data, Size, size_t{4} << 20, RejectedCodeSet);
    uint32_t Declared = static_cast<uint32_t>(Plain.size());
    switch (Control & 3) {
    case 1:
        ++Declared;
        break;
    case 2:
        Declared = Declared > 0 ? Declared - 1 : 0;
        break;
    case 3:
        Declared = 0;
        break;
    default:
        break;
    }
    uint32_t Crc = static_cast<uint32_t>(
        crc32(0, Plain.data(), static_cast<uInt>(std::min<size_t>(Plain.size(), Declared))));
    if (Control & 4)
        Crc ^= 1;
    const Bytes Zip = OneItemArchive(Data, Size, Crc, Declared);
    ks::test::WriteFuzzInput(Zip.data(), Zip.size());

    const Outcome Z = ExtractWith(ks::ifZlib);
    if (!ks::KSInflaterAvailable(ks::ifIsal))
        return 0;
    const Outcome I = ExtractWith(ks::ifIsal);
    const bool KnownDivergence = RejectedCodeSet && Z.Verdict != 0 && I.Verdict == 0 &&
                                 I.Data.size() == Plain.size() &&
                                 std::equal(Plain.begin(), Plain.end(), I.Data.begin());
    if (KnownDivergence)
        return 0;
    if (Z.Verdict != I.Verdict || (Z.Verdict == 0 && Z.Data != I.Data)) {
        std::fprintf(stderr, "decoders differ: zlib verdict %d (%zu bytes), ISA-L verdict %d (%zu bytes)\n",
                     Z.Verdict, Z.Data.size(), I.Verdict, I.Data.size());
        std::abort();
    }
    return 0;
}
