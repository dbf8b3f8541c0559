// Extraction's output side under attack and under failure: folders swapped for links while a run
// goes on, links planted at the target's and the temporary's names, and the user's old file kept
// whenever an item fails, is cancelled or cannot replace it.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include "archive/KSConst.h"
#include "archive/KSDirManager.h"
#include "archive/KSExtract.h"
#include "archive/ZipRecords.h"
#include "platform/KSDosTime.h"
#include "platform/KSFiles.h"
#include "platform/KSOutputDir.h"
#include "platform/KSStreams.h"
#include "platform/KSStrings.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks {
namespace {

using namespace test;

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
    // Extracts every item of A with the failures logged here; the run's item reports.
    const std::vector<TKSItemReport>& Run(OpenedArchive& A) {
        Attach(*A.Arc);
        A.Arc->ExtractFiles(u"*", kAllAttr, u"");
        return A.Arc->LastRunReport().Items;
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
        log.Run(a);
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

// Another process makes a file at an item's name while the item is written, where nothing stood
// at its turn: whatever the overwrite mode, the file is kept and the item fails with the reason,
// on one thread and on two.
class FileMadeMidItem : public ::testing::TestWithParam<std::tuple<TKSOverwriteMode, int32_t>> {};

TEST_P(FileMadeMidItem, IsKeptAndTheItemFails) {
    const auto [mode, threads] = GetParam();
    ZipWriter w;
    w.AddFile("first.txt", "first");
    w.AddFile("t.txt", std::string(300000, 'n'), {.method = 0});
    w.AddFile("last.txt", "last");
    OpenedArchive a(w.Finish());
    a.Arc->Options()->SetOverwriteMode(mode);
    a.Arc->Options()->SetThreads(threads);
    bool made = false;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString& name, double, TKSProcessOperation,
                                 TKSProgressPhase phase, bool&) {
        if (phase != ppProcess || made || name != u"t.txt")
            return;
        made = true;
        WriteText(a.OutFile("t.txt"), "the user's file");
    };
    Failures log;
    const auto& items = log.Run(a);
    ASSERT_TRUE(made);
    EXPECT_EQ(ReadText(a.OutFile("t.txt")), "the user's file");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].Outcome, TKSItemOutcome::Failed);
    EXPECT_EQ(items[1].Reason, "another process made a file of that name meanwhile; it was kept");
    EXPECT_EQ(log.Natives, std::vector<int32_t>{19});
    EXPECT_EQ(ReadText(a.OutFile("first.txt")), "first");
    EXPECT_EQ(ReadText(a.OutFile("last.txt")), "last");
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

std::string ModeAndThreads(const ::testing::TestParamInfo<std::tuple<TKSOverwriteMode, int32_t>>& Info) {
    static const char* const Modes[] = {"Prompt", "Always", "Never", "IfNewer", "IfOlder"};
    return std::string(Modes[std::get<0>(Info.param)]) + "_threads" + std::to_string(std::get<1>(Info.param));
}

INSTANTIATE_TEST_SUITE_P(Modes, FileMadeMidItem,
                         ::testing::Combine(::testing::Values(omAlways, omNever, omPrompt, omIfNewer),
                                            ::testing::Values(1, 2)),
                         ModeAndThreads);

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
    log.Run(a);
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
    log.Run(a);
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
    [](const auto& i) { return std::string(i.param.Label); });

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
    log.Run(a);
    ASSERT_EQ(log.Natives, std::vector<int32_t>{19});
    EXPECT_NE(WideToUtf8(log.Messages[0]).find("held.txt"), std::string::npos);
    EXPECT_EQ(ReadText(a.OutFile("held.txt")), "in use");
    EXPECT_EQ(ReadText(a.OutFile("free.txt")), "written");
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

