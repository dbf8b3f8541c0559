// KSItemKind.cpp -- folder or file, by name, Unix mode or DOS attribute.
#include "archive/KSItemKind.h"

#include "platform/KSFiles.h"

namespace ks {

namespace {

constexpr uint32_t KSUnixFileTypeMask = 0170000;
constexpr uint32_t KSUnixDirectory = 0040000;
constexpr uint32_t KSUnixSymbolicLink = 0120000;

} // namespace

bool KSIsFolderItem(const TDirItem& Item) {
    if (!Item.Name.empty() && Item.Name.back() == u'/')
        return true;
    const TKSZipCentralDir& C = Item.CentralDir;
    const uint32_t Mode = C.externalAttr >> 16;
    if ((C.versionMadeBy >> 8) == KSHostUnix && (Mode & KSUnixFileTypeMask) != 0)
        return (Mode & KSUnixFileTypeMask) == KSUnixDirectory;
    // The directory attribute alone does not make an item that holds data a folder: its data
    // would be dropped without a word (a folder entry stores nothing).
    return (C.externalAttr & faDirectory) != 0 && Item.EffUnCompSize() == 0;
}

bool KSIsLinkItem(const TDirItem& Item) {
    const TKSZipCentralDir& C = Item.CentralDir;
    return (C.versionMadeBy >> 8) == KSHostUnix &&
           ((C.externalAttr >> 16) & KSUnixFileTypeMask) == KSUnixSymbolicLink;
}

} // namespace ks
