// Extraction runs: output paths and folders, overwrite modes and the read-only rule, confinement of
// stored names, symbolic links on the way, overlapping entries, the failure loop and its prompt,
// cancellation, the batch lock and deletion of failed output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "archive/KSConst.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSExtract.h"
#include "platform/KSFiles.h"
#include "platform/KSSync.h"
#include "tests/archive/ExtractTestSupport.h"
#include "tests/support/ScriptedPrompts.h"

namespace ks {
namespace {

using namespace test;

// Records the failure events of a run and answers with a fixed action.
struct FailureLog {
    // Natives and Names grow together, one entry each per failure event, in the order the events
    // fire.
    std::vector<int32_t> Natives;
    std::vector<TKSString> Names;
    // Attach replaces any handler already set. The lambda captures this, so the log must outlive
    // the run, and Answer is copied into it.
    void Attach(TKSBaseArchiver& A, TKSAction Answer) {
        A.FOnProcessFileFailure = [this, Answer](TComponent*, const TKSString& n, TKSProcessOperation,
                                                 int32_t native, int32_t, const TKSString&, TKSAction& act) {
            Natives.push_back(native);
            Names.push_back(n);
            // act is the action the engine takes next; with fxaIgnore the run moves on to the next
            // item.
            act = Answer;
        };
    }
};

// ---- paths and folders ----------------------------------------------------------------------------

TEST(Extract, WritesTheTreeWithTimesAndFolders) {
    ZipWriter w;
    w.AddDirectory("docs/");
    w.AddDirectory("empty/");
    // The item's DOS time and date must come back as the file's age through KSDosDateTime of the
    // same two values.
    w.AddFile("docs/sub/a.txt", "alpha", {.dosTime = 0x6000, .dosDate = 0x5A2F});
    w.AddFile("top.txt", "top");
    OpenedArchive a(w.Finish());
    // "*.*" with kAllAttr selects every item, folders included, so "empty/" becomes a folder with
    // nothing in it.
    a.Arc->ExtractFiles(u"*.*", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("docs/sub/a.txt")), "alpha");
    EXPECT_EQ(ReadText(a.OutFile("top.txt")), "top");
    EXPECT_TRUE(fs::is_directory(a.OutFile("empty")));
    EXPECT_EQ(KSFileAge(a.OutFile("docs/sub/a.txt").u16string()), KSDosDateTime(0x6000, 0x5A2F));
    // Every item, the two folder entries included, must report Done.
    for (const auto& item : a.Arc->LastRunReport().Items)
        EXPECT_EQ(item.Outcome, TKSItemOutcome::Done);
}

TEST(Extract, WithoutCreateDirsEverythingLandsFlat) {
    ZipWriter w;
    w.AddDirectory("docs/");
    w.AddFile("docs/sub/a.txt", "alpha");
    OpenedArchive a(w.Finish());
    // With CreateDirs off, the path part is dropped: "docs/sub/a.txt" becomes out/a.txt, and the
    // folder entry creates nothing.
    a.Arc->Options()->SetCreateDirs(false);
    a.Arc->ExtractFiles(u"*.*", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("a.txt")), "alpha");
    EXPECT_FALSE(fs::exists(a.OutFile("docs")));
}

TEST(Extract, EmptyBaseDirUsesTheCurrentFolder) {
    ZipWriter w;
    w.AddFile("cwd.txt", "here");
    OpenedArchive a(w.Finish());
    // With an empty base folder, the target is FCurrentDir, pointed here at the out folder.
    a.Arc->SetBaseDir(u"");
    a.Arc->FCurrentDir = a.Out().u16string();
    a.Arc->ExtractFiles(u"cwd.txt", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("cwd.txt")), "here");
}

// A mask with no folder part is matched against the last name component, so "x.txt" selects
// a/x.txt and b/x.txt but not b/y.txt, and only those two items are reported.
TEST(Extract, AMaskNamesEveryItemWithThatLastComponent) {
    ZipWriter w;
    w.AddFile("a/x.txt", "1");
    w.AddFile("b/x.txt", "2");
    w.AddFile("b/y.txt", "3");
    OpenedArchive a(w.Finish());
    a.Arc->ExtractFiles(u"x.txt", kAllAttr, u"");
    EXPECT_TRUE(fs::exists(a.OutFile("a/x.txt")));
    EXPECT_TRUE(fs::exists(a.OutFile("b/x.txt")));
    EXPECT_FALSE(fs::exists(a.OutFile("b/y.txt")));
    EXPECT_EQ(a.Arc->LastRunReport().Items.size(), 2u);
}

TEST(Extract, ClosedArchiveRaises13) {
    // k never opens an archive.
    TKestrel k;
    try {
        k.ExtractFiles(u"*.*", kAllAttr, u"");
        FAIL();
    } catch (const EKSException& e) {
        EXPECT_EQ(e.NativeError, 13);
    }
}

// ---- confinement of stored names -----------------------------------------------------------------

struct NameCase {
    const char* Label;
    const char* Stored;
    const char* Expected; // relative to the target; nullptr: the item fails with native 19
};

void PrintTo(const NameCase& C, std::ostream* Os) {
    *Os << C.Label;
}

class StoredName : public ::testing::TestWithParam<NameCase> {};

// Each stored name is extracted alone, with failures ignored: either the file appears at Expected
// under out with no failure, or exactly one failure with native 19 is reported.
TEST_P(StoredName, StaysInsideTheTarget) {
    const NameCase& c = GetParam();
    ZipWriter w;
    w.AddFile(c.Stored, "payload");
    OpenedArchive a(w.Finish());
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    if (c.Expected) {
        EXPECT_TRUE(log.Natives.empty());
        EXPECT_EQ(ReadText(a.OutFile(c.Expected)), "payload");
    } else {
        ASSERT_EQ(log.Natives.size(), 1u);
        EXPECT_EQ(log.Natives[0], 19);
    }
    // Nothing appeared beside the target folder.
    for (const auto& e : fs::directory_iterator(a.Root()))
        EXPECT_TRUE(e.path().filename() == "out" || e.path().filename() == "archive.zip") << e.path();
}

