// test_cli_other_tools.cpp -- archives as other tools write them: UTF-8 names from Unix tools,
// modification times from the time extra fields under different time zones, split sets opened
// by any volume and byte-split sets, each made by the peer tool (zip, 7zz, bsdtar) at test time
// where it can be, and compared with what the file system and Info-ZIP's unzip say.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/cli/CliRun.h"
#include "tests/support/ZipWriter.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::RunKestrel;
using test::ShellQuote;
using test::Slurp;
using test::TempDir;
using test::Tree;

const std::string CliFx = KS_CLI_FIXTURES_DIR;

bool Contains(const std::string& Hay, const std::string& Needle) {
    return Hay.find(Needle) != std::string::npos;
}

// ---- names ----------------------------------------------------------------------------------------

// `zip -r` under a UTF-8 locale stores the name's UTF-8 bytes without flag bit 11 or a Unicode
// field (made by fixtures/make_cli_fixtures.sh).
TEST(OtherTools, UnixZipUtf8NameIsListedAndWrittenExactly) {
    const std::string Zip = CliFx + "/zip_utf8_names.zip";
    const std::string Name =
        "mappa/\xC3\xA1rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p.txt";
    const auto L = RunKestrel({"list", Zip});
    EXPECT_EQ(L.Status, 0) << L.Err;
    EXPECT_EQ(L.Out, "mappa/\n" + Name + "\n");

    TempDir Dir;
    const auto X = RunKestrel({"extract", Zip, "-d", Dir.Path().string()});
    EXPECT_EQ(X.Status, 0) << X.Err;
    const auto T = Tree(Dir.Path());
    ASSERT_EQ(T.size(), 1u);
    EXPECT_EQ(T[0].first, Name);
    EXPECT_EQ(T[0].second, "t\xC3\xBCk\xC3\xB6r\n");

    // Forcing the code pages gives the old reading; forcing UTF-8 the same as auto.
    const auto Oem = RunKestrel({"list", Zip, "--names", "oem"});
    EXPECT_EQ(Oem.Status, 0) << Oem.Err;
    EXPECT_FALSE(Contains(Oem.Out, Name)) << Oem.Out;
    const auto Utf8 = RunKestrel({"list", "--names", "utf-8", Zip});
    EXPECT_EQ(Utf8.Out, L.Out);
    const auto Bad = RunKestrel({"list", Zip, "--names", "latin1"});
    EXPECT_EQ(Bad.Status, 2);
    EXPECT_TRUE(Contains(Bad.Err, "--names")) << Bad.Err;
}

#ifndef _WIN32

bool HaveTools(std::initializer_list<const char*> Tools) {
    for (const char* T : Tools)
        if (std::system((std::string("command -v ") + T + " >/dev/null 2>&1").c_str()) != 0)
            return false;
    return true;
}

int Sh(const std::string& Cmd) {
    return std::system(Cmd.c_str());
}

int64_t MTime(const fs::path& P) {
    const auto Sys = std::chrono::file_clock::to_sys(fs::last_write_time(P));
    return std::chrono::duration_cast<std::chrono::seconds>(Sys.time_since_epoch()).count();
}

// ---- times ----------------------------------------------------------------------------------------