#ifndef _WIN32
// A name the file system cannot hold fails with the system's reason, not as a target held by
// another process; the next item is still written.
TEST(OutputTarget, NameTooLongFailsWithTheSystemsReason) {
    ZipWriter w;
    w.AddFile(std::string(300, 'a') + ".txt", "long");
    w.AddFile("ok.txt", "fine");
    OpenedArchive a(w.Finish());
    Failures log;
    const auto& items = log.Run(a);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Outcome, TKSItemOutcome::Failed);
    EXPECT_EQ(items[0].Reason, "cannot look at the target");
    EXPECT_EQ(items[0].SystemReason, std::strerror(ENAMETOOLONG));
    EXPECT_EQ(ReadText(a.OutFile("ok.txt")), "fine");
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}
#endif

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

// ---- names that confine to the output folder itself -------------------------------------------------

// Archiving "." writes a folder item "./" before "./a.txt": that item is the output folder.
TEST(OutputTarget, FolderItemNamingTheOutputFolderItselfIsNothingToDo) {
    for (const char* Self : {"./", "/", "//", "../", "././/"}) {
        SCOPED_TRACE(Self);
        ZipWriter w;
        w.AddDirectory(Self);
        w.AddFile("./a.txt", "a");
        OpenedArchive a(w.Finish());
        Failures f;
        f.Run(a);
        EXPECT_TRUE(f.Natives.empty());
        EXPECT_EQ(ReadText(a.OutFile("a.txt")), "a");
        for (const TKSItemReport& r : a.Arc->LastRunReport().Items)
            EXPECT_EQ(r.Outcome, TKSItemOutcome::Done) << r.Reason;
    }
}

TEST(OutputTarget, FileItemNamingTheOutputFolderItselfFailsWithAReason) {
    for (const char* Self : {".", "..", "./.."}) {
        SCOPED_TRACE(Self);
        ZipWriter w;
        w.AddFile(Self, "data");
        w.AddFile("b.txt", "b");
        OpenedArchive a(w.Finish());
        Failures f;
        const auto& items = f.Run(a);
        EXPECT_EQ(f.Natives, std::vector<int32_t>{KSNativeCode(KSNE_ExtractCreateFile)});
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].Outcome, TKSItemOutcome::Failed);
        EXPECT_EQ(items[0].Reason, "name refused: a file item whose name is the target folder itself");
        EXPECT_EQ(ReadText(a.OutFile("b.txt")), "b");
    }
}

// ---- one output name, one item per run ---------------------------------------------------------------

TEST(OutputTarget, LaterItemWithAnotherStoredNameNeverReplacesAWrittenOne) {
    const Bytes utf8E = {'e', 0xC3, 0xA9, '.', 't', 'x', 't'}; // "eé.txt" as UTF-8, flag bit 11
    const Bytes oemE = {'e', 0x82, '.', 't', 'x', 't'};        // "eé.txt" in the OEM code page
    struct Case {
        const char* What;
        std::function<void(ZipWriter&)> Items;
        std::function<void(TKestrel&)> Setup;
        std::u16string Survivor; // output name, relative
        std::string Kept;        // its content
    };
    const std::vector<Case> cases = {
        {"junk paths",
         [](ZipWriter& w) {
             w.AddFile("a/x.txt", "first");
             w.AddFile("b/x.txt", "second");
         },
         [](TKestrel& k) { k.Options()->SetCreateDirs(false); }, u"x.txt", "first"},
        {"a handler's renaming",
         [](ZipWriter& w) {
             w.AddFile("p.txt", "first");
             w.AddFile("q.txt", "second");
         },
         [](TKestrel& k) {
             k.FOnExtractFile = [](TComponent*, TKSString& n, uint32_t&, const AnsiString&) {
                 n = u"same.txt";
             };
         },
         u"same.txt", "first"},
        {"two stored spellings decoded alike",
         [&](ZipWriter& w) {
             w.AddFile(std::string(utf8E.begin(), utf8E.end()), "first", {.flags = 0x0800});
             w.AddFile(std::string(oemE.begin(), oemE.end()), "second", {.versionMadeBy = 0});
         },
         [](TKestrel& k) { k.Options()->SetOverwriteMode(omAlways); }, u"e\u00E9.txt", "first"},
        // The name ends at its first zero byte: the second item is read as "x.txt" too.
        {"an ASCII name and longer stored bytes read alike",
         [](ZipWriter& w) {
             w.AddFile("x.txt", "first");
             w.AddFile(std::string("x.txt\0y", 7), "second");
         },
         [](TKestrel& k) { k.Options()->SetOverwriteMode(omAlways); }, u"x.txt", "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ZipWriter w;
        c.Items(w);
        OpenedArchive a(w.Finish());
        // Both items must have been read to the same name for the case to show anything.
        ASSERT_EQ(a.Arc->DMHandle->CDir.GetItemPtr(0)->Name == a.Arc->DMHandle->CDir.GetItemPtr(1)->Name,
                  std::string_view(c.What).find("alike") != std::string_view::npos);
        c.Setup(*a.Arc);
        Failures f;
        const auto& items = f.Run(a);
        EXPECT_EQ(f.Natives, std::vector<int32_t>{KSNativeCode(KSNE_ExtractCreateFile)});
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].Outcome, TKSItemOutcome::Done);
        EXPECT_EQ(items[1].Outcome, TKSItemOutcome::Failed);
        EXPECT_EQ(items[1].Reason.rfind("name taken: ", 0), 0u) << items[1].Reason;
        EXPECT_EQ(ReadText(a.Out() / fs::path(c.Survivor)), c.Kept);
        EXPECT_TRUE(Temporaries(a.Root()).empty());
    }
}

