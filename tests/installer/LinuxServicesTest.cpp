// The Linux services behind the installer's decisions: settings store, folders, shortcut text,
// rename, font registration.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QSettings>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

#include "WidgetTestSupport.h"
#include "installer/qt/LinuxOsServices.h"
#include "platform/KSException.h"

namespace ks::inst::test {
namespace {

// ReadAppPath tells three states of the store apart: with nothing stored it gives nullopt; once
// the application's settings hold some other key it gives an empty string; and a stored AppPath
// comes back as the same UTF-8 text.
TEST(LinuxServices, AppPathFromTheSettingsStore) {
    TLinuxOsServices Os;
    // The store is cleared first, so a run that failed earlier cannot leave an AppPath behind. It
    // is cleared again at the end, so later tests start empty.
    QSettings(QStringLiteral("Larkspur"), QStringLiteral("Ferrovan")).clear();
    EXPECT_EQ(Os.ReadAppPath("Ferrovan"), std::nullopt);
    {
        QSettings S(QStringLiteral("Larkspur"), QStringLiteral("Ferrovan"));
        S.setValue("Other", 1);
    }
    EXPECT_EQ(Os.ReadAppPath("Ferrovan"), AnsiString()); // the key without the value
    {
        QSettings S(QStringLiteral("Larkspur"), QStringLiteral("Ferrovan"));
        // The accented folder name checks that the value comes back as UTF-8 bytes and is not
        // narrowed to some other encoding.
        S.setValue("AppPath", QString::fromUtf8("/opt/Fű/"));
    }
    EXPECT_EQ(Os.ReadAppPath("Ferrovan"), AnsiString("/opt/Fű/"));
    QSettings(QStringLiteral("Larkspur"), QStringLiteral("Ferrovan")).clear();
}

// DocumentsFolder gives the folder only while it exists on disk. TestHome is the home folder that
// the test support sets up.
TEST(LinuxServices, DocumentsFolderMustExist) {
    TLinuxOsServices Os;
    EXPECT_EQ(Os.DocumentsFolder(), (TestHome + "/Documents").toStdString());
    QDir(TestHome + "/Documents").removeRecursively();
    EXPECT_EQ(Os.DocumentsFolder(), std::nullopt);
    // The folder is made again before the test ends, because the other tests here expect Documents
    // to exist.
    QDir().mkpath(TestHome + "/Documents");
    // MountPointOf gives the root itself for the root.
    EXPECT_EQ(Os.MountPointOf("/"), "/");
}

TEST(LinuxServices, DesktopEntryQuotesTheProgram) {
    struct {
        const char* Target;
        const char* Exec;
    } Cases[] = {{"/opt/Ferrovan/Ferrovan.exe", "Exec=\"/opt/Ferrovan/Ferrovan.exe\""},
                 {"/home/u/Új mappa/Ferrovan.exe", "Exec=\"/home/u/Új mappa/Ferrovan.exe\""},
                 {"/tmp/a$b`c\"d\\e/F.exe", "Exec=\"/tmp/a\\$b\\`c\\\"d\\\\e/F.exe\""}};
    for (const auto& C : Cases) {
        // The arguments are the entry name, the target, the working folder (checked as Path=) and
        // the icon name (checked as Icon=).
        const AnsiString T = DesktopEntryText("Ferrovan", C.Target, "/w/", "ferrovan");
        // The newline on each side makes sure Exec is a whole line of its own and not part of a
        // longer one.
        EXPECT_NE(T.find(AnsiString("\n") + C.Exec + "\n"), AnsiString::npos) << T;
        // rfind starting at position 0 can only match at the start, so this checks that the text
        // begins with the group header and then the Type line.
        EXPECT_EQ(T.rfind("[Desktop Entry]\nType=Application\n", 0), 0U);
        EXPECT_NE(T.find("\nPath=/w/\n"), AnsiString::npos);
        EXPECT_NE(T.find("\nIcon=ferrovan\n"), AnsiString::npos);
    }
}

TEST(LinuxServices, DefaultFolderIsHome) {
    TLinuxOsServices Os;
    // The default folder is the cleaned home path, so it has no trailing separator.
    EXPECT_EQ(Os.DefaultFolder(), QDir::cleanPath(TestHome).toStdString());
}

// The menu entry and the icon always; the desktop entry only where the desktop folder exists.
TEST(LinuxServices, ShortcutMakesAMenuEntryAndADesktopEntryWhereThereIsADesktop) {
    TLinuxOsServices Os;
    // Menu entries and icons live below UserDataFolder. Both folders are removed on each pass, so
    // the second pass cannot find files left by the first.
    const QString Data = QString::fromStdString(TLinuxOsServices::UserDataFolder());
    for (bool Desktop : {true, false}) {
        // The "nincs-asztal" folder is never made, so on the false pass there is no desktop
        // folder.
        const QString Dir = TestHome + (Desktop ? "/asztal" : "/nincs-asztal");
        QDir(Data + "/applications").removeRecursively();
        QDir(Data + "/icons").removeRecursively();
        if (Desktop)
            QDir().mkpath(Dir);
        EXPECT_TRUE(
            Os.CreateShortcut("/opt/F/Ferrovan.exe", "/opt/F/", (Dir + "/Ferrovan.desktop").toStdString()));
        QFile Menu(Data + "/applications/Ferrovan.desktop");
        ASSERT_TRUE(Menu.open(QIODevice::ReadOnly));
        const QString Text = QString::fromUtf8(Menu.readAll());
        EXPECT_TRUE(Text.contains("\nIcon=ferrovan\n")) << Text.toStdString();
        EXPECT_TRUE(Text.contains("\nExec=\"/opt/F/Ferrovan.exe\"\n")) << Text.toStdString();
        // The menu entry has to be marked executable, not just written.
        EXPECT_TRUE(QFileInfo(Menu.fileName()).isExecutable());
        // The icon goes into the hicolor theme as a 32×32 PNG, named like the Icon= value in the
        // entry.
        EXPECT_EQ(QImage(Data + "/icons/hicolor/32x32/apps/ferrovan.png").size(), QSize(32, 32));
        EXPECT_EQ(QFileInfo::exists(Dir + "/Ferrovan.desktop"), Desktop);
        EXPECT_EQ(QFileInfo::exists(Dir), Desktop); // no desktop folder is invented
    }
}

// A program counts as running when a process was started from its file, through any link.
TEST(LinuxServices, RunningProgramIsFoundAmongTheProcesses) {
    TLinuxOsServices Os;
    const QString Dir = TestHome + "/futo";
    QDir().mkpath(Dir);
    const QString Exe = Dir + "/Ferrovan.exe";
    QFile::remove(Exe);
    QFile::remove(Dir + "/other.exe");
    // A copy of /bin/sleep gives a real program that stays alive while the checks run.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Exe));
    QFile::remove(Dir + "/link.exe");
    // The process is started through this symbolic link, so finding it shows that the lookup
    // follows links to the real file.
    ASSERT_TRUE(QFile::link(Exe, Dir + "/link.exe"));
    EXPECT_FALSE(Os.IsProgramRunning(Exe.toStdString()));
    QProcess P;
    // The argument 30 keeps sleep running well past the checks; the process is killed below.
    P.start(Dir + "/link.exe", {QStringLiteral("30")});
    ASSERT_TRUE(P.waitForStarted());
    EXPECT_TRUE(Os.IsProgramRunning(Exe.toStdString()));
    // A path with ".." that names the same file also matches, so paths are compared after they are
    // resolved.
    EXPECT_TRUE(Os.IsProgramRunning((Dir + "/../futo/Ferrovan.exe").toStdString()));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), Dir + "/other.exe"));
    EXPECT_FALSE(Os.IsProgramRunning((Dir + "/other.exe").toStdString())); // same bytes, not started
    P.kill();
    // The test waits for the process to finish, so the next check does not see it still exiting.
    P.waitForFinished();
    EXPECT_FALSE(Os.IsProgramRunning(Exe.toStdString()));
    // This platform reports that a running program does not lock its file.
    EXPECT_FALSE(Os.RunningProgramLocksItsFile());
}

