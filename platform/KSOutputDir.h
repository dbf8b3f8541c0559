// KSOutputDir.h -- race-free output below a folder: names are resolved from an open folder one
// component at a time, never by a path that another process could redirect between two calls.
//
// A TKSOutputDir is an open folder (a descriptor on POSIX; on Windows the handles of the folder
// and of every folder walked to reach it, held without delete sharing so that none of them can
// be renamed or removed while it is open). Walking refuses symbolic links and reparse points at
// every step, so whatever another process does to the tree meanwhile, a name resolved through a
// TKSOutputDir lies below the folder it was walked from. The walk costs one system call per
// component: linear in the path length.
//
// Output is written to a temporary file created in the target folder (exclusive creation that
// never follows a link at its name) and moved over the target only by Commit; Discard, the
// destructor and the interrupt cleanup remove it instead. The target name is never opened for
// writing, so a failed item leaves the file that was there before untouched.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/KSFiles.h"
#include "platform/KSStreams.h"
#include "platform/KSTypes.h"

namespace ks {

// What stands at a name inside a folder; a link (or reparse point) is reported as such, never
// followed.
enum class TKSEntryKind { Absent, File, Folder, Link, Other };

struct TKSEntryInfo {
    TKSEntryKind Kind = TKSEntryKind::Absent;
    bool ReadOnly = false;  // File: the read-only attribute (no write permission bit on POSIX)
    int32_t Age = -1;       // File, Link: last-write time as a DOS date-time in local time
    int64_t ModSeconds = 0; // File, Link: last-write time in whole seconds since 1970 UTC (floored)
    // Other: the system could not look at the name (a name too long, no permission...); its reason
    // is the last system error, as Entry left it.
    bool Unreadable = false;
};

enum class TKSWalkResult {
    Ok,
    Refused, // a link, a reparse point or something that is not a folder stands on the way
    Failed,  // a folder is missing (and was not to be created) or cannot be created or opened
};

class TKSOutputFile;

class TKSOutputDir {
public:
    TKSOutputDir() = default;
    TKSOutputDir(TKSOutputDir&&) noexcept = default;
    TKSOutputDir& operator=(TKSOutputDir&&) noexcept = default;
    TKSOutputDir(const TKSOutputDir&) = delete;
    TKSOutputDir& operator=(const TKSOutputDir&) = delete;

    // Opens Folder by its name; links within Folder itself are followed (the caller chose it).
    // False when it is not an existing folder.
    bool Open(const TKSString& Folder);
    bool IsOpen() const;
    void Close();
    // The folder's name as given to Open, extended by every walked step ("\" separated).
    const TKSString& Name() const;

    // Opens the folder Rel ("\" or "/" separated, empty: this folder again) below this one into
    // Out, creating missing folders when Create is set. Empty, "." and ".." steps are refused.
    // When Existing is given and the walk succeeds, it receives the number of leading steps that
    // stood before the call: the steps after them are folders this call made.
    TKSWalkResult Walk(const TKSString& Rel, bool Create, TKSOutputDir& Out,
                       std::size_t* Existing = nullptr) const;

    // What stands at Name (one component) in this folder.
    TKSEntryInfo Entry(const TKSString& Name) const;

    // True when another open of the file Name forbids replacing it now (a running program or a
    // file opened without write or delete sharing on Windows; an open that denies writing, by
    // the share-mode locks of TKSFileStream, on POSIX).
    bool InUse(const TKSString& Name) const;

    // A new, empty temporary file in this folder, created exclusively under a name of its own
    // choosing with the permission bits Rights (filtered by the umask; ignored on Windows);
    // nullptr when it cannot be created. The file stays registered for the interrupt cleanup
    // until it is committed or discarded.
    std::unique_ptr<TKSOutputFile> CreateTemporary(uint32_t Rights) const;

    // Sets the last-write time of the folder Name (one component) in this folder to an exact UTC
    // time (seconds since 1970, nanoseconds within the second), through the folder itself, never
    // through a link at the name. False when Name is not a folder or the time cannot be set.
    bool SetFolderModTime(const TKSString& Name, int64_t Seconds, uint32_t Nanoseconds) const;
    // Gives the folder Name (one component) in this folder the permission bits Rights (masked to
    // 0777 and filtered by the umask), through the folder itself, never through a link at the
    // name. Windows keeps no such bits: nothing to do there. False when it cannot be done.
    bool SetFolderRights(const TKSString& Name, uint32_t Rights) const;

