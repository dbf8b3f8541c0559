// test_cli_options.cpp -- what users of other unzip tools reach for: extraction to standard
// output, an archive read from standard input, masks and several exclusions for every verb,
// -j, --version, the verbose and JSON listings, the per-item reports and the exit statuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "tests/cli/CliRun.h"
#include "tests/support/ZipWriter.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using namespace test;
using Names = std::vector<std::string>;

bool Contains(const std::string& Hay, const std::string& Needle) {
    return Hay.find(Needle) != std::string::npos;
}

// The separator the tool's own reports use for paths.
#ifdef _WIN32
const std::string Sep = "\\";
#else
const std::string Sep = "/";
#endif

// Three text items in two folders and one empty folder item.
fs::path TreeZip(TempDir& D, const std::string& Name = "tree.zip") {
    ZipWriter W;
    W.AddFile("a/one.txt", "first\n");
    W.AddFile("b/two.txt", "second\n");
    W.AddDirectory("c/");
    W.AddFile("b/three.log", std::string(5000, 'x'));
    return D.Write(Name, W.Finish());
}

// ---- extract -p: item data to standard output -------------------------------------------------

struct StdoutCase {
    const char* Title;
    std::vector<std::string> Masks;
    std::string Out; // standard output, exactly
};

class CliStdout : public ::testing::TestWithParam<StdoutCase> {};

TEST_P(CliStdout, WritesTheMatchingItemsAndNothingElse) {
    TempDir D;
    const fs::path Zip = TreeZip(D);
    for (const char* Spelling : {"-p", "--stdout"}) {
        std::vector<std::string> Args = {"extract", Zip.string(), Spelling};
        Args.insert(Args.end(), GetParam().Masks.begin(), GetParam().Masks.end());
        const auto R = RunKestrel(Args);
        EXPECT_EQ(R.Status, 0) << R.Err;
        EXPECT_EQ(R.Err, "");
        EXPECT_EQ(R.RawOut, GetParam().Out) << Spelling;
    }
    // Nothing was written to the current folder or anywhere else.
    EXPECT_FALSE(fs::exists(D.Path() / "a"));
}

INSTANTIATE_TEST_SUITE_P(Masks, CliStdout,
                         ::testing::Values(StdoutCase{"OneItem", {"one.txt"}, "first\n"},
                                           // Directory order, whatever the order of the masks.
                                           StdoutCase{"TwoMasks", {"two.txt", "one.txt"}, "first\nsecond\n"},
                                           StdoutCase{"Every", {"*.txt"}, "first\nsecond\n"}),
                         [](const auto& I) { return std::string(I.param.Title); });

TEST(CliStdout, BinaryBytesPassUnchanged) {
    TempDir D;
    const Bytes Noise = test::NoiseBytes(300000, 5);
    ZipWriter W;
    W.AddFile("noise.bin", Noise);
    W.AddFile("crlf.txt", "a\r\nb\x1a\r\n");
    const auto Zip = D.Write("bin.zip", W.Finish());
    const auto R = RunKestrel({"extract", Zip.string(), "-p"});
    EXPECT_EQ(R.Status, 0) << R.Err;
    EXPECT_EQ(R.RawOut, std::string(Noise.begin(), Noise.end()) + "a\r\nb\x1a\r\n");
}

TEST(CliStdout, FailuresAfterBytesWentOutAreReportedWithStatus1) {
    TempDir D;
    ZipWriter W;
    W.AddFile("good.txt", "good\n");
    W.AddFile("bad.txt", "bad data\n", {.method = 0, .crc32 = 7});
    W.AddFile("secret.txt", "hidden\n", {.password = "pw"});
    W.AddFile("after.txt", "after\n");
    const auto Zip = D.Write("bad.zip", W.Finish());
    const auto R = RunKestrel({"extract", Zip.string(), "-p"});
    EXPECT_EQ(R.Status, 1);
    // The stored bad item's bytes went out before its CRC-32 could be checked.
    EXPECT_EQ(R.RawOut, "good\nbad data\nafter\n");
    EXPECT_EQ(R.Err,
              "kestrel: bad.txt: CRC-32 mismatch\n"
              "kestrel: secret.txt: encrypted, no password given (standard input is not a terminal: use "
              "-P PASSWORD)\n");
    const auto P = RunKestrel({"extract", Zip.string(), "-p", "-P", "pw", "secret.txt"});
    EXPECT_EQ(P.Status, 0) << P.Err;
    EXPECT_EQ(P.RawOut, "hidden\n");
}