// A drive prefix and leading slashes are removed, and a UNC server and share are dropped together.
// ".." is resolved inside the name and never climbs above the target, so "a/../../../e.txt" gives
// "e.txt". A name that resolves to nothing fails. So does a colon that is not a drive prefix, and
// so does a device name with any extension or a trailing blank, in any case. Names that only
// contain these words pass.
INSTANTIATE_TEST_SUITE_P(Names, StoredName,
                         ::testing::Values(NameCase{"DriveLetter", "C:/x/a.txt", "x/a.txt"},
                                           NameCase{"DriveLetterNoSlash", "d:a.txt", "a.txt"},
                                           NameCase{"BackslashInName", "dir\\b.txt", "dir/b.txt"},
                                           NameCase{"DoubleBackslash", "dir\\\\c.txt", "dir/c.txt"},
                                           NameCase{"LeadingSlash", "/abs/p.txt", "abs/p.txt"},
                                           NameCase{"UncPrefix", "//server/share/u.txt", "u.txt"},
                                           NameCase{"UncBackslashes", "\\\\server\\share\\v.txt", "v.txt"},
                                           NameCase{"DotDotClimbing", "../../evil.txt", "evil.txt"},
                                           NameCase{"DotDotInside", "a/b/../../c/./d.txt", "c/d.txt"},
                                           NameCase{"DotDotPastRootInside", "a/../../../e.txt", "e.txt"},
                                           NameCase{"NothingLeft", "../..", nullptr},
                                           NameCase{"OnlySeparatorsAndDot", "//.", nullptr},
                                           // Names Windows reads as a data stream or a device.
                                           NameCase{"DataStream", "a.txt:hidden", nullptr},
                                           NameCase{"DataStreamOfFolder", "dir:s/a.txt", nullptr},
                                           NameCase{"DriveLetterInside", "x/C:/a.txt", nullptr},
                                           NameCase{"ColonAfterDrive", "C:ab:c.txt", nullptr},
                                           NameCase{"Device", "CON", nullptr},
                                           NameCase{"DeviceWithExtension", "con.txt", nullptr},
                                           NameCase{"DeviceTwoExtensions", "dir/Nul.tar.gz", nullptr},
                                           NameCase{"DeviceWithBlank", "aux .txt", nullptr},
                                           NameCase{"NumberedDevice", "sub/COM1", nullptr},
                                           NameCase{"NumberedPrinter", "lPt9.log", nullptr},
                                           NameCase{"DeviceAsFolder", "prn/a.txt", nullptr},
                                           NameCase{"ConsoleInput", "conin$", nullptr},
                                           // Ordinary names that only look similar.
                                           NameCase{"DeviceNameLonger", "console.txt", "console.txt"},
                                           NameCase{"TwoDigitPort", "com10.txt", "com10.txt"},
                                           NameCase{"DeviceNameAsExtension", "x.con", "x.con"},
                                           NameCase{"DeviceNameInside", "a_nul/prn_b.txt", "a_nul/prn_b.txt"},
                                           NameCase{"PortWithoutDigit", "dir/COM.txt", "dir/COM.txt"}),
                         [](const auto& i) { return std::string(i.param.Label); });

