// KSItemExtent.cpp -- item extents and the overlap rule (see KSItemExtent.h).
#include "archive/KSItemExtent.h"

#include <algorithm>
#include <array>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDirArray.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSVolumeNumberInfo.h"
#include "platform/KSStreams.h"

namespace ks {

void TKSItemExtents::Reset() {
    FDir = nullptr;
    FCount = -1;
    FHeaders.clear();
    FHeaders.shrink_to_fit();
    FExtents.clear();
    FExtents.shrink_to_fit();
    FLocated.clear();
    FLocated.shrink_to_fit();
}

int32_t TKSItemExtents::VolumeOf(const TKSBaseArchiver& Arc, const TDirItem& D) {
    if (Arc.FSpanningMode == smNone)
        return 0;
    if (D.CentralDir.diskNumberStart != KSZip64Marker16)
        return D.CentralDir.diskNumberStart;
    return Arc.DMHandle && Arc.DMHandle->FZip64 ? static_cast<int32_t>(D.Zip64ExtInfo.diskNumberStart) : 0;
}

int32_t TKSItemExtents::LastVolumeOf(const TKSBaseArchiver& Arc) {
    if (!Arc.DMHandle)
        return 0;
    const auto& end = Arc.DMHandle->CentralDirEnd;
    if (end.diskNumber != KSZip64Marker16)
        return end.diskNumber;
    return Arc.DMHandle->FZip64
               ? static_cast<int32_t>(Arc.DMHandle->Zip64CentralDirEndLocator.totalNumberOfDisks) - 1
               : 0;
}

uint64_t TKSItemExtents::CompSizeOf(const TDirItem& D) {
    return D.CentralDir.compSize == KSZip64Marker32 ? D.Zip64ExtInfo.compSize : D.CentralDir.compSize;
}

uint64_t TKSItemExtents::UncompSizeOf(const TDirItem& D) {
    return D.CentralDir.unCompSize == KSZip64Marker32 ? D.Zip64ExtInfo.uncompSize : D.CentralDir.unCompSize;
}

void TKSItemExtents::Prepare(TKSBaseArchiver& Arc) {
    TKSDirArray& dir = Arc.DMHandle->CDir;
    const int32_t n = dir.Count();
    if (FDir == &dir && FCount == n)
        return;
    Reset();
    FDir = &dir;
    FCount = n;
    FHeaders.reserve(static_cast<size_t>(n));
    // Bytes in front of the archive move every item but the folders (their offsets are kept as
    // stored), so a folder's offset then says nothing about where its header stands.
    const bool stub = Arc.DMHandle->StubSize > 0;
    for (int32_t i = 0; i < n; ++i) {
        const TDirItem& d = *dir.GetItemPtr(i);
        if (stub && (d.CentralDir.externalAttr & 0x10u) != 0)
            continue;
        FHeaders.push_back({VolumeOf(Arc, d), d.EffRelOffsetLH(), i});
    }
    std::sort(FHeaders.begin(), FHeaders.end(), [](const THeaderPos& a, const THeaderPos& b) {
        if (a.Vol != b.Vol)
            return a.Vol < b.Vol;
        if (a.Offset != b.Offset)
            return a.Offset < b.Offset;
        return a.Index < b.Index;
    });
    FExtents.resize(static_cast<size_t>(n));
    FLocated.assign(static_cast<size_t>(n), 0);
}

const TKSItemExtent& TKSItemExtents::Locate(TKSBaseArchiver& Arc, int32_t ItemNo) {
    if (!Arc.DMHandle || ItemNo < 0 || ItemNo >= Arc.DMHandle->CDir.Count())
        throw EKSException(KSNE_ExtractItemIndex, &Arc);
    Prepare(Arc);
    TKSItemExtent& e = FExtents[static_cast<size_t>(ItemNo)];
    if (FLocated[static_cast<size_t>(ItemNo)])
        return e;

    const TDirItem& d = *Arc.DMHandle->CDir.GetItemPtr(ItemNo);
    e = TKSItemExtent{};
    e.Volume = VolumeOf(Arc, d);
    e.Header = d.EffRelOffsetLH();
    e.CompSize = CompSizeOf(d);
    e.UncompSize = UncompSizeOf(d);

    // The local header is read on the item's own volume.
    TKSVolumeNumberInfo volume;
    volume.SetLastVolumeNumber(LastVolumeOf(Arc));
    volume.SetVolumeNumber(e.Volume);
    Arc.OpenVolume(volume);
    if (!Arc.FCompressedStream)
        throw EKSException(KSNE_OpenVolume, &Arc);

    // Until the local header is read, the central lengths stand in for its own.
    uint64_t lengths = static_cast<uint64_t>(d.CentralDir.nameLength) + d.CentralDir.extraLength;
    std::array<uint8_t, KSZipFileHeaderSize> bytes{};
    if (e.Header <= static_cast<uint64_t>(INT64_MAX) &&
        KSReadAt(Arc.FCompressedStream, static_cast<int64_t>(e.Header), bytes.data(), bytes.size()) &&
        DecodeRecord(bytes, e.Local)) {
        e.HeaderRead = true;
        lengths = static_cast<uint64_t>(e.Local.nameLength) + e.Local.extraLength;
    } else {
        e.PastEnd = KSSaturatingAdd(e.Header, KSZipFileHeaderSize) >
                    static_cast<uint64_t>(std::max<int64_t>(Arc.FCompressedStream->Size(), 0));
    }
    e.DataStart = KSSaturatingAdd(KSSaturatingAdd(e.Header, KSZipFileHeaderSize), lengths);
    e.DataEnd = KSSaturatingAdd(e.DataStart, e.CompSize);
    FLocated[static_cast<size_t>(ItemNo)] = 1;
    return e;
}

void TKSItemExtents::CheckOverlap(TKSBaseArchiver& Arc, int32_t ItemNo) {
    const TKSItemExtent& e = Locate(Arc, ItemNo);
    // A damaged offset fails its own item; the run goes on with the others.
    if (e.PastEnd) {
        Arc.FItemFailure = "its local header lies past the end of the archive";
        throw EKSException(KSNE_ExtractItemCheck, &Arc);
    }
    // The item's own entry among the sorted header positions.
    const THeaderPos key{e.Volume, e.Header, ItemNo};
    const auto less = [](const THeaderPos& a, const THeaderPos& b) {
        if (a.Vol != b.Vol)
            return a.Vol < b.Vol;
        if (a.Offset != b.Offset)
            return a.Offset < b.Offset;
        return a.Index < b.Index;
    };
    const auto self = std::lower_bound(FHeaders.begin(), FHeaders.end(), key, less);
    // An earlier item (in directory order) with the same local header: this one is the copy.
    if (self != FHeaders.begin()) {
        const THeaderPos& before = *(self - 1);
        if (before.Vol == e.Volume && before.Offset == e.Header) {
            Arc.FItemFailure = "its local header belongs to an earlier item";
            throw EKSException(KSNE_ExtractItemCheck, &Arc);
        }
    }
    // The next header on the same volume that is not this item's own: the record must end at or
    // before it.
    auto next = self;
    while (next != FHeaders.end() && next->Vol == e.Volume && next->Offset == e.Header)
        ++next;
    if (next != FHeaders.end() && next->Vol == e.Volume && next->Offset < e.DataEnd) {
        Arc.FItemFailure = "its data overlaps another item";
        throw EKSException(KSNE_ExtractItemCheck, &Arc);
    }
}

const TKSItemExtent* TKSItemExtents::Find(const TKSDirArray& Dir, const TDirItem* D) const {
    if (FDir != &Dir || D == nullptr || FCount <= 0)
        return nullptr;
    const TDirItem* first = const_cast<TKSDirArray&>(Dir).GetItemPtr(0);
    if (D < first || D >= first + FCount)
        return nullptr;
    const size_t index = static_cast<size_t>(D - first);
    return FLocated[index] ? &FExtents[index] : nullptr;
}

} // namespace ks