// The reason a data file cannot be written is the system's own text, also when its folder is
// what cannot be made.
TEST(LinuxServices, WriteFailureCarriesTheSystemsReason) {
    TLinuxOsServices Os;
    // This is a plain file used as if it were a folder, so every path below it fails with ENOTDIR.
    const QString Blocker = TestHome + "/blokk";
    QFile F(Blocker);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly));
    F.close();
    // The first path is directly below the file. The second needs folders made below it, so its
    // error comes from making the folders.
    for (const QString& Path : {Blocker + "/x", Blocker + "/a/b/x"}) {
        try {
            Os.WriteNewFile(Path.toStdString(), std::vector<uint8_t>{1});
            ADD_FAILURE() << "no error for " << Path.toStdString();
        } catch (const Exception& E) {
            // The message must equal the C library's text for the error number, unchanged.
            EXPECT_EQ(std::string(E.what()), std::strerror(ENOTDIR)) << Path.toStdString();
        }
    }
    // A full disk while writing: the device that is always full.
    if (QFileInfo(QStringLiteral("/dev/full")).exists()) {
        try {
            // The 4096 bytes make the write reach the device, which reports ENOSPC.
            Os.WriteNewFile("/dev/full", std::vector<uint8_t>(4096, 1));
            ADD_FAILURE() << "no error writing to a full device";
        } catch (const Exception& E) {
            EXPECT_EQ(std::string(E.what()), std::strerror(ENOSPC));
        }
    }
    // A missing folder that can be made is made.
    const QString Deep = TestHome + "/mely/ut/x";
    // Both missing folders, "mely" and "ut", are made before the file is written.
    Os.WriteNewFile(Deep.toStdString(), std::vector<uint8_t>{1, 2});
    EXPECT_EQ(QFileInfo(Deep).size(), 2);
}

