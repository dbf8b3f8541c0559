// test_piece_stream.cpp -- byte-split archives (name.zip.001, .002, ...): finding the pieces,
// reading them as one stream, opening and extracting through the component, which pieces make the
// set when others lie beside it, and the missing piece that ends an open with native 45 and is
// named by MissingVolumeName.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSPieceStream.h"
#include "archive/Kestrel.h"
#include "platform/KSStreams.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::ReadText;
using test::TempDir;
using test::ZipWriter;

Bytes TwoItemArchive() {
    ZipWriter w;
    w.AddFile("one.txt", std::string(300, 'a'), {.method = 0});
    w.AddFile("dir/two.txt", "second item, stored across a cut", {.method = 0});
    return w.Finish();
}

// Cuts Archive into pieces of Size bytes named Stem.001, Stem.002, ...; returns their names.
std::vector<fs::path> Cut(const TempDir& Dir, const std::string& Stem, const Bytes& Archive, size_t Size) {
    std::vector<fs::path> Names;
    for (size_t At = 0, N = 1; At < Archive.size(); At += Size, ++N) {
        char Suffix[24];
        std::snprintf(Suffix, sizeof(Suffix), ".%03zu", N);
        const size_t Len = std::min(Size, Archive.size() - At);
        Names.push_back(Dir.Write(Stem + Suffix, std::span<const uint8_t>(Archive.data() + At, Len)));
    }
    return Names;
}

// Opens the set by its first piece: the native error the open raises, or -1 when it opens.
int32_t OpenFailure(TKestrel& K, const fs::path& First) {
    K.SetFileName(First.u16string());
    try {
        K.OpenArchive(KSOpenModeReadOnly);
    } catch (const EKSException& E) {
        return E.NativeError;
    }
    return -1;
}

TEST(PieceStream, ReadsThePiecesAsOneStream) {
    TempDir Dir;
    const Bytes A = TwoItemArchive();
    const auto Names = Cut(Dir, "y.zip", A, 97);
    TKSString Missing;
    const auto Pieces = KSByteSplitPieces(Names[0].u16string(), Missing);
    EXPECT_TRUE(Missing.empty());
    ASSERT_EQ(Pieces.size(), Names.size());
    TKSPieceStream S(Pieces);
    EXPECT_EQ(S.Size(), static_cast<int64_t>(A.size()));
    // Reads that start anywhere and cross cuts give the archive's bytes.
    for (int64_t Start : {int64_t{0}, int64_t{90}, int64_t{96}, int64_t{97}, int64_t{250}}) {
        Bytes Got(150);
        S.SetPosition(Start);
        const int64_t N = S.Read(Got.data(), static_cast<int64_t>(Got.size()));
        const int64_t Want = std::min<int64_t>(150, static_cast<int64_t>(A.size()) - Start);
        ASSERT_EQ(N, Want) << Start;
        EXPECT_TRUE(std::equal(Got.begin(), Got.begin() + N, A.begin() + Start)) << Start;
    }
    S.SetPosition(static_cast<int64_t>(A.size()));
    uint8_t B = 0;
    EXPECT_EQ(S.Read(&B, 1), 0);
    EXPECT_THROW(S.Write(&B, 1), EStreamError);
    EXPECT_THROW(S.SetSize(0), EStreamError);
    // Offsets from a hostile directory never wrap around: a seek past INT64_MAX or before the
    // start fails and leaves the position where it was.
    S.SetPosition(10);
    EXPECT_THROW(S.Seek(INT64_MAX, TSeekOrigin::soCurrent), EStreamError);
    EXPECT_THROW(S.Seek(INT64_MAX, TSeekOrigin::soEnd), EStreamError);
    EXPECT_THROW(S.Seek(-11, TSeekOrigin::soCurrent), EStreamError);
    EXPECT_EQ(S.Position(), 10);
}

TEST(PieceStream, WhichNamesStartASet) {
    TempDir Dir;
    const Bytes A = TwoItemArchive();
    Dir.Write("lone.zip.001", A);
    Dir.Write("other.zip.002", A);
    TKSString Missing;
    EXPECT_TRUE(KSByteSplitPieces((Dir.Path() / "lone.zip.001").u16string(), Missing).empty());
    EXPECT_TRUE(KSByteSplitPieces((Dir.Path() / "other.zip.002").u16string(), Missing).empty());
    EXPECT_TRUE(KSByteSplitPieces((Dir.Path() / "plain.zip").u16string(), Missing).empty());
    EXPECT_TRUE(Missing.empty());
}