#ifndef _WIN32
// Output that cannot be written (here a full disk) is a failure in every verb, reported once,
// even when it all fitted in the buffer until the end.
TEST(CliStdout, OutputThatCannotBeWrittenFailsTheRun) {
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full here";
    TempDir D;
    ZipWriter W;
    W.AddFile("small.txt", "small\n");
    const auto Zip = D.Write("small.zip", W.Finish()).string();
    const std::vector<std::vector<std::string>> Runs = {{"list", Zip},           {"list", "-v", Zip},
                                                        {"list", "--json", Zip}, {"test", Zip},
                                                        {"extract", "-p", Zip},  {"--version"}};
    for (const auto& Args : Runs) {
        std::string Cmd = ShellQuote(KS_KESTREL_BIN);
        for (const std::string& A : Args)
            Cmd += " " + ShellQuote(A);
        const fs::path Err = D.Path() / "err";
        const int Status = std::system((Cmd + " >/dev/full 2>" + ShellQuote(Err.string())).c_str());
        ASSERT_TRUE(WIFEXITED(Status)) << Cmd;
        EXPECT_EQ(WEXITSTATUS(Status), 1) << Cmd;
        const std::string Text = Slurp(Err);
        const auto First = Text.find("cannot write to standard output");
        EXPECT_NE(First, std::string::npos) << Cmd << ": " << Text;
        EXPECT_EQ(Text.find("cannot write to standard output", First + 1), std::string::npos) << Text;
    }
}
#endif

// An unzip user's "-p NAME" no longer takes NAME as a password; test and list refuse -p and
// name -P.
TEST(CliStdout, TestAndListRefuseItAndNameThePasswordOption) {
    TempDir D;
    const fs::path Zip = TreeZip(D);
    for (const char* Verb : {"test", "list"}) {
        const auto R = RunKestrel({Verb, Zip.string(), "-p", "one.txt"});
        EXPECT_EQ(R.Status, 2) << Verb;
        EXPECT_EQ(R.Out, "") << Verb;
        EXPECT_TRUE(Contains(R.Err, "-P PASSWORD")) << Verb << ": " << R.Err;
    }
}

// ---- "-": the archive from standard input ---------------------------------------------------------

TEST(CliStdin, EveryVerbReadsTheArchiveFromStandardInput) {
    TempDir D;
    const fs::path Zip = TreeZip(D);
    const fs::path Tmp = D.Path() / "tmp";
    fs::create_directories(Tmp);
    const std::string Env = "TMPDIR=" + test::ShellQuote(Tmp.string());

    const auto L = RunKestrel({"list", "-"}, Zip.string(), Env);
    EXPECT_EQ(L.Status, 0) << L.Err;
    EXPECT_EQ(Lines(L.Out), (Names{"a/one.txt", "b/two.txt", "c/", "b/three.log"}));
    const auto T = RunKestrel({"test", "-"}, Zip.string(), Env);
    EXPECT_EQ(T.Status, 0) << T.Err;
    EXPECT_EQ(T.Out, "4 items tested, 4 sound, 0 not\n");
    const auto X =
        RunKestrel({"extract", "-", "-d", (D.Path() / "out").string(), "*.txt"}, Zip.string(), Env);
    EXPECT_EQ(X.Status, 0) << X.Err;
    EXPECT_EQ(Slurp(D.Path() / "out" / "b" / "two.txt"), "second\n");
#ifndef _WIN32
    // The spooled copy is gone once the tool has ended.
    EXPECT_TRUE(fs::is_empty(Tmp));
#endif
    // Standard input that is not an archive is named as such.
    const auto Junk = RunKestrel({"list", "-"}, D.Write("junk", test::NoiseBytes(2000, 9)).string(), Env);
    EXPECT_EQ(Junk.Status, 2);
    EXPECT_TRUE(Junk.Err.starts_with("kestrel: standard input: not a ZIP archive (")) << Junk.Err;
#ifndef _WIN32
    EXPECT_TRUE(fs::is_empty(Tmp));
#endif
}

