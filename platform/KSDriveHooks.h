// KSDriveHooks.h -- test hooks: folders that count as removable storage, or as having a given
// free space, for as long as a declaration object lives.
//
// Paths are compared after making them absolute and resolving "." and ".." lexically, with the
// system's name rules (letter case is ignored on Windows). A declaration is withdrawn when its
// object is destroyed, so a test that stops at a failed assertion leaves nothing behind for the
// tests after it.
#pragma once

#include <cstdint>

#include "platform/KSTypes.h"

namespace ks {

// Every path at or below Folder counts as being on a removable drive (IsRemovableDrive,
// KSGetDriveType) while the object lives.
class TKSRemovableFolderDeclaration {
public:
    explicit TKSRemovableFolderDeclaration(const TKSString& Folder);
    ~TKSRemovableFolderDeclaration();
    TKSRemovableFolderDeclaration(const TKSRemovableFolderDeclaration&) = delete;
    TKSRemovableFolderDeclaration& operator=(const TKSRemovableFolderDeclaration&) = delete;

private:
    uint64_t FId;
};

// KSGetFreeSpace reports Bytes for every path at or below Folder while the object lives; the
// latest living declaration that covers a path wins. On Windows, where free space is asked for by
// drive (C:\), a declaration also answers for the root of the drive that holds its folder.
class TKSFreeSpaceDeclaration {
public:
    TKSFreeSpaceDeclaration(const TKSString& Folder, int64_t Bytes);
    ~TKSFreeSpaceDeclaration();
    TKSFreeSpaceDeclaration(const TKSFreeSpaceDeclaration&) = delete;
    TKSFreeSpaceDeclaration& operator=(const TKSFreeSpaceDeclaration&) = delete;

private:
    uint64_t FId;
};

} // namespace ks
