// Hostile archives: bombs made of overlapping records, sizes that overflow, directories that lie
// about their count, damaged downloads, and what loading then says about the damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSExtract.h"
#include "archive/Kestrel.h"
#include "tests/archive/DirTestUtil.h"
#include "tests/archive/ExtractTestSupport.h"
#include "tests/support/HostileZips.h"

namespace ks {
namespace {

using test::Bytes;
using test::OpenedArchive;
using test::ReadText;
namespace fs = std::filesystem;

// Every attribute: the runs take every item.
constexpr int32_t kAllAttr = 10431;

// Outcome counts of one run over every item.
struct RunCounts {
    int Done = 0;
    int Failed = 0;
    std::vector<int32_t> Natives;
};

RunCounts RunAll(TKestrel& K, bool Extract) {
    K.FOnProcessFileFailure = [](TComponent*, const TKSString&, TKSProcessOperation, int32_t, int32_t,
                                 const TKSString&, TKSAction& Action) { Action = fxaIgnore; };
    if (Extract)
        K.ExtractFiles(u"*.*", kAllAttr, u"");
    else
        K.TestFiles(u"*.*", kAllAttr, u"");
    RunCounts R;
    for (const TKSItemReport& I : K.LastRunReport().Items) {
        if (I.Outcome == TKSItemOutcome::Done) {
            ++R.Done;
        } else if (I.Outcome == TKSItemOutcome::Failed) {
            ++R.Failed;
            R.Natives.push_back(I.NativeError);
        }
    }
    return R;
}

uintmax_t BytesUnder(const fs::path& Folder) {
    uintmax_t Total = 0;
    for (const auto& E : fs::recursive_directory_iterator(Folder))
        if (E.is_regular_file())
            Total += E.file_size();
    return Total;
}

// ---- bombs: every refused item fails with native 8, one copy of the data gets through ----------

struct BombCase {
    const char* Label;
    std::function<Bytes()> Make;
    int Items;
};

class Bombs : public ::testing::TestWithParam<BombCase> {};

TEST_P(Bombs, OnlyOneItemGetsItsDataOut) {
    const BombCase& C = GetParam();
    for (const bool Extract : {false, true}) {
        OpenedArchive A(C.Make());
        A.Arc->SetExtractCorruptedFiles(true); // does not lift the rule
        ASSERT_EQ(A.Arc->DMHandle->CDir.Count(), C.Items);
        const RunCounts R = RunAll(*A.Arc, Extract);
        EXPECT_EQ(R.Done, 1) << C.Label;
        EXPECT_EQ(R.Failed, C.Items - 1) << C.Label;
        for (int32_t N : R.Natives)
            EXPECT_EQ(N, 8) << C.Label;
        if (Extract) {
            EXPECT_EQ(BytesUnder(A.Out()), 64u * 1024u) << C.Label;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, Bombs,
    ::testing::Values(
        BombCase{"NestedHeaders", [] { return test::NestedHeaderBomb(300, Bytes(64 * 1024, 0)); }, 300},
        BombCase{"DiskNumbers", [] { return test::DiskNumberBomb(300, Bytes(64 * 1024, 0)); }, 300}),
    [](const auto& Info) { return std::string(Info.param.Label); });

TEST(Overlap, ALyingSizeFailsOnlyItsOwnItem) {
    OpenedArchive A(test::LyingSizeThenSound());
    const RunCounts R = RunAll(*A.Arc, true);
    ASSERT_EQ(R.Natives, (std::vector<int32_t>{8}));
    EXPECT_EQ(A.Arc->LastRunReport().Items.at(0).Outcome, TKSItemOutcome::Failed);
    EXPECT_FALSE(fs::exists(A.OutFile("liar.txt")));
    EXPECT_EQ(ReadText(A.OutFile("sound.txt")), "sound data\n");
    EXPECT_EQ(ReadText(A.OutFile("after.txt")), std::string(400, 'a'));
}

// The central headers carry a 36-byte field that the local ones lack: the data starts where the
// local lengths say, in one file as in a split set.
TEST(Overlap, CentralOnlyFieldsDoNotMakeItemsOverlap) {
    OpenedArchive One(test::CentralOnlyNtfsField(30));
    EXPECT_EQ(RunAll(*One.Arc, true).Done, 30);
    EXPECT_EQ(ReadText(One.OutFile("f29.txt")), "item 29\n");

    const test::TVolumes V = test::CentralOnlyNtfsFieldSplit(30);
    test::TempDir D;
    D.Write("x.z01", V.Volume0);
    const fs::path Last = D.Write("x.zip", V.Volume1);
    fs::create_directories(D.Path() / "out");
    TKestrel K;
    K.SetFileName(Last.u16string());
    K.SetBaseDir((D.Path() / "out").u16string());
    K.OpenArchive(KSOpenModeReadOnly);
    ASSERT_EQ(K.SpanningMode(), smSplitting);
    const RunCounts R = RunAll(K, true);
    EXPECT_EQ(R.Done, 30);
    EXPECT_TRUE(R.Natives.empty());
    EXPECT_EQ(ReadText(D.Path() / "out" / "f7.txt"), "item 7\n");
}

// ---- untrusted sizes that overflow ---------------------------------------------------------------

TEST(HugeSizes, Zip64DirectorySizeOf2To63IsRebuiltOrRefused) {
    const Bytes Zip = test::Zip64HugeSize(test::THugeField::DirSize);
    // With the default OpenCorruptedArchives the directory is rebuilt from the local header.
    OpenedArchive A(Zip);
    ASSERT_EQ(A.Arc->DMHandle->CDir.Count(), 1);
    EXPECT_TRUE(A.Arc->DMHandle->DirectoryRebuilt());
    EXPECT_EQ(RunAll(*A.Arc, false).Done, 1);

    test::TempDir D;
    TKestrel K;
    K.SetFileName(D.Write("x.zip", Zip).u16string());
    K.SetOpenCorruptedArchives(false);
    EXPECT_THROW(K.OpenArchive(KSOpenModeReadOnly), Exception);
}

// The item's data is read up to where the directory starts, as for any size reaching into it:
// its six bytes come out sound (and no sum of its offset and size overflows on the way).
TEST(HugeSizes, ItemSizeOf2To63IsCutAtTheDirectory) {
    OpenedArchive A(test::Zip64HugeSize(test::THugeField::ItemSize));
    EXPECT_EQ(RunAll(*A.Arc, true).Done, 1);
    EXPECT_EQ(ReadText(A.OutFile("a.txt")), "hello\n");
}

// ---- what loading says about damage --------------------------------------------------------------

TEST(Damage, ASoundArchiveHasNone) {
    OpenedArchive A(test::TrailingBytes(0));
    const TKSDirDamage& D = A.Arc->DMHandle->Damage();
    EXPECT_FALSE(D.IsDamaged());
    EXPECT_EQ(D.TrailingBytes, 0);
    EXPECT_EQ(D.DeclaredCount, 2u);
    EXPECT_EQ(D.RecordsRead, 2u);
}

TEST(Damage, TrailingBytesAreANoteAndTheDirectoryIsRead) {
    OpenedArchive A(test::TrailingBytes(10));
    const TKSDirDamage& D = A.Arc->DMHandle->Damage();
    EXPECT_FALSE(D.IsDamaged());
    EXPECT_FALSE(A.Arc->DMHandle->DirectoryRebuilt());
    EXPECT_EQ(D.TrailingBytes, 10);
    EXPECT_EQ(RunAll(*A.Arc, false).Done, 2);
}

TEST(Damage, RecordsPastTheCountAreReadAndReported) {
    OpenedArchive A(test::RecordsPastTheCount());
    ASSERT_EQ(A.Arc->DMHandle->CDir.Count(), 4);
    const TKSDirDamage& D = A.Arc->DMHandle->Damage();
    EXPECT_TRUE(D.CountMismatch());
    EXPECT_TRUE(D.IsDamaged());
    EXPECT_EQ(D.DeclaredCount, 2u);
    EXPECT_EQ(D.RecordsRead, 4u);
    EXPECT_EQ(RunAll(*A.Arc, true).Done, 4);
    EXPECT_EQ(ReadText(A.OutFile("item4.txt")), "item 4\n");
}

TEST(Damage, ATruncatedDownloadIsRebuiltAndTheCutItemListed) {
    uint64_t Third = 0;
    OpenedArchive A(test::TruncatedDownload(&Third));
    const TKSDirDamage& D = A.Arc->DMHandle->Damage();
    EXPECT_TRUE(A.Arc->DMHandle->DirectoryRebuilt());
    EXPECT_TRUE(D.IsDamaged());
    ASSERT_EQ(D.Dropped.size(), 1u);
    EXPECT_EQ(D.Dropped[0].Position, static_cast<int64_t>(Third));
    EXPECT_EQ(D.Dropped[0].Reason, TKSDropReason::BeyondEnd);
    EXPECT_EQ(A.Arc->DMHandle->CDir.Count(), 2);
    EXPECT_EQ(RunAll(*A.Arc, true).Done, 2);
    EXPECT_EQ(ReadText(A.OutFile("two.txt")), "second item\n");
}

TEST(Damage, ARebuildListsAnItemWhoseNameStartsWithAZeroByte) {
    test::ZipWriter W;
    W.AddFile(std::string("\0hidden.txt", 11), "hidden\n", {.method = 0});
    W.AddFile("shown.txt", "shown\n", {.method = 0});
    Bytes Zip = W.Finish();
    const uint64_t Hidden = W.Layout().entries[0].localOffset;
    OpenedArchive A(test::CutEndRecord(Zip, W.Layout()));
    const TKSDirDamage& D = A.Arc->DMHandle->Damage();
    EXPECT_TRUE(D.Rebuilt);
    ASSERT_EQ(D.Dropped.size(), 1u);
    EXPECT_EQ(D.Dropped[0].Position, static_cast<int64_t>(Hidden));
    EXPECT_EQ(D.Dropped[0].Reason, TKSDropReason::NoName);
    ASSERT_EQ(A.Arc->DMHandle->CDir.Count(), 1);
    EXPECT_EQ(A.Arc->DMHandle->CDir.GetItemPtr(0)->Name, u"shown.txt");
}

struct RefusedCase {
    const char* Label;
    std::function<Bytes()> Make;
    int32_t Native;              // with OpenCorruptedArchives (the default)
    int32_t NativeWithoutRepair; // without it
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, OpenFailsWithTheNativeCode) {
    const RefusedCase& C = GetParam();
    test::TempDir D;
    const fs::path File = D.Write("x.zip", C.Make());
    for (const bool Corrupted : {true, false}) {
        TKestrel K;
        K.SetFileName(File.u16string());
        K.SetOpenCorruptedArchives(Corrupted);
        EXPECT_EQ(dirtest::NativeOf([&] { K.OpenArchive(KSOpenModeReadOnly); }),
                  Corrupted ? C.Native : C.NativeWithoutRepair)
            << C.Label << " corrupted=" << Corrupted;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hostile, Refused,
    // Without an end record the component refuses the file before loading (native 48).
    ::testing::Values(RefusedCase{"TwoNamelessItems", [] { return test::TwoNamelessItems(); }, 59, 59},
                      RefusedCase{"NothingButSignatures", [] { return test::SignatureGarbage(100000); }, 35,
                                  48}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// A rebuild that finds headers but no readable item is no archive either.
TEST(Damage, ARebuildThatFindsNoItemIsNative35) {
    test::ZipWriter W;
    W.AddFile("big.bin", test::NoiseBytes(3000, 9), {.method = 0});
    Bytes Zip = W.Finish();
    Zip.resize(static_cast<size_t>(W.Layout().entries[0].dataOffset + 100));
    test::TempDir D;
    TKestrel K;
    K.SetFileName(D.Write("x.zip", Zip).u16string());
    EXPECT_EQ(dirtest::NativeOf([&] { K.OpenArchive(KSOpenModeReadOnly); }), 35);
}

// Thousands of empty extra blocks load (they carry nothing and are not kept); a block with data
// next to them stays.
TEST(Damage, EmptyExtraBlocksAreNotKept) {
    OpenedArchive A(test::EmptyExtraBlocks(50, 16000));
    ASSERT_EQ(A.Arc->DMHandle->CDir.Count(), 50);
    EXPECT_TRUE(A.Arc->DMHandle->CDir.GetItemPtr(49)->ExtraFields.empty());
    EXPECT_EQ(RunAll(*A.Arc, false).Done, 50);
}

} // namespace
} // namespace ks
