// Decompression and integrity: CRC-32 routines, stored and deflated items of the sizes that cross
// block boundaries, Zip64 sizes, the central-directory clip, unsupported methods, failed checks,
// the output cap and the decoder's end-of-stream, progress, cancellation and short writes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "archive/KSCRC32.h"
#include "archive/KSConst.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "platform/KSStreams.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks {
namespace {

using test::Bytes;
using test::OpenedArchive;
using test::ZipWriter;

// ---- CRC-32 ---------------------------------------------------------------------------------------

TEST(CRC32, StandardCheckValue) {
    const char* s = "123456789";
    // CRC32 neither presets nor complements the register, so the caller seeds it with 0xFFFFFFFF
    // and inverts the result to get the standard check value for "123456789". UpdateCRC32 updates
    // its register argument in place, under the same convention.
    EXPECT_EQ(~CRC32(0xFFFFFFFFu, s, 9), 0xCBF43926u);
    uint32_t c = 0xFFFFFFFFu;
    UpdateCRC32(s, 9, c);
    EXPECT_EQ(~c, 0xCBF43926u);
}

TEST(CRC32, NeitherPresetsNorComplementsAndMatchesTheByteStep) {
    const Bytes data = test::NoiseBytes(100000, 7);
    // Three seeds check that the block routine carries any register through unchanged: zero, all
    // ones, and an arbitrary value.
    for (uint32_t start : {0u, 0xFFFFFFFFu, 0x12345678u}) {
        uint32_t bytewise = start;
        // Reference result built one byte at a time with UpdCRC; CRC32 over the whole buffer must
        // give the same register.
        for (uint8_t b : data)
            bytewise = UpdCRC(b, bytewise);
        EXPECT_EQ(CRC32(start, data.data(), static_cast<int32_t>(data.size())), bytewise);
        // zlib's crc32 takes and returns finished (complemented) values, so passing ~start starts
        // it from register start, and its result is the complement of the raw register; hence the
        // comparison with ~z.
        const uint32_t z =
            static_cast<uint32_t>(crc32(~start & 0xFFFFFFFFu, data.data(), static_cast<uInt>(data.size())));
        EXPECT_EQ(CRC32(start, data.data(), static_cast<int32_t>(data.size())), ~z);
    }
}

TEST(CRC32, EmptyOrNullInputReturnsTheRegister) {
    const uint8_t b = 1;
    // A null pointer, a zero count or a negative count each leave the register exactly as passed
    // in, whatever the count says.
    EXPECT_EQ(CRC32(0xABCDEF01u, nullptr, 10), 0xABCDEF01u);
    EXPECT_EQ(CRC32(0xABCDEF01u, &b, 0), 0xABCDEF01u);
    EXPECT_EQ(CRC32(0xABCDEF01u, &b, -5), 0xABCDEF01u);
    // A zero byte into a zero register must select table entry 0 and shift in only zeros. Entry 1
    // is checked against the well-known reflected CRC-32 table value.
    EXPECT_EQ(UpdCRC(0x00, 0x00000000u), CRC32_TABLE[0]);
    EXPECT_EQ(CRC32_TABLE[1], 0x77073096u);
}

TEST(ZlibHeader, ModeOneGivesTheTwoHeaderBytes) {
    const uint16_t h = TKSBaseArchiver::GetZlibStreamHeader(1);
    // The low byte is written first, so here the first header byte is 0x78 and the second is 0x01.
    EXPECT_EQ(h & 0xFF, 0x78);
    EXPECT_EQ(h >> 8, 0x01);
    for (int mode = 0; mode <= 9; ++mode) {
        const uint16_t v = TKSBaseArchiver::GetZlibStreamHeader(mode);
        // This is the zlib header rule: first byte times 256 plus second byte must be a multiple
        // of 31. For mode 1 that is 0x78 * 256 + 0x01 = 30721 = 31 * 991.
        EXPECT_EQ(((v & 0xFF) * 256 + (v >> 8)) % 31, 0) << mode;
    }
}

// ---- helpers ---------------------------------------------------------------------------------------

Bytes Compressible(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>("kestrel archive "[i % 16] + (i / 4096) % 3);
    return b;
}

// Extracts item 0 into memory; returns whether it raised, with the native code.
struct ItemResult {
    bool Raised = false;
    int32_t Native = 0;
    Bytes Data;
};

// Only EKSException is caught; any other exception reaches the test. Item defaults to the first
// entry.
ItemResult ExtractToMemory(OpenedArchive& A, int32_t Item = 0) {
    ItemResult r;
    TMemoryStream out;
    try {
        A.Arc->ExtractItem(Item, &out);
    } catch (const EKSException& e) {
        r.Raised = true;
        r.Native = e.NativeError;
    }
    // The output is copied even after a raise, so tests can see how much was written before the
    // failure.
    r.Data = out.Bytes();
    return r;
}

// ---- sound items ----------------------------------------------------------------------------------

struct SizeCase {
    const char* Label;
    uint16_t Method;
    size_t Size;
    bool Noise;
};

void PrintTo(const SizeCase& C, std::ostream* Os) {
    *Os << C.Label;
}

class SoundItem : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SoundItem, ProducesTheBytesAndPassesItsChecks) {
    const SizeCase& c = GetParam();
    // Each size uses its own noise seed (Size + 3), so the cases do not share data.
    const Bytes data = c.Noise ? test::NoiseBytes(c.Size, c.Size + 3) : Compressible(c.Size);
    ZipWriter w;
    w.AddFile("item.bin", data, {.method = c.Method});
    // The second item is extracted after the first, checking that the archive still reads
    // correctly afterwards.
    w.AddFile("next.txt", "after");
    OpenedArchive a(w.Finish());
    const ItemResult r = ExtractToMemory(a);
    ASSERT_FALSE(r.Raised) << r.Native;
    EXPECT_EQ(r.Data.size(), data.size());
    EXPECT_TRUE(r.Data == data);
    const ItemResult next = ExtractToMemory(a, 1);
    EXPECT_EQ(std::string(next.Data.begin(), next.Data.end()), "after");
}

