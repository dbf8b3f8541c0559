// KSWinFileStream.cpp -- TKSFileStream on Win32 file handles with the system's real share modes.
//
// Access: fmOpenRead, fmOpenWrite, fmOpenReadWrite. Sharing: fmShareCompat and fmShareExclusive
// share nothing, fmShareDenyWrite lets others read, fmShareDenyRead lets others write,
// fmShareDenyNone lets others do anything (read, write, delete, rename). fmCreate creates or
// truncates with read-write access and no sharing: a file that another process holds open fails
// with a sharing violation and is left untouched, because CREATE_ALWAYS truncates only after the
// share check has passed.
#include <cstdint>

#include "platform/KSStreams.h"
#include "platform/KSStrings.h"
#include "platform/win32/KSWinInternal.h"

namespace ks {

namespace {

// ReadFile and WriteFile take 32-bit counts.
constexpr int64_t kMaxChunk = 1 << 30;

// Every member below reaches the Win32 handle through this, turning the int slot kept in FFd back
// into a HANDLE.
HANDLE H(int Slot) {
    return win::SlotToHandle(Slot);
}

// Error messages show the name in UTF-8 between double quotes.
std::string Quoted(const TKSString& FileName) {
    return "\"" + WideToUtf8(FileName) + "\"";
}

} // namespace

// Opens or creates the file by mapping Mode onto CreateFileW's access, share and disposition
// values; FFd is set only after the open succeeds, and any failure leaves the constructor by an
// exception.
TKSFileStream::TKSFileStream(const TKSString& FileName, uint16_t Mode) : FFileName(FileName), FMode(Mode) {
    const bool Create = Mode == fmCreate;
    // Never returns: it always throws, EFCreateError for fmCreate and EFOpenError otherwise, with
    // the sharing or lock violation text or the system's own text both in the message and in
    // SystemReason.
    auto Fail = [&](DWORD Err) {
        const std::string Detail = Err == ERROR_SHARING_VIOLATION || Err == ERROR_LOCK_VIOLATION
                                       ? std::string("The file is in use by another process.")
                                       : win::SysErrorMessage(Err);
        const std::string Msg = std::string(Create ? "Cannot create file " : "Cannot open file ") +
                                Quoted(FileName) + ". " + Detail;
        if (Create) {
            EFCreateError E(Msg);
            E.SystemReason = Detail;
            throw E;
        }
        EFOpenError E(Msg);
        E.SystemReason = Detail;
        throw E;
    };
    // An empty name is reported as not found without asking the system.
    if (FileName.empty())
        Fail(ERROR_FILE_NOT_FOUND);

    // These defaults are fmCreate's (read-write, nothing shared, create or truncate); only the
    // open path below overrides them.
    DWORD Access = GENERIC_READ | GENERIC_WRITE, Share = 0, Disposition = CREATE_ALWAYS;
    if (!Create) {
        // The low two bits choose the access; a value not listed is refused as an invalid
        // parameter.
        switch (Mode & 0x03) {
        case fmOpenRead:
            Access = GENERIC_READ;
            break;
        case fmOpenWrite:
            Access = GENERIC_WRITE;
            break;
        case fmOpenReadWrite:
            Access = GENERIC_READ | GENERIC_WRITE;
            break;
        default:
            Fail(ERROR_INVALID_PARAMETER);
        }
        // Bits 4 to 7 choose the sharing; any value not listed shares nothing.
        switch (Mode & 0xF0) {
        case fmShareDenyWrite:
            Share = FILE_SHARE_READ;
            break;
        case fmShareDenyRead:
            Share = FILE_SHARE_WRITE;
            break;
        case fmShareDenyNone:
            Share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
            break;
        default: // fmShareCompat, fmShareExclusive
            Share = 0;
            break;
        }
        // Opening never creates: a missing file fails here.
        Disposition = OPEN_EXISTING;
    }
    const HANDLE Handle = CreateFileW(win::WinPath(FileName).c_str(), Access, Share, nullptr, Disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Handle == INVALID_HANDLE_VALUE)
        Fail(GetLastError());
    FFd = win::HandleToSlot(Handle);
}

TKSFileStream::~TKSFileStream() {
    if (FFd != -1)
        CloseHandle(H(FFd));
}

// ReadFile takes a 32-bit count, so a request is split into chunks of at most 1 GiB (3 GiB takes
// three calls); a zero read (end of file) or a failed call ends the loop, and the bytes read so
// far are returned.
int64_t TKSFileStream::Read(void* Buffer, int64_t Count) {
    auto* P = static_cast<char*>(Buffer);
    int64_t Done = 0;
    while (Done < Count) {
        const DWORD Want = static_cast<DWORD>(Count - Done < kMaxChunk ? Count - Done : kMaxChunk);
        DWORD Got = 0;
        if (!ReadFile(H(FFd), P + Done, Want, &Got, nullptr) || Got == 0)
            break;
        Done += Got;
    }
    return Done;
}

// Chunked like Read; a failed or zero-byte write stops the loop, so a result below Count means not
// everything was written.
int64_t TKSFileStream::Write(const void* Buffer, int64_t Count) {
    const auto* P = static_cast<const char*>(Buffer);
    int64_t Done = 0;
    while (Done < Count) {
        const DWORD Want = static_cast<DWORD>(Count - Done < kMaxChunk ? Count - Done : kMaxChunk);
        DWORD Put = 0;
        if (!WriteFile(H(FFd), P + Done, Want, &Put, nullptr) || Put == 0)
            break;
        Done += Put;
    }
    return Done;
}

// Returns the new position counted from the start of the file, whatever Origin was.
int64_t TKSFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    const DWORD Method = Origin == TSeekOrigin::soBeginning
                             ? FILE_BEGIN
                             : (Origin == TSeekOrigin::soCurrent ? FILE_CURRENT : FILE_END);
    LARGE_INTEGER Move, Now;
    Move.QuadPart = Offset;
    if (!SetFilePointerEx(H(FFd), Move, &Now, Method))
        throw EStreamError("Cannot seek in file " + Quoted(FFileName) + ". " +
                           win::SysErrorMessage(GetLastError()));
    return Now.QuadPart;
}

