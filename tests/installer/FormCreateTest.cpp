// The window's mode decision and where the folder chooser starts.
#include <gtest/gtest.h>

#include "InstallerFakes.h"
#include "installer/core/InstallerTexts.h"
#include "installer/core/MainLogic.h"

namespace ks::inst::test {
namespace {

// One case of the update-or-install decision: the stored application path (nullopt when the key is
// absent), whether the folder and the program file exist in the fake file system, and whether the
// update panel is expected.
struct ModeCase {
    const char* Name;
    std::optional<AnsiString> AppPath;
    bool MakeFolder; // the folder /opt/Fv exists
    bool MakeExe;    // /opt/Fv/Ferrovan.exe exists
    bool ExpectUpdate;
};

// Lets gtest print a failing case by its name instead of dumping its bytes.
void PrintTo(const ModeCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class ModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeTest, DecidesByAppPath) {
    const ModeCase& C = GetParam();
    FakeOs Os;
    FakeView View;
    FakeArchive Arc(Os);
    Os.AppPath = C.AppPath;
    if (C.MakeFolder)
        Os.Dirs.insert(Native("/opt/Fv"));
    if (C.MakeExe)
        Os.Files[Native("/opt/Fv/Ferrovan.exe")] = "exe";
    // The last constructor argument is left null here; the button test below passes a function
    // there that records the path it is given.
    TMainLogic Logic(View, Os, Arc, {}, nullptr);
    Logic.FormCreate();

    EXPECT_EQ(View.Label2, txt::Label2);
    EXPECT_EQ(Logic.fFileName, "DataPack.res");
    EXPECT_EQ(Logic.fExeName, "Ferrovan.exe");
    EXPECT_EQ(Logic.fMainID_FORM, 10018);
    // The stored path is looked up under the key "Ferrovan", and that lookup must be the first
    // recorded side effect of FormCreate.
    EXPECT_EQ(Os.Calls.front(), "ReadAppPath Ferrovan");
    EXPECT_EQ(View.UpdateVisible, C.ExpectUpdate);
    // Only the "Valid" case expects the update panel: a path with a trailing separator whose
    // folder and program file both exist. "NoTrailingSeparator" has both but still expects install
    // mode.
    if (C.ExpectUpdate) {
        EXPECT_EQ(View.PathCap, *C.AppPath); // exactly as stored
        EXPECT_EQ(View.Dir, "");             // the chooser is not positioned
    } else {
        // In install mode the chooser starts from the fake's default documents folder
        // /home/u/Documents, one level up with a trailing separator.
        EXPECT_EQ(View.Dir, Native("/home/u/"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    AppPath, ModeTest,
    ::testing::Values(ModeCase{"KeyMissing", std::nullopt, true, true, false},
                      ModeCase{"ValueEmpty", AnsiString(), true, true, false},
                      ModeCase{"NoTrailingSeparator", Native("/opt/Fv"), true, true, false},
                      ModeCase{"FolderGone", Native("/opt/Fv/"), false, false, false},
                      ModeCase{"ApplicationMissing", Native("/opt/Fv/"), true, false, false},
                      ModeCase{"Valid", Native("/opt/Fv/"), true, true, true}),
    [](const auto& I) { return std::string(I.param.Name); });

// Drive is expected from both drive setters; Dir is the folder the chooser should open in; Home is
// the fake's default folder, emptied only by "MissingWithoutDefault".
struct StartCase {
    const char* Name;
    std::optional<AnsiString> Docs;
    std::vector<AnsiString> Mounts;
    AnsiString Drive;
    AnsiString Dir;
    AnsiString Home = Native("/home/u"); // the default folder
};

void PrintTo(const StartCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class StartFolderTest : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFolderTest, StartsBesideTheDocumentsFolder) {
    const StartCase& C = GetParam();
    FakeOs Os;
    FakeView View;
    FakeArchive Arc(Os);
    Os.Docs = C.Docs;
    Os.Mounts = C.Mounts;
    Os.Home = C.Home;
    TMainLogic Logic(View, Os, Arc, {}, nullptr);
    Logic.FormCreate();
    EXPECT_FALSE(View.UpdateVisible);
    EXPECT_EQ(View.DriveRoot, C.Drive);
    EXPECT_EQ(View.DirDriveRoot, C.Drive);
    EXPECT_EQ(View.Dir, C.Dir);
}

// The drive is the longest mount that is a prefix of the folder, as FakeOs::MountPointOf picks it:
// /media/d/Dok gives drive /media/d and folder /media/d/, and a documents folder at a mount root
// ("AtRoot", "AtMountRoot") stays there.
INSTANTIATE_TEST_SUITE_P(
    Docs, StartFolderTest,
    ::testing::Values(
        StartCase{"BelowHome", Native("/home/u/Documents"), {Native("/")}, Native("/"), Native("/home/u/")},
        StartCase{"AtRoot", Native("/"), {Native("/")}, Native("/"), Native("/")},
        // Without a documents folder the list starts in the default (home) folder itself.
        StartCase{
            "Missing", std::nullopt, {Native("/"), Native("/home")}, Native("/home"), Native("/home/u/")},
        StartCase{"Empty", AnsiString(), {Native("/")}, Native("/"), Native("/home/u/")},
        StartCase{"MissingWithoutDefault", std::nullopt, {Native("/")}, Native("/"), Native("/"), ""},
        StartCase{"DefaultIsADriveRoot",
                  std::nullopt,
                  {Native("/"), Native("/d")},
                  Native("/d"),
                  Native("/d/"),
                  Native("/d/")},
        StartCase{"OnOtherMount",
                  Native("/media/d/Dok"),
                  {Native("/"), Native("/media/d")},
                  Native("/media/d"),
                  Native("/media/d/")},
        StartCase{"AtMountRoot",
                  Native("/media/d"),
                  {Native("/"), Native("/media/d")},
                  Native("/media/d"),
                  Native("/media/d/")}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(UjMappaButton, MovesTheListOnlyWhenAFolderWasCreated) {
    // Runs once with a created folder and once with an empty result, standing for no folder
    // created.
    for (const AnsiString& Returned : {Native("/home/u/uj"), AnsiString()}) {
        FakeOs Os;
        FakeView View;
        FakeArchive Arc(Os);
        AnsiString AskedFor;
        TMainLogic Logic(View, Os, Arc, {}, [&](const AnsiString& P) {
            AskedFor = P;
            return Returned;
        });
        Logic.FormCreate();
        // Cleared so that only the moves caused by the button are checked, not those of
        // FormCreate.
        View.Trace.clear();
        Logic.btnUjMappaClick();
        // The creation function is asked with the folder the chooser currently shows.
        EXPECT_EQ(AskedFor, Native("/home/u/"));
        if (Returned.empty()) {
            EXPECT_TRUE(View.Trace.empty());
            EXPECT_EQ(View.Dir, Native("/home/u/"));
        } else {
            // A created folder refreshes the list first, then moves the chooser into the new
            // folder.
            EXPECT_EQ(View.Trace, (std::vector<AnsiString>{"DirUpdate", "SetDir " + Native("/home/u/uj")}));
        }
    }
}

} // namespace
} // namespace ks::inst::test
