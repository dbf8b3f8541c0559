// test_cli_list.cpp -- "kestrel list" and "kestrel --help", run as a program.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/TestNames.h"
#include "tests/support/ZipWriter.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Names = std::vector<std::string>;

// One parameter row: an archive path, the options placed between "list" and the path, and the
// exact lines expected on standard output.
struct FixtureCase {
    std::string File;
    std::vector<std::string> Options;
    Names Expected;
};

// Googletest calls this to print a case in failure messages; only the file's last path component
// and the options are shown, so the long fixture directory prefix stays out of the output.
void PrintTo(const FixtureCase& C, std::ostream* Os) {
    *Os << fs::path(C.File).filename().string();
    for (const std::string& Option : C.Options)
        *Os << " " << Option;
}

class ListFixtures : public ::testing::TestWithParam<FixtureCase> {};

// The command line is built as list, then the options, then the archive, e.g. "list --oem-cp 852
// --ansi-cp 1250 .../zip_cp852_names.zip"; a pass needs status 0, nothing on standard error, and
// the names in exactly the expected order.
TEST_P(ListFixtures, PrintsStoredNamesInDirectoryOrder) {
    const FixtureCase& C = GetParam();
    std::vector<std::string> Args = {"list"};
    Args.insert(Args.end(), C.Options.begin(), C.Options.end());
    Args.push_back(C.File);
    const auto R = RunKestrel(Args);
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    EXPECT_EQ(Lines(R.Out), C.Expected);
}

const std::string Fx = KS_FIXTURES_DIR;
const std::string CliFx = KS_CLI_FIXTURES_DIR;
// Shared by three archives whose listings must be identical; directories appear with a trailing
// slash.
const Names PlainNames = {"hello.txt", "dir/", "dir/sub/", "dir/sub/inner.txt"};

// The three cp852 rows use one archive and differ only in the code pages chosen: the first name's
// accented letter follows the OEM page, while the second name stays the same in every row.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, ListFixtures,
    ::testing::Values(
        FixtureCase{(Fx + "/zip_plain.zip"), {}, PlainNames},
        FixtureCase{(Fx + "/zip_stub_adjusted.zip"), {}, PlainNames},
        FixtureCase{(Fx + "/zip_stub_unadjusted.zip"), {}, PlainNames},
        FixtureCase{(Fx + "/zip_zip64.zip"), {}, {"hello.txt", "lines.txt", "dir/sub/inner.txt"}},
        FixtureCase{(Fx + "/zip_traditional.zip"), {}, {"hello.txt", "lines.txt"}},
        FixtureCase{(Fx + "/7z_aes256.zip"), {}, {"hello.txt", "lines.txt", "árvíztűrő.txt"}},
        FixtureCase{(Fx + "/7z_utf8.zip"), {}, {"árvíztűrő.txt", "Ő/", "Ő/αβγ.txt", "Ő/漢字.txt"}},
        FixtureCase{(Fx + "/py_utf8.zip"), {}, {"tükörfúrógép.txt", "Ελληνικά/ώ.txt"}},
        // 8-bit names go through the OEM page, then the ANSI page.
        FixtureCase{(CliFx + "/zip_cp852_names.zip"),
                    {"--oem-cp", "852", "--ansi-cp", "1250"},
                    {"kertő.txt", "árvíz.txt"}},
        FixtureCase{(CliFx + "/zip_cp852_names.zip"),
                    {"--oem-cp", "437", "--ansi-cp", "1252"},
                    {"kertï.txt", "árvíz.txt"}},
        // OEM names are read straight into Unicode: the ANSI page need not hold their characters.
        FixtureCase{(CliFx + "/zip_cp852_names.zip"),
                    {"--ansi-cp", "1252", "--oem-cp", "852"},
                    {"kertő.txt", "árvíz.txt"}}),
    test::UniqueNames([](const FixtureCase& C) {
        // Test names are the file stem joined with each option by underscores, e.g.
        // "zip_cp852_names_--ansi-cp_1252_--oem-cp_852"; option order is part of the name, so the
        // last two cp852 rows stay distinct.
        std::string Name = fs::path(C.File).stem().string();
        for (const std::string& Option : C.Options)
            Name += "_" + Option;
        return Name;
    }));

