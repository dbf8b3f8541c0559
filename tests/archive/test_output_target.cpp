// Extraction's output side under attack and under failure: folders swapped for links while a run
// goes on, links planted at the target's and the temporary's names, and the user's old file kept
// whenever an item fails, is cancelled or cannot replace it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "archive/KSExtract.h"
#include "platform/KSFiles.h"
#include "platform/KSOutputDir.h"
#include "platform/KSStreams.h"
#include "platform/KSStrings.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::OpenedArchive;
using test::ReadText;
using test::ZipWriter;

constexpr int32_t kAllAttr = 10431;

void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

bool CanMakeLinks(const fs::path& Dir) {
    std::error_code Ec;
    fs::create_symlink(Dir / "link-probe-target", Dir / "link-probe", Ec);
    fs::remove(Dir / "link-probe");
    return !Ec;
}

// Every temporary left anywhere below Folder.
std::vector<fs::path> Temporaries(const fs::path& Folder) {
    std::vector<fs::path> Found;
    for (const auto& E : fs::recursive_directory_iterator(Folder))
        if (E.path().filename().string().rfind(".kstmp-", 0) == 0)
            Found.push_back(E.path());
    return Found;
}

struct Failures {
    std::vector<int32_t> Natives;
    std::vector<TKSString> Messages;
    void Attach(TKSBaseArchiver& A) {
        A.FOnProcessFileFailure = [this](TComponent*, const TKSString&, TKSProcessOperation, int32_t native,
                                         int32_t, const TKSString& msg, TKSAction& act) {
            Natives.push_back(native);
            Messages.push_back(msg);
            act = fxaIgnore;
        };
    }
};

// ---- links swapped in while the run goes on ---------------------------------------------------------

TEST(OutputTarget, FolderSwappedForALinkBetweenItemsNeverLeadsOutside) {
    if (!CanMakeLinks(fs::temp_directory_path()))
        GTEST_SKIP() << "symbolic links cannot be made here";
    // The folder replaced is the item's own folder or one further up; the swap happens when the
    // first item has been written, after its folders were walked and found sound.
    for (const std::string swapped : {"d", "d/e"}) {
        ZipWriter w;
        w.AddFile("d/e/one.txt", "first");
        w.AddFile("d/e/two.txt", "second");
        w.AddFile("after.txt", "still fine");
        OpenedArchive a(w.Finish());
        const fs::path outside = a.Root() / "outside";
        fs::create_directories(outside / "e");
        a.Arc->FOnFileProgress = [&](TComponent*, const TKSString& name, double, TKSProcessOperation,
                                     TKSProgressPhase phase, bool&) {
            if (phase != ppEnd || name != u"d\\e\\one.txt")
                return;
            fs::rename(a.OutFile(swapped), a.Root() / "moved");
            fs::create_directory_symlink(swapped == "d" ? outside : outside / "e", a.OutFile(swapped));
        };
        Failures log;
        log.Attach(*a.Arc);
        a.Arc->ExtractFiles(u"*", kAllAttr, u"");
        ASSERT_EQ(log.Natives, std::vector<int32_t>{19}) << swapped;
        EXPECT_TRUE(fs::is_empty(outside / "e")) << swapped;
        EXPECT_EQ(ReadText(a.OutFile("after.txt")), "still fine");
        EXPECT_TRUE(Temporaries(a.Root()).empty());
    }
}

TEST(OutputTarget, LinkPlantedAtTheTargetMidItemIsReplacedNotFollowed) {
    if (!CanMakeLinks(fs::temp_directory_path()))
        GTEST_SKIP() << "symbolic links cannot be made here";
    ZipWriter w;
    w.AddFile("t.txt", std::string(300000, 'n'), {.method = 0});
    OpenedArchive a(w.Finish());
    const fs::path victim = a.Root() / "victim.txt";
    WriteText(victim, "original");
    WriteText(a.OutFile("t.txt"), "old");
    a.Arc->Options()->SetOverwriteMode(omAlways);
    bool planted = false;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double, TKSProcessOperation,
                                 TKSProgressPhase phase, bool&) {
        if (phase != ppProcess || planted)
            return;
        planted = true;
        fs::remove(a.OutFile("t.txt"));
        fs::create_symlink(victim, a.OutFile("t.txt"));
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    ASSERT_TRUE(planted);
    EXPECT_EQ(ReadText(victim), "original");
    EXPECT_FALSE(fs::is_symlink(a.OutFile("t.txt")));
    EXPECT_EQ(ReadText(a.OutFile("t.txt")), std::string(300000, 'n'));
}

TEST(OutputTarget, LinkAtTheTemporarysNameIsPassedOver) {
    if (!CanMakeLinks(fs::temp_directory_path()))
        GTEST_SKIP() << "symbolic links cannot be made here";
    ZipWriter w;
    w.AddFile("t.txt", "new");
    OpenedArchive a(w.Finish());
    const fs::path victim = a.Root() / "victim.txt";
    WriteText(victim, "original");
    const fs::path planted = a.OutFile(WideToUtf8(KSNextTemporaryName()));
    fs::create_symlink(victim, planted);
    Failures log;
    log.Attach(*a.Arc);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_TRUE(log.Natives.empty());
    EXPECT_EQ(ReadText(a.OutFile("t.txt")), "new");
    EXPECT_EQ(ReadText(victim), "original");
    EXPECT_TRUE(fs::is_symlink(planted));
}

// ---- the old file survives every failure -------------------------------------------------------------

// Raw deflate data that no decoder accepts: block type 3 is reserved.
Bytes BrokenDeflate(const test::EntryInfo&, std::span<const uint8_t> compressed) {
    return Bytes(compressed.size(), 0xFF);
}

