// The installation run over a scripted archive: files, messages, flags, the launch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "InstallerFakes.h"
#include "installer/core/InstallerTexts.h"
#include "installer/core/MainLogic.h"

namespace ks::inst::test {
namespace {

// The fake archive keys its contents by these bytes: Payload is built from them, so the archive
// the run opens from the payload is Arc.Contents[PayloadBytes].
const std::string PayloadBytes = "payload";
// Folder-choice target the tests expect below /home/u; the trailing separator lets At append a
// relative path directly.
const AnsiString Target = Native("/home/u/Ferrovan/");
// A path below the target folder, written with Native("/") here and the native separator on disk.
AnsiString At(const AnsiString& Rel) {
    // For example At("PyLib/os.py") gives Target followed by Native("PyLib/os.py"), so
    // expectations match whatever separator Native produces.
    return Target + Native(Rel);
}

// Each test gets fresh fakes; Run builds the logic over them, and the helpers read back what the
// fakes recorded.
class RunTest : public ::testing::Test {
protected:
    FakeOs Os;
    FakeView View;
    // The archive is given Os, so items it extracts show up in Os.Files and Os.Created, which is
    // what Has and DirectoryExists inspect.
    FakeArchive Arc{Os};
    // A byte copy of PayloadBytes; tests may clear or change it before Run.
    std::vector<uint8_t> Payload{PayloadBytes.begin(), PayloadBytes.end()};

    void SetUp() override {
        // The home folder and the desktop exist beforehand; the desktop is where the expected
        // shortcut file goes.
        Os.Dirs.insert(Native("/home/u"));
        Os.Dirs.insert(Native("/home/u/Desktop"));
        // Items of the outer payload; a value such as "zip:kez" is itself a key of Contents, so
        // the nested archive's items are listed under it. Order matters: index 3 is PyLib.zip,
        // which BrokenNestedArchiveGivesZipError relies on.
        Arc.Contents[PayloadBytes] = {
            {"Ferrovan.exe", "exe"},      {"Kezikonyv_elemei.zip", "zip:kez"},
            {"Adatlap.zip", "zip:adat"},  {"PyLib.zip", "zip:py"},
            {"Torzs.zip", "torzs-bytes"}, {"IDAutomationHC39M_Free.ttf", "font"},
            {"index.html", "<html>"},     {"segitseg.html", "<html>"},
        };
        // "kepek/" with empty content is a folder item; this nested index.html shares its name
        // with the top-level one.
        Arc.Contents["zip:kez"] = {{"kepek/", ""}, {"kepek/a.png", "png"}, {"index.html", "k"}};
        Arc.Contents["zip:adat"] = {{"urlap/a.xml", "xml"}};
        // Three __init__.py in different folders, the same-name case EachItemIsExtractedOnce
        // checks.
        Arc.Contents["zip:py"] = {{"json/__init__.py", "j"},
                                  {"xml/__init__.py", "x"},
                                  {"xml/dom/__init__.py", "d"},
                                  {"os.py", "o"}};
    }

    // Makes the item Stored of archive Key meet Fate.
    void SetFate(const std::string& Key, const AnsiString& Stored, ItemFate Fate) {
        // operator[] inserts an empty list for an unknown key, so a wrong key or name changes
        // nothing; every item whose Stored equals Stored gets the fate.
        for (auto& E : Arc.Contents[Key])
            if (E.Stored == Stored)
                E.Fate = Fate;
    }

