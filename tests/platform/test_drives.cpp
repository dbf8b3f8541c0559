// Drives: the removable test with its test hook, drive types, free space, volume labels.
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sys/statvfs.h>

#include "PlatformTestUtil.h"
#include "platform/KSDriveHooks.h"
#include "platform/KSFiles.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

using DrivesTest = test::ScratchTest;

TEST_F(DrivesTest, DeclaredFolderIsRemovableWithEverythingBelowIt) {
    fs::create_directories(Native("disk/sub"));
    fs::create_directories(Native("disk2"));
    ASSERT_FALSE(IsRemovableDrive(Wide("disk/a.zip"))) << "the build tree sits on removable storage";
    std::optional<TKSRemovableFolderDeclaration> Disk(std::in_place, Wide("disk"));
    const struct {
        std::string Rel;
        bool Removable;
    } Cases[] = {
        {"disk", true},
        {"disk/a.zip", true},
        {"disk/sub/x", true},
        {"disk/not/yet/created.z01", true},
        {"disk/../disk/a.zip", true},
        {"disk2/a.zip", false}, // a common prefix is not the folder
        {"disk/../disk2/a.zip", false},
        {"a.zip", false},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(IsRemovableDrive(Wide(C.Rel)), C.Removable) << C.Rel;
        EXPECT_EQ(KSGetDriveType(Wide(C.Rel)) == TKSDriveType::dtRemovable, C.Removable) << C.Rel;
    }
    // Backslash spelling and relative names are the same place.
    TKSString Back = Wide("disk");
    Back += u"\\sub\\f";
    EXPECT_TRUE(IsRemovableDrive(Back));
    const fs::path Old = fs::current_path();
    fs::current_path(Dir);
    EXPECT_TRUE(IsRemovableDrive(u"disk\\a.zip"));
    EXPECT_FALSE(IsRemovableDrive(u"a.zip"));
    fs::current_path(Old);

    Disk.reset();
    EXPECT_FALSE(IsRemovableDrive(Wide("disk/a.zip")));
    EXPECT_NE(KSGetDriveType(Wide("disk/a.zip")), TKSDriveType::dtRemovable);
}

// Declarations are withdrawn by the object that made them, in any order and however the scope
// is left: the same folder declared twice stays declared until both are gone, and a test body
// that stops early (as a failed ASSERT does) leaves nothing behind.
TEST_F(DrivesTest, DeclarationsLastAsLongAsTheirObjects) {
    fs::create_directories(Native("disk/sub"));
    const auto StopsEarly = [&] {
        TKSRemovableFolderDeclaration Held(Wide("disk"));
        if (IsRemovableDrive(Wide("disk/a.zip")))
            return;
        ADD_FAILURE() << "not declared";
    };
    StopsEarly();
    EXPECT_FALSE(IsRemovableDrive(Wide("disk/a.zip")));

    std::optional<TKSRemovableFolderDeclaration> First(std::in_place, Wide("disk"));
    {
        TKSRemovableFolderDeclaration Second(Wide("disk/../disk/"));
        First.reset();
        EXPECT_TRUE(IsRemovableDrive(Wide("disk/sub/a.zip")));
    }
    EXPECT_FALSE(IsRemovableDrive(Wide("disk/sub/a.zip")));

    // Free space: the latest living declaration that covers a path answers.
    const int64_t Real = KSGetFreeSpace(Wide("disk/a.zip"));
    std::optional<TKSFreeSpaceDeclaration> Outer(std::in_place, Wide("disk"), 1000);
    TKSFreeSpaceDeclaration Inner(Wide("disk/sub"), 2000);
    {
        TKSFreeSpaceDeclaration Later(Wide("disk"), 3000);
        EXPECT_EQ(KSGetFreeSpace(Wide("disk/sub/a.zip")), 3000);
        EXPECT_EQ(KSGetFreeSpace(Wide("disk/a.zip")), 3000);
    }
    EXPECT_EQ(KSGetFreeSpace(Wide("disk/sub/a.zip")), 2000);
    EXPECT_EQ(KSGetFreeSpace(Wide("disk/a.zip")), 1000);
    EXPECT_FALSE(IsRemovableDrive(Wide("disk/a.zip"))) << "a free-space declaration is not a removable one";
    Outer.reset(); // withdrawn before a later one
    EXPECT_EQ(KSGetFreeSpace(Wide("disk/sub/a.zip")), 2000);
    EXPECT_NEAR(static_cast<double>(KSGetFreeSpace(Wide("disk/a.zip"))), static_cast<double>(Real),
                64.0 * 1024 * 1024);
}

TEST_F(DrivesTest, FloppyNamesAreRemovable) {
    EXPECT_TRUE(IsRemovableDrive(u"A:\\backup.zip"));
    EXPECT_TRUE(IsRemovableDrive(u"b:x.zip"));
}

TEST_F(DrivesTest, DriveTypeOfOrdinaryStorage) {
    const TKSDriveType T = KSGetDriveType(Wide(""));
    EXPECT_NE(T, TKSDriveType::dtNoRootDir);
    EXPECT_NE(T, TKSDriveType::dtUnknown);
    // /dev/shm is a RAM file system on Linux.
    if (fs::is_directory("/dev/shm")) {
        EXPECT_EQ(KSGetDriveType(u"/dev/shm/x"), TKSDriveType::dtRAMDisk);
    }
}

TEST_F(DrivesTest, FreeSpaceOfAFolderAndOfANameNotCreatedYet) {
    struct statvfs V;
    ASSERT_EQ(statvfs(Native("").c_str(), &V), 0);
    const int64_t Expected = static_cast<int64_t>(V.f_bavail) * static_cast<int64_t>(V.f_frsize);
    const int64_t Here = KSGetFreeSpace(Wide(""));
    const int64_t NotYet = KSGetFreeSpace(Wide("new/dir/a.z01"));
    // Other processes write meanwhile: allow 64 MiB of drift.
    EXPECT_NEAR(static_cast<double>(Here), static_cast<double>(Expected), 64.0 * 1024 * 1024);
    EXPECT_NEAR(static_cast<double>(NotYet), static_cast<double>(Expected), 64.0 * 1024 * 1024);
    EXPECT_GT(Here, 0);
}

TEST_F(DrivesTest, VolumeLabelCannotBeSet) {
    EXPECT_FALSE(KSSetVolumeLabel(Wide(""), u"pkback# 001"));
}

} // namespace
} // namespace ks
