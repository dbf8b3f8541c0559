// File wrappers on POSIX: existence, folders, delete and rename, attributes (permissions and the
// extended attribute), Unix modes of extracted items, and file times.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "PlatformTestUtil.h"
#include "platform/KSFiles.h"
#include "platform/KSStreams.h"
#include "tests/support/TestNames.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// Masks off the file type and keeps the permission bits together with the setuid, setgid and
// sticky bits; stat follows symlinks.
unsigned ModeOf(const std::string& Native) {
    struct stat St;
    EXPECT_EQ(stat(Native.c_str(), &St), 0) << Native;
    return St.st_mode & 07777;
}

class FilesTest : public test::ScratchTest {
protected:
    // True when the scratch file system keeps user extended attributes.
    bool HaveXattrs() {
        // A throwaway file is written, given a user attribute and removed; a zero return from
        // setxattr shows the file system keeps such attributes.
        WriteFile("probe", "");
        const bool Ok = setxattr(Native("probe").c_str(), "user.ks.probe", "1", 1, 0) == 0;
        fs::remove(Native("probe"));
        return Ok;
    }
};

TEST_F(FilesTest, ExistenceOfFilesAndFolders) {
    WriteFile("f.txt", "x");
    fs::create_directory(Native("d"));
    EXPECT_TRUE(KSFileExists(Wide("f.txt")));
    // KSFileExists is false for a folder, and KSDirectoryExists is false for a file.
    EXPECT_FALSE(KSFileExists(Wide("d")));
    EXPECT_FALSE(KSFileExists(Wide("missing")));
    EXPECT_FALSE(KSFileExists(u""));
    EXPECT_TRUE(KSDirectoryExists(Wide("d")));
    EXPECT_FALSE(KSDirectoryExists(Wide("f.txt")));
    // Backslashes inside the engine's names reach the file system as "/".
    TKSString Back = Wide("d");
    // Once converted, the name walks into d and back out through "..", so it reaches f.txt in the
    // scratch folder.
    Back += u"\\..\\f.txt";
    EXPECT_TRUE(KSFileExists(Back));
}

TEST_F(FilesTest, WideNamesReachTheFileSystemAsUtf8) {
    // The name mixes accented letters, a CJK character and one outside the Basic Multilingual
    // Plane, which is a surrogate pair in UTF-16 and must come out as a single UTF-8 sequence.
    const TKSString Name = Wide("") + u"\u0150r\u00FCl\u0151 \u4E2D\U0001F600.txt";
    {
        // The stream closes at the end of the block, before the file is looked for.
        TKSFileStream F(Name, fmCreate);
        F.WriteBuffer("abc", 3);
    }
    EXPECT_TRUE(fs::exists(Dir / "\xC5\x90r\xC3\xBCl\xC5\x91 \xE4\xB8\xAD\xF0\x9F\x98\x80.txt"));
    EXPECT_TRUE(KSFileExists(Name));
}

TEST_F(FilesTest, ForceDirectories) {
    // Mixed separators and a trailing backslash still create every level.
    EXPECT_TRUE(KSForceDirectories(Wide("a/b\\c\\")));
    EXPECT_TRUE(fs::is_directory(Dir / "a/b/c"));
    EXPECT_TRUE(KSForceDirectories(Wide("a/b"))); // already there
    WriteFile("file", "");
    // A file on the way blocks the call whether it is an inner component or the final name.
    EXPECT_FALSE(KSForceDirectories(Wide("file/sub"))); // a file in the way
    EXPECT_FALSE(KSForceDirectories(Wide("file")));
    // The refusal leaves the system's reason for a report.
    EXPECT_FALSE(KSLastSystemErrorText().empty());
    EXPECT_FALSE(KSForceDirectories(u""));
}

