// KSOutputTarget.h -- where one extracted item goes: its confined name, its folder (walked from
// the run's output folder without following links), the overwrite decision, and the temporary
// file that replaces the target only once the item's data has passed its checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "archive/KSConst.h"
#include "platform/KSOutputDir.h"
#include "platform/KSTypes.h"

namespace ks {

class TKSBaseArchiver;
struct TDirItem;

// What the output side keeps across the items of one run: the run's output folder, opened once,
// whether the folders that received files lie on removable drives, the output names written so
// far, the folders this run made and the folder times and rights still to set. Nothing here
// stands for a checked path: every item walks to its folder again from the open output folder.
struct TKSOutputRun {
    // A folder item's time, and the permission bits it stores when this run made the folder, set
    // once the run has written the folder's contents.
    struct TFolderTime {
        TKSString Rel; // below the output folder, "\" separated, no trailing separator
        std::optional<int64_t> Seconds;
        uint32_t Nanoseconds = 0;
        int32_t DosDateTime = 0;
        std::optional<uint32_t> Rights;
    };
    // The item that wrote an output name: its decoded name and the CRC of its stored bytes.
    struct TWriter {
        TKSString Name;
        uint32_t StoredNameCrc = 0;
    };

    TKSString BasePath;
    TKSOutputDir Base;
    std::unordered_map<TKSString, bool> RemovableFolders;
    // Keyed by the full output name as the output folder's file system compares names.
    std::unordered_map<TKSString, TWriter> Written;
    // The links restored in this run: their paths below the output folder (keyed as Written)
    // and their targets, through which later links' targets are resolved.
    std::unordered_map<TKSString, TKSString> Links;
    std::optional<bool> FoldCase; // asked of the output folder once per run
    // The folders this run created (keyed as Links): only these take a folder item's stored
    // rights, so a user's existing folder keeps its own.
    std::unordered_set<TKSString> MadeFolders;
    std::vector<TFolderTime> FolderTimes;

    // Sets the folder times and rights noted during the run, deepest folders first (setting a
    // folder's time after its subfolders' keeps it: nothing is written into it afterwards).
    void FinishFolders();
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
    // temporary made ahead (PlanAhead) for this very target (see Matches): it is taken instead of
    // a new one, after the same checks of the target.
    TStream& Open(std::unique_ptr<TKSOutputFile> Ready = nullptr);

    // True when a temporary made ahead (PlanAhead) for the item at DestFileName in the folder
    // FolderName is the one Open would make now: same target, same folder, stored attributes.
    bool Matches(const TKSString& DestFileName, const TKSString& FolderName) const;

    // Before the item's turn, without raising an event or touching the file system: where Open
    // would put the item if no handler changes its name or attributes. Name is the output name
    // below the output folder ("\" separated), Rights what its temporary is created with. False
    // for a folder item or a rejected name.
    static bool PlanAhead(TKSBaseArchiver& Arc, const TDirItem& Item, TKSString& Name, uint32_t& Rights);

    // After the data: sets the item's modification time, flushes where asked, and then either
    // (Keep) applies the attributes and moves the temporary over the target, or removes the
    // temporary. Native 19 with the target's name when the replace fails.
    void Finish(bool Keep);

    // Restores a link item (after Prepare and Decide) as a symbolic link to Target, the item's
    // data, when the target, resolved lexically from the link's folder through the links already
    // restored in this run, stays inside the output folder. Native 19 with a reason otherwise:
    // an absolute target, one that leaves the folder, or one the system cannot make.
    void RestoreLink(const AnsiString& Target);

    const TKSString& DestFileName() const { return FDestFileName; }

private:
    [[noreturn]] void Fail(TKSNativeError Native, const TKSString& Name, const char* Why,
                           bool System = false) const;
    void OpenAbsoluteFolder(const TKSString& Folder, bool Create);
    void ApplyItemModificationTime();
    TKSString WrittenKey() const;
    TKSString RunKey(const TKSString& Rel) const;
    bool IsRunLink(const TKSString& Leaf) const;
    // The item is a link to be made as one (below the output folder, links restored).
    bool RestoresLink() const;
    bool Resolve(std::vector<TKSString>& Cur, const TKSString& Target, int& Budget) const;
    void CheckNameNotTaken() const;
    void NoteWritten();
    void NoteFolderTime(const TKSString& Rel);
    // Remembers the folders of Rel ("\" separated) from its step Existing on as made by this run.
    void NoteMadeFolders(const TKSString& Rel, std::size_t Existing);

    TKSBaseArchiver& FArc;
    TKSOutputRun& FRun;
    const TDirItem& FItem;
    TKSString FName;         // the output name after confinement and OnExtractFile
    TKSString FDestFileName; // the full target name, as events and messages show it
    TKSString FLeaf;         // the target's last component
    TKSString FFolderRel;    // the target's folder below the output folder ("\\" separated)
    bool FRelative = false;  // the target lies below the run's output folder
    TKSOutputDir FFolder;    // the target's folder
    TKSEntryInfo FFound;     // what stood at the target when Prepare looked
    uint32_t FAttr = 0;
    uint8_t FHostByte = 0;
    bool FRightsGiven = false;
    std::unique_ptr<TKSOutputFile> FTemp;
};

} // namespace ks
