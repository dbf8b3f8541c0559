// KSOutputTarget.h -- where one extracted item goes: its confined name, its folder (walked from
// the run's output folder without following links), the overwrite decision, and the temporary
// file that replaces the target only once the item's data has passed its checks.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/KSOutputDir.h"
#include "platform/KSTypes.h"

namespace ks {

class TKSBaseArchiver;
struct TDirItem;

// What the output side keeps across the items of one run: the run's output folder, opened once,
// and whether the folders that received files lie on removable drives. Nothing here stands for a
// checked path: every item walks to its folder again from the open output folder.
struct TKSOutputRun {
    TKSString BasePath;
    TKSOutputDir Base;
    std::unordered_map<TKSString, bool> RemovableFolders;
    void Reset();
};

class TKSOutputTarget {
public:
    TKSOutputTarget(TKSBaseArchiver& Arc, TKSOutputRun& Run, const TDirItem& Item);

    // Confines the stored name FileName ("\" separators), raises OnExtractFile, and opens (with
    // Options.CreateDirs: creates) the item's folder below Path, or the folder of an absolute name
    // that the handler set. Native 19 (with the output name) for a name that confinement rejects
    // or a link on the way; native 20 (with the folder) when a folder cannot be created. False
    // when the item is a folder item: nothing more is written for it.
    bool Prepare(const TKSString& FileName, const TKSString& Path);

    // The overwrite decision for an existing file at the target (read-only rule, then
    // Options.OverwriteMode, OnConfirmOverwrite for omPrompt). nullptr to go on, else why the
    // item is left out. Native 19 for a link at the target.
    const char* Decide();

    // The temporary file the item's data goes to. Native 19 with the target's name when another
    // process holds the target or nothing can be created in its folder. Ready, when given, is a
    // temporary made by PrepareAhead for this very target (see Matches): it is taken instead of
    // a new one, after the same checks of the target.
    TStream& Open(std::unique_ptr<TKSOutputFile> Ready = nullptr);

    // True when a temporary that PrepareAhead made for the item at DestFileName in the folder
    // FolderName is the one Open would make now: same target, same folder, stored attributes.
    bool Matches(const TKSString& DestFileName, const TKSString& FolderName) const;

    // Before the item's turn, without raising an event or creating a folder: the temporary that
    // Open would make if no handler changes the item's name or attributes, in the folder below
    // Base (the open output folder named Path) that holds the item already. nullptr when there is
    // no such folder yet, or the item is a folder item or a rejected name.
    static std::unique_ptr<TKSOutputFile> PrepareAhead(TKSBaseArchiver& Arc, const TKSOutputDir& Base,
                                                       const TKSString& Path, const TDirItem& Item,
                                                       TKSOutputDir& Folder, TKSString& DestFileName);

    // After the data: sets the item's modification time, flushes where asked, and then either
    // (Keep) applies the attributes and moves the temporary over the target, or removes the
    // temporary. Native 19 with the target's name when the replace fails.
    void Finish(bool Keep);

    const TKSString& DestFileName() const { return FDestFileName; }

private:
    [[noreturn]] void Fail(int32_t Native, const TKSString& Name, const char* Why, bool System = false) const;
    void OpenAbsoluteFolder(const TKSString& Folder, bool Create);
    void ApplyItemModificationTime();

    TKSBaseArchiver& FArc;
    TKSOutputRun& FRun;
    const TDirItem& FItem;
    TKSString FName;         // the output name after confinement and OnExtractFile
    TKSString FDestFileName; // the full target name, as events and messages show it
    TKSString FLeaf;         // the target's last component
    TKSOutputDir FFolder;    // the target's folder
    uint32_t FAttr = 0;
    uint8_t FHostByte = 0;
    bool FRightsGiven = false;
    std::unique_ptr<TKSOutputFile> FTemp;
};

} // namespace ks