    // The logic lives only inside Run, so the flags and file name it ends with are copied out
    // before it is destroyed.
    void Run() {
        TMainLogic Logic(View, Os, Arc, Payload, nullptr);
        // FormCreate runs before btnRunClick, the order in which the window calls them.
        Logic.FormCreate();
        Logic.btnRunClick();
        Flags = {Logic.aErrorExe, Logic.aErrorEtc};
        FileName = Logic.fFileName;
    }
    // Looks only at files; folders are checked with Os.DirectoryExists.
    bool Has(const AnsiString& P) const { return Os.Files.count(P) != 0; }
    bool Called(const AnsiString& C) const {
        return std::find(Os.Calls.begin(), Os.Calls.end(), C) != Os.Calls.end();
    }
    // The exact record FakeOs keeps when the installed program is started with FIRST_RUN and the
    // target as its folder.
    AnsiString LaunchCall() const { return "Launch " + At("Ferrovan.exe") + " FIRST_RUN " + Target; }

    // first holds aErrorExe, second aErrorEtc.
    std::pair<bool, bool> Flags;
    AnsiString FileName;
};

// The default scripted payload with no faults: every nested archive is unpacked into its own
// folder and all temporary archives are removed.
TEST_F(RunTest, CompleteRunInstallsEverything) {
    Run();
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{txt::Success});
    EXPECT_TRUE(Has(At("Ferrovan.exe")));
    EXPECT_TRUE(Has(At("index.html")));
    EXPECT_TRUE(Has(At("Kezikonyv_elemei/kepek/a.png")));
    EXPECT_TRUE(Os.DirectoryExists(At("Kezikonyv_elemei/kepek")));
    EXPECT_TRUE(Has(At("Adatlap/urlap/a.xml")));
    EXPECT_TRUE(Has(At("PyLib/xml/dom/__init__.py")));
    EXPECT_EQ(Os.Attrs[At("PyLib")], 6U);
    EXPECT_EQ(Os.Files[At("Torzs/Torzs10018.pck")], "torzs-bytes");
    EXPECT_TRUE(Has(At("IDAutomationHC39M_Free.ttf")));
    for (const char* Gone :
         {"DataPack.res", "DataPack.zip", "Torzs.zip", "PyLib.zip", "Kezikonyv_elemei.zip", "Adatlap.zip",
          "PyLib/PyLib.zip", "Adatlap/Adatlap.zip", "Kezikonyv_elemei/Kezikonyv_elemei.zip"})
        EXPECT_FALSE(Has(At(Gone))) << Gone;
    EXPECT_FALSE(Os.DirectoryExists(At("Dokumentumok"))); // not in the payload: skipped silently
    // After the run the logic's file name is the data archive's name.
    EXPECT_EQ(FileName, "DataPack.zip");
    EXPECT_TRUE(Called("Shortcut " + At("Ferrovan.exe") + " " + At(" ") +
                       Native("/home/u/Desktop/Ferrovan.desktop")));
    EXPECT_TRUE(Called("AddFont " + At("IDAutomationHC39M_Free.ttf")));
    EXPECT_TRUE(Called("FontChange"));
    // Starting the program is the last OS call, after the shortcut and font calls.
    EXPECT_EQ(Os.Calls.back(), LaunchCall());
    EXPECT_TRUE(View.Closed);
    EXPECT_EQ(View.Trace.back(), "Close");
}

// ExtractCount is keyed by full target path, so a count above one means an item was written again.
TEST_F(RunTest, EachItemIsExtractedOnce) {
    Run();
    // Three __init__.py in different folders: each is written once, not once per same-named item.
    for (const auto& [Path, Count] : Arc.ExtractCount)
        EXPECT_EQ(Count, 1) << Path;
    EXPECT_EQ(Arc.ExtractCount[At("PyLib/xml/__init__.py")], 1);
    // The nested index.html of Kezikonyv_elemei did not overwrite the top-level one.
    EXPECT_EQ(Os.Files[At("index.html")], "<html>");
}

// With the root as the parent folder the target must come out as "/Ferrovan/", not with a doubled
// separator.
TEST_F(RunTest, RootFolderGivesASingleSeparator) {
    Os.Docs = Native("/");
    Run();
    EXPECT_TRUE(Has(Native("/Ferrovan/Ferrovan.exe")));
    // The first folder created is the target itself.
    EXPECT_EQ(Os.Created.front(), Native("/Ferrovan/"));
}

// A stored AppPath puts the run in update mode; the path has non-ASCII letters and already exists,
// so it must not be created again.
TEST_F(RunTest, UpdateModeInstallsOverTheStoredFolder) {
    Os.AppPath = Native("/opt/Régi Ferrovan/");
    Os.Dirs.insert(Native("/opt/Régi Ferrovan"));
    Os.Files[Native("/opt/Régi Ferrovan/Ferrovan.exe")] = "old";
    Run();
    EXPECT_EQ(Os.Files[Native("/opt/Régi Ferrovan/Ferrovan.exe")], "exe");
    EXPECT_TRUE(std::find(Os.Created.begin(), Os.Created.end(), Native("/opt/Régi Ferrovan/")) ==
                Os.Created.end());
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{txt::Success});
}