TEST_F(FilesTest, DeleteAndRename) {
    WriteFile("a", "1");
    WriteFile("b", "2");
    fs::create_directory(Native("d"));
    const TKSString A = Wide("a"), B = Wide("b"), C = Wide("c"), D = Wide("d");
    EXPECT_TRUE(KSRenameFile(A.c_str(), C.c_str()));
    EXPECT_FALSE(fs::exists(Native("a")));
    EXPECT_EQ(ReadFile("c"), "1");
    EXPECT_FALSE(KSRenameFile(A.c_str(), C.c_str())); // source gone
    // A rename never replaces an existing target, and both files keep their contents.
    EXPECT_FALSE(KSRenameFile(C.c_str(), B.c_str())); // never replaces a target
    EXPECT_EQ(ReadFile("b"), "2");
    EXPECT_EQ(ReadFile("c"), "1");
    // ASSERT, because the rename that follows needs b gone.
    ASSERT_TRUE(KSDeleteFile(B.c_str()));
    EXPECT_TRUE(KSRenameFile(C.c_str(), B.c_str()));
    EXPECT_EQ(ReadFile("b"), "1");
    EXPECT_TRUE(KSDeleteFile(B.c_str()));
    EXPECT_FALSE(KSDeleteFile(B.c_str()));
    EXPECT_FALSE(KSDeleteFile(D.c_str())); // folders are not deleted
    EXPECT_TRUE(fs::is_directory(Native("d")));
    // A null name gives false rather than a call on the file system.
    EXPECT_FALSE(KSDeleteFile(nullptr));
}

TEST_F(FilesTest, ReadOnlyMapsToWriteBits) {
    WriteFile("f", "x");
    fs::permissions(Native("f"), fs::perms(0664));
    EXPECT_EQ(KSGetFileAttr(Wide("f")), 0u);
    // Setting faReadOnly clears every write bit, turning 0664 into 0444.
    ASSERT_TRUE(KSSetFileAttr(Wide("f"), faReadOnly));
    EXPECT_EQ(ModeOf(Native("f")), 0444u);
    EXPECT_EQ(KSGetFileAttr(Wide("f")), faReadOnly);

    // Clearing read-only restores write bits through the umask: 0444 plus (0222 with 027 removed,
    // that is 0200) gives 0644. The umask is restored right after the call because it is
    // process-wide.
    const mode_t Old = umask(027);
    ASSERT_TRUE(KSSetFileAttr(Wide("f"), 0));
    umask(Old);
    EXPECT_EQ(ModeOf(Native("f")), 0644u); // owner write, group write withheld by the umask
    EXPECT_EQ(KSGetFileAttr(Wide("f")), 0u);

    fs::create_directory(Native("d"));
    // A folder reports faDirectory alone.
    EXPECT_EQ(KSGetFileAttr(Wide("d")), faDirectory);
    EXPECT_TRUE(KSSetFileAttr(Wide("d"), faDirectory)); // the type bit is not an error
    EXPECT_EQ(KSGetFileAttr(Wide("missing")), KSInvalidFileAttributes);
    EXPECT_FALSE(KSSetFileAttr(Wide("missing"), 0));
}

// POSIX has no hidden, system or archive bits, so these live in a user extended attribute; the
// test is skipped where the file system keeps none.
TEST_F(FilesTest, HiddenSystemArchiveRoundTrip) {
    if (!HaveXattrs())
        GTEST_SKIP() << "the scratch file system keeps no user extended attributes";
    WriteFile("f", "x");
    const uint32_t Cases[] = {
        faHidden, faSysFile, faArchive, faHidden | faSysFile | faArchive | faReadOnly, faArchive | faReadOnly,
        0};
    // Each value is set and then read back unchanged, including combinations where faReadOnly,
    // kept in the write bits, sits beside the bits kept in the attribute.
    for (uint32_t A : Cases) {
        ASSERT_TRUE(KSSetFileAttr(Wide("f"), A)) << A;
        EXPECT_EQ(KSGetFileAttr(Wide("f")), A);
    }
    // With nothing to keep, the extended attribute is gone, not left as "0".
    EXPECT_LT(getxattr(Native("f").c_str(), "user.ks.dosattrib", nullptr, 0), 0);
    // Bits beyond the DOS ones are not stored.
    ASSERT_TRUE(KSSetFileAttr(Wide("f"), 0x81A40000u | faArchive | 0x80));
    EXPECT_EQ(KSGetFileAttr(Wide("f")), faArchive);

    fs::create_directory(Native("d"));
    // A folder keeps hidden and system next to the faDirectory it always reports.
    ASSERT_TRUE(KSSetFileAttr(Wide("d"), faDirectory | faHidden | faSysFile));
    EXPECT_EQ(KSGetFileAttr(Wide("d")), faDirectory | faHidden | faSysFile);
}