// Each tool makes the archive under one zone and it is extracted under another (and the same):
// the files get their true modification time, whatever the zones. zip and bsdtar store it in the
// extended timestamp field, and unzip agrees to the second. 7zz stores it in the NTFS field,
// which unzip does not read: unzip falls back to the DOS time in local time, so it agrees only
// when both zones are the same, and then up to the DOS time's two-second rounding.
TEST(OtherTools, ExtractedTimesAreExactInEveryZone) {
    if (!HaveTools({"zip", "unzip", "7zz", "bsdtar"}))
        GTEST_SKIP() << "zip, unzip, 7zz or bsdtar is not installed";
    TempDir Dir;
    const fs::path Src = Dir.Path() / "src";
    fs::create_directories(Src / "sub");
    std::ofstream(Src / "odd.txt") << "odd second\n";
    std::ofstream(Src / "sub" / "even.txt") << "even second\n";
    ASSERT_EQ(Sh("touch -d '2024-03-10 08:15:37 UTC' " + ShellQuote((Src / "odd.txt").string()) +
                 " && touch -d '2023-11-02 23:59:58 UTC' " + ShellQuote((Src / "sub" / "even.txt").string())),
              0);
    const std::vector<std::string> Files = {"odd.txt", "sub/even.txt"};
    const std::vector<std::string> Zones = {"UTC", "Asia/Tokyo"};
    struct Tool {
        const char* Name;
        std::string Make; // run in Src with the archive's path appended
        bool UnzipReadsTime;
    };
    const Tool Tools[] = {{"zip", "zip -q -r", true},
                          {"7zz", "7zz a -tzip -bd -bso0 -bse0", false},
                          {"bsdtar", "bsdtar --format zip -cf", true}};
    for (const Tool& T : Tools)
        for (const std::string& MakeZone : Zones) {
            const fs::path Zip =
                Dir.Path() / (std::string(T.Name) + (MakeZone == "UTC" ? "_utc" : "_tokyo") + ".zip");
            ASSERT_EQ(Sh("cd " + ShellQuote(Src.string()) + " && TZ=" + MakeZone + " " + T.Make + " " +
                         ShellQuote(Zip.string()) + " odd.txt sub"),
                      0)
                << T.Name;
            for (const std::string& Zone : Zones) {
                const std::string What =
                    std::string(T.Name) + " made in " + MakeZone + ", extracted in " + Zone;
                const fs::path Ref = Dir.Path() / "unzip", Mine = Dir.Path() / "mine";
                fs::remove_all(Ref);
                fs::remove_all(Mine);
                ASSERT_EQ(Sh("TZ=" + Zone + " unzip -qq -o " + ShellQuote(Zip.string()) + " -d " +
                             ShellQuote(Ref.string())),
                          0);
                ASSERT_EQ(Sh("TZ=" + Zone + " " + ShellQuote(KS_KESTREL_BIN) + " extract " +
                             ShellQuote(Zip.string()) + " -d " + ShellQuote(Mine.string()) +
                             " >/dev/null 2>&1"),
                          0)
                    << What;
                for (const std::string& F : Files) {
                    EXPECT_EQ(MTime(Mine / F), MTime(Src / F)) << What << ": " << F;
                    if (T.UnzipReadsTime) {
                        EXPECT_EQ(MTime(Mine / F), MTime(Ref / F)) << What << ": " << F;
                    } else if (Zone == MakeZone) {
                        EXPECT_LE(std::llabs(MTime(Mine / F) - MTime(Ref / F)), 2) << What << ": " << F;
                    }
                }
            }
        }
}

// ---- volume sets ----------------------------------------------------------------------------------

// Six files of seeded random bytes, 40,000 each: stored almost unchanged, they spread over
// several 64 KiB volumes or pieces.
fs::path MakeNoiseTree(const fs::path& Root) {
    const fs::path Src = Root / "src";
    fs::create_directories(Src);
    std::mt19937 Rng(7);
    for (int i = 0; i < 6; ++i) {
        std::string Data(40000, '\0');
        for (char& C : Data)
            C = static_cast<char>(Rng());
        std::ofstream(Src / ("f" + std::to_string(i) + ".bin"), std::ios::binary) << Data;
    }
    return Src;
}

std::vector<std::pair<std::string, std::string>> Prefixed(const fs::path& Root, const std::string& Prefix) {
    auto T = Tree(Root);
    for (auto& E : T)
        E.first = Prefix + E.first;
    return T;
}

