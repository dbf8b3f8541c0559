// KSOutputTarget.cpp -- the output side of extracting one item.
//
// Guarantees:
//  - Stored names never leave the output folder (KSConfineStoredName); only a name that an
//    OnExtractFile handler set may be absolute, and it is then taken from its own folder.
//  - Folders are walked from the open output folder one component at a time and a link (or
//    reparse point) on the way is refused, so a folder swapped for a link by another process,
//    even between two items, cannot lead outside: the item fails with native 19.
//  - The item is written to a temporary file in its folder and moved over the target only when
//    it is kept; a failed, skipped or cancelled item leaves whatever stood at the target as it
//    was and no temporary behind.
#include "archive/KSOutputTarget.h"

#include <algorithm>
#include <exception>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDirArray.h"
#include "archive/KSExcept.h"
#include "archive/KSExtract.h"
#include "archive/KSItemKind.h"
#include "archive/KSItemTime.h"
#include "archive/KSOptions.h"
#include "platform/KSFiles.h"

namespace ks {

namespace {

// The report of an item refused because a symbolic link (or reparse point) stands on its way.
constexpr const char* kThroughLink = "name refused: a symbolic link stands on its path";

} // namespace

void TKSOutputRun::Reset() {
    BasePath.clear();
    Base.Close();
    RemovableFolders.clear();
}

TKSOutputTarget::TKSOutputTarget(TKSBaseArchiver& Arc, TKSOutputRun& Run, const TDirItem& Item)
    : FArc(Arc), FRun(Run), FItem(Item) {}

void TKSOutputTarget::Fail(int32_t Native, const TKSString& Name, const char* Why, bool System) const {
    // The system's reason is taken first, before anything else can change it.
    std::string reason = System ? KSLastSystemErrorText() : std::string();
    FArc.FItemFailure = Why;
    EKSException e(Native, {Name}, &FArc);
    e.SystemReason = std::move(reason);
    throw e;
}

namespace {

bool ForceFolder(const TKSString& Folder) {
    try {
        return KSForceDirectories(Folder);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

// A handler's absolute name is the handler's choice: its folder is opened by name, links in it
// included, and created first when folders are to be created.
void TKSOutputTarget::OpenAbsoluteFolder(const TKSString& Folder, bool Create) {
    const TKSString Name = Folder.empty() ? TKSString(u".") : Folder;
    if (Create && !Folder.empty() && !ForceFolder(Folder))
        Fail(KSNE_ExtractCreateDir, Folder, "cannot create folder", true);
    if (!FFolder.Open(Name))
        Fail(Create ? KSNE_ExtractCreateDir : KSNE_ExtractCreateFile, Create ? Folder : FDestFileName,
             Create ? "cannot create folder" : "cannot open folder", true);
}

bool TKSOutputTarget::Prepare(const TKSString& FileName, const TKSString& Path) {
    TKSString FPath = Path;
    uint32_t newAttr = FItem.CentralDir.externalAttr;

    const char* refused = nullptr;
    if (!KSConfineStoredName(FileName, FName, refused))
        Fail(KSNE_ExtractCreateFile, FPath + FileName, (AnsiString("name refused: ") + refused).c_str());
    // A folder item named without the trailing separator is still a folder to create.
    if (KSIsFolderItem(FItem) && !FName.empty() && FName.back() != u'\\')
        FName += u'\\';
    const TKSString confined = FName;
    const uint32_t storedAttr = newAttr;
    FArc.DoOnExtractFile(FName, newAttr, FItem.Comment);
    const bool handlerName = FName != confined;
    // Attributes a handler replaced are applied as DOS bits only.
    FHostByte = newAttr == storedAttr ? static_cast<uint8_t>(FItem.CentralDir.versionMadeBy >> 8) : 0;
    FAttr = newAttr;

    if (handlerName && (FName.find(u':') != TKSString::npos || FName.find(u"\\\\") != TKSString::npos))
        FPath.clear();
    const bool relative = !FPath.empty();
    const bool createDirs = FArc.Options()->CreateDirs();
    if (!createDirs)
        FName = KSExtractFileName(FName);
    const TKSString folderPart = KSExtractFilePath(FName);
    FLeaf = KSExtractFileName(FName);
    FDestFileName = FPath + FName;

    if (relative) {
        if (FRun.BasePath != FPath || !FRun.Base.IsOpen()) {
            FRun.BasePath = FPath;
            if (!FRun.Base.Open(FPath) && !(createDirs && ForceFolder(FPath) && FRun.Base.Open(FPath))) {
                FRun.BasePath.clear();
                if (createDirs)
                    Fail(KSNE_ExtractCreateDir, FPath + folderPart, "cannot create folder", true);
                Fail(KSNE_ExtractCreateFile, FDestFileName, "cannot open the output folder", true);
            }
        }
        switch (FRun.Base.Walk(folderPart, createDirs, FFolder)) {
        case TKSWalkResult::Ok:
            break;
        case TKSWalkResult::Refused:
            Fail(KSNE_ExtractCreateFile, FDestFileName, kThroughLink);
            break;
        case TKSWalkResult::Failed:
            Fail(createDirs ? KSNE_ExtractCreateDir : KSNE_ExtractCreateFile,
                 createDirs ? FPath + folderPart : FDestFileName,
                 createDirs ? "cannot create folder" : "cannot open folder", true);
            break;
        }
    } else {
        OpenAbsoluteFolder(folderPart, createDirs);
    }

    if (KSIsFolderItem(FItem))
        return false;
    if (FLeaf.empty())
        Fail(KSNE_ExtractCreateFile, FDestFileName, "name refused: no file name is left");
    if (FFolder.Entry(FLeaf).Kind == TKSEntryKind::Link)
        Fail(KSNE_ExtractCreateFile, FDestFileName, kThroughLink);
    return true;
}

const char* TKSOutputTarget::Decide() {
    const TKSEntryInfo existing = FFolder.Entry(FLeaf);
    if (existing.Kind != TKSEntryKind::File)
        return nullptr;
    TKSOptions& options = *FArc.Options();
    if (!options.ReplaceReadOnly() && existing.ReadOnly)
        return "read-only file exists";
    const int32_t itemAge = KSDosDateTime(FItem.CentralDir.lastModTime, FItem.CentralDir.lastModDate);
    switch (options.OverwriteMode()) {
    case omPrompt: {
        bool confirm = false;
        const TKSString asked = FDestFileName;
        FArc.DoOnConfirmOverwrite(FName, FDestFileName, confirm);
        if (!confirm)
            return "file exists, not overwritten";
        // A confirming handler may name another file: that one is taken from its own folder.
        if (FDestFileName != asked) {
            FLeaf = KSExtractFileName(FDestFileName);
            OpenAbsoluteFolder(KSExtractFilePath(FDestFileName), false);
            if (FLeaf.empty())
                Fail(KSNE_ExtractCreateFile, FDestFileName, "name refused: no file name is left");
        }
        // A link that appeared while the question was open is refused as one found before.
        if (FFolder.Entry(FLeaf).Kind == TKSEntryKind::Link)
            Fail(KSNE_ExtractCreateFile, FDestFileName, kThroughLink);
        return nullptr;
    }
    case omAlways:
        return nullptr;
    case omNever:
        return "file exists, not overwritten";
    case omIfNewer:
        return existing.Age < itemAge ? nullptr : "existing file is not older";
    case omIfOlder:
        return existing.Age > itemAge ? nullptr : "existing file is not newer";
    default:
        return nullptr;
    }
}

bool TKSOutputTarget::Matches(const TKSString& DestFileName, const TKSString& FolderName) const {
    return DestFileName == FDestFileName && FolderName == FFolder.Name() &&
           FAttr == FItem.CentralDir.externalAttr &&
           FHostByte == static_cast<uint8_t>(FItem.CentralDir.versionMadeBy >> 8);
}

std::unique_ptr<TKSOutputFile> TKSOutputTarget::PrepareAhead(TKSBaseArchiver& Arc, const TKSOutputDir& Base,
                                                             const TKSString& Path, const TDirItem& Item,
                                                             TKSOutputDir& Folder, TKSString& DestFileName) {
    TKSString stored = Item.Name;
    std::replace(stored.begin(), stored.end(), u'/', u'\\');
    TKSString name;
    if (KSIsFolderItem(Item) || !KSConfineStoredName(stored, name))
        return nullptr;
    if (!Arc.Options()->CreateDirs())
        name = KSExtractFileName(name);
    if (KSExtractFileName(name).empty() ||
        Base.Walk(KSExtractFilePath(name), false, Folder) != TKSWalkResult::Ok)
        return nullptr;
    DestFileName = Path + name;
    uint32_t rights = KSDefaultFileRights;
    if (Arc.Options()->SetAttributes())
        KSStoredUnixRights(Item.CentralDir.externalAttr,
                           static_cast<uint8_t>(Item.CentralDir.versionMadeBy >> 8), rights);
    return Folder.CreateTemporary(rights);
}

TStream& TKSOutputTarget::Open(std::unique_ptr<TKSOutputFile> Ready) {
    const TKSEntryInfo existing = FFolder.Entry(FLeaf);
    // Only a plain file (or nothing) can be replaced; a file that another process holds is
    // reported before any data is written, as a create over it would be.
    if ((existing.Kind != TKSEntryKind::Absent && existing.Kind != TKSEntryKind::File) ||
        (existing.Kind == TKSEntryKind::File && FFolder.InUse(FLeaf)))
        Fail(KSNE_ExtractCreateFile, FDestFileName,
             "the target is not a plain file or another process holds it");
    // Stored Unix permissions are given at creation where the system allows, which spares setting
    // them afterwards.
    uint32_t rights = KSDefaultFileRights;
    const bool unixRights = FArc.Options()->SetAttributes() && KSStoredUnixRights(FAttr, FHostByte, rights);
    FTemp = Ready ? std::move(Ready) : FFolder.CreateTemporary(rights);
    if (!FTemp)
        Fail(KSNE_ExtractCreateFile, FDestFileName, "cannot create file", true);
    FRightsGiven = unixRights;
    return *FTemp;
}

// The one place that sets an extracted file's modification time.
void TKSOutputTarget::ApplyItemModificationTime() {
    KSSetItemModTime(*FTemp, FItem);
}

void TKSOutputTarget::Finish(bool Keep) {
    if (!FTemp)
        return;
    ApplyItemModificationTime();
    if (FArc.Options()->FlushBuffers()) {
        const TKSString folder = KSExtractFilePath(FDestFileName);
        auto known = FRun.RemovableFolders.find(folder);
        if (known == FRun.RemovableFolders.end())
            known = FRun.RemovableFolders.emplace(folder, IsRemovableDrive(FDestFileName)).first;
        if (known->second)
            FTemp->FlushBuffers();
    }
    if (!Keep) {
        FTemp->Discard();
        FTemp.reset();
        return;
    }
    if (FArc.Options()->SetAttributes())
        FTemp->ApplyAttributes(FAttr, FHostByte, FRightsGiven);
    const bool replaced = FTemp->Commit(FLeaf);
    FTemp.reset();
    if (!replaced)
        Fail(KSNE_ExtractCreateFile, FDestFileName, "cannot replace the target", true);
}

} // namespace ks