TEST_F(FilesTest, ExistingEntryWithUnreadableAttributesGivesSystem) {
    // A link loop and a dangling link exist as directory entries, but have no target to describe.
    fs::create_symlink("loop", Dir / "loop");
    fs::create_symlink("nowhere", Dir / "dangling");
    EXPECT_EQ(KSGetFileAttr(Wide("loop")), faSysFile);
    EXPECT_EQ(KSGetFileAttr(Wide("dangling")), faSysFile);
    // The dangling link's target name itself is not an entry, so it gets KSInvalidFileAttributes.
    EXPECT_EQ(KSGetFileAttr(Wide("nowhere")), KSInvalidFileAttributes);
}

TEST_F(FilesTest, EntryInAFolderThatCannotBeSearched) {
    if (geteuid() == 0)
        GTEST_SKIP() << "permission checks do not apply to root";
    fs::create_directory(Native("locked"));
    WriteFile("locked/f", "x");
    // Without the search bit the entries inside cannot be examined; the expectations tell an entry
    // the folder lists from one it does not.
    fs::permissions(Native("locked"), fs::perms(0600)); // listable, not searchable
    EXPECT_EQ(KSGetFileAttr(Wide("locked/f")), faSysFile);
    EXPECT_EQ(KSGetFileAttr(Wide("locked/absent")), KSInvalidFileAttributes);
    // Search permission is given back so the scratch folder can be removed afterwards.
    fs::permissions(Native("locked"), fs::perms(0700));
}

// Attr carries a Unix mode in its upper 16 bits and DOS bits in its lower ones; Host says which
// system made the item; Umask is in force during the call; Expected is the final permission mode.
struct UnixModeCase {
    const char* Label;
    uint32_t Attr;
    uint8_t Host;
    unsigned Umask;
    unsigned Expected;
};

// The created file starts as 0600; each case says what it becomes.
const UnixModeCase kUnixModeCases[] = {
    {"executable", 0100755u << 16, KSHostUnix, 022, 0755},
    {"umask filters", 0100777u << 16, KSHostUnix, 027, 0750},
    {"setuid setgid sticky dropped", 0107755u << 16, KSHostUnix, 0, 0755},
    {"private", 0100600u << 16, KSHostUnix, 022, 0600},
    {"read-only unix mode", 0100444u << 16, KSHostUnix, 022, 0444},
    {"symlink mode is not applied", (0120777u << 16) | faArchive, KSHostUnix, 022, 0600},
    {"no file type: permission bits", (0000755u << 16) | faReadOnly, KSHostUnix, 022, 0755},
    {"pipe mode (data piped into the writer)", 0010600u << 16, KSHostUnix, 022, 0600},
    {"socket mode", 0140640u << 16, KSHostUnix, 022, 0640},
    {"no mode at all: DOS bits", faReadOnly, KSHostUnix, 022, 0400},
    {"folder mode is not applied to a file", (0040777u << 16) | faArchive, KSHostUnix, 022, 0600},
    {"not made on Unix: DOS bits", (0100755u << 16) | faReadOnly, 0, 022, 0400},
    {"NTFS host: DOS bits", 0100755u << 16, 10, 022, 0600},
};

void PrintTo(const UnixModeCase& C, std::ostream* Os) {
    *Os << C.Label;
}

// The fixture combines the scratch folder with parameters so TEST_P gets both.
class UnixModeTest : public test::ScratchTest, public ::testing::WithParamInterface<UnixModeCase> {};

// Worked cases: 0777 under umask 027 becomes 0750; 07755 loses setuid, setgid and sticky to become
// 0755; faReadOnly alone clears the write bit of 0600, giving 0400; modes of links, folders and
// the NTFS host leave 0600 untouched.
TEST_P(UnixModeTest, AppliesPermissionBitsOfRegularFilesOnly) {
    const auto& C = GetParam();
    WriteFile("f", "x");
    // The start mode is set explicitly, so it does not depend on the process umask at creation.
    fs::permissions(Native("f"), fs::perms(0600));
    const mode_t Old = umask(static_cast<mode_t>(C.Umask));
    KSApplyStoredAttributes(Wide("f"), C.Attr, C.Host);
    umask(Old);
    EXPECT_EQ(ModeOf(Native("f")), C.Expected);
    // Applying a mode must leave a regular file in place, never a link or another type of entry.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Native("f"))));
}