TEST(ListVerbose, ColumnsDescribeEachItem) {
    TempDir D;
    ZipWriter W;
    test::EntryOptions Text;
    // DOS time packs hours from bit 11, minutes from bit 5, and seconds halved, so 13<<11 | 45<<5
    // | 15 reads back as 13:45:30; the date packs years since 1980, so 44<<9 | 2<<5 | 29 is
    // 2024-02-29.
    Text.dosTime = (13 << 11) | (45 << 5) | (30 / 2);    // 13:45:30
    Text.dosDate = ((2024 - 1980) << 9) | (2 << 5) | 29; // 2024-02-29
    // The item's length is 2000, so its line must show " 2000 " as the uncompressed size; the
    // method is left at its default, which the line must name as Deflate.
    const Bytes Data(2000, 'a');
    W.AddFile("docs/a.txt", Data, Text);
    W.AddDirectory("docs/");
    test::EntryOptions Secret;
    Secret.method = 0;
    Secret.password = "pw";
    // externalAttr 0x21 is expected to show as "-r--a" on the line at L[3].
    Secret.externalAttr = 0x21;
    W.AddFile("s.bin", "12345", Secret);
    const auto P = D.Write("v.zip", W.Finish());
    const auto R = RunKestrel({"list", "-v", P.string()});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const auto L = Lines(R.Out);
    ASSERT_EQ(L.size(), 5u) << R.Out; // header, three items, totals
    EXPECT_NE(L[0].find("Length"), std::string::npos);
    EXPECT_NE(L[0].find("CRC-32"), std::string::npos);

    // The CRC is computed here from the same data and printed as eight upper-case hex digits, the
    // form the listing must contain.
    char Crc[16];
    std::snprintf(Crc, sizeof(Crc), "%08X", test::Crc32(Data));
    EXPECT_NE(L[1].find(" 2000 "), std::string::npos) << L[1];
    EXPECT_NE(L[1].find("2024-02-29 13:45:30"), std::string::npos) << L[1];
    EXPECT_NE(L[1].find(Crc), std::string::npos) << L[1];
    EXPECT_NE(L[1].find("Deflate"), std::string::npos) << L[1];
    // Either form passes: the unencrypted item's "-" may be followed by a single space or by
    // padding before the name.
    EXPECT_TRUE(L[1].ends_with(" - docs/a.txt") || L[1].find("-         docs/a.txt") != std::string::npos)
        << L[1];
    EXPECT_NE(L[2].find("d----"), std::string::npos) << L[2];
    EXPECT_NE(L[2].find("100.0%"), std::string::npos) << L[2]; // empty item
    EXPECT_TRUE(L[2].ends_with("docs/")) << L[2];
    EXPECT_NE(L[3].find("-r--a"), std::string::npos) << L[3];
    EXPECT_NE(L[3].find("Stored"), std::string::npos) << L[3];
    EXPECT_NE(L[3].find("ZipCrypto"), std::string::npos) << L[3];
    EXPECT_NE(L[3].find("  0.0%"), std::string::npos) << L[3]; // bigger than stored: never negative
    EXPECT_NE(L[4].find("3 items"), std::string::npos) << L[4];
}

TEST(ListNames, ControlCharactersAreEscaped) {
    TempDir D;
    ZipWriter W;
    W.AddFile("evil\n\x1b[2Jname.txt", "x");
    W.AddFile("next.txt", "y");
    test::EntryOptions Utf8;
    Utf8.flags = 0x0800; // the name is UTF-8: four-byte characters come out whole
    W.AddFile("\xF0\x9F\x98\x80 ő.txt", "z", Utf8);
    test::EntryOptions Lone;
    Lone.unicodeName = TKSString(u"a") + char16_t(0xD800) + u"b"; // a lone surrogate
    W.AddFile("lone.txt", "w", Lone);
    const auto R = RunKestrel({"list", D.Write("c.zip", W.Finish()).string()});
    ASSERT_EQ(R.Status, 0) << R.Err;
    // Control bytes are written as \xNN escapes, so the newline and escape sequence cannot act on
    // the terminal; the lone surrogate is replaced by a three-byte sequence instead of being
    // dropped, and the four-byte character in the flagged name passes unchanged.
    EXPECT_EQ(Lines(R.Out), (Names{"evil\\x0A\\x1B[2Jname.txt", "next.txt", "\xF0\x9F\x98\x80 ő.txt",
                                   "a\xEF\xBF\xBD"
                                   "b"}));
}