// The sizes sit on and just past 65535 (one stored chunk) and 1 MiB (one block), plus multi-block
// sizes that end part way through a block.
constexpr size_t MiB = 1048576;
// The name lambda uses each case's Label as the test-name suffix, so labels must be unique valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Sizes, SoundItem,
    ::testing::Values(SizeCase{"StoredEmpty", 0, 0, false}, SizeCase{"StoredOneByte", 0, 1, false},
                      SizeCase{"StoredOneChunk", 0, 65535, true},
                      SizeCase{"StoredExactlyOneBlock", 0, MiB, true},
                      SizeCase{"StoredJustOverOneBlock", 0, MiB + 1, true},
                      SizeCase{"StoredSeveralBlocks", 0, 3 * MiB + 17, true},
                      SizeCase{"DeflatedEmpty", 8, 0, false}, SizeCase{"DeflatedOneByte", 8, 1, false},
                      SizeCase{"DeflatedExactlyOneBlockOfInput", 8, MiB - 200, true},
                      SizeCase{"DeflatedJustOverOneBlock", 8, MiB + 1, true},
                      SizeCase{"DeflatedNoiseSeveralBlocks", 8, 5 * MiB + 3, true},
                      SizeCase{"DeflatedManyOutputBuffersPerBlock", 8, 9 * MiB + 5, false}),
    [](const auto& i) { return std::string(i.param.Label); });

