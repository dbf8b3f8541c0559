// KSWinDosTime.cpp -- DOS date-times (local time) <-> UTC through the system's time-zone rules.
//
// The local time is converted with the daylight-saving rule in force on that date
// (TzSpecificLocalTimeToSystemTime / SystemTimeToTzSpecificLocalTime), not with today's offset as
// LocalFileTimeToFileTime would: an item stamped 12:00 in July reads 12:00 again after
// extraction in January. A local time inside the spring-forward gap resolves forward.
#include "platform/KSDosTime.h"
#include "platform/win32/KSWinInternal.h"

namespace ks {

namespace win {

namespace {

// 100-ns intervals between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
// kUnixEpochTicks / kTicksPerSecond = 11644473600 seconds between the two epochs.
constexpr int64_t kTicksPerSecond = 10000000LL;

// Joins the two 32-bit halves into one count of 100-ns ticks since 1601 UTC.
int64_t Ticks(const FILETIME& Ft) {
    return static_cast<int64_t>((static_cast<uint64_t>(Ft.dwHighDateTime) << 32) | Ft.dwLowDateTime);
}

// The inverse of Ticks: the low 32 bits and the high 32 bits.
FILETIME FromTicks(int64_t T) {
    FILETIME Ft;
    Ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(T) & 0xFFFFFFFFu);
    Ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(T) >> 32);
    return Ft;
}

constexpr TKSDateTimeParts kFirst{1980, 1, 1, 0, 0, 0};
// DOS keeps seconds in two-second steps, so 58 is the last second it can hold.
constexpr TKSDateTimeParts kLast{2107, 12, 31, 23, 59, 58};

// V starts at 0 and is returned as KSEncodeDosDateTime left it.
int32_t Encode(const TKSDateTimeParts& P) {
    int32_t V = 0;
    KSEncodeDosDateTime(P, V);
    return V;
}

} // namespace

int64_t UtcFileTimeToUnixSeconds(const FILETIME& Utc) {
    const int64_t Since1970 = Ticks(Utc) - kUnixEpochTicks;
    const int64_t Whole = Since1970 / kTicksPerSecond;
    // This rounds toward minus infinity, unlike plain division: -5 ticks gives Whole 0 with
    // remainder -5, so the result is -1.
    return Since1970 % kTicksPerSecond < 0 ? Whole - 1 : Whole;
}

bool UnixTimeToUtcFileTime(int64_t Seconds, uint32_t Nanoseconds, FILETIME& Utc) {
    constexpr int64_t UnixEpoch = 116444736000000000LL;
    constexpr int64_t UnitsPerSecond = 10000000;
    // The lower bound is -11644473600 s, which is 1601, the FILETIME origin. The upper bound keeps
    // Seconds * UnitsPerSecond + UnixEpoch inside int64_t.
    if (Nanoseconds > 999999999u || Seconds < -UnixEpoch / UnitsPerSecond ||
        Seconds > (INT64_MAX - UnixEpoch) / UnitsPerSecond - 1)
        return false;
    // Nanoseconds are truncated to 100-ns units. For example, 0 s and 1500 ns give UnixEpoch + 15.
    const int64_t Units = Seconds * UnitsPerSecond + Nanoseconds / 100 + UnixEpoch;
    if (Units < 0)
        return false;
    Utc.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(Units) & 0xFFFFFFFFu);
    Utc.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(Units) >> 32);
    return true;
}

bool DosDateTimeToUtcFileTime(int32_t DosDateTime, FILETIME& Utc) {
    if (!KSIsValidDosDateTime(DosDateTime))
        return false;
    FILETIME Local;
    const auto U = static_cast<uint32_t>(DosDateTime);
    // The high word holds the date and the low word the time. The FILETIME produced here is still
    // local time.
    if (!DosDateTimeToFileTime(static_cast<WORD>(U >> 16), static_cast<WORD>(U & 0xFFFF), &Local))
        return false;
    SYSTEMTIME LocalSt, UtcSt;
    if (!FileTimeToSystemTime(&Local, &LocalSt) ||
        !TzSpecificLocalTimeToSystemTime(nullptr, &LocalSt, &UtcSt))
        return false;
    return SystemTimeToFileTime(&UtcSt, &Utc) != 0;
}