// A directory large enough to be read on several threads lists the same, line for line, on any
// number of them, with the names in directory order.
TEST(ListNames, LargeDirectoryOnEveryThreadCount) {
    TempDir D;
    ZipWriter W;
    Names Expected;
    // 6000 stored entries in folders d0 to d8 (i / 700); every fifth one, e.g. i = 0, 5, 700, has
    // non-ASCII bytes in its name and the 0x0800 flag, so the threads must agree on mixed name
    // encodings.
    for (int i = 0; i < 6000; ++i) {
        std::string Name = "d" + std::to_string(i / 700) + (i % 5 == 0 ? "/\xC3\xA9t\xC3\xA9-" : "/f-") +
                           std::to_string(i) + ".txt";
        test::EntryOptions O;
        O.method = 0;
        O.flags = i % 5 == 0 ? 0x0800 : 0;
        W.AddFile(Name, "x", O);
        Expected.push_back(Name);
    }
    const std::string Zip = D.Write("many.zip", W.Finish()).string();
    // The same archive is listed with one, two and three threads; each run must print all 6000
    // names in the order they were added.
    for (const char* Threads : {"1", "2", "3"}) {
        const auto R = RunKestrelAsGiven({"list", "--threads", Threads, Zip});
        ASSERT_EQ(R.Status, 0) << R.Err;
        EXPECT_EQ(Lines(R.Out), Expected) << Threads << " threads";
    }
}

TEST(ListNames, DoubleDashEndsTheOptions) {
    // After "--" an argument that looks like an option is the archive's name.
    const auto R = RunKestrel({"list", "--", "--help"});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out, "");
    // The message is compared in full, so its wording and the zero-padded number must stay as they
    // are.
    EXPECT_EQ(R.Err, "Kestrel: File \"--help\" not found - Native error: 00012\n");
    const auto Verbose = RunKestrel({"list", "--", "-v"});
    EXPECT_EQ(Verbose.Err, "Kestrel: File \"-v\" not found - Native error: 00012\n");
}

TEST(ListNames, EmptyArchivePrintsNothing) {
    TempDir D;
    // Written directly rather than through ZipWriter, so the archive has no items at all; the
    // bytes are kept for the comparison after the run.
    const Bytes Empty = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto P = D.Write("empty.zip", Empty);
    const auto R = RunKestrel({"list", P.string()});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(test::ReadFileBytes(P), Empty); // read-only: nothing written
}

TEST(ListNames, DamagedArchiveIsListedFromItsLocalHeaders) {
    TempDir D;
    ZipWriter W;
    W.AddFile("one.txt", "1");
    W.AddFile("two.txt", "2");
    // The entries are written normally, then the archive is cut using the writer's layout, so only
    // the local headers remain to list from.
    const auto P = D.Write("cut.zip", test::CutEndRecord(W.Finish(), W.Layout()));
    const auto R = RunKestrel({"list", P.string()});
    // Listed, and reported as damaged: the rebuilt directory may miss items.
    EXPECT_EQ(R.Status, 1) << R.Err;
    EXPECT_NE(R.Err.find("directory was rebuilt"), std::string::npos) << R.Err;
    EXPECT_EQ(Lines(R.Out), (Names{"one.txt", "two.txt"}));
}

struct FailureCase {
    const char* Title;
    std::vector<std::string> Args;
    const char* StderrPart; // must appear in standard error
};

void PrintTo(const FailureCase& C, std::ostream* Os) {
    *Os << C.Title;
}

class ListFailures : public ::testing::TestWithParam<FailureCase> {};

// Every failure row must exit with 2, print nothing on standard output and include its StderrPart
// in standard error.
TEST_P(ListFailures, ExitTwoWithMessage) {
    const auto R = RunKestrel(GetParam().Args);
    EXPECT_EQ(R.Status, 2) << GetParam().Title;
    EXPECT_EQ(R.Out, "") << GetParam().Title;
    EXPECT_NE(R.Err.find(GetParam().StderrPart), std::string::npos) << GetParam().Title << ": " << R.Err;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, ListFailures,
    ::testing::Values(
        FailureCase{"no verb", {}, "Usage: kestrel"},
        FailureCase{"unknown verb", {"frobnicate"}, "unknown verb"},
        FailureCase{"no archive", {"list"}, "missing ARCHIVE"},
        FailureCase{"mask without archive", {"list", "-x", "a.zip"}, "missing ARCHIVE"},
        FailureCase{"unknown option", {"list", "--frobnicate", "a.zip"}, "unknown option"},
        FailureCase{
            "stdout option on list", {"list", "a.zip", "-p"}, "the password is given with -P PASSWORD"},
        FailureCase{"password on list", {"list", "a.zip", "-P", "pw"}, "unknown option \"-P\""},
        FailureCase{"two listing forms", {"list", "a.zip", "-v", "--json"}, "give one"},
        FailureCase{"code page without number", {"list", "a.zip", "--oem-cp"}, "needs a value"},
        FailureCase{"code page not a number", {"list", "--ansi-cp", "12a", "a.zip"}, "not a code page"},
        FailureCase{"unsupported code page", {"list", "--oem-cp", "65001", "a.zip"}, "not supported"}),
    test::NameFrom<&FailureCase::Title>());