int64_t TKSFileStream::Size() {
    LARGE_INTEGER S;
    if (!GetFileSizeEx(H(FFd), &S))
        throw EStreamError("Cannot read the size of file " + Quoted(FFileName) + ". " +
                           win::SysErrorMessage(GetLastError()));
    return S.QuadPart;
}

// SetEndOfFile cuts or extends at the file pointer, so the pointer is moved to NewSize first and
// then put back, no further than the new end: position 100 with a new size of 40 ends at 40.
void TKSFileStream::SetSize(int64_t NewSize) {
    if (NewSize < 0)
        throw EWriteError("Cannot set the size of file " + Quoted(FFileName) + ". " +
                          win::SysErrorMessage(ERROR_INVALID_PARAMETER));
    const int64_t Old = Position();
    Seek(NewSize, TSeekOrigin::soBeginning);
    if (!SetEndOfFile(H(FFd))) {
        const DWORD Err = GetLastError();
        // On failure the old position is restored before the exception, so the stream stays where
        // it was.
        Seek(Old, TSeekOrigin::soBeginning);
        throw EWriteError("Cannot set the size of file " + Quoted(FFileName) + ". " +
                          win::SysErrorMessage(Err));
    }
    Seek(Old < NewSize ? Old : NewSize, TSeekOrigin::soBeginning);
}

bool TKSFileStream::FlushBuffers() {
    return FlushFileBuffers(H(FFd)) != 0;
}

// Only the last-write time changes; null pointers leave the creation and access times as they are.
bool TKSFileStream::SetDosDateTime(int32_t DosDateTime) {
    FILETIME Utc;
    if (!win::DosDateTimeToUtcFileTime(DosDateTime, Utc))
        return false;
    return SetFileTime(H(FFd), nullptr, nullptr, &Utc) != 0;
}

bool TKSFileStream::SetUtcModTime(int64_t Seconds, uint32_t Nanoseconds) {
    // FILETIME counts 100-ns units from 1601-01-01 UTC; times before that cannot be set.
    constexpr int64_t UnixEpoch = 116444736000000000LL;
    constexpr int64_t UnitsPerSecond = 10000000;
    // The lower bound is the 1601 start of FILETIME; the upper bound keeps Seconds times 10^7 plus
    // the epoch offset below INT64_MAX.
    if (Nanoseconds > 999999999u || Seconds < -UnixEpoch / UnitsPerSecond ||
        Seconds > (INT64_MAX - UnixEpoch) / UnitsPerSecond - 1)
        return false;
    // Nanoseconds are cut to 100-ns units: Seconds 1 with 250 ns gives 10000002 units past the
    // epoch offset.
    const int64_t Units = Seconds * UnitsPerSecond + Nanoseconds / 100 + UnixEpoch;
    if (Units < 0)
        return false;
    FILETIME Utc;
    Utc.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(Units) & 0xFFFFFFFFu);
    Utc.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(Units) >> 32);
    return SetFileTime(H(FFd), nullptr, nullptr, &Utc) != 0;
}

// -1 when the time cannot be read.
int32_t TKSFileStream::GetDosDateTime() {
    FILETIME Write;
    if (!GetFileTime(H(FFd), nullptr, nullptr, &Write))
        return -1;
    return win::UtcFileTimeToDosDateTime(Write);
}

// Windows files have no permission bits to give at creation: the caller applies the stored
// attributes afterwards (CreatedWithRights stays false).
TKSFileStream::TKSFileStream(const TKSString& FileName, uint16_t Mode, uint32_t)
    : TKSFileStream(FileName, Mode) {}

} // namespace ks
