// KSItemTime.cpp -- decoding the time extra fields and setting an extracted file's time.
#include "archive/KSItemTime.h"

#include "archive/KSByteCursor.h"
#include "archive/KSDirArray.h"
#include "archive/ZipRecords.h"
#include "platform/KSOutputDir.h"
#include "platform/KSStreams.h"

namespace ks {

namespace {

// 100-ns units between 1601-01-01 and 1970-01-01 (369 years, 89 of them leap years).
constexpr int64_t KSFileTimeUnixEpoch = 116444736000000000LL;
constexpr int64_t KSFileTimeUnitsPerSecond = 10000000;

constexpr uint16_t KSNtfsTimesTag = 1;
constexpr size_t KSNtfsTimesSize = 24;

// The DOS year field counts from 1980; 58 is 2038, the year a signed 32-bit Unix time runs out.
constexpr unsigned KSDosYear2038 = 2038 - 1980;

} // namespace

std::optional<TKSUtcTime> KSDecodeExtendedTimestamp(std::span<const uint8_t> Data, uint16_t DosDate) {
    // Flags byte, then the times its bits name, modification time first. A central header keeps
    // the flags of the local one but only the modification time.
    if (Data.size() < 5 || (Data[0] & 1) == 0)
        return std::nullopt;
    const uint32_t Raw = KSGetLE32(Data.data() + 1);
    int64_t Seconds = static_cast<int32_t>(Raw);
    if (Seconds < 0 && (DosDate >> 9) >= KSDosYear2038)
        Seconds = static_cast<int64_t>(Raw);
    return TKSUtcTime{Seconds, 0};
}

std::optional<TKSUtcTime> KSDecodeNtfsTimes(std::span<const uint8_t> Data) {
    // 4 reserved bytes, then attributes: tag (2), size (2), data.
    size_t Pos = 4;
    while (Pos + 4 <= Data.size()) {
        const uint16_t Tag = KSGetLE16(Data.data() + Pos);
        const uint16_t Size = KSGetLE16(Data.data() + Pos + 2);
        Pos += 4;
        if (Size > Data.size() - Pos)
            return std::nullopt;
        if (Tag == KSNtfsTimesTag && Size >= KSNtfsTimesSize) {
            const uint64_t FileTime = KSGetLE64(Data.data() + Pos);
            if (FileTime == 0 || FileTime > static_cast<uint64_t>(INT64_MAX))
                return std::nullopt;
            const int64_t Since1970 = static_cast<int64_t>(FileTime) - KSFileTimeUnixEpoch;
            // Floor division: a time before 1970 keeps non-negative nanoseconds.
            int64_t Seconds = Since1970 / KSFileTimeUnitsPerSecond;
            int64_t Units = Since1970 % KSFileTimeUnitsPerSecond;
            if (Units < 0) {
                Units += KSFileTimeUnitsPerSecond;
                --Seconds;
            }
            return TKSUtcTime{Seconds, static_cast<uint32_t>(Units * 100)};
        }
        Pos += Size;
    }
    return std::nullopt;
}

std::optional<TKSUtcTime> KSItemModTime(const TDirItem& Item) {
    if (Item.NtfsModTime)
        return Item.NtfsModTime;
    return Item.UnixModTime;
}

namespace {

// Both output kinds set times the same way: the exact time first, the DOS time as the fallback.
template <class TOut> bool SetModTime(TOut& Out, const TDirItem& Item, bool (TOut::*SetDos)(int32_t)) {
    if (const auto Exact = KSItemModTime(Item);
        Exact && Out.SetUtcModTime(Exact->Seconds, Exact->Nanoseconds))
        return true;
    return (Out.*SetDos)(KSDosDateTime(Item.CentralDir.lastModTime, Item.CentralDir.lastModDate));
}

} // namespace

bool KSSetItemModTime(TKSFileStream& Out, const TDirItem& Item) {
    return SetModTime(Out, Item, &TKSFileStream::SetDosDateTime);
}

bool KSSetItemModTime(TKSOutputFile& Out, const TDirItem& Item) {
    return SetModTime(Out, Item, &TKSOutputFile::SetModificationTime);
}

} // namespace ks