// FOnExtractFile receives the stored name and may replace it; the name it leaves behind is where
// the file is written.
TEST(Extract, HandlerMayRedirectToAnAbsoluteName) {
    ZipWriter w;
    w.AddFile("a.txt", "moved");
    OpenedArchive a(w.Finish());
    const fs::path elsewhere = a.Root() / "elsewhere";
    fs::create_directories(elsewhere);
    // "\\" + the absolute folder without its leading separator: two consecutive backslashes make the
    // name absolute.
#ifdef _WIN32
    // A drive-letter name has its colon: used as a path of its own.
    TKSString target = elsewhere.u16string() + u"\\a.txt";
#else
    std::string abs = elsewhere.string();
    // For example, "/tmp/r/elsewhere" becomes \\tmp/r/elsewhere\a.txt: substr(1) drops the leading
    // slash, and the two backslashes in front make the name absolute.
    TKSString target = u"\\\\" + fs::path(abs.substr(1)).u16string() + u"\\a.txt";
#endif
    TKSString seen;
    a.Arc->FOnExtractFile = [&](TComponent*, TKSString& name, uint32_t&, const AnsiString&) {
        seen = name;
        name = target;
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    // The handler saw the stored name, and the data went only to the redirected path.
    EXPECT_EQ(seen, u"a.txt");
    EXPECT_EQ(ReadText(elsewhere / "a.txt"), "moved");
    EXPECT_FALSE(fs::exists(a.OutFile("a.txt")));
}

// ---- symbolic links -------------------------------------------------------------------------------

TEST(Extract, NeverWritesThroughALinkOnTheWay) {
    if (!CanMakeLinks(fs::temp_directory_path()))
        GTEST_SKIP() << "symbolic links cannot be made here";
    ZipWriter w;
    w.AddFile("link/x.txt", "through the folder link");
    w.AddFile("file.txt", "through the file link");
    w.AddFile("fine.txt", "ok");
    OpenedArchive a(w.Finish());
    const fs::path outside = a.Root() / "outside";
    fs::create_directories(outside);
    WriteText(outside / "victim.txt", "original");
    // out/link is a folder link to outside and out/file.txt is a file link to the victim; both are
    // in place before the run.
    fs::create_directory_symlink(outside, a.OutFile("link"));
    fs::create_symlink(outside / "victim.txt", a.OutFile("file.txt"));
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    // Both items whose path passes through a link fail with native 19, the file link stays a link,
    // and fine.txt is extracted as usual.
    ASSERT_EQ(log.Natives.size(), 2u);
    EXPECT_EQ(log.Natives[0], 19);
    EXPECT_EQ(log.Natives[1], 19);
    EXPECT_FALSE(fs::exists(outside / "x.txt"));
    EXPECT_EQ(ReadText(outside / "victim.txt"), "original");
    EXPECT_TRUE(fs::is_symlink(a.OutFile("file.txt")));
    EXPECT_EQ(ReadText(a.OutFile("fine.txt")), "ok");
}

TEST(Extract, DanglingLinkIsNotFollowed) {
    if (!CanMakeLinks(fs::temp_directory_path()))
        GTEST_SKIP() << "symbolic links cannot be made here";
    ZipWriter w;
    w.AddFile("d.txt", "data");
    OpenedArchive a(w.Finish());
    const fs::path target = a.Root() / "created-through-link.txt";
    // d.txt is a link to a file that does not exist; extracting must not create that file through
    // the link.
    fs::create_symlink(target, a.OutFile("d.txt"));
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    ASSERT_EQ(log.Natives.size(), 1u);
    EXPECT_EQ(log.Natives[0], 19);
    EXPECT_FALSE(fs::exists(target));
}

TEST(Extract, UnixLinkItemBecomesAPlainFile) {
    ZipWriter w;
    // A Unix symbolic link (mode 0120777) whose data is the link text, then a file through it.
    w.AddFile("ln", "/etc", {.method = 0, .externalAttr = 0120777u << 16, .versionMadeBy = 3 << 8 | 30});
    w.AddFile("ln/passwd", "owned");
    OpenedArchive a(w.Finish());
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_FALSE(fs::is_symlink(a.OutFile("ln")));
    EXPECT_EQ(ReadText(a.OutFile("ln")), "/etc");
    ASSERT_EQ(log.Natives.size(), 1u); // "ln" is a file, so "ln/" cannot be a folder
    EXPECT_EQ(log.Natives[0], 20);
}

// ---- overlapping entries ------------------------------------------------------------------------

TEST(Extract, EntriesSharingAStartExtractOnlyTheFirst) {
    ZipWriter w;
    w.AddFile("first.txt", "shared data");
    w.AddFile("second.txt", "shared data");
    Bytes zip = w.Finish();
    const uint64_t firstOffset = w.Layout().entries[0].localOffset;
    // The second central header is pointed at the first item's local header, so both items start
    // at the same offset.
    test::PatchCentralHeader(
        zip, w.Layout(), 1, [&](TKSZipCentralDir& h) { h.relOffsetLH = static_cast<uint32_t>(firstOffset); });
    OpenedArchive a(zip);
    a.Arc->SetExtractCorruptedFiles(true); // does not lift the check
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"second.txt", kAllAttr, u""); // one item per call, as the installer does
    ASSERT_EQ(log.Natives.size(), 1u);
    // second.txt is refused with native 8, and nothing is written for it.
    EXPECT_EQ(log.Natives[0], 8);
    EXPECT_FALSE(fs::exists(a.OutFile("second.txt")));
    // Extracting first.txt on its own still works and adds no failure.
    a.Arc->ExtractFiles(u"first.txt", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("first.txt")), "shared data");
    EXPECT_EQ(log.Natives.size(), 1u);
}

TEST(Extract, EntryWhoseDataCoversAnotherHeaderFailsBeforeWriting) {
    // The outer item's stored data is a complete, sound local entry of "inner.txt"; the directory's
    // entry for inner.txt points into it. The outer item's record reaches over inner.txt's header:
    // the outer item is refused, the covered inner item is sound and extracts.
    ZipWriter innerWriter;
    innerWriter.AddFile("inner.txt", "inner data", {.method = 0});
    const Bytes innerZip = innerWriter.Finish();
    const auto& ie = innerWriter.Layout().entries[0];
    // innerEntry runs from the start of the inner archive to the end of its data: one local header
    // plus its data, without a central directory.
    const Bytes innerEntry(innerZip.begin(),
                           innerZip.begin() + static_cast<long>(ie.dataOffset + ie.dataSize));

    ZipWriter w;
    // outer.bin stores those bytes uncompressed, so a sound local header sits inside outer's data.
    w.AddFile("outer.bin", innerEntry, {.method = 0});
    w.AddFile("inner.txt", "inner data", {.method = 0});
    Bytes zip = w.Finish();
    // into is where outer's data starts, which is where the embedded local header of inner.txt
    // begins.
    const uint64_t into = w.Layout().entries[0].dataOffset;
    test::PatchCentralHeader(zip, w.Layout(), 1,
                             [&](TKSZipCentralDir& h) { h.relOffsetLH = static_cast<uint32_t>(into); });
    OpenedArchive a(zip);
    // A file already at outer.bin shows that the refusal comes before its output is opened.
    WriteText(a.OutFile("outer.bin"), "keep me");
    a.Arc->SetExtractCorruptedFiles(true);
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    ASSERT_EQ(log.Natives.size(), 1u);
    EXPECT_EQ(log.Names[0], u"outer.bin");
    EXPECT_EQ(log.Natives[0], 8);
    EXPECT_EQ(ReadText(a.OutFile("outer.bin")), "keep me"); // nothing was touched
    EXPECT_EQ(ReadText(a.OutFile("inner.txt")), "inner data");
}

// ---- overwrite modes and the read-only rule --------------------------------------------------------

struct OverwriteCase {
    const char* Label;
    TKSOverwriteMode Mode;
    int32_t ExistingAgeDelta; // existing file's DOS value minus the item's; 0 = equal
    bool Replaced;
    uint16_t ItemDate = 0x5A2F; // 2025-01-15
};

void PrintTo(const OverwriteCase& C, std::ostream* Os) {
    *Os << C.Label;
}

class Overwrite : public ::testing::TestWithParam<OverwriteCase> {};