TEST(OutputTarget, SameStoredNameTwiceAndOlderFilesFollowTheOverwriteMode) {
    for (const TKSOverwriteMode mode : {omAlways, omNever}) {
        SCOPED_TRACE(static_cast<int>(mode));
        ZipWriter copy;
        copy.AddFile("x.txt", "first");
        copy.AddFile("x.txt", "second");
        copy.AddFile("old.txt", "new");
        OpenedArchive a(copy.Finish());
        WriteText(a.OutFile("old.txt"), "old");
        a.Arc->Options()->SetOverwriteMode(mode);
        Failures f;
        f.Run(a);
        EXPECT_TRUE(f.Natives.empty());
        EXPECT_EQ(ReadText(a.OutFile("x.txt")), mode == omAlways ? "second" : "first");
        EXPECT_EQ(ReadText(a.OutFile("old.txt")), mode == omAlways ? "new" : "old");
    }
}

// ---- folder times --------------------------------------------------------------------------------

#ifndef _WIN32
int64_t ModSeconds(const fs::path& P) {
    struct stat St;
    return stat(P.c_str(), &St) == 0 ? static_cast<int64_t>(St.st_mtim.tv_sec) : -1;
}

// A folder's time is set after its contents are written: exact from 0x5455 where the item has
// it, else its DOS time; subfolders first, so a parent's time is not disturbed by them.
TEST(OutputTarget, FolderTimesAreRestoredAfterTheirContents) {
    const uint32_t exact = 1300000000; // 2011-03-13 07:06:40 UTC
    Bytes ut = {0x55, 0x54, 5, 0, 1};
    for (int i = 0; i < 4; ++i)
        ut.push_back(static_cast<uint8_t>(exact >> (8 * i)));
    ZipWriter w;
    w.AddDirectory("d/", {.extra = ut, .dosTime = 0x6000, .dosDate = 0x5A2F});
    w.AddDirectory("d/sub/", {.dosTime = 0x6000, .dosDate = 0x4A2F});
    w.AddFile("d/sub/f.txt", "f");
    w.AddFile("d/g.txt", "g");
    OpenedArchive a(w.Finish());
    Failures f;
    f.Run(a);
    EXPECT_TRUE(f.Natives.empty());
    EXPECT_EQ(ModSeconds(a.OutFile("d")), exact);
    int64_t dos = 0;
    ASSERT_TRUE(KSDosDateTimeToUnixTime(KSDosDateTime(0x6000, 0x4A2F), dos));
    EXPECT_EQ(ModSeconds(a.OutFile("d/sub")), dos);
    EXPECT_EQ(ReadText(a.OutFile("d/sub/f.txt")), "f");
}

