// KSDirManager.h -- the directory of one open archive and how it is read.
//
// Loading finds the end record by a backward scan of the archive's tail, follows the Zip64 locator,
// reads every central header into the directory array, turns stored names into wide names (Unicode
// name fields, UTF-8 flag, OEM/ANSI code pages), interprets the extra fields, detects bytes placed
// in front of the archive (a self-extractor stub) and corrects the local header offsets for them,
// and checks the result for plausibility. When the directory is missing or unreadable it is
// rebuilt by scanning the archive for local headers. Counts, lengths and offsets read from the
// archive are checked against the stream before they are used for allocation or reading. What
// loading found lost or in doubt (a rebuild, the headers it left out, more central headers than
// the end record counts, bytes after the end record) is kept in Damage() for the caller to report.
//
// Implementation: DirManager.cpp (construction, end record, Zip64 records, empty-archive end
// record), DirLoad.cpp (item reading, stub detection, validity check), DirLoadThreads.cpp (a large
// directory read on several threads), DirRecovery.cpp (rebuild from local headers and the
// signature scans).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/DirStreamIO.h"
#include "archive/KSDirArray.h"
#include "archive/KSItemExtent.h"
#include "archive/KSVolumeNumberInfo.h"
#include "archive/ZipRecords.h"
#include "platform/KSStreams.h"
#include "platform/KSTypes.h"

namespace ks {

class TKSBaseArchiver;

// A directory of at least this many items is read on several threads when the component's
// Threads option allows it (a single-file archive; the result is the same as with one thread).
inline constexpr int32_t KSThreadedLoadMin = 4096;

// Why a rebuild from local headers left out a header it found.
enum class TKSDropReason {
    BeyondEnd,    // its name or data (by its sizes) reaches past the end of the stream
    NoName,       // its name is empty or starts with a zero byte
    NoDescriptor, // its sizes follow its data (flag bit 3) and no descriptor there ends the data
};

// What loading found wrong with the directory, beyond what made it fail.
struct TKSDirDamage {
    struct TDropped {
        int64_t Position; // of the local header
        TKSDropReason Reason;
    };
    // The directory was rebuilt from local headers (the end record or the directory was missing
    // or unreadable): items may be missing.
    bool Rebuilt = false;
    std::vector<TDropped> Dropped; // headers the rebuild found but could not turn into items
    // The end record's item count, and the central headers really found within the declared
    // directory size (every one of them is read). They differ: the directory is damaged.
    uint64_t DeclaredCount = 0;
    uint64_t RecordsRead = 0;
    // Bytes after the end record that its comment length does not account for. When the
    // directory then reads cleanly they are not damage, only worth a note.
    int64_t TrailingBytes = 0;

    bool CountMismatch() const { return !Rebuilt && DeclaredCount != RecordsRead; }
    // Something was lost or is in doubt (trailing bytes alone are not damage).
    bool IsDamaged() const { return Rebuilt || !Dropped.empty() || CountMismatch(); }
};

class TKSDirManager {
public:
    // Stream: the archive stream (not owned). Arc: the owning component. bCreate: a new archive
    // (marks the component's volume as the first one and writes its SFX stub when one is set).
    TKSDirManager(TStream* Stream, TKSBaseArchiver* Arc, bool bCreate);
    virtual ~TKSDirManager();
    TKSDirManager(const TKSDirManager&) = delete;
    TKSDirManager& operator=(const TKSDirManager&) = delete;

    // Empty directory, end record all zero except its signature.
    void InitCentralDirEnd();

    // Finds the end record nearest the end of the stream whose comment length accounts exactly
    // for the bytes after it; when that record lies in the comment of an earlier end record whose
    // comment also reaches the end and whose directory reads (an archive stored in another's
    // comment), the earlier one. Fills DirEnd and Position (-1 when not found) and ArchiveComment.
    bool GetCentralDirEnd(TKSZipCentralDirEnd& DirEnd, int64_t& Position, uint32_t Signature);

    // Whether the stream ends in an end record; always True while the component's
    // OpenCorruptedArchives is set (the call is still made, for CentralDirEnd and the comment).
    bool HasCentralDirEnd();