TEST_P(Overwrite, FollowsTheMode) {
    const OverwriteCase& c = GetParam();
    const uint16_t itemTime = 0x6010, itemDate = c.ItemDate; // 12:00:32, so +-2 s stay valid
    ZipWriter w;
    w.AddFile("f.txt", "new", {.dosTime = itemTime, .dosDate = itemDate});
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("f.txt"), "old");
    // The file gets the item's DOS value plus the delta, added as 32-bit unsigned so that negative
    // deltas wrap around: −(1 << 16) gives the same time one day earlier.
    ASSERT_TRUE(KSFileSetDate(a.OutFile("f.txt").u16string(),
                              static_cast<int32_t>(static_cast<uint32_t>(KSDosDateTime(itemTime, itemDate)) +
                                                   static_cast<uint32_t>(c.ExistingAgeDelta))));
    a.Arc->Options()->SetOverwriteMode(c.Mode);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    // A replaced file must report Done, and a kept one Skipped.
    EXPECT_EQ(ReadText(a.OutFile("f.txt")), c.Replaced ? "new" : "old");
    EXPECT_EQ(a.Arc->LastRunReport().Items.at(0).Outcome,
              c.Replaced ? TKSItemOutcome::Done : TKSItemOutcome::Skipped);
}

// DOS time deltas: 1 = two seconds; 1 << 16 = one day; 25 << 25 = 25 years. From 2044 on a DOS
// date-time has its top bit set: the 2050 rows order such times with earlier ones.
INSTANTIATE_TEST_SUITE_P(
    Modes, Overwrite,
    ::testing::Values(OverwriteCase{"Always", omAlways, 0, true},
                      OverwriteCase{"Never", omNever, -(1 << 16), false},
                      OverwriteCase{"IfNewerOlderFile", omIfNewer, -(1 << 16), true},
                      OverwriteCase{"IfNewerEqual", omIfNewer, 0, false},
                      OverwriteCase{"IfNewerNewerFile", omIfNewer, 1, false},
                      OverwriteCase{"IfOlderNewerFile", omIfOlder, 1 << 16, true},
                      OverwriteCase{"IfOlderEqual", omIfOlder, 0, false},
                      OverwriteCase{"IfOlderOlderFile", omIfOlder, -1, false},
                      OverwriteCase{"IfNewerFileFrom2050", omIfNewer, 25 << 25, false},
                      OverwriteCase{"IfOlderFileFrom2050", omIfOlder, 25 << 25, true},
                      OverwriteCase{"IfNewerItemFrom2050", omIfNewer, -(25 << 25), true, 0x8C2F},
                      OverwriteCase{"IfOlderItemFrom2050", omIfOlder, -(25 << 25), false, 0x8C2F}),
    [](const auto& i) { return std::string(i.param.Label); });

// Where the item carries its exact UTC time (here the extended timestamp), newer and older compare
// that time, the one the file gets, with the file's: the DOS field holds the writer's local clock
// (set a day late here, as a writer far east would) and would order them wrongly.
TEST(Overwrite, NewerAndOlderCompareTheExactTimeWhereTheItemHasOne) {
    const uint32_t exact = 1709294400; // 2024-03-01 12:00:00 UTC
    // Built like TimeField in the threaded-load tests: the tag, size 5, flags 1, and then exact,
    // lowest byte first.
    Bytes ut = {0x55, 0x54, 5, 0, 1};
    for (int i = 0; i < 4; ++i)
        ut.push_back(static_cast<uint8_t>(exact >> (8 * i)));
    const uint16_t dosTime = 0x6000, dosDate = 0x5862; // 2024-03-02 12:00:00 local
    // The ±3 h rows lie well inside the day by which the DOS field runs ahead, so comparing the
    // DOS field would reverse them: the file at +3 h would look older than the item.
    const struct {
        TKSOverwriteMode Mode;
        int64_t FileDelta; // the existing file's time minus the item's, seconds
        bool Replaced;
    } rows[] = {{omIfNewer, 3 * 3600, false}, {omIfNewer, -3 * 3600, true},  {omIfNewer, 0, false},
                {omIfOlder, 3 * 3600, true},  {omIfOlder, -3 * 3600, false}, {omIfOlder, 0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.Mode == omIfNewer ? "newer" : "older") + " " +
                     std::to_string(r.FileDelta));
        ZipWriter w;
        w.AddFile("f.txt", "new", {.extra = ut, .dosTime = dosTime, .dosDate = dosDate});
        OpenedArchive a(w.Finish());
        WriteText(a.OutFile("f.txt"), "old");
        // file_clock::from_sys sets the file's time to an exact UTC instant, which is then
        // compared with exact.
        const std::chrono::sys_seconds fileTime{std::chrono::seconds{exact + r.FileDelta}};
        fs::last_write_time(a.OutFile("f.txt"), std::chrono::file_clock::from_sys(fileTime));
        a.Arc->Options()->SetOverwriteMode(r.Mode);
        a.Arc->ExtractFiles(u"*", kAllAttr, u"");
        EXPECT_EQ(ReadText(a.OutFile("f.txt")), r.Replaced ? "new" : "old");
    }
}

struct PromptCase {
    const char* Label;
    TKSPromptButton Answer;
    bool FirstReplaced;
    bool SecondReplaced;
    int BoxesShown;
    TKSOverwriteMode ModeAfter;
};

void PrintTo(const PromptCase& C, std::ostream* Os) {
    *Os << C.Label;
}

class OverwritePrompt : public ::testing::TestWithParam<PromptCase> {};