// If a conversion fails, the result clamps to the DOS range end on the same side of 1970. Years
// outside 1980..2107 clamp to kFirst or kLast, and a leap second 60 becomes 59.
int32_t UtcFileTimeToDosDateTime(const FILETIME& Utc) {
    SYSTEMTIME UtcSt, LocalSt;
    if (!FileTimeToSystemTime(&Utc, &UtcSt) || !SystemTimeToTzSpecificLocalTime(nullptr, &UtcSt, &LocalSt))
        return Encode(Ticks(Utc) < kUnixEpochTicks ? kFirst : kLast);
    if (LocalSt.wYear < 1980)
        return Encode(kFirst);
    if (LocalSt.wYear > 2107)
        return Encode(kLast);
    return Encode({LocalSt.wYear, LocalSt.wMonth, LocalSt.wDay, LocalSt.wHour, LocalSt.wMinute,
                   LocalSt.wSecond > 59 ? 59 : LocalSt.wSecond});
}

} // namespace win

bool KSDosDateTimeToUnixTime(int32_t DosDateTime, int64_t& UnixTime) {
    FILETIME Utc;
    if (!win::DosDateTimeToUtcFileTime(DosDateTime, Utc))
        return false;
    // Plain division is exact here because the FILETIME holds whole seconds, all after 1970.
    UnixTime = (win::Ticks(Utc) - win::kUnixEpochTicks) / win::kTicksPerSecond;
    return true;
}

bool KSUnixTimeToLocalParts(int64_t UnixTime, TKSDateTimeParts& Parts) {
    constexpr int64_t kMinUnix = -win::kUnixEpochTicks / win::kTicksPerSecond;
    constexpr int64_t kMaxUnix = (INT64_MAX - win::kUnixEpochTicks) / win::kTicksPerSecond;
    // Both bounds are excluded, so the tick arithmetic below cannot overflow and stays at or above
    // 1601.
    if (UnixTime <= kMinUnix || UnixTime >= kMaxUnix)
        return false;
    const FILETIME Utc = win::FromTicks(UnixTime * win::kTicksPerSecond + win::kUnixEpochTicks);
    SYSTEMTIME UtcSt, LocalSt;
    if (!FileTimeToSystemTime(&Utc, &UtcSt) || !SystemTimeToTzSpecificLocalTime(nullptr, &UtcSt, &LocalSt))
        return false;
    Parts = {LocalSt.wYear, LocalSt.wMonth,  LocalSt.wDay,
             LocalSt.wHour, LocalSt.wMinute, LocalSt.wSecond > 59 ? 59 : LocalSt.wSecond};
    return true;
}

int32_t KSUnixTimeToDosDateTime(int64_t UnixTime) {
    // FILETIME covers 1601..30828; anything outside clamps to the DOS range's ends anyway.
    constexpr int64_t kMinUnix = -win::kUnixEpochTicks / win::kTicksPerSecond;
    constexpr int64_t kMaxUnix = (INT64_MAX - win::kUnixEpochTicks) / win::kTicksPerSecond;
    // Times past either FILETIME bound go straight to the DOS range ends without any time-zone
    // conversion.
    if (UnixTime <= kMinUnix)
        return win::Encode(win::kFirst);
    if (UnixTime >= kMaxUnix)
        return win::Encode(win::kLast);
    return win::UtcFileTimeToDosDateTime(
        win::FromTicks(UnixTime * win::kTicksPerSecond + win::kUnixEpochTicks));
}

} // namespace ks
