// A large directory read on several threads: the items, their names and name index, the stub, what
// loading found damaged, and every error are what reading it on one thread gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "tests/archive/DirTestUtil.h"

namespace ks {
namespace {

using namespace dirtest;
using test::ZipWriter;

// What a load leaves behind, to compare between thread counts.
struct Outcome {
    // When Error is non-empty, every other field keeps its default, because LoadWith returns from
    // inside the catch before it reads anything from the loader.
    std::string Error; // "native N", "read error" or empty
    int32_t Count = 0;
    // Items holds copies pushed back one by one after the load, so the outcomes can still be
    // compared once each loader from Prepare is gone.
    std::vector<TDirItem> Items;
    // Both values are read straight from the directory manager, so threaded reading must find the
    // same start of the archive and of its directory as a single thread does.
    int64_t StubSize = 0, CentralDirOffset = 0;
    bool Rebuilt = false;
    // These two, and Rebuilt, come from Damage(): a damaged directory must be cut off after the
    // same number of records and rebuilt the same way whatever the thread count.
    uint64_t DeclaredCount = 0, RecordsRead = 0;
    // If the vectors are equal, the name index answers every item's name identically on both
    // thread counts, including a name that appears twice.
    std::vector<int32_t> Lookups; // IndexOfName of every item's name, upper-cased
};

// Each call builds a fresh loader from the same bytes with Prepare, so no state carries over
// between thread counts. The thread count goes into the options before LoadDir, which is what
// reads it. Only the two exception kinds are turned into text; any other exception leaves LoadWith
// and fails the test.
Outcome LoadWith(const Bytes& Archive, int32_t Threads, bool OpenCorrupted) {
    Outcome O;
    auto L = Prepare(Archive, {.OpenCorrupted = OpenCorrupted});
    L->Arc->Options()->SetThreads(Threads);
    try {
        L->DM->LoadDir();
    } catch (const EKSException& E) {
        // Only the native code is kept, so two failing loads match when they stop with the same
        // code, even if their message texts differ.
        O.Error = "native " + std::to_string(E.NativeError);
        return O;
    } catch (const EReadError&) {
        O.Error = "read error";
        return O;
    }
    // Count and items are read only after a load that did not throw; each item is paired with the
    // index lookup of its own name, upper-cased first.
    O.Count = L->Count();
    for (int32_t i = 0; i < O.Count; ++i) {
        O.Items.push_back(L->Item(i));
        O.Lookups.push_back(L->DM->CDir.IndexOfName(KSUpperCase(L->Name(i))));
    }
    O.StubSize = L->DM->StubSize;
    O.CentralDirOffset = L->DM->CentralDirOffset;
    O.Rebuilt = L->DM->Damage().Rebuilt;
    O.DeclaredCount = L->DM->Damage().DeclaredCount;
    O.RecordsRead = L->DM->Damage().RecordsRead;
    return O;
}

// Error and Count are checked with ASSERT because the loop below indexes both Items vectors up to
// A.Count; with unequal counts it would read past B.Items. The remaining fields use EXPECT, so one
// run reports every difference.
void ExpectSame(const Outcome& A, const Outcome& B) {
    ASSERT_EQ(A.Error, B.Error);
    ASSERT_EQ(A.Count, B.Count);
    EXPECT_EQ(A.StubSize, B.StubSize);
    EXPECT_EQ(A.CentralDirOffset, B.CentralDirOffset);
    EXPECT_EQ(A.Rebuilt, B.Rebuilt);
    EXPECT_EQ(A.DeclaredCount, B.DeclaredCount);
    EXPECT_EQ(A.RecordsRead, B.RecordsRead);
    EXPECT_EQ(A.Lookups, B.Lookups);
    for (int32_t i = 0; i < A.Count; ++i) {
        // X and Y sit at the same index in the two outcomes, and SCOPED_TRACE adds that index to
        // every failure reported inside the loop.
        const TDirItem &X = A.Items[static_cast<size_t>(i)], &Y = B.Items[static_cast<size_t>(i)];
        SCOPED_TRACE("item " + std::to_string(i));
        // ASSERT_EQ returns from ExpectSame at the first name that differs, so one misaligned item
        // produces one failure instead of a failure for every field of every later item.
        ASSERT_EQ(X.Name, Y.Name);
        EXPECT_TRUE(X.CentralDir == Y.CentralDir);
        EXPECT_EQ(X.Comment, Y.Comment);
        EXPECT_TRUE(X.ExtraFields == Y.ExtraFields);
        EXPECT_EQ(X.KSEncryptionAlgorithm, Y.KSEncryptionAlgorithm);
        EXPECT_EQ(X.bHugeFile, Y.bHugeFile);
        EXPECT_TRUE(X.Zip64ExtInfo == Y.Zip64ExtInfo);
        EXPECT_EQ(X.CompressionMethod, Y.CompressionMethod);
        EXPECT_EQ(X.NtfsModTime, Y.NtfsModTime);
        EXPECT_EQ(X.UnixModTime, Y.UnixModTime);
        EXPECT_EQ(X.StoredNameCrc, Y.StoredNameCrc);
        // The test requires both loads to leave every item untagged.
        EXPECT_FALSE(X.Tagged || Y.Tagged);
    }
}

// An extended-timestamp field (flags: modification time) with the given time.
Bytes TimeField(uint32_t Time) {
    // Nine bytes: the two-byte tag, a two-byte size of 5, the flags byte 1 (modification time, per
    // the comment above), and then Time in four bytes, lowest byte first.
    return {0x55,
            0x54,
            5,
            0,
            1,
            static_cast<uint8_t>(Time),
            static_cast<uint8_t>(Time >> 8),
            static_cast<uint8_t>(Time >> 16),
            static_cast<uint8_t>(Time >> 24)};
}

// Count items of every kind the loader interprets: plain and non-ASCII names, comments, extra
// fields, Unicode names, folders; Pad bytes of comment per item make the directory as large as a
// test needs.
ZipWriter& ManyItems(ZipWriter& W, int Count, size_t Pad = 0) {
    // The name pattern puts 500 items in each folder: i = 1234 gives "d02/file001234.txt". i % 7
    // picks the kind: 1 has a comment, 2 an extra field, 3 a Unicode name, 4 a flagged multi-byte
    // name, 5 a name made under MS-DOS, and 0 and 6 only the padding comment.
    for (int i = 0; i < Count; ++i) {
        char Name[64];
        std::snprintf(Name, sizeof Name, "d%02d/file%06d.txt", i / 500, i);
        test::EntryOptions O;
        // ZIP method 0 stores the data as it is, so the loads spend no time on compression.
        O.method = 0;
        switch (i % 7) {
        case 1:
            // Pad reaches kinds 0, 1 and 6, so about three items in seven grow by Pad bytes; with
            // Pad = 1000 that is roughly 430 bytes per item on average.
            O.comment = test::ToBytes("note " + std::to_string(i) + std::string(Pad, 'c'));
            break;
        case 2:
            // Each time is the base plus i, so every kind-2 item has its own time, and a field
            // attached to the wrong item shows up as a difference in ExtraFields or UnixModTime.
            O.centralExtra = TimeField(1700000000u + static_cast<uint32_t>(i));
            break;
        case 3:
            // The Unicode name differs from the stored one by its prefix, so it is visible whether
            // the loader used it, and it must be used in the same way on every thread count.
            O.unicodeName = u"\u00FCber/" + Utf8ToWide(Name);
            break;
        case 4:
            // Bit 0x0800 of the general-purpose flags marks the name as UTF-8; the name below
            // carries multi-byte sequences.
            O.flags = 0x0800;
            std::snprintf(Name, sizeof Name, "d%02d/\xC3\xA1rv\xC3\xADz%06d.txt", i / 500, i);
            break;
        case 5:
            O.versionMadeBy = 0; // MS-DOS: the name goes through the OEM code page
            std::snprintf(Name, sizeof Name, "d%02d/\x82t\x82%06d.txt", i / 500, i);
            break;
        default:
            O.comment = test::ToBytes(std::string(Pad, 'p'));
            break;
        }
        // Every thousandth item (i = 999, 1999, …) becomes a folder, named with a trailing slash
        // and holding no data, and it keeps its kind's options: 999 % 7 = 5 gives a folder made
        // under MS-DOS, and 1999 % 7 = 4 gives a flagged multi-byte folder.
        if (i % 1000 == 999) {
            W.AddDirectory(std::string(Name) + "/", O);
            continue;
        }
        // The data is the decimal index, so no two files hold the same bytes.
        W.AddFile(Name, std::to_string(i), O);
    }
    return W;
}

// 1000 items past the threshold give the threaded path some room, while the second case below sits
// exactly at the threshold.
constexpr int kMany = KSThreadedLoadMin + 1000;

// Where central header Index starts (a name that starts with a zero byte reads as empty).
size_t CentralHeaderAt(const Bytes& A, const test::ArchiveLayout& Layout, int Index) {
    // LE16 reads the little-endian 16-bit value at At.
    const auto LE16 = [&A](size_t At) { return static_cast<size_t>(A[At] | (A[At + 1] << 8)); };
    size_t At = static_cast<size_t>(Layout.centralDirOffset);
    for (int k = 0; k < Index; ++k)
        At += KSZipCentralDirSize + LE16(At + 28) + LE16(At + 30) + LE16(At + 32);
    // The walk reads the lengths as they stand in A, so any header before Index whose lengths are
    // patched first changes the result.
    return At;
}

// One archive of a table of cases.
struct Case {
    const char* What;
    // Make is only called inside the loop, so each case builds its archive when it runs.
    std::function<Bytes()> Make;
};

// Each archive is first loaded on one thread, which must succeed with at least KSThreadedLoadMin
// items. It is then loaded on 2, 3 and 8 threads, and each outcome is compared in full with the
// single-thread one.
TEST(ThreadedDirLoad, LargeDirectoriesReadAsOnOneThread) {
    const Case Cases[] = {
        {"items of every kind",
         [] {
             ZipWriter W;
             return ManyItems(W, kMany).Finish();
         }},
        {"just as many items as the threaded reading needs",
         [] {
             ZipWriter W;
             return ManyItems(W, KSThreadedLoadMin).Finish();
         }},
        {"a directory larger than one read window (4 MiB)",
         [] {
             ZipWriter W;
             // A Pad of 1000 makes the directory larger than the read window that the case name
             // gives.
             return ManyItems(W, kMany, 1000).Finish();
         }},
        {"a stub in front, offsets from the archive's start",
         [] {
             ZipWriter W;
             // Puts a 5000-byte stub in front of the archive.
             W.SetStub(Bytes(5000, 0x90));
             // With offsetsFromArchiveStart, header offsets count from after the stub; the next
             // case counts them from the start of the file. Both must give the same StubSize and
             // CentralDirOffset on every thread count.
             return ManyItems(W, kMany).Finish({.offsetsFromArchiveStart = true});
         }},
        {"a stub in front, offsets from the file's start",
         [] {
             ZipWriter W;
             W.SetStub(Bytes(5000, 0x90));
             return ManyItems(W, kMany).Finish();
         }},
        {"Zip64 records",
         [] {
             ZipWriter W;
             return ManyItems(W, kMany).Finish({.zip64 = true});
         }},
        {"an end record that counts fewer items than there are",
         [] {
             ZipWriter W;
             // The end record claims only KSThreadedLoadMin items while kMany headers follow, so
             // the count and the actual records disagree.
             return ManyItems(W, kMany).Finish({.entriesOverride = static_cast<uint16_t>(KSThreadedLoadMin)});
         }},
        {"the lowest offset held by a later item",
         [] {
             ZipWriter W;
             Bytes A = ManyItems(W, kMany).Finish();
             // The first two central headers swap their offsets: item 1 is stored first.
             const uint64_t First = W.Layout().entries[0].localOffset,
                            Second = W.Layout().entries[1].localOffset;
             // Items 0 and 1 swap their local-header offsets, so the lowest offset now belongs to
             // item 1.
             test::PatchCentralHeader(A, W.Layout(), 0, [&](TKSZipCentralDir& C) {
                 C.relOffsetLH = static_cast<uint32_t>(Second);
             });
             test::PatchCentralHeader(A, W.Layout(), 1, [&](TKSZipCentralDir& C) {
                 C.relOffsetLH = static_cast<uint32_t>(First);
             });
             return A;
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const Bytes A = C.Make();
        const Outcome One = LoadWith(A, 1, true);
        // A single-thread load that fails ends the whole test, since there is then no sound
        // outcome to compare with.
        ASSERT_EQ(One.Error, "");
        ASSERT_GE(One.Count, KSThreadedLoadMin);
        for (const int32_t Threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(Threads) + " threads");
            ExpectSame(One, LoadWith(A, Threads, true));
        }
    }
}

// A directory that fails part-way fails the same way: rebuilt from the local headers with
// OpenCorruptedArchives, the same error without it.
TEST(ThreadedDirLoad, DamagedDirectoriesFailAsOnOneThread) {
    // Each archive is a valid kMany-item archive with one patch, and the loads may end in an error
    // or a rebuild: the test only requires that they end the same way on every thread count.
    const Case Cases[] = {
        {"a count larger than the headers there are",
         [] {
             ZipWriter W;
             Bytes A = ManyItems(W, kMany).Finish();
             test::PatchEndRecord(A, W.Layout(), [](TKSZipCentralDirEnd& E) {
                 // The count grows by 3 beyond the headers actually present, and entriesOnDisk is
                 // set to the same value, so the surplus is the only damage.
                 E.entriesCentralDir = static_cast<uint16_t>(E.entriesCentralDir + 3);
                 E.entriesOnDisk = E.entriesCentralDir;
             });
             return A;
         }},
        {"the last header's name runs past the end of the stream",
         [] {
             ZipWriter W;
             Bytes A = ManyItems(W, kMany).Finish();
             // A name length of 0xFFFF on the last header makes its name reach past the end of the
             // bytes.
             test::PatchCentralHeader(A, W.Layout(), kMany - 1,
                                      [](TKSZipCentralDir& C) { C.nameLength = 0xFFFF; });
             return A;
         }},
        {"a header in the middle claims the longest name, extra field and comment",
         [] {
             ZipWriter W;
             Bytes A = ManyItems(W, kMany).Finish();
             test::PatchCentralHeader(A, W.Layout(), kMany / 2, [](TKSZipCentralDir& C) {
                 // All three lengths at their maximum make this header claim up to 3 × 65535 bytes
                 // after its fixed part, running over the headers that follow.
                 C.nameLength = C.extraLength = C.commentLength = 0xFFFF;
             });
             return A;
         }},
        {"two items without a name, far apart",
         [] {
             ZipWriter W;
             Bytes A = ManyItems(W, kMany).Finish();
             // CentralHeaderAt + KSZipCentralDirSize is the first byte of the name, and a zero
             // there makes the name read as empty. Items 100 and kMany − 100 lie near opposite
             // ends of the directory.
             A[CentralHeaderAt(A, W.Layout(), 100) + KSZipCentralDirSize] = 0;
             A[CentralHeaderAt(A, W.Layout(), kMany - 100) + KSZipCentralDirSize] = 0;
             return A;
         }},
        {"one item without a name, the last",
         [] {
             ZipWriter W;
             Bytes A = ManyItems(W, kMany).Finish();
             A[CentralHeaderAt(A, W.Layout(), kMany - 1) + KSZipCentralDirSize] = 0;
             return A;
         }},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        const Bytes A = C.Make();
        // Each archive is loaded both with and without OpenCorrupted. The single-thread outcome
        // for that setting is the reference, and the Threads = 1 run also checks that two
        // single-thread loads agree.
        for (const bool OpenCorrupted : {true, false}) {
            SCOPED_TRACE(OpenCorrupted ? "OpenCorruptedArchives" : "strict");
            // There is no check on Error here, because failing is allowed. ExpectSame then
            // compares the error texts, and the counts, which stay 0 on both sides.
            const Outcome One = LoadWith(A, 1, OpenCorrupted);
            for (const int32_t Threads : {1, 2, 3}) {
                SCOPED_TRACE(std::to_string(Threads) + " threads");
                ExpectSame(One, LoadWith(A, Threads, OpenCorrupted));
            }
        }
    }
}

} // namespace
} // namespace ks