TEST_F(RunTest, LeftoverDataPackIsReplacedByThePayload) {
    // The leftover archive's content "stale" is a key below, so if the run opened the leftover
    // instead of the payload, planted.txt would appear.
    Os.Files[At("DataPack.zip")] = "stale";
    Arc.Contents["stale"] = {{"Ferrovan.exe", "stale-exe"}, {"planted.txt", "x"}};
    Run();
    EXPECT_EQ(Os.Files[At("Ferrovan.exe")], "exe");
    EXPECT_FALSE(Has(At("planted.txt")));
    EXPECT_FALSE(Has(At("DataPack.zip")));
    EXPECT_FALSE(Has(At("DataPack.res")));
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{txt::Success});
}

TEST_F(RunTest, LeftoverNestedCopyIsReplaced) {
    // A copy left in the sub-folder blocks the move; the payload's archive is copied over it.
    Os.Files[At("PyLib/PyLib.zip")] = "stale";
    // What the leftover nested copy would add if it were unpacked instead of the payload's
    // archive.
    Arc.Contents["stale"] = {{"planted.py", "x"}};
    Run();
    EXPECT_TRUE(Has(At("PyLib/xml/__init__.py")));
    EXPECT_FALSE(Has(At("PyLib/planted.py")));
    EXPECT_FALSE(Has(At("PyLib/PyLib.zip")));
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{txt::Success});
}

TEST_F(RunTest, BrokenNestedArchiveGivesZipError) {
    // "broken" is not a key of Contents.
    Arc.Contents[PayloadBytes][3].Content = "broken"; // PyLib.zip
    Run();
    // The nested archive's error is shown, yet the final message is still Success and the program
    // is still started.
    EXPECT_EQ(View.Messages, (std::vector<AnsiString>{"Zip hiba: PyLib.zip", txt::Success}));
    EXPECT_FALSE(Has(At("PyLib/PyLib.zip")));
    EXPECT_FALSE(Has(At("PyLib.zip")));
    EXPECT_TRUE(Has(At("Adatlap/urlap/a.xml")));
    EXPECT_EQ(Os.Calls.back(), LaunchCall());
}

// Item outcomes and the final message they lead to; the application is started after each.
struct OutcomeCase {
    const char* Name;
    // Changes the fixture before Run; it receives a RunTest& and casts it down to reach the
    // exposed members.
    std::function<void(RunTest&)> Arrange;
    std::vector<AnsiString> Messages;
    // Expected aErrorExe and aErrorEtc after the run.
    bool Exe, Etc;
};

// Prints only the name, so gtest shows the case label instead of the bytes of the std::function.
void PrintTo(const OutcomeCase& C, std::ostream* Os) {
    *Os << C.Name;
}

// Re-exposes protected members of RunTest so the case lambdas can call SetFate and reach the
// fakes; the static_cast in each lambda is valid because the object under test is a
// RunOutcomeTest.
class RunOutcomeTest : public RunTest, public ::testing::WithParamInterface<OutcomeCase> {
public:
    using RunTest::SetFate;
    FakeOs& Fs() { return Os; }
    FakeArchive& Archive() { return Arc; }
};