TEST(ListErrors, MissingArchiveGivesNative12AndCreatesNothing) {
    TempDir D;
    const fs::path P = D.Path() / "typo.zip";
    const auto R = RunKestrel({"list", P.string()});
    EXPECT_EQ(R.Status, 2);
    EXPECT_EQ(R.Out, "");
    EXPECT_EQ(R.Err, "Kestrel: File \"" + P.string() + "\" not found - Native error: 00012\n");
    // A missing archive must not be created as a side effect of trying to open it.
    EXPECT_FALSE(fs::exists(P));
    // A folder is not an archive either.
    const auto Dir = RunKestrel({"list", D.Path().string()});
    EXPECT_EQ(Dir.Status, 2);
    EXPECT_TRUE(Dir.Err.ends_with("Native error: 00012\n")) << Dir.Err;
}

TEST(ListErrors, GarbageFailsCleanly) {
    TempDir D;
    struct Garbage {
        const char* Name;
        Bytes Data;
    };
    // Four inputs that are not archives: seeded noise, an empty file, a three-byte fragment and a
    // truncated local header; each must fail with status 2 and empty standard output.
    const Garbage Cases[] = {{"noise.zip", test::NoiseBytes(70000, 11)},
                             {"empty.zip", {}},
                             {"short.zip", {0x50, 0x4B, 0x05}},
                             {"header-only.zip", {0x50, 0x4B, 0x03, 0x04, 1, 2, 3}}};
    for (const Garbage& G : Cases) {
        const auto R = RunKestrel({"list", D.Write(G.Name, G.Data).string()});
        EXPECT_EQ(R.Status, 2) << G.Name << ": " << R.Out;
        EXPECT_NE(R.Err.find("Native error: "), std::string::npos) << G.Name << ": " << R.Err;
        EXPECT_EQ(R.Out, "") << G.Name;
    }
}

TEST(Help, DocumentsEveryVerb) {
    const auto R = RunKestrel({"--help"});
    EXPECT_EQ(R.Status, 0);
    // The whole usage line of list is matched as one string, so any change to its options or their
    // order must be made here too.
    EXPECT_NE(R.Out.find("kestrel list ARCHIVE [-v | --json] [-x EXCLUDE]... [--threads N] [--oem-cp N] "
                         "[--ansi-cp N] [--names auto|utf-8|oem] [MASK...]"),
              std::string::npos)
        << R.Out;
    EXPECT_NE(R.Out.find("Exit status"), std::string::npos);
    const auto V = RunKestrel({"list", "--help"});
    EXPECT_EQ(V.Status, 0);
    EXPECT_NE(V.Out.find("--oem-cp N"), std::string::npos) << V.Out;
}

// The manual page is written beside the help text: every option the help names (as "-x" or
// "--name" standing on its own) must be described there too.
TEST(Help, EveryOptionIsInTheManualPage) {
    std::string Man = test::Slurp(KS_MAN_PAGE);
    ASSERT_FALSE(Man.empty());
    // The page as text: "\-" is a hyphen, font changes are not text.
    for (const char* Escape : {"\\fB", "\\fI", "\\fR", "\\fP"})
        for (size_t P; (P = Man.find(Escape)) != std::string::npos;)
            Man.erase(P, 3);
    // Only the backslash is removed: "\-\-json" becomes "--json".
    for (size_t P; (P = Man.find("\\-")) != std::string::npos;)
        Man.erase(P, 1);
    const auto R = RunKestrel({"--help"});
    ASSERT_EQ(R.Status, 0);
    const std::string& H = R.Out;
    size_t Options = 0;
    for (size_t i = 0; i < H.size(); ++i) {
        // A token counts as an option only where a '-' begins the text or follows a space, '[',
        // '|', '(', ',' or newline, so hyphens inside words such as "oem-cp" do not start one.
        const bool Starts =
            H[i] == '-' && (i == 0 || std::string(" [|(,\n").find(H[i - 1]) != std::string::npos);
        if (!Starts)
            continue;
        size_t End = i;
        while (End < H.size() && (isalnum(static_cast<unsigned char>(H[End])) || H[End] == '-'))
            ++End;
        const std::string Option = H.substr(i, End - i);
        // Tokens made only of dashes, like a bare "-" or "--", and tokens ending in a digit or
        // another non-letter are skipped.
        if (Option.find_first_not_of('-') == std::string::npos ||
            !isalpha(static_cast<unsigned char>(Option.back())))
            continue;
        ++Options;
        EXPECT_NE(Man.find(Option), std::string::npos) << Option << " is in --help but not in kestrel.1";
    }
    // Guards against a scan that matches nothing, which would let every EXPECT above pass without
    // checking anything.
    EXPECT_GT(Options, 12u); // the scan found the options at all
}

} // namespace
} // namespace ks