// `zip -s 64k` writes x.z01, x.z02, ... and x.zip; opening any volume opens the whole set.
TEST(OtherTools, SplitSetOpensByAnyVolume) {
    if (!HaveTools({"zip"}))
        GTEST_SKIP() << "zip is not installed";
    TempDir Dir;
    MakeNoiseTree(Dir.Path());
    ASSERT_EQ(Sh("cd " + ShellQuote(Dir.Path().string()) + " && zip -q -r -s 64k x.zip src"), 0);
    ASSERT_TRUE(fs::exists(Dir.Path() / "x.z03"));
    const auto Whole = RunKestrel({"list", (Dir.Path() / "x.zip").string()});
    ASSERT_EQ(Whole.Status, 0) << Whole.Err;
    EXPECT_EQ(test::Lines(Whole.Out).size(), 7u) << Whole.Out;
    const auto Expected = Prefixed(Dir.Path() / "src", "src/");
    for (const char* Volume : {"x.z01", "x.z02"}) {
        const std::string Path = (Dir.Path() / Volume).string();
        const auto L = RunKestrel({"list", Path});
        EXPECT_EQ(L.Status, 0) << Volume << L.Err;
        EXPECT_EQ(L.Out, Whole.Out) << Volume;
        const auto T = RunKestrel({"test", Path});
        EXPECT_EQ(T.Status, 0) << Volume << T.Err;
        EXPECT_TRUE(Contains(T.Out, "7 items tested, 7 sound, 0 not")) << T.Out;
        const fs::path Out = Dir.Path() / (std::string("out-") + Volume);
        const auto X = RunKestrel({"extract", Path, "-d", Out.string()});
        EXPECT_EQ(X.Status, 0) << Volume << X.Err;
        EXPECT_EQ(Tree(Out), Expected) << Volume;
    }

    // A volume missing: the items on it fail, and the report names it.
    for (const char* Missing : {"x.z02", "x.z03"}) {
        const fs::path Set = Dir.Path() / (std::string("without-") + Missing);
        fs::create_directories(Set);
        for (const char* Volume : {"x.z01", "x.z02", "x.z03", "x.zip"})
            if (std::string(Volume) != Missing)
                fs::copy_file(Dir.Path() / Volume, Set / Volume);
        const auto X = RunKestrel({"extract", (Set / "x.zip").string(), "-d", (Set / "out").string()});
        EXPECT_EQ(X.Status, 1) << Missing;
        EXPECT_TRUE(Contains(X.Err, std::string(Missing) + " not found")) << X.Err;
        EXPECT_TRUE(Contains(X.Err, "Native error: 00045")) << X.Err;
    }
}

// `7zz a -v64k` cuts one archive into y.zip.001, y.zip.002, ...: read as one archive; a missing
// piece is an open failure (native 45) that names it.
TEST(OtherTools, ByteSplitSetReadsAsOneArchive) {
    if (!HaveTools({"7zz"}))
        GTEST_SKIP() << "7zz is not installed";
    TempDir Dir;
    MakeNoiseTree(Dir.Path());
    ASSERT_EQ(Sh("cd " + ShellQuote(Dir.Path().string()) + " && 7zz a -tzip -v64k -bd -bso0 -bse0 y.zip src"),
              0);
    ASSERT_TRUE(fs::exists(Dir.Path() / "y.zip.004"));
    ASSERT_FALSE(fs::exists(Dir.Path() / "y.zip.005"));
    const std::string First = (Dir.Path() / "y.zip.001").string();
    const auto L = RunKestrel({"list", First});
    EXPECT_EQ(L.Status, 0) << L.Err;
    EXPECT_EQ(test::Lines(L.Out).size(), 7u) << L.Out;
    const auto T = RunKestrel({"test", First});
    EXPECT_EQ(T.Status, 0) << T.Err;
    EXPECT_TRUE(Contains(T.Out, "7 items tested, 7 sound, 0 not")) << T.Out;
    const auto X = RunKestrel({"extract", First, "-d", (Dir.Path() / "out").string()});
    EXPECT_EQ(X.Status, 0) << X.Err;
    EXPECT_EQ(Tree(Dir.Path() / "out"), Prefixed(Dir.Path() / "src", "src/"));

    struct Case {
        const char* Removed;
        const char* Reported;
    };
    for (const Case& C :
         {Case{"y.zip.002", "y.zip.002 not found"}, Case{"y.zip.004", "y.zip.004 not found"}}) {
        const fs::path Set = Dir.Path() / (std::string("without-") + C.Removed);
        fs::create_directories(Set);
        for (int i = 1; i <= 4; ++i) {
            const std::string Piece = "y.zip.00" + std::to_string(i);
            if (Piece != C.Removed)
                fs::copy_file(Dir.Path() / Piece, Set / Piece);
        }
        const auto R = RunKestrel({"list", (Set / "y.zip.001").string()});
        EXPECT_EQ(R.Status, 2) << C.Removed;
        EXPECT_TRUE(Contains(R.Err, C.Reported)) << R.Err;
        EXPECT_TRUE(Contains(R.Err, "Native error: 00045")) << R.Err;
    }
}

