// KSWinOutputDir.cpp -- race-free output on Win32.
//
// Every folder from the opened output folder down to the item's folder is held open, without
// delete sharing, for as long as its TKSOutputDir lives: none of them can be renamed, removed or
// replaced by a junction meanwhile, so the names built from them keep meaning the folders that
// were checked. Each step is opened relative to the handle of the folder above it (NtCreateFile
// with a root directory: the cost of a step does not grow with the depth) with
// FILE_OPEN_REPARSE_POINT, and refused when it is a reparse point (a symbolic link, a junction, a
// mount point). Temporaries are created with
// CREATE_NEW, which never opens what stands at the name, and are moved over the target with
// MoveFileExW.
#include <windows.h>
#include <winternl.h>

#include <atomic>
#include <cstdio>
#include <optional>
#include <vector>

#include "platform/KSOutputDir.h"
#include "platform/KSStrings.h"
#include "platform/common/KSBackendShared.h"
#include "platform/win32/KSWinInternal.h"

namespace ks {

namespace {

// ---- the registry of live temporaries ----------------------------------------------------------
//
// The open handles of the temporaries (opened with DELETE access): the cleanup marks each for
// deletion, and the system removes it when the process ends.

struct TLiveTemporary {
    HANDLE File = INVALID_HANDLE_VALUE;
};
backend::TKSLiveTable<TLiveTemporary> GLive;

int RegisterTemporary(HANDLE File) {
    return GLive.Add(TLiveTemporary{File});
}

void ReleaseTemporary(int Slot) {
    GLive.Remove(Slot);
}

bool MarkForDeletion(HANDLE File) {
    FILE_DISPOSITION_INFO Info;
    Info.DeleteFile = TRUE;
    return SetFileInformationByHandle(File, FileDispositionInfo, &Info, sizeof Info) != 0;
}

std::atomic<unsigned long> GTempCounter{0};

std::wstring TempNameFor(unsigned long N) {
    wchar_t Buf[64];
    std::swprintf(Buf, 64, L".kstmp-%lu-%lu", static_cast<unsigned long>(GetCurrentProcessId()), N);
    return Buf;
}

// The folders opened by one walk (or by Open), and the holder of the folder the walk started from.
// A flat list: a chain as deep as the path would be destroyed by recursion as deep.
struct THeld {
    std::vector<HANDLE> Handles;
    std::shared_ptr<THeld> Parent;
    THeld() = default;
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;
    ~THeld() {
        for (HANDLE H : Handles)
            CloseHandle(H);
    }
};

constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
// Share modes bind only opens that have data access: a folder held with attribute access alone
// could still be renamed. Listing access makes the missing delete sharing count.
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES;

HANDLE OpenNoFollow(const std::wstring& Path, DWORD Access, DWORD Share) {
    return CreateFileW(Path.c_str(), Access, Share, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Opens Name inside the open folder Parent by the handle, not by a path, so each step costs the
// same however deep it lies; a reparse point is opened as itself, never followed.
// INVALID_HANDLE_VALUE when the call fails.
HANDLE OpenChild(HANDLE Parent, const std::wstring& Name, ACCESS_MASK Access, ULONG Attributes, ULONG Share,
                 ULONG Disposition, ULONG Options, bool* Created = nullptr) {
    UNICODE_STRING U;
    U.Buffer = const_cast<PWSTR>(Name.c_str());
    U.Length = static_cast<USHORT>(Name.size() * sizeof(wchar_t));
    U.MaximumLength = U.Length;
    OBJECT_ATTRIBUTES A;
    InitializeObjectAttributes(&A, &U, OBJ_CASE_INSENSITIVE, Parent, nullptr);
    IO_STATUS_BLOCK Io{};
    HANDLE H = INVALID_HANDLE_VALUE;
    const NTSTATUS Status = NtCreateFile(
        &H, Access | SYNCHRONIZE, &A, &Io, nullptr, Attributes, Share, Disposition,
        Options | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT | FILE_SYNCHRONOUS_IO_NONALERT,
        nullptr, 0);
    if (Status < 0) {
        // The native call does not set the thread's last error: set it, so the failure report
        // carries the system's reason as the file calls' failures do.
        SetLastError(RtlNtStatusToDosError(Status));
        return INVALID_HANDLE_VALUE;
    }
    if (Created)
        *Created = Io.Information == FILE_CREATED;
    return H;
}

// Opens (with Create: creates when missing) the folder Name inside the open folder Parent;
// Created tells whether this call made it.
HANDLE OpenChildFolder(HANDLE Parent, const std::wstring& Name, bool Create, bool* Created = nullptr) {
    return OpenChild(Parent, Name, kFolderAccess, FILE_ATTRIBUTE_NORMAL, kShareNoDelete,
                     Create ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE, Created);
}

// True when Name inside Parent is a reparse point (of a file or a folder).
bool ChildIsReparsePoint(HANDLE Parent, const std::wstring& Name) {
    const HANDLE H = OpenChild(Parent, Name, FILE_READ_ATTRIBUTES, 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, FILE_OPEN, 0);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION I;
    const bool Reparse =
        GetFileInformationByHandle(H, &I) != 0 && (I.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    CloseHandle(H);
    return Reparse;
}

// The fully qualified form with the "\\?\" prefix, so that names below it may grow past the
// classic length limit.
std::wstring LongFolderPath(const TKSString& Folder) {
    return win::LiteralFullPath(win::WinPath(Folder));
}

bool Info(HANDLE H, BY_HANDLE_FILE_INFORMATION& I) {
    return GetFileInformationByHandle(H, &I) != 0;
}

std::wstring WithSeparator(std::wstring P) {
    if (!P.empty() && P.back() != L'\\')
        P += L'\\';
    return P;
}

} // namespace

struct TKSOutputDir::TImpl {
    std::shared_ptr<THeld> Held;
    HANDLE Folder = INVALID_HANDLE_VALUE; // this folder's handle, owned by Held
    std::wstring Path;                    // with a trailing "\"
};

struct TKSOutputFile::TImpl {
    HANDLE File = INVALID_HANDLE_VALUE;
    std::shared_ptr<THeld> Folder; // keeps the folder chain from moving until the file is done
    std::wstring Folderpath;
    std::wstring Temp;
    TKSString Name;
    int Slot = -1;
    bool Exists = false;

    ~TImpl() { Release(false); }
    // Closes the file; with Remove (or when it still exists and was not committed) it goes too.
    void Release(bool Committed) {
        if (File != INVALID_HANDLE_VALUE) {
            if (!Committed)
                MarkForDeletion(File);
            CloseHandle(File);
            File = INVALID_HANDLE_VALUE;
        }
        ReleaseTemporary(Slot);
        Slot = -1;
        if (!Committed && Exists) {
            const std::wstring P = Folderpath + Temp;
            SetFileAttributesW(P.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(P.c_str());
        }
        Exists = false;
    }
};

// ---- TKSOutputDir ------------------------------------------------------------------------------

void TKSOutputDir::TImplDelete::operator()(TImpl* P) const noexcept {
    delete P;
}

bool TKSOutputDir::Open(const TKSString& Folder) {
    Close();
    if (Folder.empty())
        return false;
    const std::wstring Path = WithSeparator(LongFolderPath(Folder));
    // The chosen folder itself may be reached through links: opened as the caller named it.
    const HANDLE H = CreateFileW(Path.c_str(), kFolderAccess, kShareNoDelete, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    auto Held = std::make_shared<THeld>();
    Held->Handles.push_back(H);
    BY_HANDLE_FILE_INFORMATION I;
    if (!Info(H, I) || !(I.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    F.reset(new TImpl);
    F->Held = std::move(Held);
    F->Folder = H;
    F->Path = Path;
    FName = Folder;
    return true;
}

TKSWalkResult TKSOutputDir::Walk(const TKSString& Rel, bool Create, TKSOutputDir& Out,
                                 std::size_t* Existing) const {
    if (!IsOpen())
        return TKSWalkResult::Failed;
    auto Held = std::make_shared<THeld>();
    Held->Parent = F->Held;
    HANDLE Cur = F->Folder;
    std::wstring Path = F->Path;
    std::size_t Steps = 0;
    std::optional<std::size_t> FirstMade;
    std::size_t I = 0;
    while (I < Rel.size()) {
        std::size_t J = I;
        while (J < Rel.size() && Rel[J] != u'\\' && Rel[J] != u'/')
            ++J;
        const std::wstring Part = win::ToW(Rel.substr(I, J - I));
        I = J + 1;
        if (Part.empty() && J == Rel.size())
            break;
        if (Part.empty() || Part == L"." || Part == L"..")
            return TKSWalkResult::Refused;
        bool Made = false;
        const HANDLE H = OpenChildFolder(Cur, Part, Create, &Made);
        if (Made && !FirstMade)
            FirstMade = Steps;
        ++Steps;
        if (H == INVALID_HANDLE_VALUE)
            return ChildIsReparsePoint(Cur, Part) ? TKSWalkResult::Refused : TKSWalkResult::Failed;
        Held->Handles.push_back(H);
        BY_HANDLE_FILE_INFORMATION Inf;
        if (!Info(H, Inf))
            return TKSWalkResult::Failed;
        if (Inf.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return TKSWalkResult::Refused;
        if (!(Inf.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            return TKSWalkResult::Failed;
        Cur = H;
        (Path += Part) += L'\\';
    }
    if (Existing)
        *Existing = FirstMade.value_or(Steps);
    TKSString Name = backend::KSJoinWalked(FName, Rel); // before Out changes: it may be this
    std::unique_ptr<TImpl, TImplDelete> Impl(new TImpl);
    Impl->Held = std::move(Held);
    Impl->Folder = Cur;
    Impl->Path = std::move(Path);
    Out.F = std::move(Impl);
    Out.FName = std::move(Name);
    return TKSWalkResult::Ok;
}

TKSEntryInfo TKSOutputDir::Entry(const TKSString& Name) const {
    TKSEntryInfo Result;
    if (!IsOpen() || Name.empty())
        return Result;
    const HANDLE H = OpenNoFollow(F->Path + win::ToW(Name), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    if (H == INVALID_HANDLE_VALUE) {
        const DWORD Err = GetLastError();
        if (Err != ERROR_FILE_NOT_FOUND && Err != ERROR_PATH_NOT_FOUND) {
            Result.Kind = TKSEntryKind::Other;
            // Held by another process is what a sharing violation says; anything else is the
            // system's own reason.
            Result.Unreadable = Err != ERROR_SHARING_VIOLATION && Err != ERROR_LOCK_VIOLATION;
            SetLastError(Err);
        }
        return Result;
    }
    BY_HANDLE_FILE_INFORMATION I;
    if (!Info(H, I))
        Result.Kind = TKSEntryKind::Other;
    else if (I.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
        Result.Kind = TKSEntryKind::Link;
    else if (I.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        Result.Kind = TKSEntryKind::Folder;
    else {
        Result.Kind = TKSEntryKind::File;
        Result.ReadOnly = (I.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        Result.Age = win::UtcFileTimeToDosDateTime(I.ftLastWriteTime);
        Result.ModSeconds = win::UtcFileTimeToUnixSeconds(I.ftLastWriteTime);
    }
    CloseHandle(H);
    return Result;
}

bool TKSOutputDir::InUse(const TKSString& Name) const {
    if (!IsOpen())
        return false;
    // An open that shares nothing fails exactly when another open (a running program's image
    // included) would keep a replacing create from succeeding.
    const HANDLE H = CreateFileW((F->Path + win::ToW(Name)).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (H != INVALID_HANDLE_VALUE) {
        CloseHandle(H);
        return false;
    }
    const DWORD Err = GetLastError();
    return Err == ERROR_SHARING_VIOLATION || Err == ERROR_LOCK_VIOLATION;
}

std::unique_ptr<TKSOutputFile> TKSOutputDir::CreateTemporary(uint32_t /*Rights*/) const {
    if (!IsOpen())
        return nullptr;
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
        const std::wstring Name = TempNameFor(GTempCounter.fetch_add(1));
        // Delete sharing only: the interrupt cleanup may mark it for deletion while it is open.
        const HANDLE H =
            CreateFileW((F->Path + Name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_DELETE,
                        nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (H == INVALID_HANDLE_VALUE) {
            const DWORD Err = GetLastError();
            if (Err == ERROR_FILE_EXISTS || Err == ERROR_ALREADY_EXISTS || Err == ERROR_ACCESS_DENIED)
                continue;
            return nullptr;
        }
        auto Impl = std::make_unique<TKSOutputFile::TImpl>();
        Impl->File = H;
        Impl->Folder = F->Held;
        Impl->Folderpath = F->Path;
        Impl->Temp = Name;
        Impl->Name = win::FromW(Name);
        Impl->Exists = true;
        Impl->Slot = RegisterTemporary(H);
        return std::make_unique<TKSOutputFile>(std::move(Impl));
    }
    return nullptr;
}

bool TKSOutputDir::SetFolderModTime(const TKSString& Name, int64_t Seconds, uint32_t Nanoseconds) const {
    // FILETIME counts 100-ns units from 1601-01-01 UTC; times before that cannot be set.
    constexpr int64_t UnixEpoch = 116444736000000000LL;
    constexpr int64_t UnitsPerSecond = 10000000;
    if (!IsOpen() || Name.empty() || Nanoseconds > 999999999u || Seconds < -UnixEpoch / UnitsPerSecond ||
        Seconds > (INT64_MAX - UnixEpoch) / UnitsPerSecond - 1)
        return false;
    const int64_t Units = Seconds * UnitsPerSecond + Nanoseconds / 100 + UnixEpoch;
    if (Units < 0)
        return false;
    // The folder is opened as itself: a reparse point at the name is opened, seen and left alone.
    const HANDLE H =
        CreateFileW((F->Path + win::ToW(Name)).c_str(), FILE_WRITE_ATTRIBUTES | FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION I;
    bool Done = false;
    if (Info(H, I) && (I.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        !(I.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILETIME Utc;
        Utc.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(Units) & 0xFFFFFFFFu);
        Utc.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(Units) >> 32);
        Done = SetFileTime(H, nullptr, nullptr, &Utc) != 0;
    }
    CloseHandle(H);
    return Done;
}

bool TKSOutputDir::SetFolderRights(const TKSString&, uint32_t) const {
    return IsOpen(); // folders keep no Unix permission bits here
}

bool TKSOutputDir::LinksSupported() {
    return false;
}

bool TKSOutputDir::CreateLink(const TKSString& /*Name*/, const AnsiString& /*Target*/, int64_t /*Seconds*/,
                              uint32_t /*Nanoseconds*/, bool /*Replace*/) const {
    return false;
}

bool TKSOutputDir::FoldsCase() const {
    return true;
}

// ---- TKSOutputFile -----------------------------------------------------------------------------

TKSOutputFile::TKSOutputFile(std::unique_ptr<TImpl> Impl) : F(std::move(Impl)) {}

TKSOutputFile::~TKSOutputFile() {
    Discard();
}

const TKSString& TKSOutputFile::TempName() const {
    return F->Name;
}

namespace {

// The count of one read or write call: at most 1 GiB, since the calls take a DWORD.
DWORD OneCall(int64_t Count) {
    return static_cast<DWORD>(Count > (1 << 30) ? (1 << 30) : Count);
}

OVERLAPPED At(int64_t Pos) {
    OVERLAPPED O{};
    O.Offset = static_cast<DWORD>(static_cast<uint64_t>(Pos) & 0xFFFFFFFFu);
    O.OffsetHigh = static_cast<DWORD>(static_cast<uint64_t>(Pos) >> 32);
    return O;
}

} // namespace

int64_t TKSOutputFile::ReadAt(int64_t Pos, void* Buffer, int64_t Count) {
    OVERLAPPED O = At(Pos);
    DWORD Got = 0;
    return F->File != INVALID_HANDLE_VALUE && ReadFile(F->File, Buffer, OneCall(Count), &Got, &O) ? Got : 0;
}

int64_t TKSOutputFile::WriteAt(int64_t Pos, const void* Buffer, int64_t Count) {
    OVERLAPPED O = At(Pos);
    DWORD Put = 0;
    return F->File != INVALID_HANDLE_VALUE && WriteFile(F->File, Buffer, OneCall(Count), &Put, &O) ? Put : 0;
}

int64_t TKSOutputFile::Size() {
    LARGE_INTEGER S;
    if (F->File == INVALID_HANDLE_VALUE || !GetFileSizeEx(F->File, &S))
        throw EStreamError("Cannot read the size of a temporary output file");
    return S.QuadPart;
}

bool TKSOutputFile::Truncate(int64_t NewSize) {
    FILE_END_OF_FILE_INFO I;
    I.EndOfFile.QuadPart = NewSize;
    return F->File != INVALID_HANDLE_VALUE &&
           SetFileInformationByHandle(F->File, FileEndOfFileInfo, &I, sizeof I);
}

bool TKSOutputFile::FlushBuffers() {
    return F->File != INVALID_HANDLE_VALUE && FlushFileBuffers(F->File) != 0;
}

bool TKSOutputFile::SetModificationTime(int32_t DosDateTime) {
    FILETIME Utc;
    if (F->File == INVALID_HANDLE_VALUE || !win::DosDateTimeToUtcFileTime(DosDateTime, Utc))
        return false;
    return SetFileTime(F->File, nullptr, nullptr, &Utc) != 0;
}

bool TKSOutputFile::SetUtcModTime(int64_t Seconds, uint32_t Nanoseconds) {
    FILETIME Utc;
    return F->File != INVALID_HANDLE_VALUE && win::UnixTimeToUtcFileTime(Seconds, Nanoseconds, Utc) &&
           SetFileTime(F->File, nullptr, nullptr, &Utc) != 0;
}

bool TKSOutputFile::ApplyAttributes(uint32_t Attr, uint8_t /*HostByte*/, bool /*RightsGiven*/) {
    // Only the DOS bits: the upper 16 bits that Unix-made archives fill with the file mode mean
    // other things to Windows and must never reach it.
    constexpr DWORD kSettable =
        FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE;
    if (F->File == INVALID_HANDLE_VALUE)
        return false;
    FILE_BASIC_INFO I{};
    I.FileAttributes = static_cast<DWORD>(Attr) & kSettable;
    if (I.FileAttributes == 0)
        I.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return SetFileInformationByHandle(F->File, FileBasicInfo, &I, sizeof I) != 0;
}

bool TKSOutputFile::Commit(const TKSString& Name, bool Replace) {
    if (F->File == INVALID_HANDLE_VALUE || Name.empty())
        return false;
    const std::wstring Target = F->Folderpath + win::ToW(Name);
    const std::wstring Temp = F->Folderpath + F->Temp;
    CloseHandle(F->File);
    F->File = INVALID_HANDLE_VALUE;
    // A read-only target cannot be replaced: its attribute is cleared only now, and put back when
    // the move fails. A reparse point at the name is replaced, never followed.
    const DWORD Old = GetFileAttributesW(Target.c_str());
    const bool ClearRO = Replace && Old != INVALID_FILE_ATTRIBUTES && (Old & FILE_ATTRIBUTE_READONLY) &&
                         !(Old & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY));
    if (ClearRO)
        SetFileAttributesW(Target.c_str(), Old & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    // Without MOVEFILE_REPLACE_EXISTING the move fails when a file stands at the target.
    if (!MoveFileExW(Temp.c_str(), Target.c_str(), Replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        if (ClearRO)
            SetFileAttributesW(Target.c_str(), Old);
        F->Release(false);
        return false;
    }
    F->Exists = false;
    F->Release(true);
    return true;
}

void TKSOutputFile::Discard() {
    if (F)
        F->Release(false);
}

// ---- interrupts --------------------------------------------------------------------------------

TKSString KSNextTemporaryName() {
    return win::FromW(TempNameFor(GTempCounter.load()));
}

void KSRemoveLiveTemporaries() noexcept {
    GLive.ForEachLive([](const TLiveTemporary& T) { MarkForDeletion(T.File); });
}

namespace {

// The file KSRemoveOnInterrupt names, as a fixed buffer the handler can read.
wchar_t GInterruptFile[32768];
std::atomic<bool> GInterruptFileSet{false};

BOOL WINAPI OnConsoleControl(DWORD Event) {
    int Signal = 0;
    switch (Event) {
    case CTRL_C_EVENT:
        Signal = 2; // SIGINT
        break;
    case CTRL_BREAK_EVENT:
        Signal = 21; // SIGBREAK
        break;
    case CTRL_CLOSE_EVENT:
        Signal = 1; // SIGHUP
        break;
    default:
        return FALSE;
    }
    // The temporaries are marked for deletion; ending the process closes them, which removes them.
    KSRemoveLiveTemporaries();
    if (GInterruptFileSet.load())
        DeleteFileW(GInterruptFile);
    ExitProcess(static_cast<UINT>(128 + Signal));
}

} // namespace

void KSRemoveOnInterrupt(const TKSString& FileName) {
    GInterruptFileSet.store(false);
    const std::wstring Path = FileName.empty() ? std::wstring() : win::WinPath(FileName);
    if (Path.empty() || Path.size() >= sizeof GInterruptFile / sizeof GInterruptFile[0])
        return;
    std::copy(Path.begin(), Path.end(), GInterruptFile);
    GInterruptFile[Path.size()] = L'\0';
    GInterruptFileSet.store(true);
}

void KSInstallInterruptCleanup() {
    static std::atomic<bool> Installed{false};
    if (!Installed.exchange(true))
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

} // namespace ks