// ---- masks, exclusions and the exit status -------------------------------------------------------

struct SelectCase {
    const char* Title;
    std::vector<std::string> Args; // after "list ARCHIVE"
    Names Listed;
    int Status;
    const char* Err;
};

class CliSelect : public ::testing::TestWithParam<SelectCase> {};

TEST_P(CliSelect, ListTestAndExtractSelectAlike) {
    const SelectCase& C = GetParam();
    TempDir D;
    const fs::path Zip = TreeZip(D);
    std::vector<std::string> Args = {"list", Zip.string()};
    Args.insert(Args.end(), C.Args.begin(), C.Args.end());
    const auto L = RunKestrel(Args);
    EXPECT_EQ(L.Status, C.Status) << L.Err;
    EXPECT_EQ(Lines(L.Out), C.Listed);
    EXPECT_EQ(L.Err, C.Err);

    Args[0] = "test";
    const auto T = RunKestrel(Args);
    EXPECT_EQ(T.Status, C.Status) << T.Err;
    EXPECT_TRUE(T.Err.starts_with(C.Err)) << T.Err;

    Args[0] = "extract";
    const fs::path Out = D.Path() / "out";
    Args.insert(Args.begin() + 2, {"-d", Out.string()});
    const auto X = RunKestrel(Args);
    EXPECT_EQ(X.Status, C.Status) << X.Err;
    Names Files;
    if (fs::exists(Out))
        for (const auto& [Name, Data] : test::Tree(Out))
            Files.push_back(Name);
    Names Expected;
    for (const std::string& N : C.Listed)
        if (!N.ends_with("/"))
            Expected.push_back(N);
    std::sort(Expected.begin(), Expected.end());
    EXPECT_EQ(Files, Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CliSelect,
    ::testing::Values(
        SelectCase{"NoMask", {}, {"a/one.txt", "b/two.txt", "c/", "b/three.log"}, 0, ""},
        SelectCase{"TwoMasks", {"*.log", "one.txt"}, {"a/one.txt", "b/three.log"}, 0, ""},
        SelectCase{"SeveralExclusions", {"-x", "*.log", "-x", "a/*"}, {"b/two.txt", "c/"}, 0, ""},
        // A mask that matches nothing is a typing error: reported, status 1, the others still run.
        SelectCase{"UnmatchedMask",
                   {"one.txt", "nothing.*"},
                   {"a/one.txt"},
                   1,
                   "kestrel: no item matches \"nothing.*\"\n"},
        // Matched, then excluded on purpose: not an error.
        SelectCase{"ExcludedOnPurpose", {"*.log", "-x", "*.log"}, {}, 0, ""}),
    [](const auto& I) { return std::string(I.param.Title); });

TEST(CliStatus, EmptyArchiveWithoutMaskIsSuccess) {
    TempDir D;
    const Bytes Empty = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const auto Zip = D.Write("empty.zip", Empty).string();
    const auto L = RunKestrel({"list", Zip});
    EXPECT_EQ(L.Status, 0) << L.Err;
    const auto T = RunKestrel({"test", Zip});
    EXPECT_EQ(T.Status, 0) << T.Err;
    EXPECT_EQ(T.Err, "");
    const auto X = RunKestrel({"extract", Zip, "-d", (D.Path() / "o").string()});
    EXPECT_EQ(X.Status, 0) << X.Err;
    EXPECT_EQ(X.Err, "");
    const auto M = RunKestrel({"test", Zip, "a.txt"});
    EXPECT_EQ(M.Status, 1);
}

// ---- what a failed item's report says ----------------------------------------------------------

TEST(CliReports, SayWhatHappenedOnceWithTheSystemsSeparators) {
    TempDir D;
    ZipWriter W;
    W.AddFile("docs/a.txt", "a");
    W.AddFile("con.txt", "device");
    W.AddFile("x/b:c.txt", "stream");
    W.AddFile("ok.txt", "ok");
    const auto Zip = D.Write("r.zip", W.Finish());
    const fs::path Out = D.Path() / "out";
    fs::create_directories(Out);
    // A plain file where the folder "docs" must go: the system refuses the folder.
    std::FILE* F = std::fopen((Out / "docs").string().c_str(), "wb");
    ASSERT_NE(F, nullptr);
    std::fclose(F);
    const auto R = RunKestrel({"extract", Zip.string(), "-d", Out.string()});
    EXPECT_EQ(R.Status, 1);
    const auto L = Lines(R.Err);
    ASSERT_EQ(L.size(), 3u) << R.Err;
    EXPECT_TRUE(L[0].starts_with("kestrel: docs" + Sep + "a.txt: cannot create folder: ")) << L[0];
    EXPECT_GT(L[0].size(), std::string("kestrel: docs/a.txt: cannot create folder: ").size()) << L[0];
    EXPECT_EQ(L[1], "kestrel: con.txt: name refused: a device name");
    EXPECT_EQ(L[2], "kestrel: x" + Sep + "b:c.txt: name refused: a colon that is not a drive prefix");
    EXPECT_EQ(Slurp(Out / "ok.txt"), "ok");
}

// ---- extract -j ----------------------------------------------------------------------------------

TEST(CliJunkPaths, EveryItemIntoTheFolderAndClashesReported) {
    TempDir D;
    ZipWriter W;
    W.AddFile("a/x.txt", "from a");
    W.AddDirectory("b/");
    W.AddFile("b/x.txt", "from b");
    W.AddFile("b/c/y.txt", "y");
    const auto Zip = D.Write("j.zip", W.Finish());
    const fs::path Out = D.Path() / "new" / "out"; // made by the tool
    for (const char* Spelling : {"-j", "--junk-paths"}) {
        fs::remove_all(D.Path() / "new");
        const auto R = RunKestrel({"extract", Zip.string(), Spelling, "-d", Out.string()});
        EXPECT_EQ(R.Status, 1);
        EXPECT_EQ(R.Err, "kestrel: b" + Sep + "x.txt: name taken: a" + Sep +
                             "x.txt is written under the same name\n");
        EXPECT_EQ(test::Tree(Out),
                  (std::vector<std::pair<std::string, std::string>>{{"x.txt", "from a"}, {"y.txt", "y"}}));
    }
    // Without a clash: status 0.
    const auto Ok =
        RunKestrel({"extract", Zip.string(), "-j", "-d", (D.Path() / "ok").string(), "-x", "a/*"});
    EXPECT_EQ(Ok.Status, 0) << Ok.Err;
    EXPECT_EQ(Slurp(D.Path() / "ok" / "x.txt"), "from b");
}

// ---- --version -----------------------------------------------------------------------------------

TEST(CliVersion, OneLineNamingToolEngineAndInflater) {
    const auto R = RunKestrel({"--version"});
    EXPECT_EQ(R.Status, 0);
    const auto L = Lines(R.Out);
    ASSERT_EQ(L.size(), 1u) << R.Out;
    EXPECT_TRUE(L[0].starts_with("kestrel ")) << L[0];
    EXPECT_TRUE(Contains(L[0], ", engine 5.01, inflater ")) << L[0];
    EXPECT_TRUE(L[0].ends_with("zlib") || L[0].ends_with("ISA-L")) << L[0];
}

// ---- list -v and --json ----------------------------------------------------------------------------

fs::path UnixZip(TempDir& D) {
    ZipWriter W;
    test::EntryOptions Exe;
    Exe.versionMadeBy = (3 << 8) | 30;
    Exe.externalAttr = 0100755u << 16;
    Exe.dosDate = ((2024 - 1980) << 9) | (2 << 5) | 29;
    Exe.dosTime = (13 << 11) | (45 << 5) | (30 / 2);
    // An extended timestamp: 2024-02-29 12:45:30 UTC.
    Exe.extra = {0x55, 0x54, 5, 0, 1, 0x6A, 0x7C, 0xE0, 0x65};
    Exe.comment = test::ToBytes("tool \"one\"");
    W.AddFile("bin/run.sh", "#!/bin/sh\n", Exe);
    test::EntryOptions Link;
    Link.versionMadeBy = (3 << 8) | 30;
    Link.externalAttr = 0120777u << 16;
    Link.method = 0;
    W.AddFile("bin/latest", "run.sh", Link);
    test::EntryOptions Dos;
    Dos.externalAttr = 0x21;
    W.AddFile("readme.txt", "hi", Dos);
    W.SetComment("made for\r\nthe tests");
    return D.Write("unix.zip", W.Finish());
}

TEST(CliListVerbose, UnixModesLinkTargetsDosAttributesAndTheComment) {
    TempDir D;
    const auto R = RunKestrel({"list", "-v", UnixZip(D).string()});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const auto L = Lines(R.Out);
    ASSERT_EQ(L.size(), 8u) << R.Out; // header, three items, totals, comment title and two lines
    EXPECT_TRUE(Contains(L[1], " -rwxr-xr-x ")) << L[1];
    EXPECT_TRUE(L[1].ends_with(" bin/run.sh")) << L[1];
    EXPECT_TRUE(Contains(L[2], " lrwxrwxrwx ")) << L[2];
    EXPECT_TRUE(L[2].ends_with(" bin/latest -> run.sh")) << L[2];
    EXPECT_TRUE(Contains(L[3], " -r--a ")) << L[3];
    EXPECT_EQ(L[5], "Comment:");
    EXPECT_EQ(L[6], "made for");
    EXPECT_EQ(L[7], "the tests");
}

// Only a Unix host's mode is honoured by extraction, so only there does the listing show one: an
// OS X host's link mode would promise a link that extraction writes as a plain file.
TEST(CliListVerbose, ModeOnlyWhereExtractionHonoursIt) {
    TempDir D;
    ZipWriter W;
    for (const uint16_t Host : {3, 19}) {
        test::EntryOptions O;
        O.versionMadeBy = static_cast<uint16_t>((Host << 8) | 30);
        O.externalAttr = 0120777u << 16;
        O.method = 0;
        W.AddFile("link" + std::to_string(Host), "target", O);
    }
    const std::string Zip = D.Write("hosts.zip", W.Finish()).string();
    const auto R = RunKestrel({"list", "-v", Zip});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const auto L = Lines(R.Out);
    ASSERT_EQ(L.size(), 4u) << R.Out;
    EXPECT_TRUE(L[1].ends_with(" lrwxrwxrwx Stored    -         link3 -> target")) << L[1];
    EXPECT_FALSE(Contains(L[2], "lrwxrwxrwx")) << L[2];
    EXPECT_TRUE(L[2].ends_with(" link19")) << L[2];
    const auto J = RunKestrel({"list", "--json", Zip, "link19"});
    ASSERT_EQ(J.Status, 0) << J.Err;
    EXPECT_TRUE(Contains(J.Out, "\"mode\":null")) << J.Out;
}

TEST(CliListJson, OneObjectPerItem) {
    TempDir D;
    const auto R = RunKestrel({"list", "--json", UnixZip(D).string(), "bin/*"});
    ASSERT_EQ(R.Status, 0) << R.Err;
    const auto L = Lines(R.Out);
    ASSERT_EQ(L.size(), 2u) << R.Out;
    char Crc[16];
    std::snprintf(Crc, sizeof Crc, "%08X", test::Crc32(test::ToBytes("#!/bin/sh\n")));
    // The compressed size is the deflater's business; everything else is known.
    const size_t SizeAt = L[0].find("\"compressed_size\":") + 18;
    const std::string Compressed = L[0].substr(SizeAt, L[0].find(",\"method\"") - SizeAt);
    EXPECT_EQ(L[0],
              "{\"name\":\"bin/run.sh\",\"size\":10,\"compressed_size\":" + Compressed +
                  ",\"method\":\"Deflate\",\"method_id\":8,\"crc32\":\"" + Crc +
                  "\",\"time\":\"2024-02-29T12:45:30Z\",\"attributes\":\"-----\",\"mode\":\"-rwxr-xr-x\","
                  "\"encryption\":null,\"comment\":\"tool \\\"one\\\"\"}");
    EXPECT_TRUE(Contains(L[1], "\"name\":\"bin/latest\"")) << L[1];
    EXPECT_TRUE(Contains(L[1], "\"mode\":\"lrwxrwxrwx\",\"link_target\":\"run.sh\"")) << L[1];
    EXPECT_TRUE(Contains(L[1], "\"method\":\"Stored\"")) << L[1];
}

// The listings give an item the time extraction gives it: the NTFS time, else the extended
// timestamp (whose 32-bit value is read past 2038 when the DOS date says so), else the DOS fields.
// Times at noon UTC keep their date in every zone, so the verbose lines are checked by date.
TEST(CliListTimes, AreTheOnesExtractionGives) {
    const auto Le = [](uint64_t V, int Width) {
        std::vector<uint8_t> B;
        for (int i = 0; i < Width; ++i)
            B.push_back(static_cast<uint8_t>(V >> (8 * i)));
        return B;
    };
    const auto Field = [&](uint16_t Id, const std::vector<uint8_t>& Data) {
        std::vector<uint8_t> F = Le(Id, 2);
        const auto Size = Le(Data.size(), 2);
        F.insert(F.end(), Size.begin(), Size.end());
        F.insert(F.end(), Data.begin(), Data.end());
        return F;
    };
    const auto Ut = [&](int64_t Seconds) {
        std::vector<uint8_t> D{1};
        const auto T = Le(static_cast<uint64_t>(Seconds), 4);
        D.insert(D.end(), T.begin(), T.end());
        return Field(0x5455, D);
    };
    const auto Ntfs = [&](int64_t Seconds) {
        const uint64_t Ticks = static_cast<uint64_t>(Seconds * 10000000 + 116444736000000000LL);
        std::vector<uint8_t> D = Le(0, 4);
        for (const auto& Part : {Le(1, 2), Le(24, 2), Le(Ticks, 8), Le(Ticks, 8), Le(Ticks, 8)})
            D.insert(D.end(), Part.begin(), Part.end());
        return Field(0x000A, D);
    };
    struct Case {
        const char* Name;
        uint16_t DosDate;
        std::vector<uint8_t> Extra;
        const char* Json; // the "time" value
        const char* Date; // the verbose line's date
    };
    const auto Both = [&] {
        auto E = Ut(1000000000);         // 2001-09-09
        const auto N = Ntfs(1500033600); // 2017-07-14 12:00:00 UTC
        E.insert(E.end(), N.begin(), N.end());
        return E;
    };
    const std::vector<Case> Cases = {
        {"after2038", ((2040 - 1980) << 9) | (3 << 5) | 4, Ut(2214475200), "2040-03-04T12:00:00Z",
         "2040-03-04"},
        {"ntfs1969", (1 << 5) | 1, Ntfs(-14212800), "1969-07-20T12:00:00Z", "1969-07-20"},
        {"both", (1 << 5) | 1, Both(), "2017-07-14T12:00:00Z", "2017-07-14"},
    };
    TempDir D;
    ZipWriter W;
    for (const Case& C : Cases) {
        test::EntryOptions O;
        O.dosDate = C.DosDate;
        O.dosTime = 12 << 11;
        O.extra = C.Extra;
        W.AddFile(C.Name, "x", O);
    }
    const std::string Zip = D.Write("times.zip", W.Finish()).string();
    const auto J = RunKestrel({"list", "--json", Zip});
    ASSERT_EQ(J.Status, 0) << J.Err;
    const auto V = RunKestrel({"list", "-v", Zip});
    ASSERT_EQ(V.Status, 0) << V.Err;
    const auto JL = Lines(J.Out), VL = Lines(V.Out);
    ASSERT_EQ(JL.size(), Cases.size()) << J.Out;
    ASSERT_EQ(VL.size(), Cases.size() + 2) << V.Out; // header and totals
    for (size_t i = 0; i < Cases.size(); ++i) {
        EXPECT_TRUE(Contains(JL[i], std::string("\"time\":\"") + Cases[i].Json + "\"")) << JL[i];
        EXPECT_TRUE(Contains(VL[i + 1], std::string(" ") + Cases[i].Date + " ")) << VL[i + 1];
    }
}

} // namespace
} // namespace ks
