// DirLoad.cpp -- LoadDir: the central directory read into the directory array, names and extra
// fields interpreted, the stub in front of the archive measured and the offsets corrected, and
// the plausibility check.
#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "archive/DirStreamIO.h"
#include "archive/KSBaseArchiver.h"
#include "archive/KSByteCursor.h"
#include "archive/KSCRC32.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSItemTime.h"
#include "platform/KSFiles.h"
#include "platform/KSStrings.h"

namespace ks {

namespace {

// Info-ZIP's Unicode Path extra field: version 1, CRC-32 of the header name bytes, UTF-8 name.
constexpr uint16_t KSUnicodePathExtraFieldHeaderID = 0x7075;

constexpr uint32_t KSDirectoryAttr = 0x10;

// Bytes 0x20..0x7E mean the same characters in every single-byte code page the engine converts,
// so such names skip the code-page tables.
bool IsPlainAscii(std::span<const uint8_t> Bytes) {
    for (uint8_t b : Bytes)
        if (b < 0x20 || b > 0x7E)
            return false;
    return true;
}

// Hosts of "version made by" whose tools store names in the user's locale, which there is UTF-8
// nearly everywhere, often without setting bit 11 or adding a Unicode field.
// (KSHostUnix = 3 comes with the attribute rules.)
constexpr uint8_t KSHostMacOSX = 19;

// Whether a name without flag bit 11 and without a Unicode field is read as UTF-8: only valid
// UTF-8 holding at least one non-ASCII character (a pure ASCII name reads the same either way).
// Names from other hosts (MS-DOS, NTFS...) keep the code pages: there the bytes are an OEM name,
// and OEM text that happens to form valid UTF-8 must not change meaning.
bool ReadsAsUtf8(TKSNameEncoding Encoding, uint16_t VersionMadeBy, std::string_view Name) {
    if (Encoding == neOem)
        return false;
    if (std::none_of(Name.begin(), Name.end(), [](char c) { return static_cast<uint8_t>(c) >= 0x80; }) ||
        !IsValidUtf8(Name))
        return false;
    if (Encoding == neUtf8)
        return true;
    const uint8_t Host = static_cast<uint8_t>(VersionMadeBy >> 8);
    return Host == KSHostUnix || Host == KSHostMacOSX;
}

// Some Windows tools store a backslash as the separator. Extraction splits paths at both
// characters, so every name is given in its "/" form: listed, matched by masks and extracted alike.
TKSString WithSlashes(TKSString Name) {
    std::replace(Name.begin(), Name.end(), u'\\', u'/');
    return Name;
}

// The item's StoredNameCrc. Most names are their stored bytes, and comparing is cheaper than a
// checksum: two names that are equal and both their stored bytes came from equal bytes.
uint32_t StoredNameTag(std::span<const uint8_t> RawName, const TKSString& Name) {
    if (RawName.size() == Name.size()) {
        size_t i = 0;
        while (i < RawName.size() && RawName[i] == Name[i] && RawName[i] >= 0x20 && RawName[i] <= 0x7E)
            ++i;
        if (i == RawName.size())
            return 0;
    }
    return ~CRC32Bulk(0xFFFFFFFFu, RawName.data(), RawName.size());
}

} // namespace

// ---- names and extra fields --------------------------------------------------------------------

TKSString TKSDirManager::DecodeName(std::span<const uint8_t> RawName, const TKSZipCentralDir& Header) const {
    // The stored name ends at its first zero byte.
    const std::span<const uint8_t> Bytes = KSNameBytesUntilZero(RawName);
    if (Bytes.empty())
        return TKSString();
    const std::string_view View(reinterpret_cast<const char*>(Bytes.data()), Bytes.size());
    if (IsPlainAscii(Bytes)) {
        TKSString Name(Bytes.begin(), Bytes.end());
        if (View.find('\\') != std::string_view::npos)
            std::replace(Name.begin(), Name.end(), u'\\', u'/');
        return Name;
    }
    // Bit 11 declares a UTF-8 name; a name that is not valid UTF-8 goes through the code pages.
    if ((Header.genPurposeFlag & KSFlagUtf8Names) != 0 && IsValidUtf8(View))
        return WithSlashes(Utf8ToWide(View));
    if (ReadsAsUtf8(NameEncoding(), Header.versionMadeBy, View))
        return WithSlashes(Utf8ToWide(View));
    // OEM bytes go straight to UTF-16: a detour through the ANSI code page would turn every
    // character that page lacks (all of Cyrillic or Greek against 1252) into "?", and names that
    // differ only there into one name.
    return WithSlashes(OEMFileNames() ? KSOemToWide(View) : KSAnsiToWide(View));
}

void TKSDirManager::ReadExtraFields(TDirItem& Item, std::span<const uint8_t> Extra, bool LocalHeader,
                                    std::span<const uint8_t> RawName, TKSNameOverrides& Names) {
    TKSZip64Presence Presence;
    if (LocalHeader) {
        TKSZipFileHeader Local;
        Local.compSize = Item.CentralDir.compSize;
        Local.unCompSize = Item.CentralDir.unCompSize;
        Presence = Zip64PresenceOf(Local);
    } else {
        Presence = Zip64PresenceOf(Item.CentralDir);
    }

    // A tail of 1 to 3 bytes cannot hold a block header: the walk ends there and the bytes are
    // skipped, so the rest of the item stays aligned.
    TKSExtraFieldWalker Walker(Extra);
    uint16_t HeaderID = 0;
    std::span<const uint8_t> Data;
    while (Walker.Next(HeaderID, Data)) {
        // An empty block carries nothing to keep; keeping thousands of them would cost eight
        // times their size in memory.
        if (!Data.empty()) {
            TKSExtraFieldDataBlock Block;
            Block.headerID = HeaderID;
            Block.dataSize = static_cast<uint16_t>(Data.size());
            Block.pData.assign(Data.begin(), Data.end());
            Item.ExtraFields.push_back(std::move(Block));
        }

        switch (HeaderID) {
        case Zip64ExtraFieldHeaderID:
            ReadZip64ExtendedInfo(Data, Presence, Item.Zip64ExtInfo);
            Item.bHugeFile = true;
            break;
        case UnicodeExtraFieldHeaderID: {
            TUnicodeExtendedInfo Info;
            if (Info.Load(Data))
                Names.Unicode = std::move(Info.FName);
            break;
        }
        case KSUnicodePathExtraFieldHeaderID: {
            // Version 1 only, and only while it still describes the header name (its CRC-32).
            if (Data.size() < 5 || Data[0] != 1)
                break;
            const uint32_t Stored = KSGetLE32(Data.data() + 1);
            const uint32_t Actual = ~CRC32Bulk(0xFFFFFFFFu, RawName.data(), RawName.size());
            const std::string_view Utf8(reinterpret_cast<const char*>(Data.data() + 5), Data.size() - 5);
            if (Stored == Actual && IsValidUtf8(Utf8))
                Names.UnicodePath = Utf8ToWide(Utf8);
            break;
        }
        case KSExtendedTimestampHeaderID:
            // The central header's time wins over the local header's.
            if (!Item.UnixModTime || !LocalHeader)
                if (auto T = KSDecodeExtendedTimestamp(Data, Item.CentralDir.lastModDate))
                    Item.UnixModTime = T;
            break;
        case KSNtfsExtraFieldHeaderID:
            if (!Item.NtfsModTime || !LocalHeader)
                if (auto T = KSDecodeNtfsTimes(Data))
                    Item.NtfsModTime = T;
            break;
        case AesExtraFieldHeaderID: {
            TKSAesExtraField Aes;
            if (Item.CentralDir.extractVersion < KSAesExtractVersionLimit && DecodeAesExtraField(Data, Aes)) {
                if (Aes.strength >= 1 && Aes.strength <= 3)
                    Item.KSEncryptionAlgorithm = static_cast<TKSCryptoAlgorithm>(Aes.strength);
                Item.CompressionMethod = Aes.compressionMethod;
            }
            break;
        }
        default:
            break;
        }
    }
}

TKSString TKSDirManager::ItemName(const TDirItem& Item, std::span<const uint8_t> RawName,
                                  TKSNameOverrides& Names) const {
    if (Names.Unicode)
        return WithSlashes(std::move(*Names.Unicode));
    if (Names.UnicodePath)
        return WithSlashes(std::move(*Names.UnicodePath));
    return DecodeName(RawName, Item.CentralDir);
}

// ---- reading the central directory -----------------------------------------------------------

void TKSDirManager::ReadItem(int32_t Index, TKSVolumeNumberInfo& LoadVolume, TKSBlockReader& Reader) {
    if (IsSpanned() && Reader.Remaining() < static_cast<int64_t>(KSZipCentralDirSize)) {
        // The directory continues on the next volume.
        LoadVolume.SetVolumeNumber(LoadVolume.VolumeNumber() + 1);
        OpenVolume(&LoadVolume);
        Reader.Reset(FCompressedStream, 0);
    }
    if (Index == 0)
        CentralDirOffset = Reader.Position();

    PDirItem Item = CDir.GetItemPtr(Index);
    (void)DecodeRecord(std::span<const uint8_t>(Reader.Need(KSZipCentralDirSize), KSZipCentralDirSize),
                       Item->CentralDir);
    const uint8_t* Variable = Reader.Need(static_cast<size_t>(Item->CentralDir.nameLength) +
                                          Item->CentralDir.extraLength + Item->CentralDir.commentLength);
    CDir.SetItemName(Index, FillItem(*Item, Variable));
}

TKSString TKSDirManager::FillItem(TDirItem& Item, const uint8_t* Variable) {
    Item.CompressionMethod = Item.CentralDir.compMethod;
    const size_t NameLength = Item.CentralDir.nameLength;
    const size_t ExtraLength = Item.CentralDir.extraLength;
    const size_t CommentLength = Item.CentralDir.commentLength;
    const std::span<const uint8_t> RawName(Variable, NameLength);

    TKSNameOverrides Names;
    Item.PresetZip64Values();
    if (ExtraLength > 0) {
        Item.bHugeFile = false;
        ReadExtraFields(Item, std::span<const uint8_t>(Variable + NameLength, ExtraLength), false, RawName,
                        Names);
    }
    if (CommentLength > 0)
        Item.Comment.assign(reinterpret_cast<const char*>(Variable + NameLength + ExtraLength),
                            CommentLength);
    else
        Item.Comment.clear();
    TKSString Name = ItemName(Item, RawName, Names);
    Item.StoredNameCrc = StoredNameTag(RawName, Name);
    return Name;
}

void TKSDirManager::LoadDir() {
    InitCentralDirEnd();
    StubSize = 0;
    CentralDirOffset = 0;
    FDamage = TKSDirDamage{};
    Extents.Reset();

    int64_t p = -1;
    TKSZipCentralDirEnd Found;
    if (GetCentralDirEnd(Found, p, ZipCentralDirEndSignature)) {
        CentralDirEnd = Found;
        LoadDirFrom(p);
        return;
    }
    // Bytes appended after a sound archive hide its end record from the exact search. When the
    // directory of the nearest end record then reads cleanly, the bytes are only noted; anything
    // else goes to the rebuild, as a missing end record does.
    int64_t Trailing = 0;
    if (!IsSpanned() && FindEndRecordBeforeTrailingBytes(Found, p, Trailing)) {
        const AnsiString Comment = ArchiveComment;
        try {
            CentralDirEnd = Found;
            LoadDirFrom(p);
            if (!FDamage.Rebuilt && !FDamage.CountMismatch()) {
                FDamage.TrailingBytes = Trailing;
                return;
            }
        } catch (...) {
        }
        InitCentralDirEnd();
        StubSize = 0;
        ArchiveComment = Comment;
    }
    TryToBuildCentralDir();
}

bool TKSDirManager::FindEndRecordBeforeTrailingBytes(TKSZipCentralDirEnd& DirEnd, int64_t& Position,
                                                     int64_t& TrailingBytes) {
    Position = -1;
    TKSStreamPositionKeeper Keep(FCompressedStream);
    const int64_t Size = FCompressedStream->Size();
    const int64_t Window = std::min<int64_t>(Size, 65600);
    if (Window < static_cast<int64_t>(KSZipCentralDirEndSize))
        return false;
    std::vector<uint8_t> Buffer(static_cast<size_t>(Window));
    const int64_t WindowStart = Size - Window;
    if (!KSReadAt(FCompressedStream, WindowStart, Buffer.data(), Buffer.size()))
        return false;
    for (int64_t k = Window - static_cast<int64_t>(KSZipCentralDirEndSize); k >= 0; --k) {
        const uint8_t* b = Buffer.data() + k;
        if (!HasSignature(std::span<const uint8_t>(b, 4), ZipCentralDirEndSignature))
            continue;
        TKSZipCentralDirEnd Candidate;
        if (!DecodeRecord(std::span<const uint8_t>(b, KSZipCentralDirEndSize), Candidate))
            continue;
        const int64_t After = Window - k - static_cast<int64_t>(KSZipCentralDirEndSize);
        if (After <= Candidate.commentLength)
            continue;
        DirEnd = Candidate;
        Position = WindowStart + k;
        TrailingBytes = After - Candidate.commentLength;
        ArchiveComment.assign(reinterpret_cast<const char*>(b + KSZipCentralDirEndSize),
                              Candidate.commentLength);
        return true;
    }
    return false;
}

void TKSDirManager::LoadDirFrom(int64_t p) {
    TKSVolumeNumberInfo LoadVolume;
    if (!ReadZip64Records(p))
        throw EKSException(KSNE_LoadDirNoZip64End, nullptr);
    // A count of 0xFFFF without a Zip64 record is read as it stands: ordinary writers store
    // exactly 65,535 items so, and some store more under a count that stopped there; headers past
    // the count inside the directory are read on below. A count the directory cannot hold still
    // fails the reading, and the directory is rebuilt.
    const bool Saturated = !FZip64 && CentralDirEnd.entriesCentralDir == KSZip64Marker16;

    // Volume numbers of the directory's start and of the last volume.
    int32_t StartVolume = CentralDirEnd.startDiskNumber;
    if (CentralDirEnd.startDiskNumber == KSZip64Marker16)
        StartVolume = FZip64 ? static_cast<int32_t>(Zip64CentralDirEnd.startDiskNumber) : 0;
    int32_t LastVolume = CentralDirEnd.diskNumber;
    if (CentralDirEnd.diskNumber == KSZip64Marker16)
        LastVolume = FZip64 ? static_cast<int32_t>(Zip64CentralDirEndLocator.totalNumberOfDisks - 1) : 0;
    LoadVolume.SetLastVolumeNumber(LastVolume);
    LoadVolume.SetVolumeNumber(StartVolume);
    const bool Spanned = IsSpanned();
    if (Spanned)
        OpenVolume(&LoadVolume);

    // In a single file the directory is found relative to the end records, so bytes in front of
    // the archive do not stop it from being read.
    // Sizes and offsets are untrusted: a directory that would start before the stream does, or
    // beyond what a position can hold, is unreadable (DirStart -1).
    const uint64_t DirSize = FZip64 ? Zip64CentralDirEnd.centralDirSize : CentralDirEnd.centralDirSize;
    const uint64_t StoredStart = FZip64 ? Zip64CentralDirEnd.offsetStartDir : CentralDirEnd.offsetStartDir;
    const uint64_t Count = FZip64 ? Zip64CentralDirEnd.entriesCentralDir : CentralDirEnd.entriesCentralDir;
    int64_t DirStart = -1;
    if (Spanned) {
        if (StoredStart <= static_cast<uint64_t>(INT64_MAX))
            DirStart = static_cast<int64_t>(StoredStart);
    } else if (DirSize <= static_cast<uint64_t>(p)) {
        DirStart = p - static_cast<int64_t>(DirSize);
    }
    CentralDirOffset = DirStart;
    FDamage.DeclaredCount = Count;

    TKSLowestOffset Lowest;
    try {
        TKSBlockReader Reader(FCompressedStream, DirStart);
        if (DirStart < 0)
            throw EReadError("Stream read error");
        if (!Spanned) {
            // Every central header takes at least 46 bytes, and the directory ends where the end
            // records begin: a count the directory cannot hold ends the way reading past its end
            // would, before anything is allocated for it (and before an end record is read as an
            // item).
            if (Count > static_cast<uint64_t>(p - DirStart) / KSZipCentralDirSize)
                throw EReadError("Stream read error");
            int32_t Read = 0;
            const int32_t Threads = LoadThreads();
            if (Threads > 1 && Count >= static_cast<uint64_t>(KSThreadedLoadMin) && CDir.IsBlank()) {
                Reader.Reset(FCompressedStream,
                             ReadItemsThreaded(static_cast<int32_t>(Count), DirStart, Threads, Lowest));
                Read = static_cast<int32_t>(Count);
            } else {
                CDir.SetCount(static_cast<int32_t>(Count));
                for (; Read < static_cast<int32_t>(Count); ++Read) {
                    ReadItem(Read, LoadVolume, Reader);
                    Lowest.Note(CDir, Read);
                }
            }
            // The counted headers must end where the end records begin: a count too large (or a
            // damaged length) that reads an end record as an item is a damaged directory.
            if (Reader.Position() > p)
                throw EReadError("Stream read error");
            // Central headers after the counted ones, still inside the declared directory (which
            // ends where the end records begin), are items too: a count that is too small must
            // not hide them.
            while (Read < std::numeric_limits<int32_t>::max() &&
                   p - Reader.Position() >= static_cast<int64_t>(KSZipCentralDirSize) &&
                   HasSignature(std::span<const uint8_t>(Reader.Peek(4), 4), ZipCentralDirSignature)) {
                CDir.SetCount(Read + 1);
                ReadItem(Read, LoadVolume, Reader);
                Lowest.Note(CDir, Read);
                ++Read;
            }
            FDamage.RecordsRead = static_cast<uint64_t>(Read);
            // A count that stopped at 0xFFFF says "so many or more".
            if (Saturated && FDamage.RecordsRead > FDamage.DeclaredCount)
                FDamage.DeclaredCount = FDamage.RecordsRead;
        } else {
            // The directory may run over several volumes: the array grows with what is read.
            if (Count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
                throw EReadError("Stream read error");
            for (int32_t i = 0; i < static_cast<int32_t>(Count); ++i) {
                CDir.SetCount(i + 1);
                ReadItem(i, LoadVolume, Reader);
                Lowest.Note(CDir, i);
            }
            FDamage.RecordsRead = Count;
        }
    } catch (const EKSException& E) {
        // Two items without a name: a rebuild would meet the same names and fail the same way.
        if (!OpenCorruptedArchives() || E.NativeError == KSNE_SetItemName)
            throw;
        TryToBuildCentralDir();
        return;
    } catch (...) {
        if (!OpenCorruptedArchives())
            throw;
        TryToBuildCentralDir();
        return;
    }

    if (!OpenCorruptedArchives() && !Spanned)
        CheckIfCentralDirIsValid();
    // Both stub steps take the same reference item, found as the items were read.
    FStubReference = Lowest.Item;
    struct TForget {
        int32_t& Ref;
        ~TForget() { Ref = -1; }
    } Forget{FStubReference};
    if (LoadVolume.LastVolumeNumber() == 0)
        CalculateStubSize(p);
    if (!IsStubOffsetApplied())
        ApplyStubOffset();
}

// ---- stub detection and offset correction ----------------------------------------------------

int32_t TKSDirManager::StubReferenceItem() {
    if (FStubReference >= 0 && FStubReference < CDir.Count())
        return FStubReference;
    // The item stored first: its local header is the first one in the file, whatever the order
    // of the central entries.
    TKSLowestOffset Lowest;
    for (int32_t i = 0; i < CDir.Count(); ++i)
        Lowest.Note(CDir, i);
    return Lowest.Item;
}

bool TKSDirManager::LocalHeaderMatches(int64_t Position, const TDirItem& Reference) {
    std::array<uint8_t, KSZipFileHeaderSize> Bytes{};
    if (!KSReadAt(FCompressedStream, Position, Bytes.data(), Bytes.size()))
        return false;
    TKSZipFileHeader Local;
    (void)DecodeRecord(Bytes, Local);
    // The name must be readable too (it is not compared).
    const int64_t Size = FCompressedStream->Size();
    if (Size - Position - static_cast<int64_t>(KSZipFileHeaderSize) < Local.nameLength)
        return false;
    if (Local.signature != ZipFileHeaderSignature)
        return false;
    if (Position == 0)
        return true;
    const TKSZipCentralDir& C = Reference.CentralDir;
    return Local.crc32 == C.crc32 && Local.extractVersion == C.extractVersion &&
           Local.compMethod == C.compMethod && Local.lastModTime == C.lastModTime &&
           Local.lastModDate == C.lastModDate && Local.compSize == C.compSize &&
           Local.unCompSize == C.unCompSize;
}

void TKSDirManager::CalculateStubSize(int64_t DirEndPos) {
    TKSStreamPositionKeeper Keep(FCompressedStream);
    if (CDir.Count() == 0) {
        StubSize = DirEndPos;
        return;
    }
    const int32_t RefIndex = StubReferenceItem();
    const TDirItem& Reference = *CDir.GetItemPtr(RefIndex);
    const uint64_t RefOffset = Reference.EffRelOffsetLH();
    const int64_t Size = FCompressedStream->Size();
    static const uint8_t LocalSig[4] = {0x50, 0x4B, 0x03, 0x04};

    if (RefOffset < static_cast<uint64_t>(Size)) {
        int64_t Search = static_cast<int64_t>(RefOffset);
        while (Search < Size) {
            int64_t Found = Search;
            if (!FindSignature(FCompressedStream, Found, LocalSig, 4))
                break;
            if (LocalHeaderMatches(Found, Reference)) {
                StubSize = Found;
                return;
            }
            Search = Found + 1;
        }
    }

    // No header matched the reference: its local header carries zero CRC and sizes (written with
    // a data descriptor). The directory's real position against its stored offset then gives the
    // stub, provided a local header stands where the reference item's offset points once moved.
    const uint64_t StoredDirOffset =
        FZip64 ? Zip64CentralDirEnd.offsetStartDir : CentralDirEnd.offsetStartDir;
    if (CentralDirOffset > 0 && StoredDirOffset < static_cast<uint64_t>(CentralDirOffset)) {
        const int64_t Candidate = CentralDirOffset - static_cast<int64_t>(StoredDirOffset);
        const uint64_t Moved = RefOffset + static_cast<uint64_t>(Candidate);
        std::array<uint8_t, KSZipFileHeaderSize> Bytes{};
        if (Moved < static_cast<uint64_t>(Size) &&
            KSReadAt(FCompressedStream, static_cast<int64_t>(Moved), Bytes.data(), Bytes.size()) &&
            HasSignature(Bytes, ZipFileHeaderSignature))
            StubSize = Candidate;
    }
}

bool TKSDirManager::IsStubOffsetApplied() {
    const int32_t RefIndex = StubReferenceItem();
    if (RefIndex < 0)
        return true;
    return CDir.GetItemPtr(RefIndex)->EffRelOffsetLH() >=
           static_cast<uint64_t>(std::max<int64_t>(StubSize, 0));
}

void TKSDirManager::ApplyStubOffset() {
    if (StubSize <= 0)
        return;
    for (int32_t i = 0; i < CDir.Count(); ++i) {
        PDirItem Item = CDir.GetItemPtr(i);
        // A folder entry has no data to find; an item with data has, whatever its attributes.
        if ((Item->CentralDir.externalAttr & KSDirectoryAttr) != 0 && Item->EffUnCompSize() == 0)
            continue;
        const uint64_t Moved = Item->EffRelOffsetLH() + static_cast<uint64_t>(StubSize);
        if (Item->CentralDir.relOffsetLH != KSZip64Marker32 && Moved >= KSZip64Marker32) {
            // The moved offset no longer fits the 32-bit field: it goes to the 64-bit value.
            Item->CentralDir.relOffsetLH = KSZip64Marker32;
            Item->bHugeFile = true;
        }
        Item->SetEffRelOffsetLH(Moved);
    }
}

void TKSDirManager::CheckIfCentralDirIsValid() {
    uint64_t Sum = 0;
    for (int32_t i = 0; i < CDir.Count(); ++i) {
        const uint64_t Size = CDir.GetItemPtr(i)->EffCompSize();
        Sum = (Sum > std::numeric_limits<uint64_t>::max() - Size) ? std::numeric_limits<uint64_t>::max()
                                                                  : Sum + Size;
    }
    if (static_cast<uint64_t>(FCompressedStream->Size()) < Sum)
        throw EKSException(KSNE_CentralDirInvalid, nullptr);
}

} // namespace ks