TEST(Decompress, DeflatedInputOfExactlyOneBlock) {
    // Incompressible data whose deflate stream is exactly 1 MiB long: the last input block ends
    // precisely at a block boundary.
    Bytes data = test::NoiseBytes(MiB, 11);
    // Level 0 keeps noise uncompressed, so the stream is the input plus per-block overhead and
    // lands a little over 1 MiB.
    Bytes deflated = test::Deflate(data, 0);
    // Level 0 adds 5 bytes per stored block; trim the input until the stream is exactly 1 MiB.
    while (deflated.size() > MiB) {
        // The input is cut by the excess. For example, a stream of MiB + 80 bytes drops 80 input
        // bytes and deflates again. The overhead may change too, so the loop can finish below 1
        // MiB, which the assertion below allows.
        data.resize(data.size() - (deflated.size() - MiB));
        deflated = test::Deflate(data, 0);
    }
    ASSERT_LE(deflated.size(), MiB);
    ZipWriter w;
    w.AddFile("x", data, {.method = 8, .level = 0});
    OpenedArchive a(w.Finish());
    const ItemResult r = ExtractToMemory(a);
    ASSERT_FALSE(r.Raised);
    EXPECT_TRUE(r.Data == data);
}

TEST(Decompress, Zip64SizesAreUsed) {
    const Bytes data = Compressible(200000);
    ZipWriter w;
    w.AddFile("big.bin", data, {.method = 8, .zip64 = true});
    OpenedArchive a(w.Finish({.zip64 = true}));
    // The central directory's 32-bit size fields hold the Zip64 marker. The sizes that extraction
    // uses must therefore come from the Zip64 extra data.
    const TDirItem& d = *a.Arc->DMHandle->CDir.GetItemPtr(0);
    ASSERT_EQ(d.CentralDir.compSize, KSZip64Marker32);
    ASSERT_EQ(d.CentralDir.unCompSize, KSZip64Marker32);
    const ItemResult r = ExtractToMemory(a);
    ASSERT_FALSE(r.Raised) << r.Native;
    EXPECT_TRUE(r.Data == data);
}

TEST(Decompress, DataNeverRunsIntoTheCentralDirectory) {
    const Bytes data = test::NoiseBytes(5000, 2);
    ZipWriter w;
    w.AddFile("last.bin", data, {.method = 0});
    Bytes zip = w.Finish();
    // The directory claims far more data than lies before it.
    test::PatchCentralHeader(zip, w.Layout(), 0, [](TKSZipCentralDir& h) { h.compSize += 100000; });
    OpenedArchive a(zip);
    const ItemResult r = ExtractToMemory(a);
    ASSERT_FALSE(r.Raised) << r.Native;
    EXPECT_TRUE(r.Data == data);
}

TEST(Decompress, LocalNameAndExtraLengthsLeadToTheData) {
    const Bytes data = Compressible(3000);
    ZipWriter w;
    // The extra field lengthens the local header, so the data offset must come from the local name
    // and extra lengths.
    w.AddFile("a.txt", data, {.method = 8, .localExtra = Bytes{0x99, 0x77, 3, 0, 1, 2, 3}});
    OpenedArchive a(w.Finish());
    const ItemResult r = ExtractToMemory(a);
    ASSERT_FALSE(r.Raised);
    EXPECT_TRUE(r.Data == data);
}

// ---- failures -------------------------------------------------------------------------------------

struct FailureCase {
    const char* Label;
    uint16_t Method; // the method the entry claims
    bool WrongCrc;
    bool WrongSize;
    // NativeError that ExtractItem must raise for this case.
    int32_t Native;
};

void PrintTo(const FailureCase& C, std::ostream* Os) {
    *Os << C.Label;
}

class FailingItem : public ::testing::TestWithParam<FailureCase> {};

TEST_P(FailingItem, RaisesItsNativeCode) {
    const FailureCase& c = GetParam();
    const Bytes data = Compressible(4000);
    ZipWriter w;
    test::EntryOptions o{.method = c.Method};
    if (c.Method != 0 && c.Method != 8)
        o.method = c.Method; // stored as given, labelled with the method
    // Flipping the lowest bit makes the stored CRC differ from the data's real CRC by exactly one
    // bit.
    if (c.WrongCrc)
        o.crc32 = test::Crc32(data) ^ 1;
    // The declared size is one byte short of the 4000 bytes actually stored.
    if (c.WrongSize)
        o.unCompSize = 3999;
    w.AddFile("bad.bin", data, o);
    OpenedArchive a(w.Finish());
    const ItemResult r = ExtractToMemory(a);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Native, c.Native);
}

