// KSPieceStream.cpp -- the pieces of a byte-split archive, found by name and read as one stream.
#include "archive/KSPieceStream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>

#include "archive/ZipRecords.h"
#include "platform/KSFiles.h"
#include "platform/KSStrings.h"

namespace ks {

namespace {

// How far past a missing piece the search for a later one looks: a set with a gap is told from a
// complete one by a piece that exists beyond the gap.
constexpr int KSPieceGapLookahead = 16;
// No set numbers its pieces further; the bound only keeps the search finite.
constexpr int KSPieceLastNumber = 9999999;
// Pieces held open at once; others are opened again when read.
constexpr size_t KSPiecesOpenAtOnce = 16;
// An end record and the longest comment it can have.
constexpr size_t KSEndRecordReach = KSZipCentralDirEndSize + 0xFFFF;

TKSString PieceName(const TKSString& Stem, int Number) {
    char Buf[24];
    const int Len = std::snprintf(Buf, sizeof(Buf), ".%03d", Number);
    return Stem + TKSString(Buf, Buf + (Len > 0 ? Len : 0));
}

// The name without its ".NNN" ending (three digits or more); empty when it has none.
TKSString StemOf(const TKSString& FileName) {
    const size_t Dot = FileName.rfind(u'.');
    if (Dot == TKSString::npos || Dot == 0 || FileName.size() - Dot - 1 < 3)
        return TKSString();
    for (size_t i = Dot + 1; i < FileName.size(); ++i)
        if (FileName[i] < u'0' || FileName[i] > u'9')
            return TKSString();
    return FileName.substr(0, Dot);
}

// Reads Count bytes at Position of S; false when they are not all there.
bool ReadAt(TStream& S, int64_t Position, void* Buffer, size_t Count) {
    if (Position < 0)
        return false;
    S.SetPosition(Position);
    return S.Read(Buffer, static_cast<int64_t>(Count)) == static_cast<int64_t>(Count);
}

// Whether the first End bytes of S, whose last Tail.size() bytes are Tail, end in a whole
// archive: an end record of a single-disk archive whose comment reaches exactly to End, and a
// directory that lies at the offset the record states and ends right before it (or before the
// Zip64 end record its locator names). An archive stored inside another one and ending at the
// same place states offsets from its own start, so it does not pass.
bool EndsWholeArchive(TStream& S, std::span<const uint8_t> Tail, int64_t End) {
    if (Tail.size() < KSZipCentralDirEndSize)
        return false;
    const int64_t TailStart = End - static_cast<int64_t>(Tail.size());
    const size_t Lowest = Tail.size() > KSEndRecordReach ? Tail.size() - KSEndRecordReach : 0;
    for (size_t i = Tail.size() - KSZipCentralDirEndSize + 1; i-- > Lowest;) {
        const auto Record = Tail.subspan(i, KSZipCentralDirEndSize);
        TKSZipCentralDirEnd Rec;
        if (!HasSignature(Record, ZipCentralDirEndSignature) || !DecodeRecord(Record, Rec) ||
            Rec.commentLength != Tail.size() - i - KSZipCentralDirEndSize)
            continue;
        if (Rec.diskNumber != 0 && Rec.diskNumber != KSZip64Marker16)
            continue;
        const int64_t RecordPos = TailStart + static_cast<int64_t>(i);
        int64_t DirEnd = RecordPos;
        uint64_t Offset = Rec.offsetStartDir, Size = Rec.centralDirSize, Count = Rec.entriesCentralDir;
        std::array<uint8_t, KSZip64CentralDirEndLocatorSize> LocBytes{};
        const int64_t LocatorPos = RecordPos - static_cast<int64_t>(LocBytes.size());
        if (ReadAt(S, LocatorPos, LocBytes.data(), LocBytes.size()) &&
            HasSignature(LocBytes, Zip64CentralDirEndLocatorSignature)) {
            TKSZip64CentralDirEndLocator Loc;
            TKSZip64CentralDirEnd Rec64;
            std::array<uint8_t, KSZip64CentralDirEndSize> Bytes64{};
            (void)DecodeRecord(LocBytes, Loc);
            const int64_t At = static_cast<int64_t>(Loc.offsetStartDirEnd);
            if (Loc.offsetStartDirEnd >= static_cast<uint64_t>(LocatorPos) ||
                !ReadAt(S, At, Bytes64.data(), Bytes64.size()) ||
                !HasSignature(Bytes64, Zip64CentralDirEndSignature) || !DecodeRecord(Bytes64, Rec64) ||
                Rec64.centralDirEndSize != static_cast<uint64_t>(LocatorPos - At) - 12 ||
                Rec64.diskNumber != 0)
                continue;
            DirEnd = At;
            Offset = Rec64.offsetStartDir;
            Size = Rec64.centralDirSize;
            Count = Rec64.entriesCentralDir;
        } else if (Rec.offsetStartDir == KSZip64Marker32 || Rec.centralDirSize == KSZip64Marker32 ||
                   Rec.entriesCentralDir == KSZip64Marker16) {
            continue; // the values are in a Zip64 record that is not there
        }
        if (Size > static_cast<uint64_t>(DirEnd) || Offset != static_cast<uint64_t>(DirEnd) - Size)
            continue;
        if (Count == 0) {
            if (Size == 0)
                return true;
            continue;
        }
        std::array<uint8_t, 4> First{};
        if (ReadAt(S, static_cast<int64_t>(Offset), First.data(), First.size()) &&
            HasSignature(First, ZipCentralDirSignature))
            return true;
    }
    return false;
}

} // namespace

std::vector<TKSString> KSByteSplitPieces(const TKSString& FileName, TKSString& Missing) {
    Missing.clear();
    std::vector<TKSString> Pieces;
    const TKSString Stem = StemOf(FileName);
    if (Stem.empty() || FileName.compare(FileName.size() - 4, 4, u".001") != 0)
        return Pieces;
    Pieces.push_back(FileName);
    int Number = 2;
    while (Number <= KSPieceLastNumber && KSFileExists(PieceName(Stem, Number)))
        Pieces.push_back(PieceName(Stem, Number++));
    for (int Later = Number + 1; Later <= std::min(KSPieceLastNumber, Number + KSPieceGapLookahead); ++Later)
        if (KSFileExists(PieceName(Stem, Later))) {
            Missing = PieceName(Stem, Number);
            break;
        }
    // A lone ".001" with nothing after it is a file of its own.
    if (Pieces.size() == 1 && Missing.empty())
        Pieces.clear();
    return Pieces;
}

TKSString KSNextByteSplitPiece(const std::vector<TKSString>& Pieces) {
    const TKSString Stem = Pieces.empty() ? TKSString() : StemOf(Pieces.back());
    if (Stem.empty())
        return TKSString();
    return PieceName(Stem, static_cast<int>(Pieces.size()) + 1);
}

TKSPieceStream::TKSPieceStream(const std::vector<TKSString>& Pieces) : FNames(Pieces) {
    FPieces.resize(Pieces.size());
    for (size_t i = 0; i < Pieces.size(); ++i) {
        FStarts.push_back(FSize);
        FSizes.push_back(Piece(i).Size());
        FSize += FSizes.back();
    }
}

TKSFileStream& TKSPieceStream::Piece(size_t Index) {
    if (!FPieces[Index]) {
        if (FOpenOrder.size() >= KSPiecesOpenAtOnce) {
            FPieces[FOpenOrder.front()].reset();
            FOpenOrder.erase(FOpenOrder.begin());
        }
        FPieces[Index] = std::make_unique<TKSFileStream>(FNames[Index], fmOpenRead | fmShareDenyWrite);
        FOpenOrder.push_back(Index);
    }
    return *FPieces[Index];
}

int64_t TKSPieceStream::Read(void* Buffer, int64_t Count) {
    auto* Out = static_cast<uint8_t*>(Buffer);
    int64_t Done = 0;
    while (Done < Count && FPos < FSize) {
        // The piece that holds FPos: the last one starting at or before it.
        const auto It = std::upper_bound(FStarts.begin(), FStarts.end(), FPos);
        const size_t Index = static_cast<size_t>(It - FStarts.begin()) - 1;
        const int64_t Inside = FPos - FStarts[Index];
        const int64_t Want = std::min(Count - Done, FSizes[Index] - Inside);
        if (Want <= 0)
            break;
        TKSFileStream& P = Piece(Index);
        P.SetPosition(Inside);
        const int64_t Got = P.Read(Out + Done, Want);
        if (Got <= 0)
            break;
        Done += Got;
        FPos += Got;
    }
    return Done;
}

int64_t TKSPieceStream::Write(const void*, int64_t) {
    throw EWriteError("Stream write error");
}

int64_t TKSPieceStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (!KSSeekPosition(
            FPos, Offset, Origin, [this] { return FSize; }, FPos))
        throw EStreamError("Stream seek error");
    return FPos;
}

