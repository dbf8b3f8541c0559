// The two deflate decoders side by side: every case is extracted with zlib and with ISA-L (where
// the build has it), and both must give the expected verdict, the same native code and, for sound
// items, the same bytes. The cases are the places where decoders tend to part: the ends of the
// stream (truncated, ending early, without its end code, data after it, an empty one), output past
// the declared size,
// stored blocks (also across the reader's 1 MiB input blocks), invalid block types, and window
// references at the full 32 KiB distance, beyond the start of the output, or with the distance
// codes that only the 64 KiB-window variant of deflate defines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "archive/KSCRC32.h"
#include "archive/KSExcept.h"
#include "archive/KSInflater.h"
#include "archive/KSOptions.h"
#include "platform/KSStreams.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks {
namespace {

using test::Bytes;
using test::OpenedArchive;
using test::ZipWriter;

// Deflate data written bit by bit with the fixed code, for streams no encoder writes.
class FixedDeflate {
public:
    void Block(bool Final) {
        Bits(Final ? 1 : 0, 1);
        Bits(1, 2);
    }
    void Literal(uint8_t B) {
        if (B < 144)
            Code(0x30 + B, 8);
        else
            Code(0x190 + (B - 144), 9);
        Plain.push_back(B);
    }
    void EndOfBlock() { Code(0, 7); }
    // Length 258 (code 285) at Distance, which must be 32768 or 1..4 for this helper.
    void Match258(uint32_t Distance) {
        Code(0xC5, 8); // 285: 280..287 are 0xC0 + (n - 280), 8 bits
        if (Distance == 32768) {
            Code(29, 5);
            Bits(32768 - 24577, 13);
        } else {
            Code(Distance - 1, 5); // codes 0..3 are distances 1..4
        }
        for (int i = 0; i < 258; ++i)
            Plain.push_back(Distance <= Plain.size() ? Plain[Plain.size() - Distance] : 0);
    }
    // Length 3 (code 257) with a raw distance code and its extra bits.
    void Match3(uint32_t DistCode, uint32_t Extra, int ExtraBits) {
        Code(1, 7);
        Code(DistCode, 5);
        Bits(Extra, ExtraBits);
    }
    // Bits as they come, least significant first (block headers, extra bits).
    void Bits(uint32_t V, int N) {
        for (int i = 0; i < N; ++i) {
            if (FUsed == 0)
                Out.push_back(0);
            Out.back() |= static_cast<uint8_t>(((V >> i) & 1) << FUsed);
            FUsed = (FUsed + 1) & 7;
        }
    }
    Bytes Out;
    Bytes Plain; // what a decoder produces for the symbols written so far

private:
    // A Huffman code goes in most significant bit first.
    void Code(uint32_t C, int N) {
        for (int i = N - 1; i >= 0; --i)
            Bits((C >> i) & 1, 1);
    }
    int FUsed = 0;
};

// One case: the entry's stored bytes, the bytes a sound decoder gives (or the first bytes the
// CRC-32 is taken over), the declared size and the verdict.
struct Built {
    Bytes Payload;
    Bytes Plain;
    uint32_t Declared = 0;
};

struct EdgeCase {
    const char* Label;
    std::function<Built()> Make;
    bool Sound;
};

Bytes Text(size_t N) {
    Bytes b(N);
    for (size_t i = 0; i < N; ++i)
        b[i] = static_cast<uint8_t>("decoders agree "[i % 15] + (i / 1000) % 5);
    return b;
}

Built Whole(Bytes Plain, int Level = 6) {
    Built b;
    b.Payload = test::Deflate(Plain, Level);
    b.Declared = static_cast<uint32_t>(Plain.size());
    b.Plain = std::move(Plain);
    return b;
}

const std::vector<EdgeCase>& Cases() {
    static const std::vector<EdgeCase> cases = {
        {"EmptyStream",
         [] {
             return Built{{0x03, 0x00}, {}, 0};
         },
         true},
        {"NoDataAtAll",
         [] {
             return Built{{}, {}, 0};
         },
         true},
        {"StoredBlocks", [] { return Whole(test::NoiseBytes(200000, 3), 0); }, true},
        {"StoredBlocksAcrossInputBlocks", [] { return Whole(test::NoiseBytes(3 * 1048576 + 11, 4), 0); },
         true},
        {"StoredBlockLengthsDisagree",
         [] {
             Built b;
             b.Payload = {0x01, 0x05, 0x00, 0xFB, 0xFE, 'a', 'b', 'c', 'd', 'e'}; // NLEN is not ~LEN
             b.Plain = test::ToBytes("abcde");
             b.Declared = 5;
             return b;
         },
         false},
        {"InvalidBlockType",
         [] {
             return Built{{0x07, 0x00, 0x00}, {}, 0};
         },
         false},
        {"InvalidBlockTypeAfterTheDeclaredOutput",
         [] {
             FixedDeflate f;
             f.Block(false);
             for (char c : std::string("hello"))
                 f.Literal(static_cast<uint8_t>(c));
             f.EndOfBlock();
             f.Bits(1, 1); // a final block of the reserved type
             f.Bits(3, 2);
             return Built{f.Out, f.Plain, 5};
         },
         false},
        {"StreamWithoutItsEnd",
         [] {
             FixedDeflate f;
             f.Block(true);
             for (char c : std::string("hello"))
                 f.Literal(static_cast<uint8_t>(c));
             return Built{f.Out, f.Plain, 5}; // every byte there, the end code missing
         },
         false},
        // A dynamic block header with an invalid code length set, too short for a decoder that
        // reads whole headers to judge: the stream never ends, so the item fails either way.
        {"ShortInvalidDynamicHeader",
         [] {
             return Built{{0x25, 0x03, 0x10, 0x2A, 0x00, 0x07, 0x00}, {}, 0};
         },
         false},
        {"TruncatedStream",
         [] {
             Built b = Whole(test::NoiseBytes(60000, 5));
             b.Payload.resize(b.Payload.size() / 2);
             return b;
         },
         false},
        {"StreamEndsBeforeTheDeclaredSize",
         [] {
             Built b = Whole(Text(1000));
             b.Declared = 1500;
             return b;
         },
         false},
        {"ShortDataAfterTheEnd",
         [] {
             Built b = Whole(Text(5000));
             b.Payload.insert(b.Payload.end(), {0xEE, 0xEE, 0xEE});
             return b;
         },
         true},
        {"LongDataAfterTheEnd",
         [] {
             Built b = Whole(Text(5000));
             b.Payload.insert(b.Payload.end(), 70000, 0x5A);
             return b;
         },
         true},
        {"OutputPastTheDeclaredSize",
         [] {
             Built b = Whole(Text(100000));
             b.Plain.resize(100);
             b.Declared = 100;
             return b;
         },
         false},
        {"ReferencesAtTheFullWindow",
         [] {
             FixedDeflate f;
             f.Block(true);
             for (uint8_t c : test::NoiseBytes(32768, 6))
                 f.Literal(c);
             f.Match258(32768);
             f.Match258(32768);
             f.Match258(1);
             f.EndOfBlock();
             return Built{f.Out, f.Plain, static_cast<uint32_t>(f.Plain.size())};
         },
         true},
        {"ReferenceBeyondTheStartOfTheOutput",
         [] {
             FixedDeflate f;
             f.Block(true);
             for (uint8_t c : test::ToBytes("0123456789"))
                 f.Literal(c);
             f.Match3(13, 99 - 97, 5); // distance 99 (code 13: 97..128), ten bytes written so far
             f.EndOfBlock();
             return Built{f.Out, f.Plain, 13};
         },
         false},
        {"DistanceCodesOfTheSixtyFourKiBWindow",
         [] {
             FixedDeflate f;
             f.Block(true);
             for (uint8_t c : test::NoiseBytes(40000, 7))
                 f.Literal(c);
             f.Match3(30, 0, 14); // codes 30 and 31 exist only in the 64 KiB-window variant
             f.EndOfBlock();
             return Built{f.Out, f.Plain, 40003};
         },
         false},
    };
    return cases;
}

struct Outcome {
    bool Raised = false;
    int32_t Native = 0;
    Bytes Data;
};

Outcome Extract(const Bytes& Zip, TKSInflater Which) {
    OpenedArchive a(Zip);
    EXPECT_TRUE(a.Arc->Options()->SetInflater(Which));
    Outcome r;
    TMemoryStream out;
    try {
        a.Arc->ExtractItem(0, &out);
    } catch (const EKSException& e) {
        r.Raised = true;
        r.Native = e.NativeError;
    }
    r.Data = out.Bytes();
    return r;
}

std::vector<TKSInflater> Inflaters() {
    std::vector<TKSInflater> v{ifZlib};
    if (KSInflaterAvailable(ifIsal))
        v.push_back(ifIsal);
    return v;
}

class InflaterEdge : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(InflaterEdge, EveryDecoderGivesTheVerdictAndTheSameBytes) {
    const EdgeCase& c = GetParam();
    const Built b = c.Make();
    // The crafted bytes go in as they are (an unknown method stores them raw), then the headers
    // are relabelled as deflate with the declared size and the CRC-32 of the expected bytes.
    ZipWriter w;
    w.AddFile("x", b.Payload, {.method = 99});
    Bytes zip = w.Finish();
    test::PatchLocalHeader(zip, w.Layout(), 0, [](TKSZipFileHeader& h) { h.compMethod = 8; });
    test::PatchCentralHeader(zip, w.Layout(), 0, [&](TKSZipCentralDir& h) {
        h.compMethod = 8;
        h.crc32 = test::Crc32(b.Plain);
        h.unCompSize = b.Declared;
    });