// The component opens the first piece as the whole archive and extracts across the cuts; a lone
// ".001" is an ordinary archive.
TEST(PieceStream, ComponentOpensAndExtractsTheSet) {
    for (size_t Size : {size_t{97}, size_t{1000000}}) {
        TempDir Dir;
        const auto Names = Cut(Dir, "y.zip", TwoItemArchive(), Size);
        TKestrel K;
        K.SetFileName(Names[0].u16string());
        K.SetBaseDir((Dir.Path() / "out").u16string());
        K.OpenArchive(KSOpenModeReadOnly);
        ASSERT_EQ(K.DMHandle->CDir.Count(), 2) << Size;
        K.ExtractFiles(u"*.*", 10431, u"");
        EXPECT_EQ(ReadText(Dir.Path() / "out" / "one.txt"), std::string(300, 'a')) << Size;
        EXPECT_EQ(ReadText(Dir.Path() / "out" / "dir" / "two.txt"), "second item, stored across a cut")
            << Size;
        K.CloseArchive();
    }
}

TEST(PieceStream, MissingPieceIsNative45AndNamed) {
    for (size_t Removed : {size_t{1}, size_t{3}}) { // 0-based: a middle piece, the last piece
        TempDir Dir;
        const auto Names = Cut(Dir, "y.zip", TwoItemArchive(), 160);
        ASSERT_EQ(Names.size(), 4u);
        fs::remove(Names[Removed]);
        TKestrel K;
        EXPECT_EQ(OpenFailure(K, Names[0]), 45) << Removed;
        EXPECT_EQ(fs::path(K.MissingVolumeName()).filename(), Names[Removed].filename()) << Removed;
        EXPECT_FALSE(K.Active());
    }
}

// ---- which pieces make the set ------------------------------------------------------------------

Bytes OtherArchive() {
    ZipWriter w;
    w.AddFile("other.txt", "an unrelated archive", {.method = 0});
    return w.Finish();
}

struct SetChoiceCase {
    const char* Title;
    std::function<void(const TempDir&)> Make; // writes y.zip.001 and what lies beside it
    std::vector<TKSString> Items;             // the items the open finds, in directory order
};

void PrintTo(const SetChoiceCase& C, std::ostream* Os) {
    *Os << C.Title;
}

class PieceSetChoice : public ::testing::TestWithParam<SetChoiceCase> {};

// The set ends with the piece that ends in the archive's end record: pieces numbered after it
// are not glued on, and a first piece that is a whole archive is read on its own. Every item
// found then extracts with its CRC-32 checked.
TEST_P(PieceSetChoice, EndRecordDecidesThePieces) {
    const SetChoiceCase& C = GetParam();
    TempDir Dir;
    C.Make(Dir);
    TKestrel K;
    K.SetOpenCorruptedArchives(false);
    K.SetFileName((Dir.Path() / "y.zip.001").u16string());
    K.OpenArchive(KSOpenModeReadOnly);
    std::vector<TKSString> Items;
    for (int32_t i = 0; i < K.DMHandle->CDir.Count(); ++i)
        Items.push_back(K.DMHandle->CDir.GetItemPtr(i)->Name);
    EXPECT_EQ(Items, C.Items) << C.Title;
    for (int32_t i = 0; i < K.DMHandle->CDir.Count(); ++i) {
        TMemoryStream Sink;
        EXPECT_NO_THROW(K.ExtractItem(i, &Sink)) << C.Title << ": item " << i;
    }
    K.CloseArchive();
}