// A folder swapped for a link before the run ends gets no time, and neither does the link's
// target.
TEST(OutputTarget, FolderTimeIsNeverSetThroughALink) {
    ZipWriter w;
    w.AddDirectory("d/", {.dosTime = 0x6000, .dosDate = 0x4A2F});
    w.AddFile("e.txt", "e");
    OpenedArchive a(w.Finish());
    if (!CanMakeLinks(a.Root()))
        GTEST_SKIP() << "no symbolic links here";
    const fs::path outside = a.Root() / "outside";
    fs::create_directories(outside);
    const int64_t before = ModSeconds(outside);
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString& n, double, TKSProcessOperation,
                                 TKSProgressPhase Phase, bool&) {
        if (n == u"e.txt" && Phase == ppStart) {
            fs::remove(a.OutFile("d"));
            fs::create_directory_symlink(outside, a.OutFile("d"));
        }
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(ModSeconds(outside), before);
}

// A Unix folder item's permission bits (masked to 0777, filtered by the umask; the owner keeps
// write and search) go to the folder once its contents are written, whether the folder item or a
// file below it made the folder; a folder that stood before the run keeps its own bits, and DOS
// folders keep the defaults. Extracted item by item (one run each), a folder still takes the
// items below it.
TEST(OutputTarget, FolderRightsGoOnlyToFoldersTheRunMade) {
    const mode_t oldMask = umask(022);
    auto folderItem = [](ZipWriter& w, const std::string& name, uint32_t mode) {
        w.AddDirectory(name, {.externalAttr = (0040000u | mode) << 16 | 0x10, .versionMadeBy = 0x031E});
    };
    ZipWriter w;
    folderItem(w, "ro/", 0555);
    w.AddFile("ro/a.txt", "a");
    w.AddFile("late/f.txt", "f");
    folderItem(w, "late/", 0700);
    folderItem(w, "mine/", 0700);
    folderItem(w, "sg/", 02777);
    folderItem(w, "deep/", 0500);
    folderItem(w, "private/", 0400);
    folderItem(w, "deep/sub/", 0750);
    w.AddFile("deep/sub/g.txt", "g");
    w.AddDirectory("dos/");
    const Bytes zip = w.Finish();
    for (const bool setAttributes : {true, false}) {
        SCOPED_TRACE(setAttributes ? "attributes restored" : "attributes not restored");
        OpenedArchive a(zip);
        fs::create_directory(a.OutFile("mine"));
        chmod(a.OutFile("mine").c_str(), 0755);
        a.Arc->Options()->SetSetAttributes(setAttributes);
        Failures f;
        f.Run(a);
        EXPECT_TRUE(f.Natives.empty());
        EXPECT_EQ(ReadText(a.OutFile("deep/sub/g.txt")), "g");
        const struct {
            const char* Name;
            mode_t Restored;
        } rows[] = {{"ro", 0755},   {"late", 0700},     {"mine", 0755}, {"sg", 0755},
                    {"deep", 0700}, {"deep/sub", 0750}, {"dos", 0755},  {"private", 0700}};
        for (const auto& r : rows) {
            struct stat St;
            ASSERT_EQ(stat(a.OutFile(r.Name).c_str(), &St), 0) << r.Name;
            EXPECT_EQ(St.st_mode & 07777, setAttributes ? r.Restored : mode_t{0755}) << r.Name;
        }
    }
    // The folder item alone in one run: its folder stays open to its owner for the next run.
    OpenedArchive a(zip);
    a.Arc->ExtractFiles(u"ro", kAllAttr, u"");
    ASSERT_EQ(a.Arc->LastRunReport().Items.size(), 1u);
    struct stat St;
    ASSERT_EQ(stat(a.OutFile("ro").c_str(), &St), 0);
    EXPECT_EQ(St.st_mode & 07777, mode_t{0755});
    a.Arc->ExtractFiles(u"ro/a.txt", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("ro/a.txt")), "a");
    umask(oldMask);
}
#endif