struct KeepCase {
    const char* Label;
    std::function<void(ZipWriter&)> Build;
    TKSOverwriteMode Mode;
    bool CancelMidItem;
    std::vector<int32_t> Natives;
    TKSItemOutcome Outcome;
};

class OldFileKept : public ::testing::TestWithParam<KeepCase> {};

TEST_P(OldFileKept, AndNoTemporaryRemains) {
    const KeepCase& c = GetParam();
    ZipWriter w;
    c.Build(w);
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("f.txt"), "the user's file");
    a.Arc->Options()->SetOverwriteMode(c.Mode);
    int asked = 0;
    a.Arc->FOnConfirmOverwrite = [&](TComponent*, const TKSString&, TKSString&, bool& confirm) {
        ++asked;
        confirm = true;
    };
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double progress, TKSProcessOperation,
                                 TKSProgressPhase phase, bool& cancel) {
        if (c.CancelMidItem && phase == ppProcess && progress > 0)
            cancel = true;
    };
    Failures log;
    log.Attach(*a.Arc);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("f.txt")), "the user's file");
    EXPECT_EQ(log.Natives, c.Natives);
    EXPECT_EQ(a.Arc->LastRunReport().Items.at(0).Outcome, c.Outcome);
    EXPECT_EQ(asked, c.Mode == omPrompt ? 1 : 0);
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Failures, OldFileKept,
    ::testing::Values(KeepCase{"CrcMismatch",
                               [](ZipWriter& w) { w.AddFile("f.txt", "replacement", {.crc32 = 0xDEADBEEF}); },
                               omAlways,
                               false,
                               {8},
                               TKSItemOutcome::Failed},
                      KeepCase{"BrokenDeflate",
                               [](ZipWriter& w) {
                                   w.AddFile("f.txt", std::string(5000, 'x'), {.transform = BrokenDeflate});
                               },
                               omAlways,
                               false,
                               {8},
                               TKSItemOutcome::Failed},
                      KeepCase{"ShortData",
                               [](ZipWriter& w) { w.AddFile("f.txt", "replacement", {.unCompSize = 400}); },
                               omAlways,
                               false,
                               {8},
                               TKSItemOutcome::Failed},
                      KeepCase{"YesThenCrcMismatch",
                               [](ZipWriter& w) { w.AddFile("f.txt", "replacement", {.crc32 = 0x12345678}); },
                               omPrompt,
                               false,
                               {8},
                               TKSItemOutcome::Failed},
                      KeepCase{"Deflate64",
                               [](ZipWriter& w) { w.AddFile("f.txt", "replacement", {.method = 9}); },
                               omAlways,
                               false,
                               {55},
                               TKSItemOutcome::Failed},
                      KeepCase{
                          "CancelledMidItem",
                          [](ZipWriter& w) { w.AddFile("f.txt", test::NoiseBytes(3 << 20), {.method = 0}); },
                          omAlways,
                          true,
                          {},
                          TKSItemOutcome::Cancelled}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(OutputTarget, CorruptedFilesKeptOnRequestReplaceTheOldFile) {
    ZipWriter w;
    w.AddFile("f.txt", "corrupted data", {.crc32 = 0xDEADBEEF});
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("f.txt"), "the user's file");
    a.Arc->Options()->SetOverwriteMode(omAlways);
    a.Arc->SetExtractCorruptedFiles(true);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("f.txt")), "corrupted data");
    EXPECT_EQ(a.Arc->LastRunReport().Items.at(0).Outcome, TKSItemOutcome::Corrupted);
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

TEST(OutputTarget, HeldTargetFailsWith19NamingItAndStaysIntact) {
    ZipWriter w;
    w.AddFile("held.txt", "replacement");
    w.AddFile("free.txt", "written");
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("held.txt"), "in use");
    a.Arc->Options()->SetOverwriteMode(omAlways);
    TKSFileStream holder(a.OutFile("held.txt").u16string(), fmOpenRead | fmShareDenyWrite);
    Failures log;
    log.Attach(*a.Arc);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    ASSERT_EQ(log.Natives, std::vector<int32_t>{19});
    EXPECT_NE(WideToUtf8(log.Messages[0]).find("held.txt"), std::string::npos);
    EXPECT_EQ(ReadText(a.OutFile("held.txt")), "in use");
    EXPECT_EQ(ReadText(a.OutFile("free.txt")), "written");
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

TEST(OutputTarget, SoundItemsLeaveNoTemporaryAndKeepTimesAndReadOnly) {
    ZipWriter w;
    w.AddFile("a/b/ro.txt", "x", {.externalAttr = faReadOnly, .dosTime = 0x6010, .dosDate = 0x5A2F});
    w.AddFile("a/plain.txt", "y");
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("a/b/ro.txt"), "old");
    a.Arc->Options()->SetOverwriteMode(omAlways);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("a/b/ro.txt")), "x");
    EXPECT_TRUE(KSGetFileAttr(a.OutFile("a/b/ro.txt").u16string()) & faReadOnly);
    EXPECT_EQ(KSFileAge(a.OutFile("a/b/ro.txt").u16string()), KSDosDateTime(0x6010, 0x5A2F));
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

#ifdef _WIN32
// Windows holds the folders in use against renaming; after the run the output folder is free.
TEST(OutputTarget, OutputFolderIsReleasedAfterTheRun) {
    ZipWriter w;
    w.AddFile("a/b.txt", "x");
    OpenedArchive a(w.Finish());
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    std::error_code ec;
    fs::rename(a.Out(), a.Root() / "renamed", ec);
    EXPECT_FALSE(ec) << ec.message();
    fs::rename(a.Root() / "renamed", a.Out(), ec);
}
#endif

} // namespace
} // namespace ks
