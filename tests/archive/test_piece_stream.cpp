// test_piece_stream.cpp -- byte-split archives (name.zip.001, .002, ...): finding the pieces,
// reading them as one stream, opening and extracting through the component, and the missing
// piece that ends an open with native 45 and is named by MissingVolumeName.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSPieceStream.h"
#include "archive/Kestrel.h"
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
        const std::string Suffix = (N < 10 ? ".00" : ".0") + std::to_string(N);
        const size_t Len = std::min(Size, Archive.size() - At);
        Names.push_back(Dir.Write(Stem + Suffix, std::span<const uint8_t>(Archive.data() + At, Len)));
    }
    return Names;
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
        K.SetFileName(Names[0].u16string());
        int32_t Native = -1;
        try {
            K.OpenArchive(KSOpenModeReadOnly);
        } catch (const EKSException& E) {
            Native = E.NativeError;
        }
        EXPECT_EQ(Native, 45) << Removed;
        EXPECT_EQ(fs::path(K.MissingVolumeName()).filename(), Names[Removed].filename()) << Removed;
        EXPECT_FALSE(K.Active());
    }
}

} // namespace
} // namespace ks