// ---- symbolic-link items ---------------------------------------------------------------------------

// A link item as Unix tools store it: host 3, S_IFLNK in the upper attribute word, the target as
// the data.
void AddLink(ZipWriter& w, const std::string& Name, const std::string& Target) {
    w.AddFile(Name, Target, {.method = 0, .externalAttr = 0120777u << 16, .versionMadeBy = 0x031E});
}

TEST(OutputTarget, LinkItemsAreFilesUnlessRestoringIsAskedFor) {
    ZipWriter w;
    AddLink(w, "l", "t.txt");
    OpenedArchive a(w.Finish());
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_FALSE(fs::is_symlink(a.OutFile("l")));
    EXPECT_EQ(ReadText(a.OutFile("l")), "t.txt");
}

#ifndef _WIN32
TEST(OutputTarget, LinksAreRestoredOnlyWhenTheirTargetStaysInside) {
    struct Case {
        const char* Name;
        const char* Target;
        bool Made;
    };
    // In archive order: each link is resolved through the ones restored before it.
    const std::vector<Case> cases = {
        {"d/in.txt", "f.txt", true},         // beside it
        {"top", "d/f.txt", true},            // into a folder
        {"d/up", "../d/f.txt", true},        // out of its folder and back
        {"a", ".", true},                    // the output folder itself
        {"c", "a/a/d/f.txt", true},          // through a chain of links to "."
        {"b", "a/../..", false},             // a is the output folder: its parent lies outside
        {"d/e", "../..", false},             // plainly outside
        {"abs", "/etc/passwd", false},       // absolute
        {"x", "d/../../out/d/f.txt", false}, // outside, even if it comes back by name
        {"dl", "d", true},                   // a folder
        {"y", "dl/../..", false},            // dl is d: its parent's parent is outside
        {"z", "dl/..", true},                // ... its parent is the output folder
        {"bs", "d\\f.txt", false},           // a backslash reads two ways
    };
    ZipWriter w;
    w.AddDirectory("d/");
    w.AddFile("d/f.txt", "f");
    for (const Case& c : cases)
        AddLink(w, c.Name, c.Target);
    OpenedArchive a(w.Finish());
    if (!CanMakeLinks(a.Root()))
        GTEST_SKIP() << "no symbolic links here";
    a.Arc->Options()->SetRestoreLinks(true);
    Failures f;
    const auto& items = f.Run(a);
    ASSERT_EQ(items.size(), cases.size() + 2);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Name);
        const fs::path at = a.OutFile(c.Name);
        EXPECT_EQ(fs::is_symlink(at), c.Made);
        EXPECT_EQ(items[i + 2].Outcome, c.Made ? TKSItemOutcome::Done : TKSItemOutcome::Failed);
        if (c.Made)
            EXPECT_EQ(fs::read_symlink(at).string(), c.Target);
        else {
            EXPECT_FALSE(fs::exists(fs::symlink_status(at)));
            EXPECT_EQ(items[i + 2].Reason.rfind("link refused: ", 0), 0u) << items[i + 2].Reason;
        }
    }
    EXPECT_EQ(ReadText(a.OutFile("c")), "f");
}

// Nothing is written through a restored link, and a later item of the same name replaces the link
// itself.
TEST(OutputTarget, RestoredLinksAreReplacedNeverFollowed) {
    ZipWriter w;
    w.AddFile("d/f.txt", "f");
    AddLink(w, "l", "d/f.txt");
    AddLink(w, "dl", "d");
    w.AddFile("dl/new.txt", "through");
    w.AddFile("l", "plain");
    OpenedArchive a(w.Finish());
    if (!CanMakeLinks(a.Root()))
        GTEST_SKIP() << "no symbolic links here";
    a.Arc->Options()->SetRestoreLinks(true);
    Failures f;
    f.Run(a);
    EXPECT_EQ(f.Natives, std::vector<int32_t>{KSNativeCode(KSNE_ExtractCreateFile)}); // dl/new.txt
    EXPECT_FALSE(fs::exists(a.OutFile("d/new.txt")));
    EXPECT_FALSE(fs::is_symlink(a.OutFile("l")));
    EXPECT_EQ(ReadText(a.OutFile("l")), "plain");
    EXPECT_EQ(ReadText(a.OutFile("d/f.txt")), "f");
    EXPECT_TRUE(fs::is_symlink(a.OutFile("dl")));
    EXPECT_TRUE(Temporaries(a.Root()).empty());
}

