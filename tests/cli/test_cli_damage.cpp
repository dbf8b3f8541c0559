// test_cli_damage.cpp -- what "kestrel list/test/extract" say about damaged and hostile archives,
// and their exit status: 0 sound (trailing bytes are only a note), 1 damage or failed items, 2
// not an archive.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/HostileZips.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunKestrel;
using test::TempDir;

// One row of the table below. Each field applies unchanged to all three verbs, so a case that
// should behave differently in list, test or extract needs its own test.
struct DamageCase {
    const char* Label;
    // Make is called once for each instance, inside the test, so every case writes fresh bytes
    // into its own temporary folder.
    std::function<Bytes()> Make;
    int Status;                        // the same for list, test and extract
    std::vector<std::string> ErrHas;   // lines standard error must hold
    std::vector<std::string> ErrLacks; // text it must not hold
};

class DamageReport : public ::testing::TestWithParam<DamageCase> {};

// One archive goes through list, test and extract in turn. Each failure message carries the label,
// the verb and the whole standard error, so a report shows which of the three verbs differed.
TEST_P(DamageReport, EveryVerbSaysItAndExitsWithItsStatus) {
    const DamageCase& C = GetParam();
    TempDir D;
    const fs::path Zip = D.Write("x.zip", C.Make());
    // The target folder exists before extract runs, so only the archive's state decides the
    // outcome.
    fs::create_directories(D.Path() / "out");
    const std::vector<std::vector<std::string>> Commands = {
        {"list", Zip.string()},
        {"test", Zip.string()},
        {"extract", Zip.string(), "-d", (D.Path() / "out").string()}};
    // ErrHas and ErrLacks are substring checks. The Sound row expects status 0 and no "note" at
    // all, while TrailingBytes(10) expects exactly the note and still status 0.
    for (const auto& Args : Commands) {
        const auto R = RunKestrel(Args);
        EXPECT_EQ(R.Status, C.Status) << C.Label << " " << Args[0] << "\n" << R.Err;
        for (const std::string& Text : C.ErrHas)
            EXPECT_NE(R.Err.find(Text), std::string::npos) << C.Label << " " << Args[0] << "\n" << R.Err;
        for (const std::string& Text : C.ErrLacks)
            EXPECT_EQ(R.Err.find(Text), std::string::npos) << C.Label << " " << Args[0] << "\n" << R.Err;
    }
}

// Each instance is named after its Label, so labels must be unique and may use only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Hostile, DamageReport,
    ::testing::Values(
        DamageCase{"Sound", [] { return test::TrailingBytes(0); }, 0, {}, {"damaged", "note"}},
        DamageCase{"TrailingBytes",
                   [] { return test::TrailingBytes(10); },
                   0,
                   {"note: 10 bytes after the end of the archive were ignored"},
                   {"damaged"}},
        DamageCase{"TruncatedDownload",
                   [] { return test::TruncatedDownload(); },
                   1,
                   {"directory was rebuilt", "the item at offset 97 was left out"},
                   {}},
        DamageCase{"RecordsPastTheCount",
                   [] { return test::RecordsPastTheCount(); },
                   1,
                   {"its directory holds 4 items, its end record counts 2"},
                   {}},
        DamageCase{
            "SignatureGarbage", [] { return test::SignatureGarbage(5000); }, 2, {"Native error: 00035"}, {}},
        DamageCase{
            "TwoNamelessItems", [] { return test::TwoNamelessItems(); }, 2, {"Native error: 00059"}, {}}),
    [](const auto& Info) { return std::string(Info.param.Label); });

// The truncated download's readable items are still extracted.
TEST(DamageReport, ReadableItemsOfARebuiltArchiveAreExtracted) {
    // The table shows only the report. This checks the files: the two readable items come out
    // whole and three.bin is absent, while the status stays 1, as in the table's TruncatedDownload
    // row.
    TempDir D;
    const fs::path Zip = D.Write("x.zip", test::TruncatedDownload());
    const auto R = RunKestrel({"extract", Zip.string(), "-d", (D.Path() / "out").string()});
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_EQ(test::Slurp(D.Path() / "out" / "one.txt"), "first item\n");
    EXPECT_EQ(test::Slurp(D.Path() / "out" / "two.txt"), "second item\n");
    EXPECT_FALSE(fs::exists(D.Path() / "out" / "three.bin"));
}

} // namespace
} // namespace ks