INSTANTIATE_TEST_SUITE_P(Modes, UnixModeTest, ::testing::ValuesIn(kUnixModeCases),
                         ks::test::NameFrom<&UnixModeCase::Label>());

// A folder is refused even with a permissive regular-file mode, and its mode stays 0700.
TEST_F(FilesTest, UnixModeIsNotAppliedToFolders) {
    fs::create_directory(Native("d"));
    fs::permissions(Native("d"), fs::perms(0700));
    EXPECT_FALSE(KSApplyStoredAttributes(Wide("d"), 0100777u << 16, KSHostUnix));
    EXPECT_EQ(ModeOf(Native("d")), 0700u);
}

class FileTimeTest : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        // The old value is copied into a string before setenv can invalidate the pointer getenv
        // returned.
        if (const char* V = std::getenv("TZ"))
            FOldTz = V;
        // A fixed zone with summer time makes the expected epoch second independent of the
        // machine; tzset makes the local-time functions pick it up.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        tzset();
    }
    void TearDown() override {
        if (FOldTz.empty())
            unsetenv("TZ");
        else
            setenv("TZ", FOldTz.c_str(), 1);
        tzset();
        FilesTest::TearDown();
    }
    std::string FOldTz;
};

TEST_F(FileTimeTest, SetDateAndFileAgeRoundTrip) {
    WriteFile("f", "x");
    int32_t Dos = 0;
    // DOS times have two-second resolution, so an even second count round-trips exactly.
    ASSERT_TRUE(KSEncodeDosDateTime({2021, 8, 15, 14, 30, 22}, Dos));
    ASSERT_TRUE(KSFileSetDate(Wide("f"), Dos));
    EXPECT_EQ(KSFileAge(Wide("f")), Dos);
    // The stored time is the local wall-clock time: 14:30:22 CEST is 12:30:22 UTC.
    struct stat St;
    ASSERT_EQ(stat(Native("f").c_str(), &St), 0);
    EXPECT_EQ(St.st_mtim.tv_sec, 1629030622);

    EXPECT_FALSE(KSFileSetDate(Wide("f"), 0)); // not a valid date
    EXPECT_FALSE(KSFileSetDate(Wide("missing"), Dos));
    EXPECT_EQ(KSFileAge(Wide("missing")), -1);
    fs::create_directory(Native("d"));
    // A folder has no file age, just like a missing name.
    EXPECT_EQ(KSFileAge(Wide("d")), -1);
}

TEST_F(FileTimeTest, OpenStreamSetsItsOwnTime) {
    int32_t Dos = 0;
    ASSERT_TRUE(KSEncodeDosDateTime({1999, 12, 31, 23, 59, 58}, Dos));
    {
        TKSFileStream F(Wide("f"), fmCreate);
        F.WriteBuffer("data", 4);
        // The time is set on the open stream; flushing afterwards and closing must both leave it
        // in place.
        ASSERT_TRUE(F.SetDosDateTime(Dos));
        EXPECT_EQ(F.GetDosDateTime(), Dos);
        EXPECT_TRUE(F.FlushBuffers());
    }
    EXPECT_EQ(KSFileAge(Wide("f")), Dos); // closing keeps the time
}

TEST_F(FilesTest, CurrentDir) {
    // The working folder is restored before the comparison, so it is left as it was whatever the
    // result.
    const fs::path Old = fs::current_path();
    fs::create_directory(Native("\xC5\x91"));
    fs::current_path(Dir / "\xC5\x91");
    const TKSString Cur = KSGetCurrentDir();
    fs::current_path(Old);
    // fs::canonical resolves any symlinks in the scratch path, matching the resolved form the
    // current directory is reported in.
    EXPECT_EQ(Cur, Utf8ToWide(fs::canonical(Dir / "\xC5\x91").string()));
}

} // namespace
} // namespace ks
