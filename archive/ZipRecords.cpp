// ZipRecords.cpp -- byte-exact decoding of the ZIP records, and the empty archive's end record.
#include "archive/ZipRecords.h"

#include <algorithm>

#include "archive/KSByteCursor.h"

namespace ks {

// Fewer than four bytes never match; otherwise the first four bytes are read little-endian and
// compared.
bool HasSignature(std::span<const uint8_t> Bytes, uint32_t Signature) noexcept {
    return Bytes.size() >= 4 && KSGetLE32(Bytes.data()) == Signature;
}

// Builds the end record of an archive with no entries: zero counts, zero directory size, and the
// directory start at Position. The volume is clamped into [0, KSZip64Marker16], so -1 becomes 0.
TKSZipCentralDirEnd MakeEmptyCentralDirEnd(int32_t VolumeNumber, uint64_t Position) noexcept {
    TKSZipCentralDirEnd R;
    const int32_t Volume = std::clamp<int32_t>(VolumeNumber, 0, KSZip64Marker16);
    R.diskNumber = R.startDiskNumber = static_cast<uint16_t>(Volume);
    R.entriesOnDisk = R.entriesCentralDir = 0;
    R.centralDirSize = 0;
    // A position beyond 32 bits cannot be stored; the marker says so rather than a wrapped value.
    R.offsetStartDir = Position >= KSZip64Marker32 ? KSZip64Marker32 : static_cast<uint32_t>(Position);
    R.commentLength = 0;
    return R;
}

std::array<uint8_t, KSZipCentralDirEndSize> EncodeEmptyCentralDirEnd(int32_t VolumeNumber,
                                                                     uint64_t Position) noexcept {
    const TKSZipCentralDirEnd R = MakeEmptyCentralDirEnd(VolumeNumber, Position);
    // B starts zeroed, so any byte the field writer leaves untouched stays zero.
    std::array<uint8_t, KSZipCentralDirEndSize> B{};
    TKSZipCentralDirEnd::Fields(R, [&B](const auto&... Field) { KSPutLEValues(B.data(), Field...); });
    return B;
}

// ---- extra fields --------------------------------------------------------------------------

bool TKSExtraFieldWalker::Next(uint16_t& HeaderID, std::span<const uint8_t>& Data) noexcept {
    // FPos never passes FExtra.size(), so this subtraction cannot wrap. With too few bytes left
    // for a header, FPos jumps to the end so every later call also returns false.
    if (FExtra.size() - FPos < KSExtraFieldHeaderSize) {
        FPos = FExtra.size();
        return false;
    }
    const uint8_t* H = FExtra.data() + FPos;
    HeaderID = KSGetLE16(H);
    size_t DataSize = KSGetLE16(H + 2);
    FPos += KSExtraFieldHeaderSize;
    // A declared size larger than what is left is clipped. For example, 10 bytes after the header
    // with a declared 20 gives a 10-byte Data, and FPos reaches the end.
    DataSize = std::min(DataSize, FExtra.size() - FPos);
    Data = FExtra.subspan(FPos, DataSize);
    FPos += DataSize;
    return true;
}

// Each block owns a copy of its bytes, and its size field is the clipped size, not the declared
// one.
std::vector<TKSExtraFieldDataBlock> SplitExtraFields(std::span<const uint8_t> Extra) {
    std::vector<TKSExtraFieldDataBlock> Blocks;
    TKSExtraFieldWalker Walker(Extra);
    uint16_t ID = 0;
    std::span<const uint8_t> Data;
    while (Walker.Next(ID, Data))
        Blocks.push_back(
            {ID, static_cast<uint16_t>(Data.size()), std::vector<uint8_t>(Data.begin(), Data.end())});
    return Blocks;
}

// ---- Zip64 ---------------------------------------------------------------------------------

TKSZip64Presence Zip64PresenceOf(const TKSZipCentralDir& H) noexcept {
    // A field is read from the Zip64 extra data exactly when its header value is the marker. The
    // local header has no offset or disk fields, so those stay false.
    return {H.unCompSize == KSZip64Marker32, H.compSize == KSZip64Marker32, H.relOffsetLH == KSZip64Marker32,
            H.diskNumberStart == KSZip64Marker16};
}

TKSZip64Presence Zip64PresenceOf(const TKSZipFileHeader& H) noexcept {
    return {H.unCompSize == KSZip64Marker32, H.compSize == KSZip64Marker32, false, false};
}

void ReadZip64ExtendedInfo(std::span<const uint8_t> Data, const TKSZip64Presence& P,
                           TKSZip64ExtendedInfo& Info) noexcept {
    TKSByteReader R(Data);
    // A value that does not fit is not taken; the walk stays where it is for the next one, which
    // is narrower only for the disk number.
    if (P.uncompSize)
        (void)R.Read(Info.uncompSize);
    if (P.compSize)
        (void)R.Read(Info.compSize);
    if (P.relOffsetLH)
        (void)R.Read(Info.relOffsetLH);
    if (P.diskNumberStart)
        (void)R.Read(Info.diskNumberStart);
}

// ---- Unicode name field --------------------------------------------------------------------

bool TUnicodeExtendedInfo::Load(const uint8_t* Data, size_t Size) {
    // A null pointer is treated as empty, so the first read fails.
    if (!Data)
        Size = 0;
    TKSByteReader R(std::span<const uint8_t>(Data, Size));
    uint32_t Signature = 0;
    if (!R.Read(Signature))
        return false;
    // The signature is kept even when it is not the expected one, before returning false.
    FAdditionalSignature = Signature;
    uint32_t Count = 0;
    if (Signature != UnicodeAdditionalSignature || !R.Read(Count))
        return false;
    std::span<const uint8_t> Units;
    // The count is checked against the bytes present before anything is allocated.
    if (Count > R.Remaining() / 2 || !R.ReadBytes(size_t{Count} * 2, Units))
        return false;
    TKSString Name(Count, u'\0');
    // Each unit is a little-endian 16-bit value. For example, a count of 3 takes 6 bytes after the
    // 8-byte header.
    for (size_t i = 0; i < Count; ++i)
        Name[i] = static_cast<TKSChar>(KSGetLE16(Units.data() + 2 * i));
    FName = std::move(Name);
    return true;
}

bool TUnicodeExtendedInfo::LoadFromStream(TStream& Stream) {
    const int64_t Size = Stream.Size();
    // An empty stream, or one reporting a negative size, fails.
    if (Size <= 0)
        return false;
    // A name field is at most 65535 bytes; reading more would only waste memory.
    std::vector<uint8_t> Data(static_cast<size_t>(std::min<int64_t>(Size, 0xFFFF)));
    Stream.Seek(0, TSeekOrigin::soBeginning);
    int64_t Got = 0;
    // Read may return fewer bytes than asked, so it is repeated. A zero or negative result ends
    // the loop, and only the bytes read are decoded.
    while (Got < static_cast<int64_t>(Data.size())) {
        const int64_t n = Stream.Read(Data.data() + Got, static_cast<int64_t>(Data.size()) - Got);
        if (n <= 0)
            break;
        Got += n;
    }
    return Load(Data.data(), static_cast<size_t>(Got));
}

// ---- names ---------------------------------------------------------------------------------

std::span<const uint8_t> KSNameBytesUntilZero(std::span<const uint8_t> Name) noexcept {
    // The name ends at the first zero byte; with none, the whole span is returned.
    const auto Zero = std::find(Name.begin(), Name.end(), uint8_t{0});
    return Name.first(static_cast<size_t>(Zero - Name.begin()));
}

} // namespace ks