// Each case's Native value is the exact NativeError the test expects for it.
INSTANTIATE_TEST_SUITE_P(Failures, FailingItem,
                         ::testing::Values(FailureCase{"Deflate64", 9, false, false, 55},
                                           FailureCase{"Method12", 12, false, false, 8},
                                           FailureCase{"Method14", 14, false, false, 8},
                                           FailureCase{"StoredWrongCrc", 0, true, false, 8},
                                           FailureCase{"DeflatedWrongCrc", 8, true, false, 8},
                                           FailureCase{"StoredWrongSize", 0, false, true, 8},
                                           FailureCase{"DeflatedWrongSize", 8, false, true, 8}),
                         [](const auto& i) { return std::string(i.param.Label); });

TEST(Decompress, CorruptDeflateDataFails) {
    const Bytes data = Compressible(20000);
    ZipWriter w;
    w.AddFile("x", data, {.method = 8});
    Bytes zip = w.Finish();
    const auto& e = w.Layout().entries[0];
    // 16 compressed bytes from the middle of the item's data are XORed with 0xA5, corrupting the
    // deflate stream itself rather than the headers.
    for (size_t i = 0; i < 16; ++i)
        zip[e.dataOffset + e.dataSize / 2 + i] ^= 0xA5;
    OpenedArchive a(zip);
    const ItemResult r = ExtractToMemory(a);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Native, 8);
}

TEST(Decompress, CorruptedItemIsKeptWhenAsked) {
    const Bytes data = Compressible(4000);
    ZipWriter w;
    w.AddFile("x", data, {.method = 8, .crc32 = 0x1234});
    OpenedArchive a(w.Finish());
    // With this flag set, a CRC mismatch no longer raises, and the decoded bytes are still
    // delivered in full.
    a.Arc->SetExtractCorruptedFiles(true);
    const ItemResult r = ExtractToMemory(a);
    EXPECT_FALSE(r.Raised);
    EXPECT_TRUE(r.Data == data);
}

TEST(Decompress, DataAfterTheDeflateStreamEndsTheItem) {
    // Deflate data followed by more bytes inside the item: first its matching zlib check value
    // (the decoder then reports the end of its stream with input left over, and must stop there),
    // then plain trailing bytes. The size and CRC-32 checks decide; both items are sound.
    const Bytes data = test::ToBytes("the decoder ends here");
    // adler32(0, nullptr, 0) returns zlib's initial Adler-32 value, which is then run over the
    // data to give the zlib trailer value.
    const uLong adler = adler32(adler32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size()));
    for (bool matchingCheck : {true, false}) {
        Bytes payload = test::Deflate(data);
        // The shifts 24, 16, 8 and 0 append the check value most significant byte first, as a zlib
        // trailer is laid out.
        for (int s = 24; s >= 0; s -= 8)
            payload.push_back(matchingCheck ? static_cast<uint8_t>(adler >> s) : 0xEE);
        // After the four bytes come 5000 filler bytes. They sit inside the item's compressed size,
        // but the decoder must not turn them into output.
        payload.insert(payload.end(), 5000, 0x5A);
        // The crafted bytes go in as they are (an unknown method stores them raw), then the headers
        // are relabelled as deflate.
        ZipWriter raw;
        // Method 99 makes the writer store the payload as given. Both headers are then patched to
        // 8, and the central entry gets the real CRC and length of the decoded text.
        raw.AddFile("x", payload, {.method = 99});
        Bytes rawZip = raw.Finish();
        test::PatchLocalHeader(rawZip, raw.Layout(), 0, [&](TKSZipFileHeader& h) { h.compMethod = 8; });
        test::PatchCentralHeader(rawZip, raw.Layout(), 0, [&](TKSZipCentralDir& h) {
            h.compMethod = 8;
            h.crc32 = test::Crc32(data);
            h.unCompSize = static_cast<uint32_t>(data.size());
        });
        OpenedArchive a(rawZip);
        // Confirms the directory parser picked up the patched method rather than 99.
        ASSERT_EQ(a.Arc->DMHandle->CDir.GetItemPtr(0)->CompressionMethod, 8);
        const ItemResult r = ExtractToMemory(a);
        EXPECT_FALSE(r.Raised) << r.Native;
        EXPECT_EQ(std::string(r.Data.begin(), r.Data.end()), "the decoder ends here");
    }
}