    // Reads the directory into CDir, rebuilding it from local headers when needed.
    void LoadDir();

    // Position of the first local header signature at or after StartPosition that leaves room for
    // a whole local header, or -1.
    int64_t FindLocalFileHeader(int64_t StartPosition);
    // Searches a data descriptor signature from StartPosition; when one is found and 16 bytes of it
    // are there, Descriptor holds it and Complete is True. Returns whether a signature was found.
    bool FindDataDescriptor(int64_t StartPosition, TKSZipDataDescriptor& Descriptor, bool& Complete);
    // Scans Stream from Offset in 10000-byte blocks for the SignatureLen bytes of Signature; when
    // found, Offset is its position. The stream position is restored.
    static bool FindSignature(TStream* Stream, int64_t& Offset, const uint8_t* Signature, int SignatureLen);

    // Asks the component to open the named volume (never for a caller-supplied stream) and takes
    // its archive stream.
    void OpenVolume(TKSVolumeNumberInfo* VolumeNumberInfo);

    void CalculateStubSize(int64_t DirEndPos);
    bool IsStubOffsetApplied();
    void ApplyStubOffset();
    // Native 57 when the compressed sizes add up to more than the stream holds.
    void CheckIfCentralDirIsValid();

    // What the last LoadDir found wrong (see TKSDirDamage).
    const TKSDirDamage& Damage() const { return FDamage; }
    bool DirectoryRebuilt() const { return FDamage.Rebuilt; }

    // Rebuild from local headers: native 44 for a multi-volume archive, native 35 when the stream
    // holds no readable item. The headers it leaves out (a name starting with a zero byte, a
    // name or data reaching past the end) are listed in Damage().Dropped.
    void TryToBuildCentralDir();
    void BuildCentralDirByLocalHeaders();

    // Writes the 22-byte end record of an empty archive at the end of the stream (RecreateCDirEnd
    // True, Stream null: the manager's own stream). In a new split or spanned set the volume is
    // then moved to the last volume's name and reopened as the archive stream.
    void SaveDir(bool RecreateCDirEnd, TStream* Stream);
    void MoveToLastVolumeName();
    // Copies the component's SFX stub file to the start of a new archive.
    void SaveSFXStub();

    TStream* FCompressedStream;
    bool FCreate;
    bool FIsCustomStream;
    TKSBaseArchiver* FArc;
    TKSDirArray CDir;
    AnsiString ArchiveComment;
    TKSZip64CentralDirEndLocator Zip64CentralDirEndLocator{};
    TKSZip64CentralDirEnd Zip64CentralDirEnd{};
    TKSZipCentralDirEnd CentralDirEnd{};
    int64_t StubSize = 0;
    bool FZip64 = false;
    bool Aborted = false;
    int64_t CentralDirOffset = 0;
    // Where each item's bytes are, located when an item is first extracted or tested.
    TKSItemExtents Extents;

private:
    // Names that extra fields supply in place of the header name, in order of precedence.
    struct TKSNameOverrides {
        std::optional<TKSString> Unicode;     // 0x554E with the "NUCX" signature
        std::optional<TKSString> UnicodePath; // 0x7075, version 1, CRC-32 of the header name matches
    };
    // The last block read by the local header / data descriptor scans.
    struct TKSScanCache {
        TStream* Stream = nullptr;
        int64_t StreamSize = -1;
        // While a rebuild runs the stream does not change: its size is not asked again.
        bool Pinned = false;
        int64_t Start = 0;
        std::vector<uint8_t> Data;
        void Reset() {
            Stream = nullptr;
            StreamSize = -1;
            Pinned = false;
            Data.clear();
            Data.shrink_to_fit();
        }
    };

