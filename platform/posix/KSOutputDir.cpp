// KSOutputDir.cpp -- race-free output on POSIX: folders walked with openat from a descriptor,
// temporaries created with O_EXCL | O_NOFOLLOW, the replace done with renameat.
#include "platform/KSOutputDir.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>
#if defined(__linux__) && __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif
#if defined(__linux__) && __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define KS_HAVE_OPENAT2 1
#endif

#include "platform/KSDosTime.h"
#include "platform/KSStrings.h"
#include "platform/common/KSBackendShared.h"
#include "platform/posix/KSPosixPath.h"

namespace ks {

namespace {

// ---- the registry of live temporaries ----------------------------------------------------------
//
// Each entry names a temporary by its folder and its name in it, so that the interrupt cleanup
// can unlink it without allocating. The folder descriptor of a live entry stays open until the
// entry is removed.

constexpr std::size_t kNameMax = 64;

struct TLiveTemporary {
    int Dir = -1;
    char Name[kNameMax] = {};
};
backend::TKSLiveTable<TLiveTemporary> GLive;

int RegisterTemporary(int Dir, const std::string& Name) {
    if (Name.size() >= kNameMax)
        return -1;
    TLiveTemporary T;
    T.Dir = Dir;
    std::memcpy(T.Name, Name.c_str(), Name.size() + 1);
    return GLive.Add(T); // -1 with more live temporaries than slots: not cleaned up on an interrupt
}

void ReleaseTemporary(int Slot) {
    GLive.Remove(Slot);
}

std::atomic<unsigned long> GTempCounter{0};

// Folders are opened only to resolve names from: a search-only folder (no read permission) serves
// as well as any where the system has O_PATH.
#ifdef O_PATH
constexpr int kFolderOpen = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpen = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

// Moves From to To in the folder Dir only while nothing stands at To, in one step where the
// system and the file system allow: renameat2 with RENAME_NOREPLACE, else a hard link at To (which
// fails when To is taken) and the removal of From. A file system with neither leaves a check for
// To just before the rename.
bool MoveToFreeName(int Dir, const char* From, const char* To) {
#if defined(__linux__) && defined(SYS_renameat2)
#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
    if (syscall(SYS_renameat2, Dir, From, Dir, To, RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return false;
#endif
    if (linkat(Dir, From, Dir, To, 0) == 0) {
        unlinkat(Dir, From, 0);
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
        return false;
    struct stat St;
    if (fstatat(Dir, To, &St, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT)
        return false;
    return renameat(Dir, From, Dir, To) == 0;
}

std::string TempNameFor(unsigned long N) {
    char Buf[kNameMax];
    std::snprintf(Buf, sizeof Buf, ".kstmp-%ld-%lu", static_cast<long>(getpid()), N);
    return Buf;
}

// Splits a "/" separated relative path into its components; false for an empty, "." or ".."
// step (a leading or doubled separator makes an empty one).
bool SplitRel(const AnsiString& Native, std::vector<std::string>& Parts) {
    for (std::string& Part : posix::Components(Native)) {
        if (Part.empty() || Part == "." || Part == "..")
            return false;
        Parts.push_back(std::move(Part));
    }
    return true;
}

bool SetDosBitsXattr(int Fd, uint32_t Attr) {
    constexpr uint32_t kStored = faHidden | faSysFile | faArchive;
    const uint32_t Bits = Attr & kStored;
    if (Bits == 0)
        return fremovexattr(Fd, "user.ks.dosattrib") == 0 || errno == ENODATA || errno == ENOTSUP ||
               errno == EOPNOTSUPP;
    const std::string Text = std::to_string(Bits);
    return fsetxattr(Fd, "user.ks.dosattrib", Text.data(), Text.size(), 0) == 0;
}

} // namespace

struct TKSOutputDir::TImpl {
    int Fd = -1;
    // The process's file-creation mask, read once when the run's output folder is opened: every
    // item of a run gets the same rights, and reading it is a file read on Linux, too dear per item.
    mode_t Umask = 022;
    ~TImpl() {
        if (Fd >= 0)
            close(Fd);
    }
};

struct TKSOutputFile::TImpl {
    int Dir = -1; // a descriptor of its own for the folder
    int Fd = -1;
    mode_t Umask = 022;
    std::string Native;
    TKSString Name;
    int Slot = -1;

    ~TImpl() { Release(); }
    void Release() {
        if (Fd >= 0)
            close(Fd);
        Fd = -1;
        ReleaseTemporary(Slot);
        Slot = -1;
        if (Dir >= 0)
            close(Dir);
        Dir = -1;
    }
};

// ---- TKSOutputDir ------------------------------------------------------------------------------

void TKSOutputDir::TImplDelete::operator()(TImpl* P) const noexcept {
    delete P;
}

bool TKSOutputDir::Open(const TKSString& Folder) {
    Close();
    const AnsiString Native = KSToNativePath(Folder);
    if (Native.empty())
        return false;
    const int Fd = open(Native.c_str(), kFolderOpen);
    if (Fd < 0)
        return false;
    F.reset(new TImpl);
    F->Fd = Fd;
    F->Umask = static_cast<mode_t>(posix::CurrentUmask());
    FName = Folder;
    return true;
}

TKSWalkResult TKSOutputDir::Walk(const TKSString& Rel, bool Create, TKSOutputDir& Out,
                                 std::size_t* Existing) const {
    if (!IsOpen())
        return TKSWalkResult::Failed;
    const AnsiString Native = KSToNativePath(Rel);
    std::vector<std::string> Parts;
    if (!SplitRel(Native, Parts))
        return TKSWalkResult::Refused;
    auto Result = [&](int Fd) {
        TKSString Name = backend::KSJoinWalked(FName, Rel); // before Out changes: it may be this
        const mode_t Umask = F->Umask;                      // before Out changes: it may be this
        Out.F.reset(new TImpl);
        Out.F->Fd = Fd;
        Out.F->Umask = Umask;
        Out.FName = std::move(Name);
        return TKSWalkResult::Ok;
    };
    if (Existing)
        *Existing = Parts.size();
    if (Parts.empty()) {
        const int Fd = fcntl(F->Fd, F_DUPFD_CLOEXEC, 0);
        return Fd < 0 ? TKSWalkResult::Failed : Result(Fd);
    }
#ifdef KS_HAVE_OPENAT2
    // One call for the whole path where the kernel resolves it beneath the folder without links;
    // a path too long for one call, a missing folder to create or an older kernel take the walk
    // below.
    {
        std::string Joined;
        for (const std::string& P : Parts)
            (Joined += P) += '/';
        if (Joined.size() < PATH_MAX) {
            struct open_how How;
            std::memset(&How, 0, sizeof How);
            How.flags = kFolderOpen;
            How.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
            const long Fd = syscall(SYS_openat2, F->Fd, Joined.c_str(), &How, sizeof How);
            if (Fd >= 0)
                return Result(static_cast<int>(Fd));
            if (errno == ELOOP || errno == EXDEV)
                return TKSWalkResult::Refused;
            // The kernel resolves in order and refuses any link it meets, so ENOENT means a
            // folder on the way is missing: with nothing to create, the answer is known.
            if (errno == ENOENT && !Create)
                return TKSWalkResult::Failed;
        }
    }
#endif
    int Cur = F->Fd;
    auto Step = [&](int Next) {
        if (Cur != F->Fd)
            close(Cur);
        Cur = Next;
    };
    bool Made = false;
    for (std::size_t I = 0; I < Parts.size(); ++I) {
        const std::string& P = Parts[I];
        int Next = openat(Cur, P.c_str(), kFolderOpen | O_NOFOLLOW);
        if (Next < 0 && errno == ENOENT && Create) {
            if (mkdirat(Cur, P.c_str(), 0777) == 0) {
                if (!Made && Existing)
                    *Existing = I;
                Made = true;
            } else if (errno != EEXIST) {
                Step(-1);
                return TKSWalkResult::Failed;
            }
            Next = openat(Cur, P.c_str(), kFolderOpen | O_NOFOLLOW);
        }
        if (Next < 0) {
            const int Err = errno;
            struct stat St;
            const bool IsLink = fstatat(Cur, P.c_str(), &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(St.st_mode);
            Step(-1);
            return IsLink || Err == ELOOP ? TKSWalkResult::Refused : TKSWalkResult::Failed;
        }
        Step(Next);
    }
    return Result(Cur);
}

TKSEntryInfo TKSOutputDir::Entry(const TKSString& Name) const {
    TKSEntryInfo Info;
    if (!IsOpen())
        return Info;
    const AnsiString Native = KSToNativePath(Name);
    struct stat St;
    if (Native.empty() || fstatat(F->Fd, Native.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            Info.Kind = TKSEntryKind::Other;
            Info.Unreadable = true;
        }
        return Info;
    }
    if (S_ISLNK(St.st_mode) || S_ISREG(St.st_mode)) {
        Info.Age = KSUnixTimeToDosDateTime(static_cast<int64_t>(St.st_mtim.tv_sec));
        Info.ModSeconds = static_cast<int64_t>(St.st_mtim.tv_sec);
    }
    if (S_ISLNK(St.st_mode))
        Info.Kind = TKSEntryKind::Link;
    else if (S_ISDIR(St.st_mode))
        Info.Kind = TKSEntryKind::Folder;
    else if (S_ISREG(St.st_mode)) {
        Info.Kind = TKSEntryKind::File;
        Info.ReadOnly = (St.st_mode & 0222) == 0;
    } else
        Info.Kind = TKSEntryKind::Other;
    return Info;
}

bool TKSOutputDir::InUse(const TKSString& Name) const {
    if (!IsOpen())
        return false;
    const AnsiString Native = KSToNativePath(Name);
    const int Fd = openat(F->Fd, Native.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    struct stat St;
    const bool Held = fstat(Fd, &St) == 0 && S_ISREG(St.st_mode) && posix::OpenedByOthers(Fd);
    close(Fd);
    return Held;
}

std::unique_ptr<TKSOutputFile> TKSOutputDir::CreateTemporary(uint32_t Rights) const {
    if (!IsOpen())
        return nullptr;
    auto Impl = std::make_unique<TKSOutputFile::TImpl>();
    Impl->Umask = F->Umask;
    Impl->Dir = fcntl(F->Fd, F_DUPFD_CLOEXEC, 0);
    if (Impl->Dir < 0)
        return nullptr;
    // A name that is taken (by anything: a file, a folder, a link planted there) is passed over;
    // O_EXCL | O_NOFOLLOW never opens what stands there.
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Name = TempNameFor(GTempCounter.fetch_add(1));
        // Registered before it exists, so that no moment has the file on disk but unregistered;
        // the cleanup's unlink of a name not yet created fails harmlessly.
        const int Slot = RegisterTemporary(Impl->Dir, Name);
        const int Fd = openat(Impl->Dir, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              static_cast<mode_t>(Rights & 0777));
        if (Fd >= 0) {
            Impl->Fd = Fd;
            Impl->Native = Name;
            Impl->Name = KSFromNativePath(Name);
            Impl->Slot = Slot;
            return std::make_unique<TKSOutputFile>(std::move(Impl));
        }
        const int Err = errno;
        ReleaseTemporary(Slot);
        if (Err != EEXIST)
            break;
    }
    return nullptr;
}

bool TKSOutputDir::SetFolderModTime(const TKSString& Name, int64_t Seconds, uint32_t Nanoseconds) const {
    struct timespec Times[2];
    if (!IsOpen() || !posix::ModTimeOnly(Seconds, Nanoseconds, Times))
        return false;
    const AnsiString Native = KSToNativePath(Name);
    if (Native.empty() || Native.find('/') != std::string::npos)
        return false;
    struct stat St;
    if (fstatat(F->Fd, Native.c_str(), &St, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(St.st_mode))
        return false;
    // Should a link replace the folder meanwhile, the link's own time is set, nothing behind it.
    return utimensat(F->Fd, Native.c_str(), Times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TKSOutputDir::SetFolderRights(const TKSString& Name, uint32_t Rights) const {
    const AnsiString Native = KSToNativePath(Name);
    if (!IsOpen() || Native.empty() || Native.find('/') != std::string::npos)
        return false;
    // Opened without following a link, so the bits land on the folder itself whatever another
    // process puts at the name.
    const int Fd = openat(F->Fd, Native.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return false;
    const bool Set = fchmod(Fd, static_cast<mode_t>(Rights & 0777) & ~F->Umask) == 0;
    close(Fd);
    return Set;
}

bool TKSOutputDir::LinksSupported() {
    return true;
}

bool TKSOutputDir::CreateLink(const TKSString& Name, const AnsiString& Target, int64_t Seconds,
                              uint32_t Nanoseconds, bool Replace) const {
    const AnsiString Native = KSToNativePath(Name);
    if (!IsOpen() || Native.empty() || Native.find('/') != std::string::npos || Target.empty() ||
        Target.find('\0') != std::string::npos)
        return false;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::string Temp = TempNameFor(GTempCounter.fetch_add(1));
        const int Slot = RegisterTemporary(F->Fd, Temp);
        if (symlinkat(Target.c_str(), F->Fd, Temp.c_str()) != 0) {
            const int Err = errno;
            ReleaseTemporary(Slot);
            if (Err == EEXIST)
                continue;
            return false;
        }
        // The link's own time, set on the temporary (no other process knows its name yet);
        // moving it keeps the time.
        struct timespec Times[2];
        if (posix::ModTimeOnly(Seconds, Nanoseconds, Times))
            utimensat(F->Fd, Temp.c_str(), Times, AT_SYMLINK_NOFOLLOW);
        // renameat replaces what stands at Name (a file, a link) as an entry, never through it.
        const bool Moved = Replace ? renameat(F->Fd, Temp.c_str(), F->Fd, Native.c_str()) == 0
                                   : MoveToFreeName(F->Fd, Temp.c_str(), Native.c_str());
        if (!Moved)
            unlinkat(F->Fd, Temp.c_str(), 0);
        ReleaseTemporary(Slot);
        return Moved;
    }
    return false;
}

bool TKSOutputDir::FoldsCase() const {
    if (!IsOpen())
        return false;
#ifdef _PC_CASE_SENSITIVE
    return fpathconf(F->Fd, _PC_CASE_SENSITIVE) == 0;
#elif defined(FS_IOC_GETFLAGS) && defined(FS_CASEFOLD_FL)
    // Case folding on Linux is a property of each folder (ext4, f2fs); the flags need a readable
    // descriptor, which a search-only folder does not give: it then counts as exact.
    const int Fd = openat(F->Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0)
        return false;
    long Flags = 0;
    const bool Folds = ioctl(Fd, FS_IOC_GETFLAGS, &Flags) == 0 && (Flags & FS_CASEFOLD_FL) != 0;
    close(Fd);
    return Folds;
#else
    return false;
#endif
}

// ---- TKSOutputFile -----------------------------------------------------------------------------

TKSOutputFile::TKSOutputFile(std::unique_ptr<TImpl> Impl) : F(std::move(Impl)) {}

TKSOutputFile::~TKSOutputFile() {
    Discard();
}

const TKSString& TKSOutputFile::TempName() const {
    return F->Name;
}

int64_t TKSOutputFile::ReadAt(int64_t Pos, void* Buffer, int64_t Count) {
    if (F->Fd < 0)
        return 0;
    const ssize_t N = pread(F->Fd, Buffer, static_cast<size_t>(Count), static_cast<off_t>(Pos));
    return N < 0 ? 0 : N;
}

int64_t TKSOutputFile::WriteAt(int64_t Pos, const void* Buffer, int64_t Count) {
    if (F->Fd < 0)
        return 0;
    for (;;) {
        const ssize_t N = pwrite(F->Fd, Buffer, static_cast<size_t>(Count), static_cast<off_t>(Pos));
        if (N < 0 && errno == EINTR)
            continue;
        return N < 0 ? 0 : N;
    }
}

int64_t TKSOutputFile::Size() {
    struct stat St;
    if (F->Fd < 0 || fstat(F->Fd, &St) != 0)
        throw EStreamError("Cannot read the size of a temporary output file");
    return static_cast<int64_t>(St.st_size);
}

bool TKSOutputFile::Truncate(int64_t NewSize) {
    return F->Fd >= 0 && ftruncate(F->Fd, static_cast<off_t>(NewSize)) == 0;
}

bool TKSOutputFile::FlushBuffers() {
    return F->Fd >= 0 && fsync(F->Fd) == 0;
}

bool TKSOutputFile::SetModificationTime(int32_t DosDateTime) {
    return posix::SetDosModTime(F->Fd, DosDateTime);
}

bool TKSOutputFile::SetUtcModTime(int64_t Seconds, uint32_t Nanoseconds) {
    return posix::SetModTime(F->Fd, Seconds, Nanoseconds);
}

bool TKSOutputFile::ApplyAttributes(uint32_t Attr, uint8_t HostByte, bool RightsGiven) {
    if (F->Fd < 0)
        return false;
    const mode_t Umask = F->Umask;
    uint32_t Rights = 0;
    if (KSStoredUnixRights(Attr, HostByte, Rights))
        return RightsGiven || fchmod(F->Fd, static_cast<mode_t>(Rights) & ~Umask) == 0;
    // DOS bits: hidden, system and archive in the extended attribute (written while the file is
    // still writable), read-only as the absence of every write bit.
    const bool Stored = SetDosBitsXattr(F->Fd, Attr);
    struct stat St;
    if (fstat(F->Fd, &St) != 0)
        return false;
    mode_t Mode = St.st_mode & 07777;
    if (Attr & faReadOnly)
        Mode &= ~static_cast<mode_t>(0222);
    else if ((Mode & 0222) == 0)
        Mode |= 0200 | (0222 & ~Umask);
    const bool ModeSet = Mode == (St.st_mode & 07777) || fchmod(F->Fd, Mode) == 0;
    return ModeSet && Stored;
}

bool TKSOutputFile::Commit(const TKSString& Name, bool Replace) {
    if (F->Fd < 0)
        return false;
    const AnsiString Native = KSToNativePath(Name);
    // renameat replaces the entry at Name, whatever it is, without following it: a link placed
    // there meanwhile is replaced, its target untouched. A read-only file needs no preparation.
    if (Native.empty() || Native.find('/') != std::string::npos ||
        !(Replace ? renameat(F->Dir, F->Native.c_str(), F->Dir, Native.c_str()) == 0
                  : MoveToFreeName(F->Dir, F->Native.c_str(), Native.c_str()))) {
        Discard();
        return false;
    }
    F->Native.clear();
    F->Release();
    return true;
}

void TKSOutputFile::Discard() {
    if (!F)
        return;
    if (F->Dir >= 0 && !F->Native.empty())
        unlinkat(F->Dir, F->Native.c_str(), 0);
    F->Native.clear();
    F->Release();
}

// ---- interrupts --------------------------------------------------------------------------------

TKSString KSNextTemporaryName() {
    return KSFromNativePath(TempNameFor(GTempCounter.load()));
}

void KSRemoveLiveTemporaries() noexcept {
    GLive.ForEachLive([](const TLiveTemporary& T) { unlinkat(T.Dir, T.Name, 0); });
}

namespace {

// The file KSRemoveOnInterrupt names, as a fixed buffer the signal handler can read: Set says
// whether the buffer holds a whole name.
char GInterruptFile[PATH_MAX];
std::atomic<bool> GInterruptFileSet{false};

constexpr int kInterrupts[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                               SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ};

void KSOnInterrupt(int Signal) {
    KSRemoveLiveTemporaries();
    if (GInterruptFileSet.load())
        unlink(GInterruptFile);
    _exit(128 + Signal);
}

} // namespace

void KSInstallInterruptCleanup() {
    struct sigaction Sa;
    std::memset(&Sa, 0, sizeof Sa);
    Sa.sa_handler = KSOnInterrupt;
    sigemptyset(&Sa.sa_mask);
    for (int Sig : kInterrupts)
        sigaddset(&Sa.sa_mask, Sig);
    for (int Sig : kInterrupts) {
        // Beyond the three interrupts proper, a signal the caller ignores stays ignored: one that
        // ignores SIGPIPE or SIGXFSZ wants the write errors instead.
        struct sigaction Old;
        if (Sig != SIGINT && Sig != SIGTERM && Sig != SIGHUP && sigaction(Sig, nullptr, &Old) == 0 &&
            Old.sa_handler == SIG_IGN)
            continue;
        sigaction(Sig, &Sa, nullptr);
    }
}

void KSRemoveOnInterrupt(const TKSString& FileName) {
    GInterruptFileSet.store(false);
    const AnsiString Native = FileName.empty() ? AnsiString() : KSToNativePath(FileName);
    if (Native.empty() || Native.size() >= sizeof GInterruptFile)
        return;
    std::memcpy(GInterruptFile, Native.c_str(), Native.size() + 1);
    GInterruptFileSet.store(true);
}

} // namespace ks