// A two-item archive with a stored archive as its first item whose data ends at Cut.
Bytes ArchiveHoldingAnArchive(size_t& Cut) {
    ZipWriter w;
    w.AddFile("inner.zip", OtherArchive(), {.method = 0});
    w.AddFile("after.txt", "behind the stored archive", {.method = 0});
    Bytes A = w.Finish();
    Cut = static_cast<size_t>(w.Layout().entries[0].dataOffset + w.Layout().entries[0].dataSize);
    return A;
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, PieceSetChoice,
    ::testing::Values(SetChoiceCase{"whole first piece beside an unrelated second",
                                    [](const TempDir& D) {
                                        D.Write("y.zip.001", OtherArchive());
                                        const Bytes A = TwoItemArchive();
                                        D.Write("y.zip.002", std::span<const uint8_t>(A.data(), 100));
                                    },
                                    {u"other.txt"}},
                      SetChoiceCase{"whole first piece beside a gap and a later piece",
                                    [](const TempDir& D) {
                                        D.Write("y.zip.001", OtherArchive());
                                        D.Write("y.zip.003", TwoItemArchive());
                                    },
                                    {u"other.txt"}},
                      SetChoiceCase{"two pieces and a stale third ending in another end record",
                                    [](const TempDir& D) {
                                        ASSERT_EQ(Cut(D, "y.zip", TwoItemArchive(), 300).size(), 2u);
                                        const Bytes O = OtherArchive();
                                        D.Write("y.zip.003",
                                                std::span<const uint8_t>(O).subspan(O.size() - 40));
                                    },
                                    {u"one.txt", u"dir/two.txt"}},
                      SetChoiceCase{"two pieces and a stale fourth after a gap",
                                    [](const TempDir& D) {
                                        ASSERT_EQ(Cut(D, "y.zip", TwoItemArchive(), 300).size(), 2u);
                                        D.Write("y.zip.004", OtherArchive());
                                    },
                                    {u"one.txt", u"dir/two.txt"}},
                      SetChoiceCase{"comment across the last cut, stale piece after it",
                                    [](const TempDir& D) {
                                        ZipWriter w;
                                        w.AddFile("one.txt", std::string(300, 'a'), {.method = 0});
                                        w.SetComment(std::string(150, 'c'));
                                        const auto Names = Cut(D, "y.zip", w.Finish(), 120);
                                        D.Write("y.zip.00" + std::to_string(Names.size() + 1),
                                                OtherArchive());
                                    },
                                    {u"one.txt"}},
                      SetChoiceCase{"Zip64 end records, stale piece after them",
                                    [](const TempDir& D) {
                                        ZipWriter w;
                                        w.AddFile("one.txt", std::string(300, 'a'), {.method = 0});
                                        w.AddFile("dir/two.txt", "second", {.method = 0});
                                        const auto Names = Cut(D, "y.zip", w.Finish({.zip64 = true}), 100);
                                        D.Write("y.zip.00" + std::to_string(Names.size() + 1),
                                                OtherArchive());
                                    },
                                    {u"one.txt", u"dir/two.txt"}},
                      // The stored archive's end record ends the first piece, but its offsets count from its
                      // own start: the first piece is not an archive of its own.
                      SetChoiceCase{"stored archive ending at the cut",
                                    [](const TempDir& D) {
                                        size_t At = 0;
                                        const Bytes A = ArchiveHoldingAnArchive(At);
                                        D.Write("y.zip.001", std::span<const uint8_t>(A.data(), At));
                                        D.Write("y.zip.002", std::span<const uint8_t>(A).subspan(At));
                                    },
                                    {u"inner.zip", u"after.txt"}}),
    [](const ::testing::TestParamInfo<SetChoiceCase>& I) {
        std::string N = I.param.Title;
        std::replace_if(
            N.begin(), N.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return N;
    });

// Sets of more than 999 pieces go on with four-digit numbers (.1000, .1001, ...), both when the
// pieces are found and when the missing one after the last is named.
TEST(PieceStream, SetsPastPieceNineHundredNinetyNine) {
    ZipWriter w;
    w.AddFile("long.txt", std::string(1200, 'l'), {.method = 0});
    const Bytes A = w.Finish();
    TempDir Dir;
    const auto Names = Cut(Dir, "y.zip", A, 1);
    ASSERT_GT(Names.size(), 1000u);
    EXPECT_EQ(Names[999].filename(), "y.zip.1000");
    {
        TKestrel K;
        K.SetFileName(Names[0].u16string());
        K.SetBaseDir((Dir.Path() / "out").u16string());
        K.OpenArchive(KSOpenModeReadOnly);
        ASSERT_EQ(K.DMHandle->CDir.Count(), 1);
        K.ExtractFiles(u"*.*", 10431, u"");
        EXPECT_EQ(ReadText(Dir.Path() / "out" / "long.txt"), std::string(1200, 'l'));
    }
    fs::remove(Names.back());
    TKestrel K;
    EXPECT_EQ(OpenFailure(K, Names[0]), 45);
    EXPECT_EQ(fs::path(K.MissingVolumeName()).filename(), Names.back().filename());
}

} // namespace
} // namespace ks