// A ToAll answer changes OverwriteMode, to omAlways or omNever, so the second file asks nothing.
// Any other answer leaves omPrompt, and a second box comes up for two.txt.
TEST_P(OverwritePrompt, AnswersMapAndToAllSticks) {
    const PromptCase& c = GetParam();
    ZipWriter w;
    w.AddFile("one.txt", "new1");
    w.AddFile("two.txt", "new2");
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("one.txt"), "old1");
    WriteText(a.OutFile("two.txt"), "old2");
    a.Arc->Options()->SetOverwriteMode(omPrompt);
    test::ScriptedPrompts prompts;
    prompts.AnswerBox(c.Answer);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(ReadText(a.OutFile("one.txt")), c.FirstReplaced ? "new1" : "old1");
    EXPECT_EQ(ReadText(a.OutFile("two.txt")), c.SecondReplaced ? "new2" : "old2");
    ASSERT_EQ(static_cast<int>(prompts.Boxes.size()), c.BoxesShown);
    EXPECT_EQ(prompts.Boxes[0].Kind, TKSPromptKind::ConfirmOverwrite);
    EXPECT_EQ(prompts.Boxes[0].Buttons, KSButtonsOverwrite);
    const std::string dest = (a.Out() / "").string();
    // The question names the destination path first and the stored name second.
    EXPECT_EQ(prompts.Boxes[0].Text, "Overwrite file \"" + a.Out().string() + "\\one.txt\" with \"one.txt\"");
    EXPECT_EQ(a.Arc->Options()->OverwriteMode(), c.ModeAfter);
}

INSTANTIATE_TEST_SUITE_P(Answers, OverwritePrompt,
                         ::testing::Values(PromptCase{"Yes", pbYes, true, false, 2, omPrompt},
                                           PromptCase{"No", pbNo, false, false, 2, omPrompt},
                                           PromptCase{"Closed", pbNone, false, false, 2, omPrompt},
                                           PromptCase{"YesToAll", pbYesToAll, true, true, 1, omAlways},
                                           PromptCase{"NoToAll", pbNoToAll, false, false, 1, omNever}),
                         [](const auto& i) { return std::string(i.param.Label); });

// The two names go into the question in one pass: a "%s" inside the first name is text, not a
// place for the second name.
TEST(Extract, OverwriteQuestionKeepsPercentSInNames) {
    ZipWriter w;
    w.AddFile("50%s.txt", "new");
    OpenedArchive a(w.Finish());
    WriteText(a.OutFile("50%s.txt"), "old");
    a.Arc->Options()->SetOverwriteMode(omPrompt);
    test::ScriptedPrompts prompts;
    prompts.AnswerBox(pbNo);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    ASSERT_EQ(prompts.Boxes.size(), 1u);
    // The "%s" in the name appears unchanged in both places.
    EXPECT_EQ(prompts.Boxes[0].Text,
              "Overwrite file \"" + a.Out().string() + "\\50%s.txt\" with \"50%s.txt\"");
}

TEST(Extract, ReadOnlyTargetIsReplacedOnlyWhenAllowed) {
    // A fresh archive is made for each setting. Either way no failure event fires: when replacing
    // is not allowed, the read-only file is kept without a failure.
    for (bool replace : {true, false}) {
        ZipWriter w;
        w.AddFile("ro.txt", "new");
        OpenedArchive a(w.Finish());
        WriteText(a.OutFile("ro.txt"), "old");
        ASSERT_TRUE(KSSetFileAttr(a.OutFile("ro.txt").u16string(), faReadOnly));
        a.Arc->Options()->SetReplaceReadOnly(replace);
        FailureLog log;
        log.Attach(*a.Arc, fxaIgnore);
        a.Arc->ExtractFiles(u"*", kAllAttr, u"");
        EXPECT_TRUE(log.Natives.empty());
        EXPECT_EQ(ReadText(a.OutFile("ro.txt")), replace ? "new" : "old");
    }
}

TEST(Extract, StoredAttributesAreApplied) {
    ZipWriter w;
    // ro.txt carries only DOS attribute bits; run.sh is Unix-made, with its mode in the upper 16
    // bits.
    w.AddFile("ro.txt", "x", {.externalAttr = faReadOnly | faArchive});
    w.AddFile("run.sh", "#!/bin/sh\n", {.externalAttr = (0100755u << 16), .versionMadeBy = 3 << 8 | 30});
    OpenedArchive a(w.Finish());
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_TRUE(KSGetFileAttr(a.OutFile("ro.txt").u16string()) & faReadOnly);
#ifndef _WIN32
    // Windows keeps only the DOS bits of a Unix-made item (tests/windows checks that).
    const auto perms = fs::status(a.OutFile("run.sh")).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
#endif
}

#ifndef _WIN32
// Unix permissions of Unix-made items, for new files and for files replaced by extraction: the
// stored bits filtered by the umask, never setuid; without SetAttributes the plain default.
TEST(Extract, UnixPermissionsOfNewAndReplacedFiles) {
    struct Case {
        uint32_t Mode;
        bool SetAttributes, Existing;
        unsigned Expected;
    };
    // The umask of 027 is applied: 0755 gives 0750 and 0644 gives 0640, setuid is dropped from
    // 04755 (0750), and a replaced 0666 file takes the stored 0600. Without SetAttributes the file
    // gets 0666 & ~027 = 0640.
    const Case cases[] = {
        {0100755, true, false, 0750},  {0100644, true, false, 0640}, {0100444, true, false, 0440},
        {0104755, true, false, 0750},  {0100600, true, true, 0600},  {0100755, true, true, 0750},
        {0100755, false, false, 0640}, {0100755, false, true, 0640}, {0010600, true, false, 0600},
        {0000755, true, false, 0750},
    };
    // The umask belongs to the whole process, so the old value is put back after the loop; only
    // EXPECT checks run inside the loop, so it always completes.
    const mode_t old = umask(027);
    for (const Case& c : cases) {
        ZipWriter w;
        w.AddFile("f.bin", "data", {.externalAttr = c.Mode << 16, .versionMadeBy = 3 << 8 | 30});
        OpenedArchive a(w.Finish());
        if (c.Existing) {
            std::ofstream(a.OutFile("f.bin")) << "previous";
            fs::permissions(a.OutFile("f.bin"), fs::perms(0666));
        }
        a.Arc->Options()->SetSetAttributes(c.SetAttributes);
        // omAlways makes the existing file in the Existing cases get replaced.
        a.Arc->Options()->SetOverwriteMode(omAlways);
        a.Arc->ExtractFiles(u"*", kAllAttr, u"");
        EXPECT_EQ(ReadText(a.OutFile("f.bin")), "data");
        EXPECT_EQ(static_cast<unsigned>(fs::status(a.OutFile("f.bin")).permissions()), c.Expected)
            << std::oct << c.Mode << " set=" << c.SetAttributes << " existing=" << c.Existing;
    }
    umask(old);
}
#endif