    std::vector<Outcome> seen;
    for (TKSInflater which : Inflaters()) {
        SCOPED_TRACE(KSInflaterName(which));
        Outcome r = Extract(zip, which);
        EXPECT_EQ(r.Raised, !c.Sound) << r.Native;
        if (c.Sound) {
            EXPECT_TRUE(r.Data == b.Plain) << r.Data.size() << " bytes";
        } else {
            EXPECT_EQ(r.Native, 8);
            EXPECT_LE(r.Data.size(), b.Declared); // never past the declared size
        }
        seen.push_back(std::move(r));
    }
    for (size_t i = 1; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].Raised, seen[0].Raised);
        EXPECT_EQ(seen[i].Native, seen[0].Native);
        if (!seen[0].Raised) {
            EXPECT_TRUE(seen[i].Data == seen[0].Data);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InflaterEdge, ::testing::ValuesIn(Cases()),
                         [](const auto& i) { return std::string(i.param.Label); });

TEST(Inflater, OptionKeepsOnlyADecoderOfThisBuild) {
    TKSOptions o;
    EXPECT_EQ(o.Inflater(), KSDefaultInflater());
    EXPECT_TRUE(o.SetInflater(ifZlib));
    EXPECT_EQ(o.SetInflater(ifIsal), KSInflaterAvailable(ifIsal));
    EXPECT_EQ(o.Inflater(), KSInflaterAvailable(ifIsal) ? ifIsal : ifZlib);
    TKSOptions copy;
    copy.SetInflater(ifZlib);
    copy.Assign(o);
    EXPECT_EQ(copy.Inflater(), o.Inflater());
    EXPECT_STREQ(KSInflaterName(ifZlib), "zlib");
    EXPECT_STREQ(KSInflaterName(ifIsal), "ISA-L");
    EXPECT_EQ(KSFastestInflater(), KSInflaterAvailable(ifIsal) ? ifIsal : ifZlib);
}

// The bulk CRC-32 (a folding implementation where the build has one) against the one-byte table
// step, over the lengths and alignments where such implementations change paths.
TEST(CRC32, BulkMatchesTheByteStepAtEveryLengthAndAlignment) {
    const Bytes data = test::NoiseBytes(5000, 9);
    for (size_t offset : {0u, 1u, 3u, 8u, 15u}) {
        for (size_t len :
             {0u,  1u,   2u,   3u,   4u,   7u,   8u,   15u,  16u,  17u,   31u,   32u,   33u,   63u,  64u,
              65u, 127u, 128u, 129u, 255u, 256u, 257u, 511u, 512u, 1023u, 1024u, 4095u, 4096u, 4097u}) {
            uint32_t bytewise = 0xFFFFFFFFu;
            for (size_t i = 0; i < len; ++i)
                bytewise = UpdCRC(data[offset + i], bytewise);
            EXPECT_EQ(CRC32Bulk(0xFFFFFFFFu, data.data() + offset, len), bytewise) << offset << "+" << len;
            // Split anywhere, the register carries over.
            const size_t half = len / 3;
            const uint32_t split = CRC32Bulk(CRC32Bulk(0xFFFFFFFFu, data.data() + offset, half),
                                             data.data() + offset + half, len - half);
            EXPECT_EQ(split, bytewise) << offset << "+" << len;
        }
    }
}

} // namespace
} // namespace ks