TEST_P(RunOutcomeTest, FinalMessageTellsTheTruth) {
    GetParam().Arrange(*this);
    Run();
    EXPECT_EQ(View.Messages, GetParam().Messages);
    EXPECT_EQ(Flags.first, GetParam().Exe);
    EXPECT_EQ(Flags.second, GetParam().Etc);
    // Every outcome, including the failing ones, still ends by starting the program.
    EXPECT_EQ(Os.Calls.back(), LaunchCall());
    EXPECT_TRUE(View.Closed);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunOutcomeTest,
    ::testing::Values(
        OutcomeCase{"LockedItemIgnored",
                    [](RunTest& T) {
                        static_cast<RunOutcomeTest&>(T).SetFate("zip:adat", "urlap/a.xml",
                                                                ItemFate::PromptIgnore);
                    },
                    {txt::NotAllFiles},
                    false,
                    true},
        OutcomeCase{"RetriedItemSucceeds",
                    [](RunTest& T) {
                        static_cast<RunOutcomeTest&>(T).SetFate("zip:adat", "urlap/a.xml",
                                                                ItemFate::PromptRetryOk);
                    },
                    {txt::Success},
                    false,
                    false},
        // Where a running program's file is locked, a failure of that file means it runs.
        OutcomeCase{"LockedApplicationIgnored",
                    [](RunTest& T) {
                        auto& R = static_cast<RunOutcomeTest&>(T);
                        // In this mode a failure writing the application file is read as the
                        // program running.
                        R.Fs().LocksRunning = true;
                        R.SetFate(PayloadBytes, "Ferrovan.exe", ItemFate::PromptIgnore);
                    },
                    {txt::AppRunning},
                    true,
                    false},
        OutcomeCase{"ApplicationRaises",
                    [](RunTest& T) {
                        auto& R = static_cast<RunOutcomeTest&>(T);
                        R.Fs().LocksRunning = true;
                        R.SetFate(PayloadBytes, "Ferrovan.exe", ItemFate::Raises);
                    },
                    {txt::AppRunning},
                    true,
                    false},
        OutcomeCase{
            "ApplicationInSubFolderRaises",
            [](RunTest& T) {
                auto& R = static_cast<RunOutcomeTest&>(T);
                R.Fs().LocksRunning = true;
                // An application file inside a nested archive also counts as the program, not only
                // the top-level one.
                R.Archive().Contents["zip:adat"].push_back({"bin/Ferrovan.exe", "e", ItemFate::Raises});
            },
            {txt::AppRunning},
            true,
            false},
        // Elsewhere the run has looked for the running program first: the file merely could not
        // be written.
        OutcomeCase{"UnlockedApplicationIgnored",
                    [](RunTest& T) {
                        static_cast<RunOutcomeTest&>(T).SetFate(PayloadBytes, "Ferrovan.exe",
                                                                ItemFate::PromptIgnore);
                    },
                    {txt::NotAllFiles},
                    false,
                    true},
        OutcomeCase{"UnlockedApplicationRaises",
                    [](RunTest& T) {
                        static_cast<RunOutcomeTest&>(T).SetFate(PayloadBytes, "Ferrovan.exe",
                                                                ItemFate::Raises);
                    },
                    {txt::NotAllFiles},
                    false,
                    true},
        OutcomeCase{"FontFailureIgnored",
                    [](RunTest& T) {
                        // A failure of the font file alone leaves the message at Success and both
                        // flags clear.
                        static_cast<RunOutcomeTest&>(T).SetFate(PayloadBytes, "IDAutomationHC39M_Free.ttf",
                                                                ItemFate::Raises);
                    },
                    {txt::Success},
                    false,
                    false},
        OutcomeCase{"BothFlagsShowOnlyRunning",
                    [](RunTest& T) {
                        auto& R = static_cast<RunOutcomeTest&>(T);
                        R.Fs().LocksRunning = true;
                        R.SetFate(PayloadBytes, "Ferrovan.exe", ItemFate::Raises);
                        // Both flags are set, yet only the running message is shown.
                        R.SetFate("zip:py", "os.py", ItemFate::Raises);
                    },
                    {txt::AppRunning},
                    true,
                    true},
        OutcomeCase{"PasswordSkipped",
                    [](RunTest& T) {
                        static_cast<RunOutcomeTest&>(T).SetFate("zip:py", "os.py", ItemFate::PasswordSkip);
                    },
                    {txt::NotAllFiles},
                    false,
                    true},
        OutcomeCase{"BatchCancelledByDiskFull",
                    [](RunTest& T) {
                        // Disk full cancels the rest of the batch; the reason follows the final
                        // message on a new line.
                        static_cast<RunOutcomeTest&>(T).SetFate(PayloadBytes, "index.html",
                                                                ItemFate::DiskFull);
                    },
                    {AnsiString(txt::NotAllFiles) + "\r\nA lemez megtelt."},
                    false,
                    true},
        OutcomeCase{"FontAddsTwoFaces",
                    [](RunTest& T) { static_cast<RunOutcomeTest&>(T).Fs().FontFaces = 2; },
                    {txt::FontFailed, txt::Success},
                    false,
                    false},
        OutcomeCase{"FontAddsNothing",
                    [](RunTest& T) { static_cast<RunOutcomeTest&>(T).Fs().FontFaces = 0; },
                    {txt::FontFailed, txt::Success},
                    false,
                    false},
        OutcomeCase{"NestedCopyFails",
                    [](RunTest& T) {
                        // The nested archive cannot be copied into its sub-folder, which counts as
                        // a missed file.
                        static_cast<RunOutcomeTest&>(T).Fs().FailCopyTo.insert(At("Adatlap/Adatlap.zip"));
                    },
                    {txt::NotAllFiles},
                    false,
                    true}),
    [](const auto& I) { return std::string(I.param.Name); });

