// DirManager.cpp -- the directory manager's construction, the end-record search, the Zip64
// records, and the end record of a new, empty archive.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "archive/DirStreamIO.h"
#include "archive/KSBaseArchiver.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSOptions.h"
#include "platform/KSFiles.h"

namespace ks {

namespace {

// The end-record window: the 22-byte record plus the largest possible comment, and a little more.
constexpr int64_t KSEndRecordWindow = 65600;

} // namespace

TKSDirManager::TKSDirManager(TStream* Stream, TKSBaseArchiver* Arc, bool bCreate)
    : FCompressedStream(Stream), FCreate(bCreate),
      FIsCustomStream(Arc == nullptr || Stream != Arc->FCompressedStream), FArc(Arc) {
    InitCentralDirEnd();
    if (bCreate && FArc != nullptr) {
        if (FArc->FVolumeNumberInfo)
            FArc->FVolumeNumberInfo->SetFirstVolume(true);
        if (!FArc->FSFXStub.empty())
            SaveSFXStub();
    }
}

TKSDirManager::~TKSDirManager() = default;

void TKSDirManager::InitCentralDirEnd() {
    CDir.SetCount(0);
    CentralDirEnd = TKSZipCentralDirEnd{};
    CentralDirEnd.signature = ZipCentralDirEndSignature;
}

bool TKSDirManager::OEMFileNames() const {
    return FArc == nullptr || !FArc->FOptions || FArc->FOptions->FOEMFileNames;
}

TKSNameEncoding TKSDirManager::NameEncoding() const {
    return FArc == nullptr || !FArc->FOptions ? neAuto : FArc->FOptions->FNameEncoding;
}

int32_t TKSDirManager::LoadThreads() const {
    return FArc == nullptr || !FArc->FOptions ? 1 : FArc->FOptions->Threads();
}

bool TKSDirManager::OpenCorruptedArchives() const {
    return FArc == nullptr || FArc->FOpenCorruptedArchives;
}

bool TKSDirManager::IsSpanned() const {
    return FArc != nullptr && FArc->FSpanningMode != smNone;
}

bool TKSDirManager::GetCentralDirEnd(TKSZipCentralDirEnd& DirEnd, int64_t& Position, uint32_t Signature) {
    Position = -1;
    ArchiveComment.clear();
    DirEnd = TKSZipCentralDirEnd{};
    DirEnd.signature = 0;

    TKSStreamPositionKeeper Keep(FCompressedStream);
    const int64_t Size = FCompressedStream->Size();
    const int64_t Window = std::min(Size, KSEndRecordWindow);
    if (Window <= 0)
        return false;
    std::vector<uint8_t> Buffer(static_cast<size_t>(Window));
    const int64_t WindowStart = Size - Window;
    FCompressedStream->SetPosition(WindowStart);
    FCompressedStream->ReadBuffer(Buffer.data(), Window);

    const uint8_t Sig[4] = {static_cast<uint8_t>(Signature), static_cast<uint8_t>(Signature >> 8),
                            static_cast<uint8_t>(Signature >> 16), static_cast<uint8_t>(Signature >> 24)};
    for (int64_t i = Window - 1; i >= 3; --i) {
        const uint8_t* b = Buffer.data() + i - 3;
        if (b[3] != Sig[3] || b[0] != Sig[0] || b[1] != Sig[1] || b[2] != Sig[2])
            continue;
        const int64_t k = i - 3;
        // The record must be whole and its comment length must account exactly for the bytes
        // that follow it.
        if (Window - k < static_cast<int64_t>(KSZipCentralDirEndSize))
            continue;
        TKSZipCentralDirEnd Candidate;
        if (!DecodeRecord(std::span<const uint8_t>(b, KSZipCentralDirEndSize), Candidate))
            continue;
        const int64_t After = Window - k - static_cast<int64_t>(KSZipCentralDirEndSize);
        if (After != Candidate.commentLength)
            continue;
        // An end record found inside the comment of an earlier one that also reaches exactly to
        // the end of the file belongs to an archive stored in that comment: the outer archive is
        // the file's own when its directory reads.
        if (Position >= 0 &&
            !(Signature == ZipCentralDirEndSignature && DirectoryReads(WindowStart + k, Candidate)))
            continue;
        DirEnd = Candidate;
        Position = WindowStart + k;
        ArchiveComment.clear();
        if (Candidate.commentLength != 0)
            ArchiveComment.assign(reinterpret_cast<const char*>(b + KSZipCentralDirEndSize),
                                  Candidate.commentLength);
        if (Signature != ZipCentralDirEndSignature || IsSpanned())
            return true;
    }
    return Position >= 0;
}

bool TKSDirManager::DirectoryReads(int64_t EndPos, const TKSZipCentralDirEnd& End) {
    if (End.diskNumber != 0 && End.diskNumber != KSZip64Marker16)
        return false;
    // The Zip64 records are read into the members; they are put back whatever the outcome.
    const bool SavedZip64 = FZip64;
    const TKSZip64CentralDirEndLocator SavedLocator = Zip64CentralDirEndLocator;
    const TKSZip64CentralDirEnd SavedEnd = Zip64CentralDirEnd;
    struct TRestore {
        TKSDirManager& M;
        bool Zip64;
        TKSZip64CentralDirEndLocator Locator;
        TKSZip64CentralDirEnd End;
        ~TRestore() {
            M.FZip64 = Zip64;
            M.Zip64CentralDirEndLocator = Locator;
            M.Zip64CentralDirEnd = End;
        }
    } Restore{*this, SavedZip64, SavedLocator, SavedEnd};

    int64_t p = EndPos;
    try {
        if (!ReadZip64Records(p))
            return false;
        const uint64_t DirSize = FZip64 ? Zip64CentralDirEnd.centralDirSize : End.centralDirSize;
        const uint64_t Count = FZip64 ? Zip64CentralDirEnd.entriesCentralDir : End.entriesCentralDir;
        if (!FZip64 && End.entriesCentralDir == KSZip64Marker16)
            return false;
        if (DirSize > static_cast<uint64_t>(p) || Count > DirSize / KSZipCentralDirSize)
            return false;
        // Every central header whole, with its signature, and the last one ending where the
        // directory ends.
        int64_t At = p - static_cast<int64_t>(DirSize);
        std::array<uint8_t, KSZipCentralDirSize> Header{};
        for (uint64_t i = 0; i < Count; ++i) {
            TKSZipCentralDir C;
            if (At + static_cast<int64_t>(Header.size()) > p ||
                !KSReadAt(FCompressedStream, At, Header.data(), Header.size()) ||
                !HasSignature(Header, ZipCentralDirSignature) || !DecodeRecord(Header, C))
                return false;
            At += static_cast<int64_t>(KSZipCentralDirSize) + C.nameLength + C.extraLength + C.commentLength;
        }
        return At == p;
    } catch (const std::exception&) {
        return false;
    }
}

bool TKSDirManager::HasCentralDirEnd() {
    int64_t Position = -1;
    const bool Found = GetCentralDirEnd(CentralDirEnd, Position, ZipCentralDirEndSignature);
    return OpenCorruptedArchives() ? true : Found;
}

bool TKSDirManager::ReadZip64Records(int64_t& Position) {
    FZip64 = false;
    if (Position <= static_cast<int64_t>(KSZip64CentralDirEndLocatorSize))
        return true;
    std::array<uint8_t, KSZip64CentralDirEndLocatorSize> Loc{};
    if (!KSReadAt(FCompressedStream, Position - static_cast<int64_t>(Loc.size()), Loc.data(), Loc.size()) ||
        !HasSignature(Loc, Zip64CentralDirEndLocatorSignature))
        return true;
    (void)DecodeRecord(Loc, Zip64CentralDirEndLocator);
    FZip64 = true;
    Position -= static_cast<int64_t>(KSZip64CentralDirEndLocatorSize);

    if (Position <= static_cast<int64_t>(KSZip64CentralDirEndSize))
        return false;
    // The record is 12 bytes plus its own size field: 56 without an extensible data sector, more
    // with one. It ends where the locator starts.
    const int64_t LocatorPos = Position;
    std::array<uint8_t, KSZip64CentralDirEndSize> Rec{};
    const auto RecordAt = [&](int64_t At) {
        if (At < 0 || !KSReadAt(FCompressedStream, At, Rec.data(), Rec.size()) ||
            !HasSignature(Rec, Zip64CentralDirEndSignature))
            return false;
        (void)DecodeRecord(Rec, Zip64CentralDirEnd);
        return Zip64CentralDirEnd.centralDirEndSize <= static_cast<uint64_t>(LocatorPos - At) &&
               static_cast<int64_t>(Zip64CentralDirEnd.centralDirEndSize) + 12 == LocatorPos - At;
    };
    // The locator's offset counts from the start of the archive proper; bytes placed in front of
    // the archive move the record, which then still ends directly before the locator: the
    // nearest record before the locator whose size field reaches exactly to it.
    const uint64_t Stored = Zip64CentralDirEndLocator.offsetStartDirEnd;
    int64_t Found = -1;
    if (Stored <= static_cast<uint64_t>(LocatorPos) && RecordAt(static_cast<int64_t>(Stored)))
        Found = static_cast<int64_t>(Stored);
    if (Found < 0) {
        const int64_t Span = std::min(LocatorPos, KSEndRecordWindow);
        std::vector<uint8_t> Before(static_cast<size_t>(Span));
        if (KSReadAt(FCompressedStream, LocatorPos - Span, Before.data(), Before.size()))
            for (int64_t k = Span - static_cast<int64_t>(Rec.size()); Found < 0 && k >= 0; --k)
                if (Before[static_cast<size_t>(k)] == 0x50 && Before[static_cast<size_t>(k) + 1] == 0x4B &&
                    Before[static_cast<size_t>(k) + 2] == 0x06 &&
                    Before[static_cast<size_t>(k) + 3] == 0x06 && RecordAt(LocatorPos - Span + k))
                    Found = LocatorPos - Span + k;
    }
    if (Found < 0)
        return false;
    Position = Found;
    return true;
}

void TKSDirManager::OpenVolume(TKSVolumeNumberInfo* VolumeNumberInfo) {
    if (FIsCustomStream || FArc == nullptr || VolumeNumberInfo == nullptr)
        return;
    FArc->OpenVolume(*VolumeNumberInfo);
    FCompressedStream = FArc->FCompressedStream;
}

void TKSDirManager::SaveDir(bool RecreateCDirEnd, TStream* Stream) {
    if (!RecreateCDirEnd)
        return;
    TStream* Target = Stream != nullptr ? Stream : FCompressedStream;
    const int64_t Position = Target->Seek(0, TSeekOrigin::soEnd);
    CentralDirOffset = Position;
    const int32_t Volume =
        (FArc != nullptr && FArc->FVolumeNumberInfo) ? FArc->FVolumeNumberInfo->VolumeNumber() : 0;
    CentralDirEnd = MakeEmptyCentralDirEnd(Volume, static_cast<uint64_t>(Position));
    const auto Bytes = EncodeEmptyCentralDirEnd(Volume, static_cast<uint64_t>(Position));
    Target->WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    if (Stream == nullptr)
        MoveToLastVolumeName();
}

void TKSDirManager::MoveToLastVolumeName() {
    // A new set's volume holding the end record is its last volume: it takes the last volume's
    // name (the archive's own name, or name.ZIP for a self-extractor) and stays the open stream.
    if (FIsCustomStream || FArc == nullptr || FArc->FInMemory || FArc->FSpanningMode == smNone ||
        FArc->VolumeFileName == FArc->FFileName)
        return;
    TKSString LastName = FArc->FFileName;
    FArc->MakeDefaultVolumeName(LastName, -1, false);
    const TKSString Current = FArc->VolumeFileName;
    if (LastName == Current)
        return;
    FArc->ReleaseVolumeStream();
    FCompressedStream = nullptr;
    // Creating replaces an existing archive of that name, as creating a single file does.
    if (KSFileExists(LastName))
        KSDeleteFile(LastName.c_str());
    const TKSString Final = KSRenameFile(Current.c_str(), LastName.c_str()) ? LastName : Current;
    FArc->ReopenFileStream(Final, KSOpenModeReadWrite);
    FCompressedStream = FArc->FCompressedStream;
    FCompressedStream->Seek(0, TSeekOrigin::soEnd);
}

void TKSDirManager::SaveSFXStub() {
    TKSFileStream Stub(FArc->FSFXStub, fmOpenRead | fmShareDenyNone);
    const int64_t StubBytes = Stub.Size();
    if (IsSpanned() && FArc->FSpanningOptions && FArc->FVolumeNumberInfo) {
        const int64_t Limit = FArc->FSpanningOptions->GetVolumeSize(*FArc->FVolumeNumberInfo);
        if (Limit > 0 && StubBytes > Limit)
            throw EKSException(KSNE_SaveSFXStub, FArc);
    }
    FCompressedStream->SetSize(0);
    FCompressedStream->SetPosition(0);
    if (StubBytes > 0)
        FCompressedStream->CopyFrom(Stub, 0);
    StubSize = StubBytes;
}

} // namespace ks