// A stream that counts what it was given and refuses everything past a limit.
class CountingStream : public TStream {
public:
    explicit CountingStream(int64_t Limit = INT64_MAX) : FLimit(Limit) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override {
        // Accepts at most the room left before FLimit and never a negative count. Once FPos
        // reaches FLimit, every write returns 0.
        const int64_t n = std::max<int64_t>(0, std::min(Count, FLimit - FPos));
        FPos += n;
        // Total counts only accepted bytes, across all calls and seeks.
        Total += n;
        Calls++;
        return n;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        // Only soBeginning is absolute; every other origin, end included, moves relative to the
        // current position.
        FPos = (Origin == TSeekOrigin::soBeginning ? 0 : FPos) + Offset;
        return FPos;
    }
    void SetSize(int64_t) override {}
    int64_t FLimit;
    int64_t FPos = 0;
    int64_t Total = 0;
    int Calls = 0;
};

TEST(Decompress, OutputNeverGrowsPastTheDeclaredSize) {
    // 256 MiB of zeroes declared as 100 bytes.
    const Bytes zeros(256 * MiB, 0);
    // Level 1 squeezes the 256 MiB of zeroes into a small stream, which is stored raw under method
    // 99 and then relabelled as deflate.
    const Bytes deflated = test::Deflate(zeros, 1);
    ZipWriter w;
    w.AddFile("bomb", deflated, {.method = 99});
    Bytes zip = w.Finish();
    test::PatchLocalHeader(zip, w.Layout(), 0, [](TKSZipFileHeader& h) { h.compMethod = 8; });
    test::PatchCentralHeader(zip, w.Layout(), 0, [&](TKSZipCentralDir& h) {
        h.compMethod = 8;
        h.unCompSize = 100;
        // The CRC covers exactly the first 100 zero bytes, matching what output capped at the
        // declared size would hold.
        h.crc32 = test::Crc32(std::span<const uint8_t>(zeros.data(), 100));
    });
    for (bool keepCorrupted : {false, true}) {
        OpenedArchive a(zip);
        a.Arc->SetExtractCorruptedFiles(keepCorrupted);
        CountingStream out;
        bool raised = false;
        int32_t native = 0;
        try {
            a.Arc->ExtractItem(0, &out);
        } catch (const EKSException& e) {
            raised = true;
            native = e.NativeError;
        }
        // The item raises unless corrupted files are kept. In both modes no more than the declared
        // 100 bytes may reach the stream.
        EXPECT_EQ(raised, !keepCorrupted);
        if (raised) {
            EXPECT_EQ(native, 8);
        }
        EXPECT_LE(out.Total, 100);
    }
}

TEST(Decompress, StoredDataLongerThanDeclaredIsCapped) {
    const Bytes data = test::NoiseBytes(200000, 5);
    ZipWriter w;
    // 200000 stored bytes are declared as 1000. Extraction must write exactly the first 1000 and
    // then raise.
    w.AddFile("x", data, {.method = 0, .unCompSize = 1000});
    OpenedArchive a(w.Finish());
    CountingStream out;
    EXPECT_THROW(a.Arc->ExtractItem(0, &out), EKSException);
    EXPECT_EQ(out.Total, 1000);
}

// ---- progress, cancellation, short writes -------------------------------------------------------