// Failures before extraction: the message with the reason, no wait label, a way out, nothing
// left behind and nothing started.
struct EarlyFailureCase {
    const char* Name;
    // FailWrite makes writing the data file fail; Vanishes makes the written file disappear.
    bool FailWrite, Vanishes;
    // Text expected after the closing parenthesis: the reason, or nothing when the file just
    // vanished.
    AnsiString Message;
};

class EarlyFailureTest : public RunTest, public ::testing::WithParamInterface<EarlyFailureCase> {};

TEST_P(EarlyFailureTest, ShowsTheReasonAndAWayOut) {
    Os.FailWrite = GetParam().FailWrite;
    Os.WriteVanishes = GetParam().Vanishes;
    Run();
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{"Telepítés nem lehetséges. Fájl nem hozható létre (" +
                                                     At("DataPack.res") + ")" + GetParam().Message});
    EXPECT_FALSE(Has(At("DataPack.res")));
    EXPECT_FALSE(View.Closed);
    EXPECT_TRUE(View.WindowEnabled);
    EXPECT_FALSE(View.WaitVisible);
    // Run and new-folder buttons stay disabled while Exit remains the way out.
    EXPECT_FALSE(View.RunEnabled);
    EXPECT_FALSE(View.UjMappaEnabled);
    EXPECT_TRUE(View.ExitEnabled);
    EXPECT_FALSE(Called(LaunchCall()));
    // Failing before extraction means the archive is never opened.
    EXPECT_EQ(Arc.ExtractCalls, 0);
}

INSTANTIATE_TEST_SUITE_P(EarlyFailures, EarlyFailureTest,
                         ::testing::Values(EarlyFailureCase{"WriteFailsHalfway", true, false,
                                                            "\r\nNo space left on device"},
                                           EarlyFailureCase{"FileVanishes", false, true, ""}),
                         [](const auto& I) { return std::string(I.param.Name); });

