// KSPieceStream.cpp -- the pieces of a byte-split archive, found by name and read as one stream.
#include "archive/KSPieceStream.h"

#include <algorithm>
#include <cstdio>

#include "platform/KSFiles.h"
#include "platform/KSStrings.h"

namespace ks {

namespace {

// How far past a missing piece the search for a later one looks: a set with a gap is told from a
// complete one by a piece that exists beyond the gap.
constexpr int KSPieceGapLookahead = 16;

TKSString PieceName(const TKSString& Stem, int Number) {
    char Buf[16];
    const int Len = std::snprintf(Buf, sizeof(Buf), ".%03d", Number);
    return Stem + TKSString(Buf, Buf + (Len > 0 ? Len : 0));
}

// The name without its ".001" (or ".NNN") ending; empty when it has none.
TKSString StemOf(const TKSString& FileName) {
    if (FileName.size() < 5)
        return TKSString();
    const size_t Dot = FileName.size() - 4;
    if (FileName[Dot] != u'.')
        return TKSString();
    for (size_t i = Dot + 1; i < FileName.size(); ++i)
        if (FileName[i] < u'0' || FileName[i] > u'9')
            return TKSString();
    return FileName.substr(0, Dot);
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
    while (Number <= 999 && KSFileExists(PieceName(Stem, Number)))
        Pieces.push_back(PieceName(Stem, Number++));
    for (int Later = Number + 1; Later <= std::min(999, Number + KSPieceGapLookahead); ++Later)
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
    if (Pieces.empty())
        return TKSString();
    return PieceName(StemOf(Pieces.back()), static_cast<int>(Pieces.size()) + 1);
}

TKSPieceStream::TKSPieceStream(const std::vector<TKSString>& Pieces) : FNames(Pieces) {
    for (const TKSString& Name : Pieces) {
        FPieces.push_back(std::make_unique<TKSFileStream>(Name, fmOpenRead | fmShareDenyWrite));
        FStarts.push_back(FSize);
        FSize += FPieces.back()->Size();
    }
}

int64_t TKSPieceStream::Read(void* Buffer, int64_t Count) {
    auto* Out = static_cast<uint8_t*>(Buffer);
    int64_t Done = 0;
    while (Done < Count && FPos < FSize) {
        // The piece that holds FPos: the last one starting at or before it.
        const auto It = std::upper_bound(FStarts.begin(), FStarts.end(), FPos);
        const size_t Index = static_cast<size_t>(It - FStarts.begin()) - 1;
        TKSFileStream& Piece = *FPieces[Index];
        const int64_t Inside = FPos - FStarts[Index];
        const int64_t Want = std::min(Count - Done, Piece.Size() - Inside);
        if (Want <= 0)
            break;
        Piece.SetPosition(Inside);
        const int64_t Got = Piece.Read(Out + Done, Want);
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
    const int64_t Base = Origin == TSeekOrigin::soBeginning ? 0
                         : Origin == TSeekOrigin::soCurrent ? FPos
                                                            : FSize;
    if (Base + Offset < 0)
        throw EStreamError("Stream seek error");
    FPos = Base + Offset;
    return FPos;
}

void TKSPieceStream::SetSize(int64_t) {
    throw EWriteError("Stream write error");
}

} // namespace ks
