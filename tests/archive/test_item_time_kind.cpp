// test_item_time_kind.cpp -- an item's exact modification time (extended timestamp and NTFS extra
// fields, DOS fallback) and whether it is a folder (name, Unix mode, DOS attribute), decoded and
// as extraction applies them.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "archive/KSExtract.h"
#include "archive/KSItemKind.h"
#include "archive/KSItemTime.h"
#include "archive/ZipRecords.h"
#include "platform/KSFiles.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks {
namespace {

using namespace test;

Bytes Le(uint64_t V, int Width) {
    Bytes B;
    for (int i = 0; i < Width; ++i)
        B.push_back(static_cast<uint8_t>(V >> (8 * i)));
    return B;
}

Bytes Cat(Bytes A, const Bytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

Bytes Block(uint16_t ID, const Bytes& Data) {
    return Cat(Cat(Le(ID, 2), Le(Data.size(), 2)), Data);
}

// 0x5455 data: flags, then the modification time when bit 0 is set (central form).
Bytes UtData(uint8_t Flags, int64_t Seconds) {
    return Cat(Bytes{Flags}, Le(static_cast<uint64_t>(Seconds), 4));
}

// 0x000A data: reserved, tag 1 with 24 bytes of modification, access and creation times.
Bytes NtfsData(uint64_t FileTime, uint16_t Tag = 1, uint16_t Size = 24) {
    Bytes Attr = Cat(Cat(Le(FileTime, 8), Le(FileTime, 8)), Le(FileTime, 8));
    Attr.resize(Size, 0);
    return Cat(Cat(Cat(Le(0, 4), Le(Tag, 2)), Le(Size, 2)), Attr);
}

constexpr uint64_t kEpoch1601 = 116444736000000000ULL; // 1970-01-01 in 100-ns units since 1601

// 2021-06-01 12:34:56 UTC.
constexpr int64_t kWhen = 1622550896;

TEST(ItemTime, DecodesTheExtendedTimestamp) {
    struct Case {
        const char* What;
        Bytes Data;
        uint16_t DosDate;
        std::optional<int64_t> Expected;
    };
    const uint16_t Dos2021 = static_cast<uint16_t>(((2021 - 1980) << 9) | (6 << 5) | 1);
    const uint16_t Dos2100 = static_cast<uint16_t>(((2100 - 1980) << 9) | (1 << 5) | 1);
    const Case Cases[] = {
        {"modification time present", UtData(1, kWhen), Dos2021, kWhen},
        {"local form with access and creation times", Cat(UtData(7, kWhen), Le(5, 8)), Dos2021, kWhen},
        {"flag bit 0 clear", UtData(6, kWhen), Dos2021, std::nullopt},
        {"too short for the time", Bytes{1, 2, 3}, Dos2021, std::nullopt},
        {"before 1970 stays negative", UtData(1, -86400), 0, -86400},
        {"past 2038 by the DOS date", UtData(1, 4102444800LL), Dos2100, 4102444800LL},
    };
    for (const Case& C : Cases) {
        const auto T = KSDecodeExtendedTimestamp(C.Data, C.DosDate);
        ASSERT_EQ(T.has_value(), C.Expected.has_value()) << C.What;
        if (T) {
            EXPECT_EQ(T->Seconds, *C.Expected) << C.What;
            EXPECT_EQ(T->Nanoseconds, 0u) << C.What;
        }
    }
}

TEST(ItemTime, DecodesTheNtfsField) {
    const uint64_t Exact = kEpoch1601 + static_cast<uint64_t>(kWhen) * 10000000ULL + 1234567;
    const Bytes Whole = NtfsData(Exact);
    const Bytes Attributes(Whole.begin() + 4, Whole.end());
    struct Case {
        const char* What;
        Bytes Data;
        std::optional<TKSUtcTime> Expected;
    };
    const Case Cases[] = {
        {"tag 1 with 100-ns units", NtfsData(Exact), TKSUtcTime{kWhen, 123456700}},
        {"another tag first", Cat(Cat(Le(0, 4), Block(2, Bytes(4, 9))), Attributes),
         TKSUtcTime{kWhen, 123456700}},
        {"before 1970", NtfsData(kEpoch1601 - 5), TKSUtcTime{-1, 999999500}},
        {"zero time is absent", NtfsData(0), std::nullopt},
        {"attribute too short", NtfsData(Exact, 1, 16), std::nullopt},
        {"attribute cut by the block", Bytes(Whole.begin(), Whole.end() - 4), std::nullopt},
        {"only the reserved word", Le(0, 4), std::nullopt},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(KSDecodeNtfsTimes(C.Data), C.Expected) << C.What;
}

int64_t MTimeSeconds(const fs::path& P, uint32_t* Nanoseconds = nullptr) {
    const auto Sys = std::chrono::file_clock::to_sys(fs::last_write_time(P));
    const auto Ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Sys.time_since_epoch()).count();
    int64_t S = Ns / 1000000000;
    int64_t R = Ns % 1000000000;
    if (R < 0) {
        R += 1000000000;
        --S;
    }
    if (Nanoseconds)
        *Nanoseconds = static_cast<uint32_t>(R);
    return S;
}

// Extraction sets the exact UTC time where a field gives one (the NTFS one first, to 100 ns;
// the central header's before the local header's), else the DOS date and time as local time.
TEST(ItemTime, ExtractedFilesGetTheExactTime) {
    const uint64_t Exact = kEpoch1601 + static_cast<uint64_t>(kWhen) * 10000000ULL + 5000000;
    ZipWriter w;
    w.AddFile("ut.txt", "u", {.extra = Block(KSExtendedTimestampHeaderID, UtData(1, kWhen))});
    w.AddFile("ntfs.txt", "n",
              {.extra = Cat(Block(KSExtendedTimestampHeaderID, UtData(1, kWhen + 100)),
                            Block(KSNtfsExtraFieldHeaderID, NtfsData(Exact)))});
    w.AddFile("central.txt", "c",
              {.localExtra = Block(KSExtendedTimestampHeaderID, UtData(1, kWhen + 7)),
               .centralExtra = Block(KSExtendedTimestampHeaderID, UtData(1, kWhen))});
    w.AddFile("dos.txt", "d", {.dosTime = 0x6000, .dosDate = 0x5A2F});
    OpenedArchive a(w.Finish());
    a.Arc->ExtractFiles(u"*.*", kAllAttr, u"");
    EXPECT_EQ(MTimeSeconds(a.OutFile("ut.txt")), kWhen);
    uint32_t Ns = 0;
    EXPECT_EQ(MTimeSeconds(a.OutFile("ntfs.txt"), &Ns), kWhen);
#ifndef _WIN32
    // The mingw library reads file times through _wstat, to the second only.
    EXPECT_EQ(Ns, 500000000u);
#endif
    EXPECT_EQ(MTimeSeconds(a.OutFile("central.txt")), kWhen);
    EXPECT_EQ(KSFileAge(a.OutFile("dos.txt").u16string()), KSDosDateTime(0x6000, 0x5A2F));
}

// ---- folder or file ------------------------------------------------------------------------------

TEST(ItemKind, FolderByNameModeOrAttribute) {
    struct Case {
        const char* What;
        const char16_t* Name;
        uint16_t MadeBy;
        uint32_t Attr;
        bool Folder;
        uint32_t Size = 0;
    };
    const Case Cases[] = {
        {"name ends with /", u"d/", 0x0014, 0x20, true},
        {"DOS directory attribute", u"d", 0x0014, 0x10, true},
        {"DOS file", u"f", 0x0014, 0x20, false},
        {"Unix regular file, low word 0xFFFF", u"f", 0x031E, 0x81FDFFFF, false},
        {"Unix directory mode, no DOS bit", u"d", 0x031E, 0x41ED0000, true},
        {"Unix mode without a file type: DOS bits", u"d", 0x031E, 0x01ED0010, true},
        {"Unix symbolic link is no folder", u"l", 0x031E, 0xA1FF0010, false},
        {"mode-like bits from an MS-DOS host are not a mode", u"f", 0x0014, 0x81FD0010, true},
        {"Unix file named as folder", u"d/", 0x031E, 0x81A40000, true},
        {"DOS directory attribute on an item with data", u"f", 0x0014, 0x10, false, 1500},
        {"DOS bits of a Unix mode without type, with data", u"f", 0x031E, 0x01ED0010, false, 1},
        {"name ends with / despite data", u"d/", 0x0014, 0x10, true, 5},
        {"Unix directory mode despite data", u"d", 0x031E, 0x41ED0000, true, 5},
    };
    for (const Case& C : Cases) {
        TDirItem Item;
        Item.Name = C.Name;
        Item.CentralDir.versionMadeBy = C.MadeBy;
        Item.CentralDir.externalAttr = C.Attr;
        Item.CentralDir.unCompSize = C.Size;
        EXPECT_EQ(KSIsFolderItem(Item), C.Folder) << C.What;
    }
}

// A 0-byte Unix file whose low attribute word is 0xFFFF is written as a file; an MS-DOS folder
// item stored without the trailing "/" creates its folder; an item with data and the directory
// attribute is written as a file, its data checked.
TEST(ItemKind, ExtractionFollowsTheKind) {
    ZipWriter w;
    w.AddFile("empty.sh", "", {.method = 0, .externalAttr = 0x81FDFFFF, .versionMadeBy = 0x031E});
    w.AddFile("folder", "", {.method = 0, .externalAttr = 0x10, .versionMadeBy = 0x0014});
    w.AddFile("other/inside.txt", "in");
    w.AddFile("report.txt", std::string(1500, 'r'), {.externalAttr = 0x10, .versionMadeBy = 0x0014});
    OpenedArchive a(w.Finish());
    // The kind does not depend on attributes being applied; the low word 0xFFFF would make the
    // Windows file read-only, hidden and system.
    a.Arc->Options()->SetSetAttributes(false);
    a.Arc->ExtractFiles(u"*.*", kAllAttr, u"");
    EXPECT_TRUE(fs::is_regular_file(a.OutFile("empty.sh")));
    EXPECT_EQ(fs::file_size(a.OutFile("empty.sh")), 0u);
    EXPECT_TRUE(fs::is_directory(a.OutFile("folder")));
    EXPECT_EQ(ReadText(a.OutFile("other/inside.txt")), "in");
    EXPECT_EQ(ReadText(a.OutFile("report.txt")), std::string(1500, 'r'));
    for (const auto& item : a.Arc->LastRunReport().Items)
        EXPECT_EQ(item.Outcome, TKSItemOutcome::Done) << WideToUtf8(item.Name);
}

} // namespace
} // namespace ks
