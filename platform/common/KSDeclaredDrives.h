// KSDeclaredDrives.h -- the one registry of folders that tests declare removable or give a free
// space, shared by the platform backends (not part of the platform interface).
//
// A backend asks the registry before it asks the system. It supplies the comparison form of a
// path, so that both backends keep one registry and one rule for "at or below a folder".
//
// Only the declaration objects of KSDriveHooks.h add to the registry, and they are defined in an
// object file of their own (KSDriveHooks.cpp) that only tests refer to: a program that declares
// nothing links the reading side alone, so nothing in it can add a declaration.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/KSTypes.h"

namespace ks::declared {

struct TDeclaration {
    uint64_t Id;
    std::string Folder; // comparison key
    std::string Root;   // free space only: the root key it also answers for, or ""
    bool Removable;     // false: a free-space declaration
    int64_t Bytes;
};

struct TRegistry {
    std::mutex Lock;
    std::vector<TDeclaration> Items; // in order of declaration
    uint64_t NextId = 1;
};

// The registry of the process (never destroyed: a declaration held by a static object may be
// withdrawn during static destruction).
TRegistry& Registry();

// Supplied by each backend: Path made absolute, "." and ".." resolved lexically, "/" as the only
// separator, no trailing separator except on a root, letter case folded where the file system
// ignores it. A relative name starts at the current folder; "" is the current folder.
std::string ComparisonKey(const TKSString& Path);

// Supplied by each backend: the comparison key of the root under which the system is asked for
// the free space of Folder, when free space is asked for by that root ("C:/" on Windows); ""
// when a free-space declaration answers only for its folder.
std::string FreeSpaceRootKey(const TKSString& Folder);

// A declared folder at or below which Path lies.
bool IsRemovable(const TKSString& Path);

// The bytes of the latest free-space declaration that covers Path (its folder or below it, or
// its root key exactly); false when none does.
bool FreeSpace(const TKSString& Path, int64_t& Bytes);

} // namespace ks::declared
