// KSItemKind.h -- whether a directory item is a folder or a file.
#pragma once

#include "archive/KSDirArray.h"

namespace ks {

// A folder item: its stored name ends with "/", or its attributes say so. An item made on Unix
// (host 3 of "version made by") whose upper attribute word holds a Unix mode with a file type is
// a folder exactly when that mode is S_IFDIR: Unix tools fill the low DOS byte as they please
// (0xFFFF is seen on plain files), so the mode decides. Every other item is a folder when it has
// the DOS directory attribute 16.
bool KSIsFolderItem(const TDirItem& Item);

} // namespace ks
