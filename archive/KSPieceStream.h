// KSPieceStream.h -- a byte-split archive (name.zip.001, name.zip.002, ...) read as one stream.
//
// Some tools cut a finished archive into pieces of a fixed size with no ZIP structure at the cuts:
// the pieces laid end to end are the archive, and its offsets count over the whole. The stream
// here opens every piece read-only and presents their concatenation; nothing can be written.
#pragma once

#include <memory>
#include <vector>

#include "platform/KSStreams.h"
#include "platform/KSTypes.h"

namespace ks {

// The pieces of the byte-split archive that FileName starts: FileName itself when its name ends
// in ".001", followed by every consecutively numbered piece that exists. Missing is set to the
// name of the first absent piece when a later-numbered piece exists (a gap in the set), else
// cleared. Empty when FileName is not the first piece of a set (no ".001" ending, or a lone
// ".001" with no piece after it).
std::vector<TKSString> KSByteSplitPieces(const TKSString& FileName, TKSString& Missing);

// The name of the piece that would follow the last of Pieces (name.zip.004 after .003).
TKSString KSNextByteSplitPiece(const std::vector<TKSString>& Pieces);

class TKSPieceStream final : public TStream {
public:
    // Opens every piece read-only (others may read, not write). Raises EFOpenError naming the piece
    // that cannot be opened.
    explicit TKSPieceStream(const std::vector<TKSString>& Pieces);

    int64_t Read(void* Buffer, int64_t Count) override;
    // Always EWriteError: the pieces are never written.
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    int64_t Size() override { return FSize; }
    // Always EWriteError.
    void SetSize(int64_t NewSize) override;

    const std::vector<TKSString>& Pieces() const { return FNames; }

private:
    std::vector<TKSString> FNames;
    std::vector<std::unique_ptr<TKSFileStream>> FPieces;
    std::vector<int64_t> FStarts; // offset of each piece in the whole
    int64_t FSize = 0;
    int64_t FPos = 0;
};

} // namespace ks