    // B: follows the locator before the end record at Position; Position moves to the locator and
    // then to the Zip64 end record. False when a locator is there but no Zip64 end record.
    bool ReadZip64Records(int64_t& Position);
    // Whether the directory of the end record End at EndPos (with its Zip64 records) reads as
    // whole central headers filling it exactly. The Zip64 members are left as they were.
    bool DirectoryReads(int64_t EndPos, const TKSZipCentralDirEnd& End);
    void ReadItem(int32_t Index, TKSVolumeNumberInfo& LoadVolume, TKSBlockReader& Reader);
    // Everything of one item but its place in the name index: Item.CentralDir holds the decoded
    // fixed part of its central header, Variable its name, extra field and comment. Returns the
    // name. Touches nothing but Item, so that threads may fill different items at once.
    TKSString FillItem(TDirItem& Item, const uint8_t* Variable);
    // The item stored first (lowest local header offset, the first such item among equals),
    // noted while the items are read.
    struct TKSLowestOffset {
        int32_t Item = -1;
        uint64_t Offset = 0;
        void Note(int32_t Index, uint64_t At) {
            if (Item < 0 || At < Offset) {
                Item = Index;
                Offset = At;
            }
        }
        void Note(TKSDirArray& Dir, int32_t Index) { Note(Index, Dir.GetItemPtr(Index)->EffRelOffsetLH()); }
    };
    // Reads the Count central headers of a single-file archive from DirStart into the empty CDir on
    // Threads threads (DirLoadThreads.cpp) and returns the position after the last. Items, names,
    // Lowest and any error are what ReadItem called for each item in turn gives.
    int64_t ReadItemsThreaded(int32_t Count, int64_t DirStart, int32_t Threads, TKSLowestOffset& Lowest);
    int32_t LoadThreads() const;
    void ReadExtraFields(TDirItem& Item, std::span<const uint8_t> Extra, bool LocalHeader,
                         std::span<const uint8_t> RawName, TKSNameOverrides& Names);
    // The header name: UTF-8 under flag bit 11 when valid; otherwise by the NameEncoding option
    // and the host that made the archive (UTF-8 or the OEM/ANSI code pages).
    TKSString DecodeName(std::span<const uint8_t> RawName, const TKSZipCentralDir& Header) const;
    TKSString ItemName(const TDirItem& Item, std::span<const uint8_t> RawName, TKSNameOverrides& Names) const;
    int32_t StubReferenceItem();
    bool LocalHeaderMatches(int64_t Position, const TDirItem& Reference);
    int64_t FindSignatureInBlocks(TKSScanCache& Cache, int64_t StartPosition, uint32_t Signature);
    // The sizes and CRC-32 of data that starts at DataStart and is followed by a data descriptor:
    // from the first descriptor (signed or, just before the next local header, unsigned; 32-bit or
    // Zip64-wide) whose compressed size is its own distance from DataStart. False when there is
    // none, so that sizes are never taken from another item's descriptor or from a signature
    // inside the data. WideFirst: the item's local header has a Zip64 field, so a descriptor that
    // reads both ways is taken as the wide one.
    bool FindDescriptorOfData(int64_t DataStart, bool WideFirst, uint32_t& Crc, uint64_t& CompSize,
                              uint64_t& UnCompSize);
    // Count bytes at Position: from the scan cache when it holds them, else read into Spare.
    // Null when the stream does not hold them.
    const uint8_t* ScanBytes(int64_t Position, size_t Count, std::vector<uint8_t>& Spare);
    // An end record followed by bytes its comment length does not account for (the nearest one
    // to the end of the stream); TrailingBytes is how many.
    bool FindEndRecordBeforeTrailingBytes(TKSZipCentralDirEnd& DirEnd, int64_t& Position,
                                          int64_t& TrailingBytes);
    // LoadDir from step "Zip64 records" on, for the end record at Position.
    void LoadDirFrom(int64_t Position);
    bool OEMFileNames() const;
    TKSNameEncoding NameEncoding() const;
    bool OpenCorruptedArchives() const;
    bool IsSpanned() const;

    TKSScanCache FScan;
    TKSScanCache FDescriptorScan;
    // During a rebuild: a descriptor signature search from here on finds none (-1: unknown).
    int64_t FNoDescriptorFrom = -1;
    TKSDirDamage FDamage;
    // While LoadDir runs: the item stored first, found as the items were read (-1: search).
    int32_t FStubReference = -1;
};

} // namespace ks