TEST(Decompress, ProgressIsReportedPerStoredChunkDuringARun) {
    // 200000 = 3 * 65535 + 3395, so the stored data is read in four chunks and produces four
    // process events.
    const Bytes data = test::NoiseBytes(200000, 9); // 4 chunks of at most 65535 bytes
    ZipWriter w;
    w.AddFile("dir/s.bin", data, {.method = 0});
    OpenedArchive a(w.Finish());
    std::vector<double> steps;
    std::vector<TKSString> names;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString& n, double p, TKSProcessOperation op,
                                 TKSProgressPhase ph, bool&) {
        if (ph == ppProcess) {
            steps.push_back(p);
            names.push_back(n);
            EXPECT_EQ(op, poTest);
        }
    };
    // Test mode runs the item through a full run, so progress events fire with operation poTest.
    a.Arc->TestFiles(u"*.*", 10431, u"");
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_NEAR(steps.back(), 100.0, 1e-9);
    // The first event follows one full chunk: 65535 / 200000 * 100 = 32.7675 percent.
    EXPECT_NEAR(steps.front(), 65535.0 / 200000 * 100, 1e-9);
    // The stored name uses '/', but progress reports it with '\\'.
    EXPECT_EQ(names.front(), u"dir\\s.bin");
}

TEST(Decompress, NoProgressOutsideARun) {
    ZipWriter w;
    w.AddFile("a", Compressible(100000), {.method = 8});
    OpenedArchive a(w.Finish());
    int events = 0;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double, TKSProcessOperation, TKSProgressPhase,
                                 bool&) { ++events; };
    // A bare ExtractItem call is not inside a run, so the progress handler must not fire at all.
    ExtractToMemory(a);
    EXPECT_EQ(events, 0);
}

TEST(Decompress, CancelDuringAnItemStopsWithoutAnError) {
    const Bytes data = test::NoiseBytes(3 * MiB, 4);
    ZipWriter w;
    w.AddFile("a", data, {.method = 8});
    w.AddFile("b", "second");
    OpenedArchive a(w.Finish());
    int processEvents = 0;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double, TKSProcessOperation,
                                 TKSProgressPhase ph, bool& cancel) {
        // Cancellation is requested on the second process event, part way through the 3 MiB item.
        if (ph == ppProcess && ++processEvents == 2)
            cancel = true;
    };
    a.Arc->ExtractFiles(u"*.*", 10431, u"");
    // Cancelling is recorded in FProgressCancel rather than raised. Neither output file remains:
    // the cancelled item's output is gone and the second item is never written.
    EXPECT_TRUE(a.Arc->FProgressCancel);
    EXPECT_EQ(processEvents, 2);
    EXPECT_FALSE(std::filesystem::exists(a.OutFile("a")));
    EXPECT_FALSE(std::filesystem::exists(a.OutFile("b")));
}

TEST(Decompress, ShortWriteRaisesDiskFullAndRetries) {
    const Bytes data = test::NoiseBytes(300000, 6);
    ZipWriter w;
    w.AddFile("a", data, {.method = 0});
    OpenedArchive a(w.Finish());
    // The first write is cut off at 100000 bytes, which triggers the disk-full handler.
    CountingStream out(100000);
    int asked = 0;
    a.Arc->FOnDiskFull = [&](TComponent*, int32_t vol, const TKSString& name, bool& cancel) {
        ++asked;
        EXPECT_EQ(vol, 0);
        // The handler receives volume 0 and the archive's own path, with cancel initially false.
        EXPECT_EQ(name, a.ArchivePath().u16string());
        EXPECT_FALSE(cancel);
        // Lifting the limit lets the retried write succeed, so all 300000 bytes end up in the
        // stream after exactly one prompt.
        out.FLimit = INT64_MAX; // space was freed
    };
    a.Arc->ExtractItem(0, &out);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(out.FPos, 300000);
}

TEST(Decompress, ShortWriteWithoutHandlerCancels) {
    const Bytes data = test::NoiseBytes(300000, 6);
    ZipWriter w;
    w.AddFile("a", data, {.method = 8});
    OpenedArchive a(w.Finish());
    CountingStream out(100000);
    // Without an FOnDiskFull handler, a short write ends the extraction quietly: nothing is thrown
    // and FProgressCancel is set instead.
    EXPECT_NO_THROW(a.Arc->ExtractItem(0, &out));
    EXPECT_TRUE(a.Arc->FProgressCancel);
}

} // namespace
} // namespace ks
