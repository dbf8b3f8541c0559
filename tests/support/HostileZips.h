// HostileZips.h -- archives built to hurt a reader: bombs made of overlapping records, sizes that
// overflow, directories that lie about their count, damaged downloads. Tests, the fuzz seed corpus
// and the benchmarks make them at run time (tests/fixtures/make_hostile writes them to files), so
// no large file is ever committed. Every maker is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/ZipWriter.h"

namespace ks::test {

// Local headers packed back to back, each one's extra field running over the headers after it up
// to one shared data start: every item claims the same data. Count at most 1,900 (the last
// header's extra field must fit its 16-bit length). Data: the items' plain bytes.
Bytes NestedHeaderBomb(size_t Count, const Bytes& Data);

// Count central headers naming the same local header, each with another disk number, in a
// single-file archive.
Bytes DiskNumberBomb(size_t Count, const Bytes& Data);

// "liar.txt" whose declared compressed size reaches over the local header of "sound.txt"
// (stored, "sound data\n") that follows it; then "after.txt".
Bytes LyingSizeThenSound();

// A Zip64 archive whose Zip64 end record gives a directory size of 2^63 ("DirSize"), or whose one
// item's Zip64 compressed size is 2^63 - 1 ("ItemSize").
enum class THugeField { DirSize, ItemSize };
Bytes Zip64HugeSize(THugeField Which);

// Items whose central extra fields hold BlocksPerItem empty blocks (4 bytes each, at most 16,383).
Bytes EmptyExtraBlocks(size_t Items, size_t BlocksPerItem);

// Count repetitions of the local header signature and nothing else.
Bytes SignatureGarbage(size_t Count);

// Three items ("one.txt", "two.txt" stored, "three.bin" 4,000 noise bytes stored), the download
// cut in the middle of the third item's data. ThirdHeader: where the cut item's header starts.
Bytes TruncatedDownload(uint64_t* ThirdHeader = nullptr);

// Four items, the end record counting only two of them.
Bytes RecordsPastTheCount();

// A sound two-item archive followed by Count bytes that its end record does not account for.
Bytes TrailingBytes(size_t Count);

// Two items with an empty name each (and a sound one after them).
Bytes TwoNamelessItems();

// The local header of every item lacks the 36-byte NTFS field its central header carries. Split:
// the set as two volumes (Volume0: the items, Volume1: the directory and the end records), as
// other producers write a split set; otherwise one file.
struct TVolumes {
    Bytes Volume0;
    Bytes Volume1;
};
Bytes CentralOnlyNtfsField(size_t Items);
TVolumes CentralOnlyNtfsFieldSplit(size_t Items);

// Every hostile archive above in a small size, by file name (the fuzz seeds and make_hostile).
std::vector<std::pair<std::string, Bytes>> SmallHostileSet();

} // namespace ks::test
