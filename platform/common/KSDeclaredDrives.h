// KSDeclaredDrives.h -- the one registry of folders that tests declare removable or give a free
// space, shared by the platform backends (not part of the platform interface).
//
// A backend asks the registry before it asks the system. It supplies the comparison form of a
// path, so that both backends keep one registry and one rule for "at or below a folder".
#pragma once

#include <cstdint>
#include <string>

#include "platform/KSTypes.h"

namespace ks::declared {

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