// Pieces beside a 7zz set that are not part of it: a piece left over from a longer set made
// earlier (y.zip.005 after the set's last piece, or y.zip.006 after a gap), and a whole archive
// named y.zip.001 beside the second piece of another set. The piece that ends in the end record
// ends the set: every item lists and tests sound.
TEST(OtherTools, ByteSplitSetEndsWithItsEndRecord) {
    if (!HaveTools({"7zz"}))
        GTEST_SKIP() << "7zz is not installed";
    TempDir Dir;
    MakeNoiseTree(Dir.Path());
    fs::create_directories(Dir.Path() / "old");
    {
        std::mt19937 Rng(11);
        std::string Data(400000, '\0');
        for (char& C : Data)
            C = static_cast<char>(Rng());
        std::ofstream(Dir.Path() / "old" / "big.bin", std::ios::binary) << Data;
    }
    const std::string Cd = "cd " + ShellQuote(Dir.Path().string()) + " && ";
    ASSERT_EQ(Sh(Cd + "7zz a -tzip -v64k -bd -bso0 -bse0 y.zip src"), 0);
    ASSERT_EQ(Sh(Cd + "7zz a -tzip -v64k -bd -bso0 -bse0 old.zip old"), 0);
    ASSERT_EQ(Sh(Cd + "7zz a -tzip -bd -bso0 -bse0 whole.zip src"), 0);
    ASSERT_TRUE(fs::exists(Dir.Path() / "y.zip.004"));
    ASSERT_FALSE(fs::exists(Dir.Path() / "y.zip.005"));
    ASSERT_TRUE(fs::exists(Dir.Path() / "old.zip.006"));

    using Copies = std::vector<std::pair<const char*, const char*>>;
    const Copies Set = {{"y.zip.001", "y.zip.001"},
                        {"y.zip.002", "y.zip.002"},
                        {"y.zip.003", "y.zip.003"},
                        {"y.zip.004", "y.zip.004"}};
    struct Case {
        const char* Title;
        Copies Extra;
        bool WithSet;
    };
    for (const Case& C :
         {Case{"stale-next", {{"old.zip.005", "y.zip.005"}}, true},
          Case{"stale-after-gap", {{"old.zip.006", "y.zip.006"}}, true},
          Case{"whole-first", {{"whole.zip", "y.zip.001"}, {"old.zip.002", "y.zip.002"}}, false}}) {
        const fs::path Where = Dir.Path() / C.Title;
        fs::create_directories(Where);
        if (C.WithSet)
            for (const auto& [From, To] : Set)
                fs::copy_file(Dir.Path() / From, Where / To);
        for (const auto& [From, To] : C.Extra)
            fs::copy_file(Dir.Path() / From, Where / To);
        const std::string First = (Where / "y.zip.001").string();
        const auto L = RunKestrel({"list", First});
        EXPECT_EQ(L.Status, 0) << C.Title << ": " << L.Err;
        EXPECT_EQ(test::Lines(L.Out).size(), 7u) << C.Title << ": " << L.Out;
        const auto T = RunKestrel({"test", First});
        EXPECT_EQ(T.Status, 0) << C.Title << ": " << T.Err;
        EXPECT_TRUE(Contains(T.Out, "7 items tested, 7 sound, 0 not")) << C.Title << ": " << T.Out;
    }
}

// ---- folders named by the archive, name collisions, links ------------------------------------------

// bsdtar archiving "." writes "./" and "./a.txt": the first is the target folder itself.
TEST(OtherTools, DotFolderItemOfBsdtarIsNothingToDo) {
    if (!HaveTools({"bsdtar"}))
        GTEST_SKIP() << "bsdtar is not installed";
    TempDir Dir;
    const fs::path Src = Dir.Path() / "src";
    fs::create_directories(Src);
    std::ofstream(Src / "a.txt") << "a\n";
    const fs::path Zip = Dir.Path() / "dot.zip";
    ASSERT_EQ(Sh("cd " + ShellQuote(Src.string()) + " && bsdtar -cf " + ShellQuote(Zip.string()) +
                 " --format zip ."),
              0);
    const auto L = RunKestrel({"list", Zip.string()});
    ASSERT_TRUE(Contains(L.Out, "./\n")) << L.Out;
    const auto X = RunKestrel({"extract", Zip.string(), "-d", (Dir.Path() / "out").string()});
    EXPECT_EQ(X.Status, 0) << X.Err;
    EXPECT_EQ(X.Err, "");
    EXPECT_EQ(Tree(Dir.Path() / "out"), (std::vector<std::pair<std::string, std::string>>{{"a.txt", "a\n"}}));
}

