// KSItemTime.h -- an item's modification time as exact UTC, from the extra fields that carry one,
// and setting an extracted file's time from it.
//
// Two extra fields hold the time independently of any time zone: the extended timestamp field
// 0x5455 (Unix seconds, signed 32-bit) and the NTFS field 0x000A (attribute tag 1: 100-ns units
// since 1601-01-01 UTC). The DOS date and time of the headers are local time of whoever wrote the
// archive, so a file extracted in another zone would be off by the difference; they stay the
// fallback when neither field is present. omIfNewer / omIfOlder keep comparing DOS values.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace ks {

struct TDirItem;
class TKSFileStream;
class TKSOutputFile;

// A point in time: seconds since 1970-01-01 00:00:00 UTC and the nanoseconds within that second.
struct TKSUtcTime {
    int64_t Seconds = 0;
    uint32_t Nanoseconds = 0; // 0..999999999
    bool operator==(const TKSUtcTime&) const = default;
};

// An optional TKSUtcTime in 12 bytes instead of 24: every directory item holds two, and a large
// directory is mostly its items. It reads as std::optional<TKSUtcTime> does; the top bit of the
// stored nanoseconds (never above 999,999,999) says whether a time is there.
#pragma pack(push, 4)
class TKSOptionalUtcTime {
public:
    TKSOptionalUtcTime() = default;
    TKSOptionalUtcTime(const std::optional<TKSUtcTime>& Time) { *this = Time; }
    TKSOptionalUtcTime& operator=(const std::optional<TKSUtcTime>& Time) {
        FSeconds = Time ? Time->Seconds : 0;
        FNanoseconds = Time ? (Time->Nanoseconds & ~kPresent) | kPresent : 0;
        return *this;
    }
    bool has_value() const noexcept { return (FNanoseconds & kPresent) != 0; }
    explicit operator bool() const noexcept { return has_value(); }
    // The time; only where has_value().
    TKSUtcTime operator*() const noexcept { return {FSeconds, FNanoseconds & ~kPresent}; }
    operator std::optional<TKSUtcTime>() const {
        return has_value() ? std::optional<TKSUtcTime>(**this) : std::nullopt;
    }
    bool operator==(const TKSOptionalUtcTime&) const = default;

private:
    static constexpr uint32_t kPresent = 0x80000000u;
    int64_t FSeconds = 0;
    uint32_t FNanoseconds = 0;
};
#pragma pack(pop)
static_assert(sizeof(TKSOptionalUtcTime) == 12);

// The modification time of a 0x5455 field's data, when its flags say one is there (bit 0) and the
// data holds it. DosDate (the header's date) resolves the 32-bit value's sign: a negative value
// is read as unsigned when the DOS date lies in 2038 or later (a writer past 2038 stores the low
// 32 bits of its time).
std::optional<TKSUtcTime> KSDecodeExtendedTimestamp(std::span<const uint8_t> Data, uint16_t DosDate);

// The modification time of a 0x000A field's data: its attribute with tag 1 (at least 24 bytes:
// modification, access and creation time). A zero time counts as absent.
std::optional<TKSUtcTime> KSDecodeNtfsTimes(std::span<const uint8_t> Data);

// The item's exact modification time: the NTFS time (100 ns) when there is one, else the
// extended timestamp (seconds), else none (the DOS date and time are all there is).
std::optional<TKSUtcTime> KSItemModTime(const TDirItem& Item);

// Gives the open output file the item's modification time: the exact one when the item has it
// and the system takes it, otherwise the DOS date and time read as local time. False when
// neither could be set.
bool KSSetItemModTime(TKSFileStream& Out, const TDirItem& Item);
bool KSSetItemModTime(TKSOutputFile& Out, const TDirItem& Item);

} // namespace ks
