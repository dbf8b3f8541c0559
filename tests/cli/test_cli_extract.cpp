// test_cli_extract.cpp -- "kestrel extract" and "kestrel test", run as a program on peer-made and
// hostile archives, without a terminal (standard input is /dev/null).
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ZipWriter.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::RunKestrel;
using test::RunKestrelAsGiven;
using test::ShellQuote;
using test::Slurp;
using test::TempDir;
using test::Tree;
using test::ZipWriter;

// Fx is the shared fixture folder. ExFx is the extract-only set under the command-line fixtures.
const std::string Fx = KS_FIXTURES_DIR;
const std::string ExFx = std::string(KS_CLI_FIXTURES_DIR) + "/extract";

// A substring test, for checks that must not depend on the rest of the output.
bool Contains(const std::string& Hay, const std::string& Needle) {
    return Hay.find(Needle) != std::string::npos;
}

// ---- peer-made archives ---------------------------------------------------------------------------

class PeerArchive : public ::testing::TestWithParam<std::string> {};

// kestrel's tree is compared with what unzip extracts from the same archive. On POSIX, unzip runs
// now, quiet and overwriting without asking, into a sibling folder. On Windows, a tree made ahead
// of time under PeerReferences is used, and the test is skipped without it.
TEST_P(PeerArchive, ExtractsWhatInfoZipUnzipExtracts) {
    const std::string zip = GetParam();
    TempDir dir;
    const fs::path mine = dir.Path() / "kestrel";
#ifdef _WIN32
    const fs::path ref = test::PeerReferences / "unzip" / fs::path(zip).stem();
    if (!fs::is_directory(ref))
        GTEST_SKIP() << "no unzip reference was made for the Windows tests";
#else
    const fs::path ref = dir.Path() / "unzip";
    ASSERT_EQ(std::system(("unzip -qq -o " + ShellQuote(zip) + " -d " + ShellQuote(ref.string())).c_str()),
              0);
#endif
    const auto r = RunKestrel({"extract", zip, "-d", mine.string()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    // A sound peer archive must extract without a word on standard error.
    EXPECT_EQ(r.Err, "");
    EXPECT_EQ(Tree(mine), Tree(ref));
    // This stops two empty trees from passing as equal.
    EXPECT_FALSE(Tree(mine).empty());

    const auto t = RunKestrel({"test", zip});
    EXPECT_EQ(t.Status, 0) << t.Err;
    // The leading space matters: " 10 not" does not contain " 0 not", because a '1' comes before
    // its '0'.
    EXPECT_TRUE(Contains(t.Out, " 0 not")) << t.Out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PeerArchive,
                         ::testing::Values(ExFx + "/bsdtar_tree.zip", ExFx + "/7z_tree.zip",
                                           ExFx + "/py_tree.zip", Fx + "/zip_plain.zip",
                                           Fx + "/zip_zip64.zip", Fx + "/py_utf8.zip", Fx + "/7z_utf8.zip",
                                           Fx + "/zip_stub_adjusted.zip"),
                         [](const auto& i) {
                             // Test names allow only letters, digits and '_', so every other
                             // character of the stem is replaced. The char is cast to unsigned
                             // char first, because isalnum is undefined for negative values.
                             std::string n = fs::path(i.param).stem().string();
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return n;
                         });

// The tool restores links that stay inside the target folder; Windows reports and skips them.
TEST(CliExtract, SymbolicLinkItemBecomesALink) {
    TempDir dir;
    const auto r = RunKestrel({"extract", ExFx + "/zip_symlink.zip", "-d", dir.Path().string()});
#ifdef _WIN32
    EXPECT_EQ(r.Status, 1) << r.Err;
    // symlink_status finds even a dangling link, so this proves that no link of any kind was made.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "link")));
#else
    EXPECT_EQ(r.Status, 0) << r.Err;
    ASSERT_TRUE(fs::is_symlink(dir.Path() / "link"));
    // The stored target is kept relative, as "hello.txt", not made absolute.
    EXPECT_EQ(fs::read_symlink(dir.Path() / "link"), "hello.txt");
#endif
}

// "-x" takes only the next word. "*.bin" and "*.txt" are selection masks, and the exclusion beats
// the selection for dir/noise.bin. If all three were exclusions, dir/lines.txt would be missing.
TEST(CliExtract, MasksAndExclusion) {
    TempDir dir;
    const auto r = RunKestrel(
        {"extract", ExFx + "/py_tree.zip", "-d", dir.Path().string(), "-x", "*/noise.bin", "*.bin", "*.txt"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_TRUE(fs::exists(dir.Path() / "dir/lines.txt"));
    EXPECT_TRUE(fs::exists(dir.Path() / "hello.txt"));
    EXPECT_FALSE(fs::exists(dir.Path() / "dir/noise.bin"));
}

// Names some Windows tools store with "\" separators are listed, selected and excluded by their
// "/" form, as they are extracted.
TEST(CliExtract, BackslashSeparatedNamesAreSelectedByTheirPath) {
    TempDir dir;
    ZipWriter w;
    // Backslash-separated names are written here on purpose, to be read back in their "/" form.
    w.AddFile("docs\\readme.txt", "read me", {.externalAttr = 0x20, .versionMadeBy = 0x0014});
    w.AddFile("docs\\img\\", "", {.externalAttr = 0x10, .versionMadeBy = 0x0014});
    w.AddFile("other.txt", "other", {.externalAttr = 0x20, .versionMadeBy = 0x0014});
    const std::string zip = dir.Write("backslash.zip", w.Finish()).string();
    const auto list = RunKestrel({"list", zip});
    EXPECT_EQ(list.Status, 0) << list.Err;
    // list prints the "/" form in archive order, the folder item included.
    EXPECT_EQ(test::Lines(list.Out), (std::vector<std::string>{"docs/readme.txt", "docs/img/", "other.txt"}));
    const fs::path one = dir.Path() / "one", rest = dir.Path() / "rest";
    // The item is selected by "docs/readme.txt", although the archive stores "docs\readme.txt".
    const auto picked = RunKestrel({"extract", zip, "-d", one.string(), "docs/readme.txt"});
    EXPECT_EQ(picked.Status, 0) << picked.Err;
    EXPECT_EQ(Slurp(one / "docs/readme.txt"), "read me");
    EXPECT_FALSE(fs::exists(one / "other.txt"));
    const auto excluded = RunKestrel({"extract", zip, "-d", rest.string(), "-x", "docs/*"});
    EXPECT_EQ(excluded.Status, 0) << excluded.Err;
    EXPECT_EQ(Slurp(rest / "other.txt"), "other");
    EXPECT_FALSE(fs::exists(rest / "docs"));
}

// "-x DIR/*" leaves out the folder item DIR/ too (the usual way to drop macOS metadata), in every
// verb; a file that merely shares the name stays.
TEST(CliExtract, ExcludingAFoldersContentsLeavesOutTheFolderItem) {
    TempDir dir;
    ZipWriter w;
    w.AddDirectory("folder/");
    w.AddFile("folder/file.txt", "hi");
    w.AddDirectory("__MACOSX/");
    w.AddDirectory("__MACOSX/folder/");
    w.AddFile("__MACOSX/folder/._file.txt", "meta");
    w.AddFile("folder/__MACOSX", "a file");
    const std::string zip = dir.Write("mac.zip", w.Finish()).string();
    // The pattern drops __MACOSX/, __MACOSX/folder/ and the "._" file. folder/__MACOSX stays,
    // because its name does not begin with "__MACOSX/".
    const auto list = RunKestrel({"list", zip, "-x", "__MACOSX/*"});
    EXPECT_EQ(list.Status, 0) << list.Err;
    EXPECT_EQ(test::Lines(list.Out),
              (std::vector<std::string>{"folder/", "folder/file.txt", "folder/__MACOSX"}));
    const fs::path out = dir.Path() / "out";
    const auto r = RunKestrel({"extract", zip, "-d", out.string(), "-x", "__MACOSX/*"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_FALSE(fs::exists(out / "__MACOSX"));
    EXPECT_EQ(Slurp(out / "folder/file.txt"), "hi");
    // extract agrees with list: the plain file named __MACOSX is written.
    EXPECT_EQ(Slurp(out / "folder/__MACOSX"), "a file");
}

// ---- hostile and damaged archives ------------------------------------------------------------------

TEST(CliExtract, HostileNamesStayInsideTheTarget) {
    TempDir dir;
    ZipWriter w;
    w.AddFile("../../escape.txt", "1");
    w.AddFile("/etc/abs.txt", "2");
    w.AddFile("C:\\win\\drive.txt", "3");
    const fs::path zip = dir.Write("hostile.zip", w.Finish());
    const fs::path out = dir.Path() / "a" / "b" / "out";
    const auto r = RunKestrel({"extract", zip.string(), "-d", out.string()});
    // Status 0: names with parent steps, a root or a drive letter are rewritten to stay inside the
    // target, not failed.
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Slurp(out / "escape.txt"), "1");
    EXPECT_EQ(Slurp(out / "etc/abs.txt"), "2");
    EXPECT_EQ(Slurp(out / "win/drive.txt"), "3");
    EXPECT_FALSE(fs::exists(dir.Path() / "a" / "escape.txt"));
}

TEST(CliExtract, FailedItemsAreReportedAndTheRestExtracted) {
    TempDir dir;
    ZipWriter w;
    w.AddFile("good.txt", "good");
    // The stored CRC is set to 1, and the run reports a CRC-32 mismatch for this item.
    w.AddFile("bad.txt", "bad data", {.crc32 = 1});
    w.AddFile("d64.bin", "x", {.method = 9});
    w.AddFile("after.txt", "after");
    const fs::path zip = dir.Write("bad.zip", w.Finish());
    const fs::path out = dir.Path() / "out";
    const auto r = RunKestrel({"extract", zip.string(), "-d", out.string()});
    EXPECT_EQ(r.Status, 1);
    // Each failure once, saying what happened (not the engine's generic prompt text).
    EXPECT_EQ(r.Err, "kestrel: bad.txt: CRC-32 mismatch\nkestrel: d64.bin: unsupported method 9\n");
    EXPECT_FALSE(fs::exists(out / "bad.txt"));
    EXPECT_FALSE(fs::exists(out / "d64.bin"));
    // after.txt follows both failures and is still written, so a failed item does not end the run.
    EXPECT_EQ(Slurp(out / "after.txt"), "after");

    const auto t = RunKestrel({"test", zip.string()});
    EXPECT_EQ(t.Status, 1);
    EXPECT_TRUE(Contains(t.Out, "4 items tested, 2 sound, 2 not")) << t.Out;
    // test reports the failures in the same words as extract.
    EXPECT_EQ(t.Err, r.Err);
}

TEST(CliExtract, OverlappingEntriesFailBeforeWriting) {
    TempDir dir;
    ZipWriter w;
    w.AddFile("a.txt", "shared");
    w.AddFile("b.txt", "shared");
    Bytes bytes = w.Finish();
    // Item 1 (b.txt) is pointed at offset 0, a.txt's local header, so two central entries share
    // one local header.
    test::PatchCentralHeader(bytes, w.Layout(), 1, [](TKSZipCentralDir& h) { h.relOffsetLH = 0; });
    const fs::path zip = dir.Write("overlap.zip", bytes);
    const auto t = RunKestrel({"test", zip.string()});
    EXPECT_EQ(t.Status, 1);
    // Only the later item is blamed; a.txt is still read as its own.
    EXPECT_EQ(t.Err, "kestrel: b.txt: its local header belongs to an earlier item\n");
}

// A damaged local header offset fails its own item in every verb; the other items are read (the
// run used to end there with a stream error, and -p with status 2).
TEST(CliExtract, ItemWhoseHeaderLiesPastTheEndFailsAlone) {
    TempDir dir;
    ZipWriter w;
    w.AddFile("a.txt", "one");
    w.AddFile("b.txt", "two");
    w.AddFile("c.txt", "three");
    const Bytes good = w.Finish();
    const struct {
        size_t Item;
        uint32_t Offset; // 0: ten bytes before the end
    } rows[] = {{0, 100000000}, {1, 100000000}, {1, 0}};
    for (const auto& row : rows) {
        Bytes bytes = good;
        // An Offset of 0 is turned into size - 10.
        const auto offset = row.Offset ? row.Offset : static_cast<uint32_t>(good.size() - 10);
        test::PatchCentralHeader(bytes, w.Layout(), row.Item,
                                 [&](TKSZipCentralDir& h) { h.relOffsetLH = offset; });
        const fs::path zip = dir.Write("offset.zip", bytes);
        // Only items 0 and 1 are patched, so c.txt is always readable and is checked in every
        // verb.
        const std::string name = row.Item == 0 ? "a.txt" : "b.txt";
        const std::string report =
            "kestrel: " + name + ": its local header lies past the end of the archive\n";
        SCOPED_TRACE(name + " at " + std::to_string(offset));
        // The folder name holds both offset and name, because two rows share the offset 100000000.
        const fs::path out = dir.Path() / ("out" + std::to_string(offset) + name);
        const auto r = RunKestrel({"extract", zip.string(), "-d", out.string()});
        EXPECT_EQ(r.Status, 1);
        EXPECT_EQ(r.Err, report);
        EXPECT_EQ(Slurp(out / "c.txt"), "three");
        EXPECT_FALSE(fs::exists(out / name));
        const auto t = RunKestrel({"test", zip.string()});
        EXPECT_EQ(t.Status, 1);
        EXPECT_TRUE(Contains(t.Out, "3 items tested, 2 sound, 1 not")) << t.Out;
        // -p writes the readable items' contents back to back on standard output. With a.txt
        // broken that gives "two" + "three" = "twothree".
        const auto p = RunKestrel({"extract", "-p", zip.string()});
        EXPECT_EQ(p.Status, 1);
        EXPECT_EQ(p.Err, report);
        EXPECT_EQ(p.Out, row.Item == 0 ? "twothree" : "onethree");
    }
}

TEST(CliExtract, ExpansionPastTheDeclaredSizeFails) {
    TempDir dir;
    // 64 MiB of zeros, deflated at level 1 into far fewer bytes.
    const Bytes zeros(64u << 20, 0);
    ZipWriter w;
    // The writer gets bytes that are already deflated, under method 99.
    w.AddFile("bomb.bin", test::Deflate(zeros, 1), {.method = 99});
    Bytes bytes = w.Finish();
    test::PatchLocalHeader(bytes, w.Layout(), 0, [](TKSZipFileHeader& h) { h.compMethod = 8; });
    // Both headers are then set to deflate (8), and the central size to 100, so the data inflates
    // to far more than it declares.
    test::PatchCentralHeader(bytes, w.Layout(), 0, [](TKSZipCentralDir& h) {
        h.compMethod = 8;
        h.unCompSize = 100;
    });
    const fs::path zip = dir.Write("bomb.zip", bytes);
    const fs::path out = dir.Path() / "out";
    const auto r = RunKestrel({"extract", zip.string(), "-d", out.string()});
    EXPECT_EQ(r.Status, 1);
    EXPECT_EQ(r.Err, "kestrel: bomb.bin: data runs past its declared size\n");
    // No file is left under the item's name after the overrun.
    EXPECT_FALSE(fs::exists(out / "bomb.bin"));
}

TEST(CliExtract, GarbageAndMissingArchivesExit2) {
    TempDir dir;
    // A missing input ends with status 2 and the engine's native error text.
    const auto missing = RunKestrel({"extract", (dir.Path() / "none.zip").string()});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(Contains(missing.Err, "Native error: 00012")) << missing.Err;
    const fs::path junk = dir.Write("junk.zip", test::NoiseBytes(3000, 3));
    const auto garbage = RunKestrel({"test", junk.string()});
    EXPECT_EQ(garbage.Status, 2) << garbage.Err;
    // The input is named, and the engine's message follows.
    EXPECT_TRUE(garbage.Err.starts_with("kestrel: " + junk.string() + ": not a ZIP archive ("))
        << garbage.Err;
    EXPECT_TRUE(Contains(garbage.Err, "Native error: ")) << garbage.Err;
}

TEST(CliExtract, WrongCommandLinesExit2) {
    // These cover: no archive, an unknown overwrite mode, -d or -P without a value, -d on test, an
    // unknown option, -p with -d, an empty -x mask, an option given a value with "=", and thread
    // counts of zero, a word, a negative number or nothing. a.zip need not exist.
    const std::vector<std::vector<std::string>> bad = {{"extract"},
                                                       {"extract", "a.zip", "--overwrite", "sometimes"},
                                                       {"extract", "a.zip", "-d"},
                                                       {"test", "a.zip", "-d", "x"},
                                                       {"extract", "a.zip", "--frobnicate"},
                                                       {"extract", "a.zip", "-P"},
                                                       {"extract", "a.zip", "-p", "-d", "x"},
                                                       {"extract", "a.zip", "-x", ""},
                                                       {"extract", "a.zip", "--stdout=yes"},
                                                       {"extract", "a.zip", "--threads", "0"},
                                                       {"test", "a.zip", "--threads", "two"},
                                                       {"test", "a.zip", "--threads", "-1"},
                                                       {"list", "a.zip", "--threads", "0"},
                                                       {"test", "a.zip", "--threads"}};
    for (const auto& args : bad) {
        // Run without the suite's own --threads, which would hide the missing value.
        const auto r = RunKestrelAsGiven(args);
        // args.back() identifies which line failed.
        EXPECT_EQ(r.Status, 2) << args.back();
        // Requiring the usage text tells a parse error apart from the status 2 of a missing
        // archive.
        EXPECT_TRUE(Contains(r.Err, "Usage: kestrel ")) << r.Err;
    }
}

TEST(CliExtract, EveryThreadCountWritesTheSameTree) {
    TempDir dir;
    const fs::path one = dir.Path() / "1";
    // The one-thread run is the reference that the 2- and 5-thread runs must match, file for file.
    ASSERT_EQ(
        RunKestrelAsGiven({"extract", ExFx + "/py_tree.zip", "-d", one.string(), "--threads", "1"}).Status,
        0);
    const auto reference = test::Tree(one);
    ASSERT_FALSE(reference.empty());
    for (const char* threads : {"2", "5"}) {
        const fs::path out = dir.Path() / threads;
        const auto r =
            RunKestrelAsGiven({"extract", ExFx + "/py_tree.zip", "-d", out.string(), "--threads", threads});
        EXPECT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(test::Tree(out), reference) << threads;
    }
}

// ---- existing files and the overwrite modes ---------------------------------------------------------

TEST(CliExtract, ExistingFilesWithoutATerminal) {
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    ASSERT_EQ(RunKestrel({"extract", ExFx + "/py_tree.zip", "-d", out.string()}).Status, 0);
    // Cutting hello.txt to 3 bytes shows every later run's choice: the size stays 3 when skipped,
    // and the content is restored when overwritten.
    fs::resize_file(out / "hello.txt", 3);
    // prompt (the default): the question cannot be asked, so the item is skipped, reported once
    // and counted as a failure.
    const auto asked = RunKestrel({"extract", ExFx + "/py_tree.zip", "-d", out.string(), "hello.txt"});
    EXPECT_EQ(asked.Status, 1);
    EXPECT_EQ(asked.Err, "kestrel: hello.txt: skipped: file exists (not asked: standard input is not a "
                         "terminal; see --overwrite)\n");
    EXPECT_EQ(fs::file_size(out / "hello.txt"), 3u);
    // never: the user's own choice, reported but not a failure.
    const auto never =
        RunKestrel({"extract", ExFx + "/py_tree.zip", "-d", out.string(), "--overwrite", "never"});
    // A skip the user asked for is reported but keeps status 0, unlike the skip for a question
    // that cannot be asked.
    EXPECT_EQ(never.Status, 0) << never.Err;
    EXPECT_TRUE(Contains(never.Err, "kestrel: hello.txt: skipped: file exists, not overwritten\n"))
        << never.Err;
    EXPECT_EQ(fs::file_size(out / "hello.txt"), 3u);
    // newer: every existing file is as new as its item (extracted just now).
    const auto newer =
        RunKestrel({"extract", ExFx + "/py_tree.zip", "-d", out.string(), "--overwrite", "newer"});
    EXPECT_EQ(newer.Status, 0) << newer.Err;
    EXPECT_EQ(fs::file_size(out / "hello.txt"), 3u);
    const auto always =
        RunKestrel({"extract", ExFx + "/py_tree.zip", "-d", out.string(), "--overwrite", "always"});
    EXPECT_EQ(always.Status, 0) << always.Err;
    // Only "always" replaces the shortened file.
    EXPECT_EQ(Slurp(out / "hello.txt"), "Hello, Kestrel!\n");
}

TEST(CliExtract, QuestionsOnATerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the same questions are answered on a console by tests/windows/console_pty.sh";
#endif
    // util-linux "script" gives the tool a terminal; the answers are typed into it.
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    TempDir dir;
    const fs::path out = dir.Path() / "out";
    ASSERT_EQ(RunKestrel({"extract", ExFx + "/py_tree.zip", "-d", out.string()}).Status, 0);
    // Three files are cut to 1 byte, so each one that gets overwritten shows it by its size.
    for (const char* f : {"hello.txt", "dir/lines.txt", "dir/noise.bin"})
        fs::resize_file(out / f, 1);
    // "n" for hello.txt, then "A" (yes to all) for dir/lines.txt: no further question.
    const std::string inner = ShellQuote(KS_KESTREL_BIN) + " extract " + ShellQuote(ExFx + "/py_tree.zip") +
                              " -d " + ShellQuote(out.string()) + "; echo rc=$?";
    const fs::path log = dir.Path() / "log";
    // script runs the command on a terminal and discards its own record file (/dev/null). The two
    // answers are piped in, and all terminal output goes to log.
    const std::string cmd = "(sleep 0.3; printf 'n\\nA\\n') | script -qec " + ShellQuote(inner) +
                            " /dev/null >" + ShellQuote(log.string()) + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::string text = Slurp(log);
    EXPECT_TRUE(Contains(text, "Confirm: Overwrite file ")) << text;
    EXPECT_TRUE(Contains(text, "[y]es, [n]o, [A]ll, [N]one? ")) << text;
    size_t questions = 0;
    // The search restarts at p + 1, so every "Confirm: " is counted once.
    for (size_t p = text.find("Confirm: "); p != std::string::npos; p = text.find("Confirm: ", p + 1))
        ++questions;
    // Two questions: "n" answers hello.txt, and "A" answers dir/lines.txt and also covers
    // dir/noise.bin.
    EXPECT_EQ(questions, 2u) << text;
    EXPECT_TRUE(Contains(text, "rc=0")) << text; // skipped by a typed "No": the user's choice
    EXPECT_EQ(fs::file_size(out / "hello.txt"), 1u);
    // 6000 and 20000 bytes are the full archived sizes, written back under "All".
    EXPECT_EQ(fs::file_size(out / "dir/lines.txt"), 6000u);
    EXPECT_EQ(fs::file_size(out / "dir/noise.bin"), 20000u);
}

#ifndef _WIN32
// The full disk is simulated with the shell's file-size limit, which Windows has no counterpart of.
TEST(CliExtract, DiskFullStopsWithOneLine) {
    TempDir dir;
    ZipWriter w;
    w.AddFile("small.txt", "fits");
    // The item is stored (method 0), so its 600000 bytes are written as they are.
    w.AddFile("large.bin", test::NoiseBytes(600000, 8), {.method = 0});
    w.AddFile("later.txt", "never reached");
    const fs::path zip = dir.Write("full.zip", w.Finish());
    const fs::path out = dir.Path() / "out";
    fs::create_directories(out);
    // A file-size limit (in 512-byte blocks for sh) makes the large item's writes come up short;
    // the signal such a write would raise is ignored, as a full disk raises none.
    const std::string cmd = "trap '' XFSZ; ulimit -f 200; exec " + ShellQuote(KS_KESTREL_BIN) + " extract " +
                            ShellQuote(zip.string()) + " -d " + ShellQuote(out.string()) + " >" +
                            ShellQuote((dir.Path() / "o").string()) + " 2>" +
                            ShellQuote((dir.Path() / "e").string()) + " </dev/null";
    const int status = std::system(("sh -c " + ShellQuote(cmd)).c_str());
    const std::string err = Slurp(dir.Path() / "e");
    // std::system returns a wait status, so the exit code is read with WIFEXITED and WEXITSTATUS.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_EQ(Slurp(out / "small.txt"), "fits");
    EXPECT_FALSE(fs::exists(out / "large.bin"));
    // The run stops at the failed write, so later.txt is never extracted.
    EXPECT_FALSE(fs::exists(out / "later.txt"));
    // One line with the system's reason (the file-size limit's: "File too large"), nothing about
    // the items after it.
    EXPECT_EQ(err, "kestrel: large.bin: " + std::string(std::strerror(EFBIG)) + "\n");
}
#endif

} // namespace
} // namespace ks
