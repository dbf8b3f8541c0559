// DirRecovery.cpp -- rebuilding the directory from local headers, and the signature scans.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "archive/DirStreamIO.h"
#include "archive/KSBaseArchiver.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSItemExtent.h"

namespace ks {

namespace {

constexpr int64_t KSRecoveryBlockSize = 65535;
constexpr int64_t KSSignatureBlockSize = 10000;
constexpr uint16_t KSMaxRecoveredNameLength = 260;
constexpr uint32_t KSDirectoryAttr = 0x10;
constexpr uint32_t KSArchiveAttr = 0x20;

} // namespace

void TKSDirManager::TryToBuildCentralDir() {
    CDir.Clear();
    FDamage = TKSDirDamage{};
    if (IsSpanned())
        throw EKSException(KSNE_TryToBuildCentralDir, nullptr);
    BuildCentralDirByLocalHeaders();
    CentralDirOffset = FCompressedStream->Size();
    FDamage.Rebuilt = true;
}

const uint8_t* TKSDirManager::ScanBytes(int64_t Position, size_t Count, std::vector<uint8_t>& Spare) {
    // Bytes wholly inside the cached block only: a position past its end (a header that starts
    // in the block's last bytes has its name after it) is read from the stream.
    const int64_t CacheEnd = FScan.Start + static_cast<int64_t>(FScan.Data.size());
    if (FScan.Stream == FCompressedStream && Position >= FScan.Start && Position <= CacheEnd &&
        static_cast<uint64_t>(CacheEnd - Position) >= Count)
        return FScan.Data.data() + (Position - FScan.Start);
    Spare.resize(Count);
    TKSStreamPositionKeeper Keep(FCompressedStream);
    return KSReadAt(FCompressedStream, Position, Spare.data(), Count) ? Spare.data() : nullptr;
}

void TKSDirManager::BuildCentralDirByLocalHeaders() {
    struct TScanRelease {
        TKSScanCache& Cache;
        TKSScanCache& Descriptors;
        ~TScanRelease() {
            Cache.Reset();
            Descriptors.Reset();
        }
    } Release{FScan, FDescriptorScan};

    const int64_t Size = FCompressedStream->Size();
    FScan.Reset();
    FScan.Stream = FCompressedStream;
    FScan.StreamSize = Size;
    FScan.Pinned = true;
    FDescriptorScan.Reset();
    FDescriptorScan.Stream = FCompressedStream;
    FDescriptorScan.StreamSize = Size;
    FDescriptorScan.Pinned = true;
    FNoDescriptorFrom = -1;
    int64_t Pos = FindLocalFileHeader(0);
    if (Pos < 0)
        throw EKSException(KSNE_BuildByLocalHeaders, nullptr);
    std::vector<uint8_t> HeaderSpare;
    std::vector<uint8_t> VariableSpare;
    while (Pos >= 0) {
        // Candidates are decoded from the block the scan already holds: a stray signature costs
        // no stream read.
        const uint8_t* HeaderBytes = ScanBytes(Pos, KSZipFileHeaderSize, HeaderSpare);
        if (HeaderBytes == nullptr)
            break;
        TKSZipFileHeader Local;
        (void)DecodeRecord(std::span<const uint8_t>(HeaderBytes, KSZipFileHeaderSize), Local);
        // No name, or a name longer than a path can be, marks a stray signature (inside stored
        // data, for instance): passed over without a word.
        if (Local.nameLength == 0 || Local.nameLength > KSMaxRecoveredNameLength) {
            Pos = FindLocalFileHeader(Pos + 4);
            continue;
        }
        const int64_t AfterHeader = Pos + static_cast<int64_t>(KSZipFileHeaderSize);
        const int64_t Available = Size - AfterHeader;
        // A saturated size is tested once the local Zip64 field has supplied the real one.
        const bool SizeFromZip64 = Local.compSize == KSZip64Marker32;
        bool BeyondEnd =
            Available < Local.nameLength || (!SizeFromZip64 && static_cast<int64_t>(Local.compSize) >= Size);

        TDirItem Item;
        TKSZipCentralDir& C = Item.CentralDir;
        C.signature = ZipCentralDirSignature;
        C.versionMadeBy = Local.extractVersion;
        C.extractVersion = Local.extractVersion;
        C.genPurposeFlag = Local.genPurposeFlag;
        C.compMethod = Local.compMethod;
        C.lastModTime = Local.lastModTime;
        C.lastModDate = Local.lastModDate;
        C.crc32 = Local.crc32;
        C.compSize = Local.compSize;
        C.unCompSize = Local.unCompSize;
        C.nameLength = Local.nameLength;
        C.extraLength = Local.extraLength;
        C.commentLength = 0;
        C.diskNumberStart = 0;
        C.internalAttr = 0;
        Item.CompressionMethod = Local.compMethod;
        Item.PresetZip64Values();
        if (Pos < static_cast<int64_t>(KSZip64Marker32)) {
            C.relOffsetLH = static_cast<uint32_t>(Pos);
        } else {
            C.relOffsetLH = KSZip64Marker32;
            Item.Zip64ExtInfo.relOffsetLH = static_cast<uint64_t>(Pos);
            Item.bHugeFile = true;
        }

        // Name and extra fields, as far as the stream holds them.
        TKSString Name;
        uint64_t DataStart = 0;
        bool LocalZip64 = false; // a Zip64 field in the local header: its descriptor is wide
        if (!BeyondEnd) {
            const size_t ExtraPresent =
                static_cast<size_t>(std::min<int64_t>(Local.extraLength, Available - Local.nameLength));
            const uint8_t* Variable = ScanBytes(AfterHeader, Local.nameLength + ExtraPresent, VariableSpare);
            if (Variable == nullptr)
                break;
            const std::span<const uint8_t> RawName(Variable, Local.nameLength);
            TKSNameOverrides Names;
            if (Local.extraLength > 0) {
                Item.bHugeFile = false;
                ReadExtraFields(Item, std::span<const uint8_t>(Variable + Local.nameLength, ExtraPresent),
                                true, RawName, Names);
                LocalZip64 = Item.bHugeFile;
                if (C.relOffsetLH == KSZip64Marker32)
                    Item.bHugeFile = true;
            }
            Name = ItemName(Item, RawName, Names);
            // The item's data, by its sizes, must lie inside the stream.
            const uint64_t Comp = SizeFromZip64 ? Item.Zip64ExtInfo.compSize : Local.compSize;
            DataStart = static_cast<uint64_t>(AfterHeader) + Local.nameLength + Local.extraLength;
            if (KSSaturatingAdd(DataStart, Comp) > static_cast<uint64_t>(Size))
                BeyondEnd = true;
        }

        // An item whose sizes follow its data takes them from the descriptor that ends its data;
        // without one its size is unknown, and an item kept with the header's zeros would pass
        // every check as an empty file.
        bool Described = true;
        if (!BeyondEnd && !Name.empty() && (Local.genPurposeFlag & KSFlagDataDescriptor) != 0) {
            uint32_t Crc = 0;
            uint64_t CompSize = 0, UnCompSize = 0;
            Described =
                FindDescriptorOfData(static_cast<int64_t>(DataStart), LocalZip64, Crc, CompSize, UnCompSize);
            if (Described) {
                C.crc32 = Crc;
                const bool Wide = CompSize >= KSZip64Marker32 || UnCompSize >= KSZip64Marker32;
                C.compSize = Wide ? KSZip64Marker32 : static_cast<uint32_t>(CompSize);
                C.unCompSize = Wide ? KSZip64Marker32 : static_cast<uint32_t>(UnCompSize);
                Item.Zip64ExtInfo.compSize = CompSize;
                Item.Zip64ExtInfo.uncompSize = UnCompSize;
                if (Wide)
                    Item.bHugeFile = true;
            }
        }

        if (BeyondEnd) {
            FDamage.Dropped.push_back({Pos, TKSDropReason::BeyondEnd});
        } else if (Name.empty()) {
            // A name that starts with a zero byte: nothing to extract it to.
            FDamage.Dropped.push_back({Pos, TKSDropReason::NoName});
        } else if (!Described) {
            FDamage.Dropped.push_back({Pos, TKSDropReason::NoDescriptor});
        } else {
            // Only an empty entry whose name marks a folder is a folder; an empty file stays a file.
            const bool Folder = Local.unCompSize == 0 && (Local.genPurposeFlag & KSFlagDataDescriptor) == 0 &&
                                Name.back() == u'/';
            C.externalAttr = Folder ? KSDirectoryAttr : KSArchiveAttr;
            const int32_t Index = CDir.Count();
            CDir.SetCount(Index + 1);
            *CDir.GetItemPtr(Index) = std::move(Item);
            CDir.SetItemName(Index, std::move(Name));
        }
        Pos = FindLocalFileHeader(Pos + 4);
    }
    // Nothing that could be read: this is not an archive.
    if (CDir.Count() == 0)
        throw EKSException(KSNE_BuildByLocalHeaders, nullptr);
}

int64_t TKSDirManager::FindSignatureInBlocks(TKSScanCache& Cache, int64_t StartPosition, uint32_t Signature) {
    if (Cache.Stream != FCompressedStream || !Cache.Pinned) {
        const int64_t Size = FCompressedStream->Size();
        if (Cache.Stream != FCompressedStream || Cache.StreamSize != Size) {
            Cache.Reset();
            Cache.Stream = FCompressedStream;
            Cache.StreamSize = Size;
        }
    }
    const int64_t Size = Cache.StreamSize;
    const char Sig[4] = {static_cast<char>(Signature), static_cast<char>(Signature >> 8),
                         static_cast<char>(Signature >> 16), static_cast<char>(Signature >> 24)};
    const std::string_view Needle(Sig, 4);
    int64_t Pos = std::max<int64_t>(StartPosition, 0);
    // Only a block read moves the stream; the position is kept around each one.
    const auto ReadBlock = [&](int64_t From) {
        TKSStreamPositionKeeper Keep(FCompressedStream);
        const int64_t Length = std::min(KSRecoveryBlockSize, Size - From);
        Cache.Data.resize(static_cast<size_t>(Length));
        Cache.Start = From;
        return KSReadAt(FCompressedStream, From, Cache.Data.data(), Cache.Data.size());
    };
    while (Pos < Size) {
        const int64_t CacheEnd = Cache.Start + static_cast<int64_t>(Cache.Data.size());
        if (!(Pos >= Cache.Start && Pos < CacheEnd) && !ReadBlock(Pos))
            return -1;
        const std::string_view Block(reinterpret_cast<const char*>(Cache.Data.data()), Cache.Data.size());
        const size_t Found = Block.find(Needle, static_cast<size_t>(Pos - Cache.Start));
        if (Found != std::string_view::npos)
            return Cache.Start + static_cast<int64_t>(Found);
        const int64_t BlockEnd = Cache.Start + static_cast<int64_t>(Cache.Data.size());
        if (BlockEnd >= Size)
            return -1;
        // The next block overlaps this one by 3 bytes, so that a signature cut by the block
        // boundary is found there.
        const int64_t Next = std::max(BlockEnd - 3, Pos + 1);
        if (!ReadBlock(Next))
            return -1;
        Pos = Next;
    }
    return -1;
}

int64_t TKSDirManager::FindLocalFileHeader(int64_t StartPosition) {
    const int64_t Found = FindSignatureInBlocks(FScan, StartPosition, ZipFileHeaderSignature);
    if (Found < 0 || FScan.StreamSize - Found < static_cast<int64_t>(KSZipFileHeaderSize))
        return -1;
    return Found;
}

bool TKSDirManager::FindDataDescriptor(int64_t StartPosition, TKSZipDataDescriptor& Descriptor,
                                       bool& Complete) {
    Complete = false;
    // A scan of its own, so that the local header scan keeps its block.
    const int64_t Found = FindSignatureInBlocks(FDescriptorScan, StartPosition, ZipDataDescriptorSignature);
    if (Found < 0)
        return false;
    TKSStreamPositionKeeper Keep(FCompressedStream);
    std::array<uint8_t, KSZipDataDescriptorSize> Bytes{};
    if (KSReadAt(FCompressedStream, Found, Bytes.data(), Bytes.size())) {
        (void)DecodeRecord(Bytes, Descriptor);
        Complete = true;
    }
    return true;
}

bool TKSDirManager::FindDescriptorOfData(int64_t DataStart, bool WideFirst, uint32_t& Crc, uint64_t& CompSize,
                                         uint64_t& UnCompSize) {
    const int64_t Size = FDescriptorScan.StreamSize;
    TKSStreamPositionKeeper Keep(FCompressedStream);
    // Fields after a signature (or where it would stand): CRC-32, then both sizes, 4 or 8 bytes
    // wide. The compressed size must be the distance from DataStart to the descriptor.
    const auto Take = [&](int64_t Fields, int64_t Length) {
        std::array<uint8_t, 20> B{};
        const int64_t Present = std::min<int64_t>(20, Size - Fields);
        if (Length < 0 || Present < 12 ||
            !KSReadAt(FCompressedStream, Fields, B.data(), static_cast<size_t>(Present)))
            return false;
        const auto Distance = static_cast<uint64_t>(Length);
        const bool Short = KSGetLE32(B.data() + 4) == Distance;
        const bool Wide = Present == 20 && KSGetLE64(B.data() + 4) == Distance;
        // The low half of a wide size reads as a short one: the local header's Zip64 field says
        // which form the writer used.
        if (!Short && !Wide)
            return false;
        Crc = KSGetLE32(B.data());
        CompSize = Distance;
        UnCompSize = Wide && (WideFirst || !Short) ? KSGetLE64(B.data() + 12) : KSGetLE32(B.data() + 8);
        return true;
    };
    // Signed descriptors first; a signature inside the data fails the distance test and the search
    // goes on past it. The number of candidates is bounded so that data full of signatures cannot
    // make a rebuild quadratic.
    constexpr int kMaxCandidates = 64;
    int64_t From = DataStart;
    for (int Tried = 0; Tried < kMaxCandidates; ++Tried) {
        if (FNoDescriptorFrom >= 0 && From >= FNoDescriptorFrom)
            break;
        const int64_t Found = FindSignatureInBlocks(FDescriptorScan, From, ZipDataDescriptorSignature);
        if (Found < 0) {
            FNoDescriptorFrom = FNoDescriptorFrom < 0 ? From : std::min(FNoDescriptorFrom, From);
            break;
        }
        if (Take(Found + 4, Found - DataStart))
            return true;
        From = Found + 1;
    }
    // A descriptor written without its signature ends right before the next local header.
    From = DataStart;
    for (int Tried = 0; Tried < kMaxCandidates; ++Tried) {
        const int64_t Next = FindSignatureInBlocks(FDescriptorScan, From, ZipFileHeaderSignature);
        if (Next < 0)
            break;
        if (Take(Next - 12, Next - 12 - DataStart) || Take(Next - 20, Next - 20 - DataStart))
            return true;
        From = Next + 1;
    }
    return false;
}

bool TKSDirManager::FindSignature(TStream* Stream, int64_t& Offset, const uint8_t* Signature,
                                  int SignatureLen) {
    if (Stream == nullptr || Signature == nullptr || SignatureLen <= 0 ||
        SignatureLen >= KSSignatureBlockSize)
        return false;
    TKSStreamPositionKeeper Keep(Stream);
    const int64_t Size = Stream->Size();
    std::vector<uint8_t> Block(static_cast<size_t>(KSSignatureBlockSize));
    const size_t Len = static_cast<size_t>(SignatureLen);
    for (int64_t w = std::max<int64_t>(Offset, 0); w < Size; w += KSSignatureBlockSize - SignatureLen) {
        Stream->SetPosition(w);
        const int64_t Got = Stream->Read(Block.data(), KSSignatureBlockSize);
        if (Got < static_cast<int64_t>(Len))
            continue;
        for (size_t j = 0; j + Len <= static_cast<size_t>(Got); ++j) {
            if (Block[j] != Signature[0])
                continue;
            // Byte-wise comparison that ends at a zero byte common to both.
            size_t k = 0;
            while (k < Len && Block[j + k] == Signature[k] && Signature[k] != 0)
                ++k;
            if (k == Len || (Block[j + k] == Signature[k] && Signature[k] == 0)) {
                Offset = w + static_cast<int64_t>(j);
                return true;
            }
        }
    }
    return false;
}

} // namespace ks
