// KSItemExtent.h -- where an item's bytes are, worked out once per item in the directory layer.
//
// An item's extent is its volume, its local header offset, where its data starts (after the local
// header's OWN name and extra lengths, which may differ from the central ones), where its data
// ends, and its effective sizes. It is read the first time an item is extracted or tested: in a
// split or spanned set only the item's own volume is opened for it, never every volume up front.
//
// The overlap rule refuses an item (native 8) when
//  - its declared record (local header, name, extra field, data) reaches over the local header of
//    another item on the same volume, or
//  - it shares its local header with an item earlier in directory order.
// An item that is only covered by another item's record is not refused for that: a lying size in
// one item does not make the sound item after it fail. Nested local headers with one shared data
// start are refused all but the innermost, which is extracted at most once. In a single-file
// archive every item is on the one file whatever its disk number says.
//
// All offsets and sizes come from the archive: every sum saturates instead of wrapping.
#pragma once

#include <cstdint>
#include <vector>

#include "archive/ZipRecords.h"

namespace ks {

class TKSBaseArchiver;
class TKSDirArray;
struct TDirItem;

struct TKSItemExtent {
    int32_t Volume = 0;      // the volume holding the local header
    uint64_t Header = 0;     // local header offset on that volume
    uint64_t DataStart = 0;  // first byte of the item's data
    uint64_t DataEnd = 0;    // DataStart + CompSize, saturated
    uint64_t CompSize = 0;   // effective compressed size (Zip64 value where the marker stands)
    uint64_t UncompSize = 0; // effective uncompressed size
    TKSZipFileHeader Local{};
    bool HeaderRead = false; // the 30 bytes of the local header could be read
    bool PastEnd = false;    // they cannot be: the header would end past the end of its volume
};

// a + b, or UINT64_MAX when the sum does not fit.
constexpr uint64_t KSSaturatingAdd(uint64_t a, uint64_t b) noexcept {
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

class TKSItemExtents {
public:
    // Forgets every extent (a directory was loaded again).
    void Reset();

    // The volume of the item's local header: 0 in a single-file archive, else its disk number
    // (the Zip64 one where the 16-bit field holds the marker).
    static int32_t VolumeOf(const TKSBaseArchiver& Arc, const TDirItem& D);
    // The number of the set's last volume (0 for a single file).
    static int32_t LastVolumeOf(const TKSBaseArchiver& Arc);
    static uint64_t CompSizeOf(const TDirItem& D);
    static uint64_t UncompSizeOf(const TDirItem& D);

    // The extent of item ItemNo, read on first use: its volume is opened (split and spanned sets)
    // and its local header read there. The archive stream's position is not kept.
    const TKSItemExtent& Locate(TKSBaseArchiver& Arc, int32_t ItemNo);
    // Native 8 when the overlap rule refuses item ItemNo (see above), or when its local header
    // lies past the end of its volume. Locates the item.
    void CheckOverlap(TKSBaseArchiver& Arc, int32_t ItemNo);
    // The located extent of D when D is an item of Dir, else null.
    const TKSItemExtent* Find(const TKSDirArray& Dir, const TDirItem* D) const;

private:
    struct THeaderPos {
        int32_t Vol;
        uint64_t Offset;
        int32_t Index;
    };
    void Prepare(TKSBaseArchiver& Arc);

    const TKSDirArray* FDir = nullptr;
    int32_t FCount = -1;
    // Every item's local header position, sorted by (volume, offset, directory order); built
    // from the central directory alone, without reading any local header.
    std::vector<THeaderPos> FHeaders;
    std::vector<TKSItemExtent> FExtents;
    std::vector<uint8_t> FLocated;
};

} // namespace ks