// zip stores file names as their bytes: "eé.txt" in UTF-8 and "e" + byte 0x82 (not UTF-8, so read
// through the OEM code page, where 0x82 is "é") read alike. One file; the second item is reported.
TEST(OtherTools, NamesDecodedAlikeKeepTheFirstAndReportTheSecond) {
    if (!HaveTools({"zip"}))
        GTEST_SKIP() << "zip is not installed";
    TempDir Dir;
    const fs::path Src = Dir.Path() / "src";
    fs::create_directories(Src);
    const std::string Utf8 = "e\xC3\xA9.txt", Oem = "e\x82.txt";
    std::ofstream(Src / Utf8) << "first";
    std::ofstream(Src / Oem) << "second";
    const fs::path Zip = Dir.Path() / "alike.zip";
    ASSERT_EQ(Sh("cd " + ShellQuote(Src.string()) + " && zip -q " + ShellQuote(Zip.string()) + " " +
                 ShellQuote(Utf8) + " " + ShellQuote(Oem)),
              0);
    const fs::path Out = Dir.Path() / "out";
    const auto X = RunKestrel({"extract", Zip.string(), "-d", Out.string()});
    EXPECT_EQ(X.Status, 1) << X.Err;
    EXPECT_EQ(X.Err, "kestrel: " + Utf8 + ": name taken: " + Utf8 + " is written under the same name\n");
    EXPECT_EQ(Tree(Out), (std::vector<std::pair<std::string, std::string>>{{Utf8, "first"}}));
}

// Links as zip -y and bsdtar store them: made where they stay inside, refused where they lead out,
// chains resolved through the links made before.
TEST(OtherTools, LinksFromZipAndBsdtarAreMadeOnlyInside) {
    if (!HaveTools({"zip", "bsdtar"}))
        GTEST_SKIP() << "zip or bsdtar is not installed";
    TempDir Dir;
    const fs::path Src = Dir.Path() / "src";
    fs::create_directories(Src / "d");
    std::ofstream(Src / "d" / "f.txt") << "f\n";
    fs::create_symlink("d/f.txt", Src / "in");
    fs::create_symlink(".", Src / "self");
    fs::create_symlink("self/../..", Src / "up");
    fs::create_symlink("../../escape", Src / "d" / "out");
    fs::create_symlink("/etc/hostname", Src / "abs");
    // The link's own time (both tools store it exactly, in seconds) comes back on the link.
    ASSERT_EQ(Sh("touch -h -d @1600000000 " + ShellQuote((Src / "in").string())), 0);
    const std::vector<std::string> Tools = {"zip -q -r -y", "bsdtar --format zip -cf"};
    for (const std::string& Make : Tools) {
        SCOPED_TRACE(Make);
        const fs::path Zip = Dir.Path() / "links.zip";
        fs::remove(Zip);
        ASSERT_EQ(Sh("cd " + ShellQuote(Src.string()) + " && " + Make + " " + ShellQuote(Zip.string()) +
                     " d in self up abs"),
                  0);
        const fs::path Out = Dir.Path() / "out";
        fs::remove_all(Out);
        const auto X = RunKestrel({"extract", Zip.string(), "-d", Out.string()});
        EXPECT_EQ(X.Status, 1) << X.Err;
        EXPECT_EQ(fs::read_symlink(Out / "in"), "d/f.txt");
        EXPECT_EQ(fs::read_symlink(Out / "self"), ".");
        EXPECT_EQ(Slurp(Out / "in"), "f\n");
        struct stat Link {};
        ASSERT_EQ(lstat((Out / "in").c_str(), &Link), 0);
        EXPECT_EQ(Link.st_mtime, 1600000000);
        for (const char* Refused : {"up", "abs", "d/out"}) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(Out / Refused))) << Refused;
            EXPECT_TRUE(Contains(X.Err, std::string(Refused) + ": link refused: ")) << X.Err;
        }
    }
}

#endif

} // namespace
} // namespace ks