void TKSPieceStream::SetSize(int64_t) {
    throw EWriteError("Stream write error");
}

size_t TKSPieceStream::PiecesEndingTheArchive() {
    const int64_t Saved = FPos;
    // The last bytes of the pieces so far, as many as an end record with its comment can take:
    // each piece is read at most that far back from its end.
    std::vector<uint8_t> Tail;
    size_t Found = 0;
    for (size_t k = 0; k < FNames.size() && Found == 0; ++k) {
        const int64_t Take = std::min<int64_t>(FSizes[k], static_cast<int64_t>(KSEndRecordReach));
        const size_t Old = Tail.size();
        Tail.resize(Old + static_cast<size_t>(Take));
        TKSFileStream& P = Piece(k);
        P.SetPosition(FSizes[k] - Take);
        if (P.Read(Tail.data() + Old, Take) != Take)
            break;
        if (Tail.size() > KSEndRecordReach)
            Tail.erase(Tail.begin(), Tail.end() - static_cast<std::ptrdiff_t>(KSEndRecordReach));
        if (EndsWholeArchive(*this, Tail, FStarts[k] + FSizes[k]))
            Found = k + 1;
    }
    FPos = Saved;
    return Found;
}

void TKSPieceStream::KeepPieces(size_t Count) {
    if (Count == 0 || Count >= FNames.size())
        return;
    FNames.resize(Count);
    FPieces.resize(Count);
    FOpenOrder.erase(
        std::remove_if(FOpenOrder.begin(), FOpenOrder.end(), [Count](size_t i) { return i >= Count; }),
        FOpenOrder.end());
    FStarts.resize(Count);
    FSizes.resize(Count);
    FSize = FStarts.back() + FSizes.back();
    FPos = std::min(FPos, FSize);
}

} // namespace ks
