// KSPieceStream.h -- a byte-split archive (name.zip.001, name.zip.002, ...) read as one stream.
//
// Some tools cut a finished archive into pieces of a fixed size with no ZIP structure at the cuts:
// the pieces laid end to end are the archive, and its offsets count over the whole. The stream
// here reads the pieces read-only and presents their concatenation; nothing can be written.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "platform/KSStreams.h"
#include "platform/KSTypes.h"

namespace ks {

// The pieces of the byte-split archive that FileName starts: FileName itself when its name ends
// in ".001", followed by every consecutively numbered piece that exists (.999 is followed by
// .1000). Missing is set to the name of the first absent piece when a later-numbered piece exists
// (a gap in the set), else cleared. Empty when FileName is not the first piece of a set (no
// ".001" ending, or a lone ".001" with no piece after it).
std::vector<TKSString> KSByteSplitPieces(const TKSString& FileName, TKSString& Missing);

// The name of the piece that would follow the last of Pieces (name.zip.004 after .003); empty
// when the last name ends in no piece number.
TKSString KSNextByteSplitPiece(const std::vector<TKSString>& Pieces);

class TKSPieceStream final : public TStream {
public:
    // Measures every piece. Raises EFOpenError naming the piece that cannot be opened. Pieces are
    // opened read-only (others may read, not write) when read, and only a few are held open at
    // a time, so a set of thousands of pieces needs no more handles than a small one.
    explicit TKSPieceStream(const std::vector<TKSString>& Pieces);

    int64_t Read(void* Buffer, int64_t Count) override;
    // Always EWriteError: the pieces are never written.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    // Always EWriteError.
    void SetSize(int64_t NewSize) override;

    const std::vector<TKSString>& Pieces() const { return FNames; }

    // The number of leading pieces that hold a whole archive: the first count whose concatenation
    // ends in an end record (its comment reaching exactly to the end) whose directory lies right
    // before it and at the offset it states. 0 when no leading run of pieces does. Pieces after
    // that count belong to no part of this archive (a piece left over from another set).
    size_t PiecesEndingTheArchive();

    // Keeps only the first Count pieces (Count >= 1); the stream then ends with the last of them.
    void KeepPieces(size_t Count);

private:
    TKSFileStream& Piece(size_t Index);

    std::vector<TKSString> FNames;
    std::vector<std::unique_ptr<TKSFileStream>> FPieces; // null while a piece is not open
    std::vector<size_t> FOpenOrder;                      // open pieces, the oldest first
    std::vector<int64_t> FStarts;                        // offset of each piece in the whole
    std::vector<int64_t> FSizes;
    int64_t FSize = 0;
    int64_t FPos = 0;
};

} // namespace ks