TEST_F(RunTest, EmptyPayloadIsAnEarlyFailure) {
    Payload.clear();
    Run();
    ASSERT_EQ(View.Messages.size(), 1U);
    // rfind at position 0 checks only the prefix, since the reason text after it is not fixed.
    EXPECT_EQ(View.Messages[0].rfind("Telepítés nem lehetséges. Fájl nem hozható létre (", 0), 0U);
    EXPECT_TRUE(View.ExitEnabled);
    EXPECT_FALSE(View.WaitVisible);
}

// The installed program runs: nothing is written, nothing started, the window closes after the
// message. When it does not run, the run goes on as usual.
TEST_F(RunTest, RunningApplicationIsNeitherReplacedNorStartedTwice) {
    Os.Files[At("Ferrovan.exe")] = "old exe";
    Os.Dirs.insert(Native("/home/u/Ferrovan"));
    // The exact target path is running, so the check must happen before the data file is written.
    Os.Running.insert(At("Ferrovan.exe"));
    Run();
    EXPECT_TRUE(Called("IsRunning " + At("Ferrovan.exe")));
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{txt::AppRunning});
    EXPECT_EQ(Os.Files[At("Ferrovan.exe")], "old exe");
    EXPECT_FALSE(Has(At("DataPack.res")));
    EXPECT_EQ(Arc.ExtractCalls, 0);
    EXPECT_FALSE(Called(LaunchCall()));
    EXPECT_FALSE(View.WaitVisible);
    EXPECT_TRUE(View.Closed);
    // aErrorExe is set even though no extraction took place.
    EXPECT_TRUE(Flags.first);
}

TEST_F(RunTest, InstalledButNotRunningIsReplaced) {
    Os.Files[At("Ferrovan.exe")] = "old exe";
    Os.Dirs.insert(Native("/home/u/Ferrovan"));
    // A program of the same name running from another path does not count as the installed one.
    Os.Running.insert(Native("/elsewhere/Ferrovan.exe"));
    Run();
    EXPECT_EQ(View.Messages, std::vector<AnsiString>{txt::Success});
    EXPECT_EQ(Os.Files[At("Ferrovan.exe")], "exe");
    EXPECT_TRUE(Called(LaunchCall()));
}

// The window refuses to close while the run goes on (its messages included) and allows it again
// once the run ends, however it ends.
TEST_F(RunTest, WindowCannotCloseDuringTheRun) {
    // Both a successful run and one failing early are checked, each with fresh fakes copied from
    // the fixture's folders and archive contents.
    for (bool Fail : {false, true}) {
        FakeView V;
        FakeOs O;
        O.Dirs = Os.Dirs;
        O.FailWrite = Fail;
        FakeArchive A{O};
        A.Contents = Arc.Contents;
        TMainLogic Logic(V, O, A, Payload, nullptr);
        std::vector<bool> DuringMessages;
        // Records CanClose at every message shown, which is possible because Logic is captured by
        // reference before btnRunClick.
        V.OnMessage = [&] { DuringMessages.push_back(Logic.CanClose()); };
        Logic.FormCreate();
        EXPECT_TRUE(Logic.CanClose());
        Logic.btnRunClick();
        ASSERT_FALSE(DuringMessages.empty());
        for (bool B : DuringMessages)
            EXPECT_FALSE(B) << "failing write: " << Fail;
        EXPECT_TRUE(Logic.CanClose());
        // Only the successful run closes the window itself; the failing one leaves it open for
        // Exit.
        EXPECT_EQ(V.Closed, !Fail);
    }
}

TEST_F(RunTest, NoShortcutWhenUnticked) {
    View.Shortcut = false;
    Run();
    // rfind at 0 means the call starts with "Shortcut"; no call may.
    for (const auto& C : Os.Calls)
        EXPECT_NE(C.rfind("Shortcut", 0), 0U) << C;
}

} // namespace
} // namespace ks::inst::test