// ---- failed items and the failure loop -------------------------------------------------------------

TEST(Extract, FailedCheckRemovesTheOutputUnlessCorruptedFilesAreKept) {
    for (bool keep : {false, true}) {
        ZipWriter w;
        w.AddFile("crc.txt", "payload", {.crc32 = 0xDEADBEEF});
        w.AddFile("d64.bin", "payload", {.method = 9});
        OpenedArchive a(w.Finish());
        // When keep is false, crc.txt fails with native 8 and its output is deleted. When keep is
        // true, the file stays, is reported Corrupted and raises no failure event. d64.bin fails
        // with 55 either way and is never written.
        a.Arc->SetExtractCorruptedFiles(keep);
        FailureLog log;
        log.Attach(*a.Arc, fxaIgnore);
        a.Arc->ExtractFiles(u"*", kAllAttr, u"");
        EXPECT_EQ(fs::exists(a.OutFile("crc.txt")), keep);
        if (keep) {
            EXPECT_EQ(ReadText(a.OutFile("crc.txt")), "payload");
            EXPECT_EQ(a.Arc->LastRunReport().Items[0].Outcome, TKSItemOutcome::Corrupted);
        }
        EXPECT_FALSE(fs::exists(a.OutFile("d64.bin")));
        const std::vector<int32_t> expected = keep ? std::vector<int32_t>{55} : std::vector<int32_t>{8, 55};
        EXPECT_EQ(log.Natives, expected);
    }
}

TEST(Extract, FailureActionsRetryIgnoreAbort) {
    struct Case {
        TKSAction Answer;
        bool SecondWritten;
        bool ThirdWritten;
    };
    // With Retry, the handler removes the blocking folder, so the second attempt writes 2.txt.
    // With Ignore, 2.txt is skipped and 3.txt is written. With Abort, the run ends, 3.txt is
    // reported NotReached and Aborted is set. In every case the handler is called exactly once.
    for (const Case c :
         {Case{fxaRetry, true, true}, Case{fxaIgnore, false, true}, Case{fxaAbort, false, false}}) {
        ZipWriter w;
        w.AddFile("1.txt", "one");
        w.AddFile("2.txt", "two");
        w.AddFile("3.txt", "three");
        OpenedArchive a(w.Finish());
        // A folder where the second file goes makes its creation fail with native 19.
        fs::create_directories(a.OutFile("2.txt"));
        int calls = 0;
        a.Arc->FOnProcessFileFailure = [&](TComponent*, const TKSString& n, TKSProcessOperation op,
                                           int32_t native, int32_t code, const TKSString& msg,
                                           TKSAction& act) {
            ++calls;
            // act arrives holding fxaIgnore, the action taken if the handler leaves it unchanged.
            EXPECT_EQ(act, fxaIgnore);
            EXPECT_EQ(n, u"2.txt");
            EXPECT_EQ(op, poExtract);
            EXPECT_EQ(native, 19);
            EXPECT_EQ(code, KSErrorCodeOf(19));
            EXPECT_NE(msg.find(u"Native error: 00019"), TKSString::npos);
            if (c.Answer == fxaRetry)
                fs::remove(a.OutFile("2.txt")); // the cause goes away before the retry
            act = c.Answer;
        };
        // Even Abort returns normally; the abort shows only in the report.
        EXPECT_NO_THROW(a.Arc->ExtractFiles(u"*", kAllAttr, u""));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(ReadText(a.OutFile("1.txt")), "one");
        EXPECT_EQ(fs::is_regular_file(a.OutFile("2.txt")), c.SecondWritten);
        EXPECT_EQ(fs::exists(a.OutFile("3.txt")), c.ThirdWritten);
        const auto& rep = a.Arc->LastRunReport();
        EXPECT_EQ(rep.Aborted, c.Answer == fxaAbort);
        EXPECT_EQ(rep.Items[2].Outcome, c.ThirdWritten ? TKSItemOutcome::Done : TKSItemOutcome::NotReached);
    }
}

TEST(Extract, FailurePromptWithoutHandler) {
    struct Case {
        TKSPromptButton Button;
        bool ThirdWritten;
        int Boxes;
    };
    // With no handler, the engine asks with a box. After Retry the folder is still there, so the
    // same failure comes back and the second scripted answer, Ignore, moves on. Closing the box
    // (pbNone) ends the run as Abort does.
    for (const Case c :
         {Case{pbRetry, true, 2}, Case{pbIgnore, true, 1}, Case{pbAbort, false, 1}, Case{pbNone, false, 1}}) {
        ZipWriter w;
        w.AddFile("1.txt", "one");
        w.AddFile("2.txt", "two");
        w.AddFile("3.txt", "three");
        OpenedArchive a(w.Finish());
        fs::create_directories(a.OutFile("2.txt"));
        test::ScriptedPrompts prompts;
        prompts.AnswerBox(c.Button);
        prompts.AnswerBox(pbIgnore); // a retry fails again and is then ignored
        EXPECT_NO_THROW(a.Arc->ExtractFiles(u"*", kAllAttr, u""));
        ASSERT_EQ(static_cast<int>(prompts.Boxes.size()), c.Boxes);
        const auto& box = prompts.Boxes[0];
        EXPECT_EQ(box.Kind, TKSPromptKind::FileFailure);
        EXPECT_EQ(box.Buttons, KSButtonsAbortRetryIgnore);
        // The text ends with the native code followed by a fixed phrase, and the cause is named
        // earlier in it.
        const std::string suffix = " - Native error: 00019. File processing error, possibly disk is full";
        ASSERT_GE(box.Text.size(), suffix.size());
        EXPECT_EQ(box.Text.substr(box.Text.size() - suffix.size()), suffix);
        EXPECT_NE(box.Text.find("Cannot create file"), std::string::npos);
        EXPECT_EQ(fs::exists(a.OutFile("3.txt")), c.ThirdWritten);
    }
}