TEST(LinuxServices, RenameNeverReplaces) {
    TLinuxOsServices Os;
    const AnsiString A = (TestHome + "/ren-a").toStdString(), B = (TestHome + "/ren-b").toStdString();
    Os.WriteNewFile(A, std::vector<uint8_t>{'a'});
    Os.WriteNewFile(B, std::vector<uint8_t>{'b'});
    // The rename fails because B exists, and B keeps its own content.
    EXPECT_FALSE(Os.MoveFile(A, B));
    EXPECT_TRUE(Os.DeleteFile(B));
    EXPECT_TRUE(Os.MoveFile(A, B));
    EXPECT_FALSE(Os.FileExists(A));
    EXPECT_THROW(Os.WriteNewFile(B + "/x", std::vector<uint8_t>{1}), Exception); // below a file
}

TEST(LinuxServices, FontCountsTheFacesAdded) {
    TLinuxOsServices Os;
    const AnsiString Fonts = TLinuxOsServices::UserFontFolder();
    const AnsiString NotAFont = (TestHome + "/hamis.ttf").toStdString();
    Os.WriteNewFile(NotAFont, std::vector<uint8_t>(64, 'x'));
    // Sixty-four 'x' bytes are not a font, so no faces are added.
    EXPECT_EQ(Os.AddFontResource(NotAFont), 0);
    EXPECT_FALSE(Os.FileExists(Fonts + "/hamis.ttf")); // not left among the user's fonts
    const AnsiString Real = (TestHome + "/IDAutomationHC39M_Free.ttf").toStdString();
    // KS_PAYLOAD_FONT names a real font file, which is copied in so that one face can be counted.
    ASSERT_TRUE(Os.CopyFile(KS_PAYLOAD_FONT, Real));
    EXPECT_EQ(Os.AddFontResource(Real), 1);
    EXPECT_TRUE(Os.FileExists(Fonts + "/IDAutomationHC39M_Free.ttf"));
}

} // namespace
} // namespace ks::inst::test