// An archive extracted again: a link item meets the link an earlier run made at its name. The
// overwrite decision treats that link as it treats a file (its own time, never its target's); a
// file item still refuses it.
TEST(OutputTarget, LinkItemMeetsALinkFromAnEarlierRun) {
    const struct {
        TKSOverwriteMode Mode;
        int64_t LinkAge; // the existing link's own time minus the item's, seconds
        bool Replaced;
    } rows[] = {{omNever, 0, false},       {omAlways, 0, true},      {omIfNewer, -86400, true},
                {omIfNewer, 86400, false}, {omIfOlder, 86400, true}, {omIfOlder, -86400, false}};
    const uint32_t itemTime = 1709294400;
    Bytes ut = {0x55, 0x54, 5, 0, 1};
    for (int i = 0; i < 4; ++i)
        ut.push_back(static_cast<uint8_t>(itemTime >> (8 * i)));
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(static_cast<int>(r.Mode)) + " " + std::to_string(r.LinkAge));
        ZipWriter w;
        w.AddFile("f1.txt", "one");
        w.AddFile("f2.txt", "two");
        w.AddFile("cur", "f2.txt",
                  {.method = 0, .extra = ut, .externalAttr = 0120777u << 16, .versionMadeBy = 0x031E});
        OpenedArchive a(w.Finish());
        if (!CanMakeLinks(a.Root()))
            GTEST_SKIP() << "no symbolic links here";
        WriteText(a.OutFile("f1.txt"), "one");
        fs::create_symlink("f1.txt", a.OutFile("cur"));
        const struct timespec times[2] = {{itemTime + r.LinkAge, 0}, {itemTime + r.LinkAge, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, a.OutFile("cur").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        a.Arc->Options()->SetRestoreLinks(true);
        a.Arc->Options()->SetOverwriteMode(r.Mode);
        Failures f;
        const auto& items = f.Run(a);
        EXPECT_TRUE(f.Natives.empty());
        EXPECT_EQ(fs::read_symlink(a.OutFile("cur")).string(), r.Replaced ? "f2.txt" : "f1.txt");
        EXPECT_EQ(items.back().Outcome, r.Replaced ? TKSItemOutcome::Done : TKSItemOutcome::Skipped);
        EXPECT_EQ(ReadText(a.OutFile("f1.txt")), "one");
    }
    // A file item at the name of a link it did not make is refused, whatever the mode.
    ZipWriter w;
    w.AddFile("cur", "plain");
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("f1.txt"), "one");
    fs::create_symlink("f1.txt", a.OutFile("cur"));
    a.Arc->Options()->SetRestoreLinks(true);
    a.Arc->Options()->SetOverwriteMode(omAlways);
    Failures f;
    f.Run(a);
    EXPECT_EQ(f.Natives, std::vector<int32_t>{KSNativeCode(KSNE_ExtractCreateFile)});
    EXPECT_TRUE(fs::is_symlink(a.OutFile("cur")));
    EXPECT_EQ(ReadText(a.OutFile("f1.txt")), "one");
}
#else
TEST(OutputTarget, LinksAreSkippedOnWindows) {
    ZipWriter w;
    AddLink(w, "l", "t.txt");
    OpenedArchive a(w.Finish());
    a.Arc->Options()->SetRestoreLinks(true);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_FALSE(fs::exists(fs::symlink_status(a.OutFile("l"))));
    ASSERT_EQ(a.Arc->LastRunReport().Items.size(), 1u);
    EXPECT_EQ(a.Arc->LastRunReport().Items[0].Outcome, TKSItemOutcome::Skipped);
}
#endif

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