TEST(Extract, Native45EndsTheRunWithoutAPrompt) {
    ZipWriter w;
    w.AddFile("1.txt", "one");
    w.AddFile("2.txt", "two");
    OpenedArchive a(w.Finish());
    // prompts records any box that appears; none may.
    test::ScriptedPrompts prompts;
    a.Arc->FOnConfirmProcessFile = [&](TComponent* s, const TKSString&, TKSProcessOperation, bool&) {
        // Native 45 raised from the confirm handler ends the whole run: item 0 is reported Failed,
        // item 1 NotReached, and Aborted is set.
        throw EKSException(KSNE_OpenVolume, s); // the volume could not be opened
    };
    EXPECT_NO_THROW(a.Arc->ExtractFiles(u"*", kAllAttr, u""));
    EXPECT_TRUE(prompts.Boxes.empty());
    const auto& rep = a.Arc->LastRunReport();
    EXPECT_TRUE(rep.Aborted);
    EXPECT_EQ(rep.Items[0].Outcome, TKSItemOutcome::Failed);
    EXPECT_EQ(rep.Items[1].Outcome, TKSItemOutcome::NotReached);
}

TEST(Extract, NotConfirmedItemsAreLeftOut) {
    ZipWriter w;
    w.AddFile("1.txt", "one");
    w.AddFile("2.txt", "two");
    OpenedArchive a(w.Finish());
    a.Arc->FOnConfirmProcessFile = [&](TComponent*, const TKSString& n, TKSProcessOperation, bool& ok) {
        EXPECT_TRUE(ok);
        // ok arrives true; setting it false leaves 1.txt out, and 1.txt is reported Skipped.
        ok = n != u"1.txt";
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_FALSE(fs::exists(a.OutFile("1.txt")));
    EXPECT_TRUE(fs::exists(a.OutFile("2.txt")));
    EXPECT_EQ(a.Arc->LastRunReport().Items[0].Outcome, TKSItemOutcome::Skipped);
}

// ---- cancellation, events and the lock --------------------------------------------------------------

TEST(Extract, CancelAtTheFirstStartCreatesNothingButEndsTheRun) {
    ZipWriter w;
    w.AddFile("1.txt", "one");
    w.AddFile("2.txt", "two");
    OpenedArchive a(w.Finish());
    std::vector<TKSProgressPhase> overall;
    a.Arc->FOnOverallProgress = [&](TComponent*, double, TKSProcessOperation, TKSProgressPhase ph, bool&) {
        overall.push_back(ph);
    };
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double, TKSProcessOperation,
                                 TKSProgressPhase ph, bool& cancel) {
        if (ph == ppStart)
            cancel = true;
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_FALSE(fs::exists(a.OutFile("1.txt")));
    EXPECT_FALSE(fs::exists(a.OutFile("2.txt")));
    // Cancelling at the first item's start still lets the overall start and end events fire, and
    // nothing is written.
    ASSERT_EQ(overall.size(), 2u);
    EXPECT_EQ(overall.front(), ppStart);
    EXPECT_EQ(overall.back(), ppEnd);
    EXPECT_TRUE(a.Arc->LastRunReport().Cancelled);
}

TEST(Extract, CancelAtTheRunStartSkipsTheEndEvent) {
    ZipWriter w;
    w.AddFile("1.txt", "one");
    OpenedArchive a(w.Finish());
    int events = 0;
    // Cancelling the first overall event ends the run before any item, and no end event follows.
    a.Arc->FOnOverallProgress = [&](TComponent*, double, TKSProcessOperation, TKSProgressPhase,
                                    bool& cancel) {
        ++events;
        cancel = true;
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(events, 1);
    EXPECT_FALSE(fs::exists(a.OutFile("1.txt")));
}

TEST(Extract, EventsOfOneItemInOrder) {
    ZipWriter w;
    w.AddFile("dir/a.txt", "aaa");
    OpenedArchive a(w.Finish());
    std::vector<std::string> order;
    auto& A = *a.Arc;
    A.FOnOverallProgress = [&](TComponent*, double p, TKSProcessOperation, TKSProgressPhase ph, bool&) {
        order.push_back("overall" + std::to_string(static_cast<int>(ph)) + ":" +
                        std::to_string(static_cast<int>(p)));
    };
    A.FOnConfirmProcessFile = [&](TComponent*, const TKSString& n, TKSProcessOperation, bool&) {
        order.push_back("confirm:" + KSWideToUtf8(n));
    };
    A.FOnFileProgress = [&](TComponent*, const TKSString& n, double p, TKSProcessOperation,
                            TKSProgressPhase ph, bool&) {
        order.push_back("file" + std::to_string(static_cast<int>(ph)) + ":" + KSWideToUtf8(n) + ":" +
                        std::to_string(static_cast<int>(p)));
    };
    A.FOnExtractFile = [&](TComponent*, TKSString& n, uint32_t&, const AnsiString&) {
        order.push_back("extract:" + KSWideToUtf8(n));
    };
    // Handlers see the name with a backslash ("dir\a.txt"). The number after the last colon is the
    // percentage, truncated to an int.
    A.ExtractFiles(u"*", kAllAttr, u"");
    // A deflated item reports before each decoder call: the one call of this small item starts at 0.
    const std::vector<std::string> expected = {
        "overall0:0",         "confirm:dir\\a.txt", "file0:dir\\a.txt:0",   "extract:dir\\a.txt",
        "file1:dir\\a.txt:0", "overall1:0",         "file2:dir\\a.txt:100", "overall2:100"};
    EXPECT_EQ(order, expected);
}

// True when another thread can take (and then releases) the engine's batch lock right now.
bool OtherThreadGetsTheLock() {
    // The probe runs on a separate thread because the question is whether a thread other than the
    // running batch can enter the lock.
    bool got = false;
    std::thread t([&] {
        got = FCSect().TryEnter();
        // The lock is released at once, so the probe leaves it as it found it.
        if (got)
            FCSect().Leave();
    });
    t.join();
    return got;
}

TEST(Extract, TheLockIsHeldAcrossTheBatch) {
    ZipWriter w;
    w.AddFile("1.txt", "one");
    w.AddFile("2.txt", "two");
    OpenedArchive a(w.Finish());
    std::vector<bool> otherThreadGotIt;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double, TKSProcessOperation,
                                 TKSProgressPhase ph, bool&) {
        if (ph != ppStart)
            return;
        otherThreadGotIt.push_back(OtherThreadGetsTheLock());
    };
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    // The probe fails at both item starts and succeeds once the run has returned.
    EXPECT_EQ(otherThreadGotIt, (std::vector<bool>{false, false}));
    EXPECT_TRUE(OtherThreadGetsTheLock());
}

TEST(Extract, LockIsReleasedWhenAnOtherExceptionEscapes) {
    ZipWriter w;
    w.AddFile("1.txt", "one");
    OpenedArchive a(w.Finish());
    // A std::runtime_error from a handler is not turned into a failure event: it leaves
    // ExtractFiles, and the lock must still be free afterwards.
    a.Arc->FOnConfirmProcessFile = [](TComponent*, const TKSString&, TKSProcessOperation, bool&) {
        throw std::runtime_error("handler failed");
    };
    EXPECT_THROW(a.Arc->ExtractFiles(u"*", kAllAttr, u""), std::runtime_error);
    EXPECT_TRUE(OtherThreadGetsTheLock());
}

// ---- the test operation ------------------------------------------------------------------------------

TEST(TestRun, ChecksEveryItemAndWritesNothing) {
    ZipWriter w;
    w.AddDirectory("d/");
    w.AddFile("d/good.txt", "good");
    w.AddFile("bad.txt", "bad", {.crc32 = 1});
    OpenedArchive a(w.Finish());
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    // TestFiles checks the data and writes nothing, so out stays empty. The report keeps archive
    // order: the folder, good.txt and then bad.txt at index 2.
    a.Arc->TestFiles(u"*", kAllAttr, u"");
    EXPECT_EQ(log.Natives, std::vector<int32_t>{8});
    EXPECT_EQ(log.Names, std::vector<TKSString>{u"bad.txt"});
    EXPECT_TRUE(fs::is_empty(a.Out()));
    const auto& rep = a.Arc->LastRunReport();
    EXPECT_EQ(rep.Operation, poTest);
    ASSERT_EQ(rep.Items.size(), 3u);
    EXPECT_EQ(rep.Items[1].Outcome, TKSItemOutcome::Done);
    EXPECT_EQ(rep.Items[2].Outcome, TKSItemOutcome::Failed);
}

// ---- what the report says about a failed item ------------------------------------------------------

// Each failed item's report names what failed (Reason) and, where a system call failed, the
// system's words for it (SystemReason), beside the engine's native code and message.
TEST(Extract, FailedItemsSayWhatFailed) {
    // The first six items fail in the order of want[] below, and ok.txt at index 6 still succeeds.
    ZipWriter w;
    w.AddFile("crc.txt", "data", {.crc32 = 1});
    w.AddFile("lzma.bin", "x", {.method = 14});
    w.AddFile("d64.bin", "x", {.method = 9});
    w.AddFile("aux.txt", "device");
    w.AddFile("x/b:c.txt", "stream"); // "a:" at the start would be a drive prefix, removed
    w.AddFile("blocked/c.txt", "c");
    w.AddFile("ok.txt", "ok");
    OpenedArchive a(w.Finish());
    // A file named blocked stands where the folder must go, so blocked/c.txt fails when the system
    // call that creates the folder fails.
    WriteText(a.OutFile("blocked"), "a file where the folder goes");
    FailureLog log;
    log.Attach(*a.Arc, fxaIgnore);
    a.Arc->ExtractFiles(u"*", kAllAttr, u"");
    struct Expected {
        const char* Reason;
        bool System; // a system reason is given
        TKSNativeError Native;
    };
    // Only the folder failure carries a system reason; the others are refused by the engine's own
    // checks. Methods 14 and 9 are both unsupported, yet they give different native codes.
    const Expected want[] = {
        {"CRC-32 mismatch", false, KSNE_ExtractItemCheck},
        {"unsupported method 14", false, KSNE_ExtractItemCheck},
        {"unsupported method 9", false, KSNE_Deflate64},
        {"name refused: a device name", false, KSNE_ExtractCreateFile},
        {"name refused: a colon that is not a drive prefix", false, KSNE_ExtractCreateFile},
        {"cannot create folder", true, KSNE_ExtractCreateDir}};
    const auto& rep = a.Arc->LastRunReport();
    ASSERT_EQ(rep.Items.size(), 7u);
    for (size_t i = 0; i < std::size(want); ++i) {
        const TKSItemReport& it = rep.Items[i];
        EXPECT_EQ(it.Outcome, TKSItemOutcome::Failed) << i;
        EXPECT_EQ(it.Reason, want[i].Reason) << i;
        EXPECT_EQ(!it.SystemReason.empty(), want[i].System) << i << ": " << it.SystemReason;
        EXPECT_EQ(it.NativeError, KSNativeCode(want[i].Native)) << i;
    }
    EXPECT_EQ(rep.Items[6].Outcome, TKSItemOutcome::Done);
    EXPECT_EQ(rep.Items[6].Reason, "");
}

} // namespace
} // namespace ks
