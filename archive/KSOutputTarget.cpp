// KSOutputTarget.cpp -- the output side of extracting one item.
//
// Guarantees:
//  - Stored names never leave the output folder (KSConfineStoredName); only a name that an
//    OnExtractFile handler set may be absolute, and it is then taken from its own folder.
//  - Folders are walked from the open output folder one component at a time and a link (or
//    reparse point) on the way is refused, so a folder swapped for a link by another process,
//    even between two items, cannot lead outside: the item fails with native 19.
//  - An output name written in this run is never replaced by a later item with another stored
//    name (two names that decode alike, junk paths, a handler's renaming, letter case on a file
//    system that ignores it): the later item fails and the first one's data stays.
//  - The item is written to a temporary file in its folder and moved over the target only when
//    it is kept; a failed, skipped or cancelled item leaves whatever stood at the target as it
//    was and no temporary behind.
#include "archive/KSOutputTarget.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDirArray.h"
#include "archive/KSExcept.h"
#include "archive/KSExtract.h"
#include "archive/KSItemKind.h"
#include "archive/KSItemTime.h"
#include "archive/KSOptions.h"
#include "platform/KSDosTime.h"
#include "platform/KSFiles.h"
#include "platform/KSStrings.h"

namespace ks {

namespace {

// The report of an item refused because a symbolic link (or reparse point) stands on its way.
constexpr const char* kThroughLink = "name refused: a symbolic link stands on its path";
// Nothing stood at the target when the item's turn came, so nothing there is to be replaced.
constexpr const char* kAppeared = "another process made a file of that name meanwhile; it was kept";

// A name as a report line may show it: control characters become '?', separators the system's.
AnsiString ReportedName(const TKSString& Name) {
    TKSString Shown = Name;
    for (TKSChar& C : Shown) {
        if (C < 0x20 || C == 0x7F)
            C = u'?';
        else if (C == u'/' || C == u'\\')
            C = static_cast<TKSChar>(KSNativePathSeparator);
    }
    return WideToUtf8(Shown);
}

size_t Depth(const TKSString& Rel) {
    return static_cast<size_t>(std::count(Rel.begin(), Rel.end(), u'\\'));
}

} // namespace

void TKSOutputRun::FinishFolders() {
    if (!Base.IsOpen())
        return;
    std::stable_sort(FolderTimes.begin(), FolderTimes.end(),
                     [](const TFolderTime& A, const TFolderTime& B) { return Depth(A.Rel) > Depth(B.Rel); });
    for (const TFolderTime& T : FolderTimes) {
        try {
            const size_t Cut = T.Rel.rfind(u'\\');
            const TKSString Parent = Cut == TKSString::npos ? TKSString() : T.Rel.substr(0, Cut);
            const TKSString Leaf = Cut == TKSString::npos ? T.Rel : T.Rel.substr(Cut + 1);
            TKSOutputDir Folder;
            // Walked again from the output folder: a folder swapped for a link meanwhile is refused.
            if (Leaf.empty() || Base.Walk(Parent, false, Folder) != TKSWalkResult::Ok)
                continue;
            int64_t Local = 0;
            if (!(T.Seconds && Folder.SetFolderModTime(Leaf, *T.Seconds, T.Nanoseconds)) &&
                KSDosDateTimeToUnixTime(T.DosDateTime, Local))
                Folder.SetFolderModTime(Leaf, Local, 0);
            if (T.Rights)
                Folder.SetFolderRights(Leaf, *T.Rights);
        } catch (const std::exception&) {
            // A folder whose time or rights cannot be set keeps what its making gave it.
        }
    }
    FolderTimes.clear();
}

void TKSOutputRun::Reset() {
    BasePath.clear();
    Base.Close();
    RemovableFolders.clear();
    Written.clear();
    FoldCase.reset();
    MadeFolders.clear();
    FolderTimes.clear();
}

TKSOutputTarget::TKSOutputTarget(TKSBaseArchiver& Arc, TKSOutputRun& Run, const TDirItem& Item)
    : FArc(Arc), FRun(Run), FItem(Item) {}

void TKSOutputTarget::Fail(TKSNativeError Native, const TKSString& Name, const char* Why, bool System) const {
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
    if (!KSConfineStoredName(FileName, FName, refused)) {
        if (std::strcmp(refused, KSNothingLeftOfName) == 0) {
            // "./", "/", "..": a folder item naming the output folder itself asks for nothing.
            if (KSIsFolderItem(FItem))
                return false;
            Fail(KSNE_ExtractCreateFile, FPath + FileName,
                 "name refused: a file item whose name is the target folder itself");
        }
        Fail(KSNE_ExtractCreateFile, FPath + FileName, (AnsiString("name refused: ") + refused).c_str());
    }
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
    FFolderRel = folderPart;
    FRelative = relative;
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
        if (!FRun.FoldCase)
            FRun.FoldCase = FRun.Base.FoldsCase();
        std::size_t existing = 0;
        switch (FRun.Base.Walk(folderPart, createDirs, FFolder, &existing)) {
        case TKSWalkResult::Ok:
            NoteMadeFolders(folderPart, existing);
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

    if (!FRun.FoldCase)
        FRun.FoldCase = FFolder.FoldsCase();
    if (KSIsFolderItem(FItem)) {
        if (relative && createDirs)
            NoteFolderTime(folderPart);
        return false;
    }
    CheckNameNotTaken();
    if (FLeaf.empty())
        Fail(KSNE_ExtractCreateFile, FDestFileName, "name refused: no file name is left");
    // A link this run restored is replaced by a later item at its name; any other is refused,
    // unless the item is a link itself (an archive extracted again): the link at the name is then
    // what the overwrite decision may replace, never followed.
    FFound = FFolder.Entry(FLeaf);
    if (FFound.Unreadable)
        Fail(KSNE_ExtractCreateFile, FDestFileName, "cannot look at the target", true);
    if (FFound.Kind == TKSEntryKind::Link && !IsRunLink(FLeaf) && !RestoresLink())
        Fail(KSNE_ExtractCreateFile, FDestFileName, kThroughLink);
    return true;
}

bool TKSOutputTarget::RestoresLink() const {
    return FRelative && FArc.Options()->RestoreLinks() && KSIsLinkItem(FItem);
}

const char* TKSOutputTarget::Decide() {
    // What Prepare found a moment ago (no event came between): Open looks again before writing.
    const TKSEntryInfo existing = FFound;
    const bool linkOverLink = existing.Kind == TKSEntryKind::Link && !IsRunLink(FLeaf) && RestoresLink();
    if (existing.Kind != TKSEntryKind::File && !linkOverLink)
        return nullptr;
    TKSOptions& options = *FArc.Options();
    if (!options.ReplaceReadOnly() && existing.ReadOnly)
        return "read-only file exists";
    // Newer and older compare the time the item's file will get: its exact UTC time (NTFS or
    // extended timestamp) with the file's, in whole seconds, where the item has one; the DOS
    // field is the writer's local clock and may be hours off here. Otherwise both DOS date-times
    // (local), which order as unsigned numbers: from 2044 on the year sets the top bit.
    int64_t itemAge =
        static_cast<uint32_t>(KSDosDateTime(FItem.CentralDir.lastModTime, FItem.CentralDir.lastModDate));
    int64_t fileAge = static_cast<uint32_t>(existing.Age);
    if (const auto exact = KSItemModTime(FItem)) {
        itemAge = exact->Seconds;
        fileAge = existing.ModSeconds;
    }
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
        // A link that appeared while the question was open is refused as one found before; what
        // stands at the name now is what the answer allows to replace.
        FFound = FFolder.Entry(FLeaf);
        if (FFound.Kind == TKSEntryKind::Link && !(linkOverLink && FDestFileName == asked))
            Fail(KSNE_ExtractCreateFile, FDestFileName, kThroughLink);
        return nullptr;
    }
    case omAlways:
        return nullptr;
    case omNever:
        return "file exists, not overwritten";
    case omIfNewer:
        return fileAge < itemAge ? nullptr : "existing file is not older";
    case omIfOlder:
        return fileAge > itemAge ? nullptr : "existing file is not newer";
    default:
        return nullptr;
    }
}