    // Whether this system restores symbolic links (POSIX: yes; Windows: no, they need rights that
    // ordinary users lack, and a link there is a different thing).
    static bool LinksSupported();
    // Makes Name (one component) in this folder a symbolic link to Target (the stored bytes, not
    // interpreted): created under a temporary name and moved over Name, replacing a file or link
    // there without following it. The link's own last-write time becomes Seconds and Nanoseconds
    // (as SetFolderModTime takes them) where the system keeps one for links; a time it cannot
    // hold leaves the time of creation. With Replace false the link is moved only onto a free
    // name, as TKSOutputFile::Commit does. False when the link cannot be made.
    bool CreateLink(const TKSString& Name, const AnsiString& Target, int64_t Seconds, uint32_t Nanoseconds,
                    bool Replace = true) const;

    // True when names in this folder are compared without regard to letter case (always on
    // Windows; on POSIX where the file system or the folder says so).
    bool FoldsCase() const;

    struct TImpl;
    // Deletes the backend's state; defined where TImpl is complete, so that the special members
    // above need not know it.
    struct TImplDelete {
        void operator()(TImpl* P) const noexcept;
    };

private:
    std::unique_ptr<TImpl, TImplDelete> F; // set only while the folder is open
    TKSString FName;
    friend class TKSOutputFile;
};

// The temporary file of one item. Times and attributes are set through the open file, never by
// name.
class TKSOutputFile : public TStream {
public:
    ~TKSOutputFile() override; // discards the file unless it was committed

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override;
    void SetSize(int64_t NewSize) override;

    // The temporary's own name (one component) in its folder.
    const TKSString& TempName() const;
    // Pushes written data to the device. False on failure.
    bool FlushBuffers();
    // Sets the last-write time from a DOS date-time taken as local time. False on failure.
    bool SetModificationTime(int32_t DosDateTime);
    // Sets the last-write time to an exact UTC time (seconds since 1970, nanoseconds within the
    // second). False when the system cannot represent or set it.
    bool SetUtcModTime(int64_t Seconds, uint32_t Nanoseconds);
    // Applies stored attributes as KSApplyStoredAttributes does, through the open file. Skips the
    // permission bits when the file was created with them already.
    bool ApplyAttributes(uint32_t Attr, uint8_t HostByte, bool RightsGiven);

    // Moves the temporary over Name in the same folder, replacing a file there (its read-only
    // attribute is cleared just before, where the system needs that, and put back when the move
    // fails). With Replace false the move is made only while nothing stands at Name, in one step,
    // so that a file another process made there meanwhile is kept. False when the move fails; the
    // temporary is then removed.
    bool Commit(const TKSString& Name, bool Replace = true);
    // Removes the temporary.
    void Discard();

    struct TImpl;
    explicit TKSOutputFile(std::unique_ptr<TImpl> Impl);

private:
    // The backend's positional calls, one system call each: the bytes moved at Pos (0 at the end,
    // on failure or once the file is closed); Truncate sets the size, false on failure.
    int64_t ReadAt(int64_t Pos, void* Buffer, int64_t Count);
    int64_t WriteAt(int64_t Pos, const void* Buffer, int64_t Count);
    bool Truncate(int64_t NewSize);

    std::unique_ptr<TImpl> F;
    int64_t FPos = 0;
};

// Test hook: the name that the next temporary file of this process will try first.
TKSString KSNextTemporaryName();

// Removes every registered temporary file. Async-signal-safe: it only reads fixed slots and
// calls the system's unlink (or, on Windows, marks the open file for deletion).
void KSRemoveLiveTemporaries() noexcept;

// From now until the process ends, an interrupt (on POSIX every signal whose default ends the
// process: SIGINT, SIGTERM, SIGHUP, and SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
// SIGXFSZ unless the process ignores them; the console's Ctrl-C, Ctrl-Break or close on
// Windows) removes every registered temporary file and the file named by KSRemoveOnInterrupt,
// and ends the process with exit status 128 + the signal's number (130 for Ctrl-C; on Windows
// Ctrl-Break counts as SIGBREAK 21 and closing the console as SIGHUP 1). Idempotent.
void KSInstallInterruptCleanup();

// Names one more file for the interrupt to remove (a spool of standard input), empty: none. One
// such file at a time; a name longer than the system's path limit is not taken. On Windows the
// file is removed where no open handle forbids it.
void KSRemoveOnInterrupt(const TKSString& FileName);

} // namespace ks
