// HostileZips.cpp -- the hostile archives of HostileZips.h. Raw layouts that the test writer will
// not produce (headers inside each other, shared headers) are serialised here byte by byte.
#include "tests/support/HostileZips.h"

#include <stdexcept>

namespace ks::test {

namespace {

// Builds archives that break the usual ZIP rules, used to test how a reader copes with hostile
// input. Layouts the test writer cannot produce (headers nested inside each other's extra fields,
// many central headers pointing to one local header) are written field by field: TRawEntry holds
// the values that local and central headers share, PutLocal and PutDirectory write them in
// little-endian order through Put16 and Put32, and the offsets follow from the order of the
// appends because nothing comes before the archive. The other makers build a sound archive with
// ZipWriter and then patch the bytes that its ArchiveLayout locates, or cut or extend them.
// SmallHostileSet gathers a small instance of each maker under a file name.
void Put16(Bytes& B, uint16_t V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}
void Put32(Bytes& B, uint32_t V) {
    Put16(B, static_cast<uint16_t>(V));
    Put16(B, static_cast<uint16_t>(V >> 16));
}

// One record feeds both headers; Offset is where its local header starts, and Disk is only written
// into the central header.
struct TRawEntry {
    std::string Name;
    uint16_t Method = 0;
    uint32_t Crc = 0;
    uint32_t Comp = 0;
    uint32_t Uncomp = 0;
    uint32_t Offset = 0;
    uint16_t Disk = 0;
};

// The fields local and central headers share, from the flag word to the name length.
void PutCommon(Bytes& B, const TRawEntry& E) {
    Put16(B, 0);
    Put16(B, E.Method);
    // Fixed modification time and date words, so every archive comes out byte for byte the same.
    Put16(B, 0x6000);
    Put16(B, 0x5A2F);
    Put32(B, E.Crc);
    Put32(B, E.Comp);
    Put32(B, E.Uncomp);
    Put16(B, static_cast<uint16_t>(E.Name.size()));
}

// The fixed local header is 30 bytes: signature, version, the 22 common bytes and the extra
// length. ExtraLength is declared, but no extra bytes are written here, so the declared extra
// field covers whatever the caller appends next.
void PutLocal(Bytes& B, const TRawEntry& E, uint16_t ExtraLength) {
    Put32(B, 0x04034B50);
    Put16(B, 20);
    PutCommon(B, E);
    Put16(B, ExtraLength);
    B.insert(B.end(), E.Name.begin(), E.Name.end());
}

// The central directory of Entries and the end record, appended at B's end.
void PutDirectory(Bytes& B, const std::vector<TRawEntry>& Entries) {
    // Start is both the directory offset written into the end record and the base for measuring
    // its size.
    const size_t Start = B.size();
    for (const TRawEntry& E : Entries) {
        Put32(B, 0x02014B50);
        Put16(B, 20);
        Put16(B, 20);
        PutCommon(B, E);
        // Extra length and comment length are zero, then the disk number, zero internal
        // attributes, external attributes 0x20 and the local header offset.
        Put16(B, 0);
        Put16(B, 0);
        Put16(B, E.Disk);
        Put16(B, 0);
        Put32(B, 0x20);
        Put32(B, E.Offset);
        B.insert(B.end(), E.Name.begin(), E.Name.end());
    }
    Put32(B, 0x06054B50);
    Put16(B, 0);
    Put16(B, 0);
    // The entry counts are cut to 16 bits without any check.
    Put16(B, static_cast<uint16_t>(Entries.size()));
    Put16(B, static_cast<uint16_t>(Entries.size()));
    // By now the end record's signature and four 16-bit fields (12 bytes) have been appended after
    // the directory, so they are subtracted to leave only the directory's size.
    Put32(B, static_cast<uint32_t>(B.size() - Start - 12));
    Put32(B, static_cast<uint32_t>(Start));
    Put16(B, 0);
}

// Prefix and N as Digits hexadecimal digits (zero-padded).
std::string Numbered(const char* Prefix, size_t N, int Digits = 3) {
    // Digits are filled from the right until N is used up, leaving leading zeros, and higher
    // digits are dropped: Numbered("b", 26) is "b01a", Numbered("e", 5, 6) is "e000005".
    static const char Hex[] = "0123456789abcdef";
    std::string S(static_cast<size_t>(Digits), '0');
    for (int i = Digits - 1; i >= 0 && N != 0; --i, N >>= 4)
        S[static_cast<size_t>(i)] = Hex[N & 15];
    return Prefix + S;
}

} // namespace

Bytes NestedHeaderBomb(size_t Count, const Bytes& Data) {
    constexpr size_t HeaderSize = 30 + 4; // names of 4 characters
    // Count at most 0xFFF keeps every name at 4 characters (prefix and 3 hex digits), which
    // HeaderSize assumes; the first header's extra length, (Count - 1) * 34, has to fit 16 bits.
    // Count 40 gives it 39 * 34 = 1,326.
    if (Count == 0 || (Count - 1) * HeaderSize > 0xFFFF || Count > 0xFFF)
        throw std::invalid_argument("NestedHeaderBomb: count out of range");
    const Bytes Packed = Deflate(Data, 9);
    std::vector<TRawEntry> Entries;
    Bytes B;
    for (size_t k = 0; k < Count; ++k) {
        // Every entry shares the CRC and sizes of the single packed copy; each Offset is B's size
        // before its own header, so each central header names a different local header.
        TRawEntry E{Numbered("b", k),
                    8,
                    Crc32(Data),
                    static_cast<uint32_t>(Packed.size()),
                    static_cast<uint32_t>(Data.size()),
                    static_cast<uint32_t>(B.size()),
                    0};
        // The extra field runs over every header after this one, up to the shared data.
        PutLocal(B, E, static_cast<uint16_t>((Count - 1 - k) * HeaderSize));
        // Header k ends at (k + 1) * 34 and its extra field adds (Count - 1 - k) * 34, so every
        // data start lands at Count * 34; with Count 3, header 1 starts at 34, ends at 68, and its
        // 34-byte extra field reaches 102.
        Entries.push_back(std::move(E));
    }
    // The one packed copy sits right after the last header, where every header's data start
    // points.
    B.insert(B.end(), Packed.begin(), Packed.end());
    PutDirectory(B, Entries);
    return B;
}

// A single local header and data at offset 0; every central header is a copy of it with its own
// name and disk number, and all of them point to offset 0.
Bytes DiskNumberBomb(size_t Count, const Bytes& Data) {
    const Bytes Packed = Deflate(Data, 9);
    TRawEntry Local{
        "d", 8, Crc32(Data), static_cast<uint32_t>(Packed.size()), static_cast<uint32_t>(Data.size()), 0, 0};
    Bytes B;
    PutLocal(B, Local, 0);
    B.insert(B.end(), Packed.begin(), Packed.end());
    std::vector<TRawEntry> Entries;
    for (size_t k = 0; k < Count; ++k) {
        TRawEntry E = Local;
        E.Name = Numbered("d", k);
        // Disk numbers run 0 to 65,534 and then start again at 0; names come from Numbered with 3
        // digits.
        E.Disk = static_cast<uint16_t>(k % 0xFFFF);
        Entries.push_back(std::move(E));
    }
    PutDirectory(B, Entries);
    return B;
}

Bytes LyingSizeThenSound() {
    ZipWriter W;
    // The declared compressed size of 200 is far beyond the 10 bytes stored, so it covers the next
    // local header and data as well.
    W.AddFile("liar.txt", "liar data\n", {.method = 0, .compSize = 200});
    W.AddFile("sound.txt", "sound data\n", {.method = 0});
    W.AddFile("after.txt", std::string(400, 'a'), {.method = 0});
    return W.Finish();
}

Bytes Zip64HugeSize(THugeField Which) {
    ZipWriter W;
    W.AddFile("a.txt", "hello\n", {.method = 0, .zip64 = true});
    Bytes B = W.Finish({.zip64 = true});
    const ArchiveLayout& L = W.Layout();
    if (Which == THugeField::DirSize) {
        // In the Zip64 end record as Finish writes it, signature (4), record size (8), two
        // versions (2 + 2), two disk numbers (4 + 4) and two counts (8 + 8) precede the directory
        // size, which starts at byte 40.
        PatchLE64(B, L.zip64EndOffset + 40, uint64_t{1} << 63);
        return B;
    }
    // The compressed size in the central header's Zip64 field (after the uncompressed size).
    const size_t Extra = L.entries[0].centralOffset + 46 + 5;
    // The extra fields start after the 46-byte central header and the 5-byte name "a.txt"; each
    // block is a 16-bit ID and a 16-bit length, so the walk steps by 4 plus that length until it
    // reaches ID 1.
    for (size_t p = Extra; p + 4 <= B.size(); p += 4u + (B[p + 2] | (B[p + 3] << 8))) {
        if ((B[p] | (B[p + 1] << 8)) == 1) {
            // The zip64 option saturates both 32-bit sizes, so the Zip64 block carries the
            // uncompressed size first and the compressed size in the next 8 bytes.
            PatchLE64(B, p + 4 + 8, (uint64_t{1} << 63) - 1);
            return B;
        }
    }
    throw std::logic_error("Zip64HugeSize: no Zip64 field written");
}

Bytes EmptyExtraBlocks(size_t Items, size_t BlocksPerItem) {
    // Each empty block takes 4 bytes and a central extra field holds at most 0xFFFF bytes, so at
    // most 16,383 blocks fit; 200 blocks give 800 bytes per header.
    if (BlocksPerItem > 0xFFFF / 4)
        throw std::invalid_argument("EmptyExtraBlocks: too many blocks");
    Bytes Blocks;
    for (size_t i = 0; i < BlocksPerItem; ++i) {
        Put16(Blocks, 0x6666);
        Put16(Blocks, 0);
    }
    ZipWriter W;
    for (size_t i = 0; i < Items; ++i) {
        // Six hex digits keep the names unique for up to 16,777,216 items.
        W.AddFile(Numbered("e", i, 6), "x", {.method = 0, .centralExtra = Blocks});
    }
    return W.Finish();
}

Bytes SignatureGarbage(size_t Count) {
    Bytes B;
    // Only the 4-byte signature is written, Count times, so the result is Count * 4 bytes long.
    B.reserve(Count * 4);
    for (size_t i = 0; i < Count; ++i)
        Put32(B, 0x04034B50);
    return B;
}

Bytes TruncatedDownload(uint64_t* ThirdHeader) {
    ZipWriter W;
    W.AddFile("one.txt", "first item\n", {.method = 0});
    W.AddFile("two.txt", "second item\n", {.method = 0});
    W.AddFile("three.bin", NoiseBytes(4000, 3), {.method = 0});
    Bytes B = W.Finish();
    // The layout is read before the resize because its offsets only describe the full archive.
    const EntryLayout& Third = W.Layout().entries[2];
    if (ThirdHeader)
        *ThirdHeader = Third.localOffset;
    // 2,000 of the third item's 4,000 data bytes are kept; the rest of its data, the central
    // directory and the end record are dropped.
    B.resize(static_cast<size_t>(Third.dataOffset + 2000));
    return B;
}

Bytes RecordsPastTheCount() {
    ZipWriter W;
    for (int i = 1; i <= 4; ++i)
        W.AddFile("item" + std::to_string(i) + ".txt", "item " + std::to_string(i) + "\n", {.method = 0});
    // Both count fields of the end record say 2 while four central headers follow one another in
    // the directory.
    return W.Finish({.entriesOverride = 2});
}

Bytes TrailingBytes(size_t Count) {
    ZipWriter W;
    W.AddFile("a.txt", "alpha\n");
    W.AddFile("b.txt", "beta\n");
    Bytes B = W.Finish();
    // The padding bytes are all 0x5A and come after the end record.
    return AppendTrailing(std::move(B), Count, 0x5A);
}

Bytes TwoNamelessItems() {
    ZipWriter W;
    W.AddFile("", "first\n", {.method = 0});
    W.AddFile("", "second\n", {.method = 0});
    W.AddFile("named.txt", "named\n", {.method = 0});
    return W.Finish();
}

namespace {

// The 36-byte field: ID 0x000A, data length 32, four reserved bytes, one attribute with tag 1 and
// size 24, then three 8-byte time values.
Bytes NtfsField() {
    Bytes F;
    Put16(F, 0x000A);
    Put16(F, 32);
    Put32(F, 0);
    Put16(F, 1);
    Put16(F, 24);
    // The same fixed time value is written three times, so every item is identical here.
    for (int i = 0; i < 3; ++i) {
        Put32(F, 0xD53E8000u);
        Put32(F, 0x019DB1DEu);
    }
    return F;
}

void AddNtfsItems(ZipWriter& W, size_t Items) {
    for (size_t i = 0; i < Items; ++i) {
        const std::string N = std::to_string(i);
        // The field goes only to centralExtra, so each local header carries no extra field at all.
        W.AddFile("f" + N + ".txt", "item " + N + "\n", {.method = 0, .centralExtra = NtfsField()});
    }
}

} // namespace

Bytes CentralOnlyNtfsField(size_t Items) {
    ZipWriter W;
    AddNtfsItems(W, Items);
    return W.Finish();
}

TVolumes CentralOnlyNtfsFieldSplit(size_t Items) {
    ZipWriter W;
    AddNtfsItems(W, Items);
    // The end records claim disk 1 as both this disk and the directory's start disk, and a set of
    // two disks.
    const Bytes B = W.Finish({.diskNumber = 1, .startDiskNumber = 1, .totalDisks = 2});
    const ArchiveLayout& L = W.Layout();
    TVolumes V;
    // Volume0 gets everything before the central directory and Volume1 the directory and the end
    // records.
    V.Volume0.assign(B.begin(), B.begin() + static_cast<std::ptrdiff_t>(L.centralDirOffset));
    V.Volume1.assign(B.begin() + static_cast<std::ptrdiff_t>(L.centralDirOffset), B.end());
    // The directory starts the second volume; its items all stand on the first.
    const size_t End = static_cast<size_t>(L.endOffset - L.centralDirOffset);
    // End record bytes 8 and 16 are the entries-on-this-disk count and the directory offset; the
    // offset becomes 0 because the directory starts Volume1.
    PatchLE16(V.Volume1, End + 8, 0);
    PatchLE32(V.Volume1, End + 16, 0);
    return V;
}

std::vector<std::pair<std::string, Bytes>> SmallHostileSet() {
    // 64 KiB of zeros packs into a few bytes, so the bombs stay small while every item claims the
    // full 64 KiB.
    const Bytes Zeros(64 * 1024, 0);
    return {
        {"nested_header_bomb.zip", NestedHeaderBomb(40, Zeros)},
        {"disk_number_bomb.zip", DiskNumberBomb(40, Zeros)},
        {"lying_size_then_sound.zip", LyingSizeThenSound()},
        {"zip64_dir_size_2p63.zip", Zip64HugeSize(THugeField::DirSize)},
        {"zip64_item_size_2p63.zip", Zip64HugeSize(THugeField::ItemSize)},
        {"empty_extra_blocks.zip", EmptyExtraBlocks(20, 200)},
        {"signature_garbage.zip", SignatureGarbage(2000)},
        {"truncated_download.zip", TruncatedDownload()},
        {"records_past_count.zip", RecordsPastTheCount()},
        {"trailing_bytes.zip", TrailingBytes(10)},
        {"two_nameless_items.zip", TwoNamelessItems()},
        {"central_only_ntfs.zip", CentralOnlyNtfsField(20)},
    };
}

} // namespace ks::test