bool TKSOutputTarget::Matches(const TKSString& DestFileName, const TKSString& FolderName) const {
    return DestFileName == FDestFileName && FolderName == FFolder.Name() &&
           FAttr == FItem.CentralDir.externalAttr &&
           FHostByte == static_cast<uint8_t>(FItem.CentralDir.versionMadeBy >> 8);
}

bool TKSOutputTarget::PlanAhead(TKSBaseArchiver& Arc, const TDirItem& Item, TKSString& Name,
                                uint32_t& Rights) {
    TKSString stored = Item.Name;
    std::replace(stored.begin(), stored.end(), u'/', u'\\');
    if (KSIsFolderItem(Item) || !KSConfineStoredName(stored, Name))
        return false;
    if (!Arc.Options()->CreateDirs())
        Name = KSExtractFileName(Name);
    if (KSExtractFileName(Name).empty())
        return false;
    Rights = KSDefaultFileRights;
    if (Arc.Options()->SetAttributes())
        KSStoredUnixRights(Item.CentralDir.externalAttr,
                           static_cast<uint8_t>(Item.CentralDir.versionMadeBy >> 8), Rights);
    return true;
}

TStream& TKSOutputTarget::Open(std::unique_ptr<TKSOutputFile> Ready) {
    const TKSEntryInfo existing = FFolder.Entry(FLeaf);
    // Only a plain file (or nothing) can be replaced; a file that another process holds is
    // reported before any data is written, as a create over it would be.
    const bool runLink = existing.Kind == TKSEntryKind::Link && IsRunLink(FLeaf);
    if ((existing.Kind != TKSEntryKind::Absent && existing.Kind != TKSEntryKind::File && !runLink) ||
        (existing.Kind == TKSEntryKind::File && FFolder.InUse(FLeaf)))
        Fail(KSNE_ExtractCreateFile, FDestFileName,
             "the target is not a plain file or another process holds it");
    if (FFound.Kind == TKSEntryKind::Absent && existing.Kind != TKSEntryKind::Absent)
        Fail(KSNE_ExtractCreateFile, FDestFileName, kAppeared);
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

TKSString TKSOutputTarget::WrittenKey() const {
    return FRun.FoldCase.value_or(false) ? KSUpperCase(FDestFileName) : FDestFileName;
}

// Items with the same stored name (decoded alike from the same bytes) go on to the overwrite
// decision as the archive describes them; any other item that lands on a name written in this
// run fails, so that no item's data silently takes another's place.
void TKSOutputTarget::CheckNameNotTaken() const {
    const auto At = FRun.Written.find(WrittenKey());
    if (At == FRun.Written.end())
        return;
    if (At->second.Name == FItem.Name && At->second.StoredNameCrc == FItem.StoredNameCrc)
        return;
    const AnsiString Why = "name taken: " + ReportedName(At->second.Name) + " is written under the same name";
    Fail(KSNE_ExtractCreateFile, FDestFileName, Why.c_str());
}

void TKSOutputTarget::NoteWritten() {
    FRun.Written[WrittenKey()] = TKSOutputRun::TWriter{FItem.Name, FItem.StoredNameCrc};
}

void TKSOutputTarget::NoteFolderTime(const TKSString& Rel) {
    TKSOutputRun::TFolderTime T;
    T.Rel = Rel;
    while (!T.Rel.empty() && T.Rel.back() == u'\\')
        T.Rel.pop_back();
    if (T.Rel.empty())
        return;
    if (const auto Exact = KSItemModTime(FItem)) {
        T.Seconds = Exact->Seconds;
        T.Nanoseconds = Exact->Nanoseconds;
    }
    T.DosDateTime = KSDosDateTime(FItem.CentralDir.lastModTime, FItem.CentralDir.lastModDate);
    // The owner keeps writing into and searching the folder: a caller that extracts item by item
    // (one run each) fills it in later runs, and a tree the user cannot remove is no one's wish.
    // The other bits are the stored ones, so a private folder stays private.
    uint32_t rights = 0;
    if (FArc.Options()->SetAttributes() && KSStoredFolderRights(FAttr, FHostByte, rights) &&
        FRun.MadeFolders.count(RunKey(T.Rel)) != 0)
        T.Rights = rights | 0300;
    FRun.FolderTimes.push_back(std::move(T));
}

void TKSOutputTarget::NoteMadeFolders(const TKSString& Rel, std::size_t Existing) {
    std::size_t step = 0;
    for (std::size_t at = 0; at < Rel.size(); ++at) {
        if (Rel[at] != u'\\' || at == 0 || Rel[at - 1] == u'\\')
            continue;
        if (step++ >= Existing)
            FRun.MadeFolders.insert(RunKey(Rel.substr(0, at)));
    }
    if (!Rel.empty() && Rel.back() != u'\\' && step >= Existing)
        FRun.MadeFolders.insert(RunKey(Rel));
}

TKSString TKSOutputTarget::RunKey(const TKSString& Rel) const {
    return FRun.FoldCase.value_or(false) ? KSUpperCase(Rel) : Rel;
}

bool TKSOutputTarget::IsRunLink(const TKSString& Leaf) const {
    return FRelative && FRun.Links.count(RunKey(FFolderRel + Leaf)) != 0;
}

// Follows Target from the folder Cur (components below the output folder) one component at a
// time; a component that names a link restored in this run is replaced by that link's own
// resolution. False as soon as ".." would leave the output folder, and after 40 links (a loop).
bool TKSOutputTarget::Resolve(std::vector<TKSString>& Cur, const TKSString& Target, int& Budget) const {
    // The target comes as a native path turned into this engine's form: either separator counts.
    if (!Target.empty() && (Target.front() == u'/' || Target.front() == u'\\'))
        return false;
    size_t I = 0;
    while (I <= Target.size()) {
        size_t J = Target.find_first_of(u"/\\", I);
        if (J == TKSString::npos)
            J = Target.size();
        const TKSString Part = Target.substr(I, J - I);
        I = J + 1;
        if (Part.empty() || Part == u".")
            continue;
        if (Part == u"..") {
            if (Cur.empty())
                return false;
            Cur.pop_back();
            continue;
        }
        Cur.push_back(Part);
        TKSString Rel;
        for (const TKSString& C : Cur)
            (Rel += C) += u'\\';
        Rel.pop_back();
        const auto Link = FRun.Links.find(RunKey(Rel));
        if (Link == FRun.Links.end())
            continue;
        if (--Budget < 0)
            return false;
        Cur.pop_back();
        if (!Resolve(Cur, Link->second, Budget))
            return false;
    }
    return true;
}

void TKSOutputTarget::RestoreLink(const AnsiString& Target) {
    if (!FRelative)
        Fail(KSNE_ExtractCreateFile, FDestFileName, "link refused: it would lie outside the output folder");
    if (Target.empty() || Target.find('\0') != AnsiString::npos)
        Fail(KSNE_ExtractCreateFile, FDestFileName, "link refused: it has no usable target");
    if (Target.front() == '/')
        Fail(KSNE_ExtractCreateFile, FDestFileName, "link refused: its target is an absolute path");
    // A backslash is a separator to Windows and to this engine's names, an ordinary character
    // to POSIX: a target holding one would be read two ways.
    if (Target.find('\\') != AnsiString::npos)
        Fail(KSNE_ExtractCreateFile, FDestFileName, "link refused: its target holds a backslash");
    const TKSString Wide = KSFromNativePath(Target);
    std::vector<TKSString> Cur;
    for (size_t I = 0; I < FFolderRel.size();) {
        size_t J = FFolderRel.find(u'\\', I);
        if (J == TKSString::npos)
            J = FFolderRel.size();
        if (J > I)
            Cur.push_back(FFolderRel.substr(I, J - I));
        I = J + 1;
    }
    int Budget = 40;
    if (!Resolve(Cur, Wide, Budget))
        Fail(KSNE_ExtractCreateFile, FDestFileName,
             "link refused: its target lies outside the output folder");
    // A link at the name is replaced when this run made it or when it stood there at the item's
    // turn and the overwrite decision let it go.
    const TKSEntryInfo Existing = FFolder.Entry(FLeaf);
    if (Existing.Kind != TKSEntryKind::Absent && Existing.Kind != TKSEntryKind::File &&
        !(Existing.Kind == TKSEntryKind::Link && (IsRunLink(FLeaf) || FFound.Kind == TKSEntryKind::Link)))
        Fail(KSNE_ExtractCreateFile, FDestFileName, "the target is not a plain file");
    // The link keeps the item's time as a file would: the exact time, else the DOS time.
    int64_t Seconds = 0;
    uint32_t Nanoseconds = 0;
    if (const auto Exact = KSItemModTime(FItem)) {
        Seconds = Exact->Seconds;
        Nanoseconds = Exact->Nanoseconds;
    } else if (!KSDosDateTimeToUnixTime(
                   KSDosDateTime(FItem.CentralDir.lastModTime, FItem.CentralDir.lastModDate), Seconds)) {
        Nanoseconds = 1000000000u; // no time to give: the link keeps its time of creation
    }
    // As for files, only what stood at the name at the item's turn is replaced.
    const bool mayReplace = FFound.Kind != TKSEntryKind::Absent;
    if (!FFolder.CreateLink(FLeaf, Target, Seconds, Nanoseconds, mayReplace)) {
        if (!mayReplace && FFolder.Entry(FLeaf).Kind != TKSEntryKind::Absent)
            Fail(KSNE_ExtractCreateFile, FDestFileName, kAppeared);
        Fail(KSNE_ExtractCreateFile, FDestFileName, "cannot create the link", true);
    }
    FRun.Links[RunKey(FFolderRel + FLeaf)] = Wide;
    NoteWritten();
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
    // Only what stood at the name at the item's turn (and the decision allowed) is replaced.
    const bool mayReplace = FFound.Kind != TKSEntryKind::Absent;
    const bool replaced = FTemp->Commit(FLeaf, mayReplace);
    FTemp.reset();
    if (!replaced) {
        if (!mayReplace && FFolder.Entry(FLeaf).Kind != TKSEntryKind::Absent)
            Fail(KSNE_ExtractCreateFile, FDestFileName, kAppeared);
        Fail(KSNE_ExtractCreateFile, FDestFileName, "cannot replace the target", true);
    }
    NoteWritten();
}

} // namespace ks
