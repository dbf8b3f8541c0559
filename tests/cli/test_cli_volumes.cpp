// test_cli_volumes.cpp -- kestrel list/extract/test on split sets written by Info-ZIP (zip -s 64k),
// renamed to the numbered scheme, self-extracting, with a central directory that straddles two
// volumes, and with volumes missing; run without a terminal (standard input is /dev/null).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/CliRun.h"
#include "tests/support/ZipWriter.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::Lines;
using test::RunKestrel;
using test::ShellQuote;
using test::Slurp;
using test::TempDir;
using test::Tree;

const fs::path Volumes = fs::path(KS_FIXTURES_DIR) / "volumes";

using FileList = std::vector<std::pair<const char*, const char*>>; // fixture name, copy name

void CopyAs(const fs::path& Dir, const FileList& Files) {
    for (const auto& [From, To] : Files)
        fs::copy_file(Volumes / From, Dir / To);
}

// What Info-ZIP makes of the set Base.z01 ... Base.zip of the fixtures: the set joined into one
// archive by zip -s 0, its names in directory order (unzip -Z1) and the tree unzip extracts.
struct Reference {
    std::vector<std::string> Names;
    std::vector<std::pair<std::string, std::string>> Files;
};

Reference InfoZipReference(const std::string& Base) {
    Reference r;
#ifdef _WIN32
    const fs::path made = test::PeerReferences / "volumes" / Base;
    if (fs::is_directory(made / "tree")) {
        r.Names = Lines(Slurp(made / "names"));
        r.Files = Tree(made / "tree");
    }
    return r;
#else
    TempDir d;
    for (const auto& e : fs::directory_iterator(Volumes))
        if (e.path().stem() == Base)
            fs::copy_file(e.path(), d.Path() / ("r" + e.path().extension().string()));
    const std::string q = ShellQuote(d.Path().string());
    if (std::system(("cd " + q + " && zip -q -s 0 r.zip --out whole.zip && unzip -Z1 whole.zip >names && " +
                     "unzip -qq whole.zip -d tree")
                        .c_str()) != 0)
        return r;
    r.Names = Lines(Slurp(d.Path() / "names"));
    r.Files = Tree(d.Path() / "tree");
    return r;
#endif
}

struct SetCase {
    const char* Title;
    FileList Files;
    const char* Open;
    const char* ReferenceSet; // the Info-ZIP set with the same contents
};

void PrintTo(const SetCase& C, std::ostream* Os) {
    *Os << C.Title;
}

class SplitSetCli : public ::testing::TestWithParam<SetCase> {};

// list names every item in directory order, extract writes the same bytes as Info-ZIP's unzip of
// the joined set, and test finds every item sound.
TEST_P(SplitSetCli, ListExtractTestAgreeWithInfoZip) {
    const SetCase& c = GetParam();
    const Reference ref = InfoZipReference(c.ReferenceSet);
#ifdef _WIN32
    if (ref.Files.empty())
        GTEST_SKIP() << "no Info-ZIP reference was made for the Windows tests";
#endif
    ASSERT_FALSE(ref.Files.empty()) << "Info-ZIP could not join " << c.ReferenceSet;
    TempDir d;
    CopyAs(d.Path(), c.Files);
    const std::string archive = (d.Path() / c.Open).string();

    const auto l = RunKestrel({"list", archive});
    EXPECT_EQ(l.Status, 0) << l.Err;
    EXPECT_EQ(Lines(l.Out), ref.Names);

    const fs::path out = d.Path() / "out";
    const auto x = RunKestrel({"extract", archive, "-d", out.string()});
    EXPECT_EQ(x.Status, 0) << x.Err;
    EXPECT_EQ(x.Err, "");
    EXPECT_EQ(Tree(out), ref.Files);

    const auto t = RunKestrel({"test", archive});
    EXPECT_EQ(t.Status, 0) << t.Err;
    EXPECT_EQ(t.Out, std::to_string(ref.Files.size()) + " items tested, " + std::to_string(ref.Files.size()) +
                         " sound, 0 not\n");
}

INSTANTIATE_TEST_SUITE_P(
    InfoZip, SplitSetCli,
    ::testing::Values(
        // noise.bin's data runs from x.z01 into x.zip.
        SetCase{"two volumes", {{"span2.z01", "x.z01"}, {"span2.zip", "x.zip"}}, "x.zip", "span2"},
        SetCase{"three volumes",
                {{"span3.z01", "x.z01"}, {"span3.z02", "x.z02"}, {"span3.zip", "x.zip"}},
                "x.zip",
                "span3"},
        SetCase{"numbered names",
                {{"span3.z01", "x_001.zip"}, {"span3.z02", "x_002.zip"}, {"span3.zip", "x.zip"}},
                "x.zip",
                "span3"},
        // The central directory begins on x.z01 behind the local headers and ends on x.zip.
        SetCase{
            "straddling directory", {{"cdspan.z01", "x.z01"}, {"cdspan.zip", "x.zip"}}, "x.zip", "cdspan"},
        SetCase{
            "self-extracting", {{"sfx_split.exe", "x.exe"}, {"sfx_split.ZIP", "x.ZIP"}}, "x.exe", "span2"}),
    [](const ::testing::TestParamInfo<SetCase>& i) {
        std::string n = i.param.Title;
        std::replace(n.begin(), n.end(), ' ', '_');
        std::replace(n.begin(), n.end(), '-', '_');
        return n;
    });

// ---- missing volumes ------------------------------------------------------------------------------

struct MissingCase {
    const char* Title;
    FileList Files;
    const char* Removed;
    int ListStatus;
    int ExtractStatus;                 // extract and test alike
    std::vector<std::string> ErrLines; // lines the stderr of extract and test must hold
    size_t Sound;                      // items on the volumes that are there: extracted, tested sound
    std::vector<const char*> Failed;   // items that need the missing volume: not extracted
};

void PrintTo(const MissingCase& C, std::ostream* Os) {
    *Os << C.Title;
}

class MissingVolumeCli : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingVolumeCli, EndsWithTheDescribedStatus) {
    const MissingCase& c = GetParam();
    TempDir d;
    CopyAs(d.Path(), c.Files);
    ASSERT_TRUE(fs::remove(d.Path() / c.Removed));
    const std::string archive = (d.Path() / "x.zip").string();

    const auto l = RunKestrel({"list", archive});
    EXPECT_EQ(l.Status, c.ListStatus) << l.Err;

    const fs::path out = d.Path() / "out";
    for (const char* verb : {"extract", "test"}) {
        const auto r = verb == std::string("extract") ? RunKestrel({verb, archive, "-d", out.string()})
                                                      : RunKestrel({verb, archive});
        EXPECT_EQ(r.Status, c.ExtractStatus) << verb << ": " << r.Err;
        const auto errLines = Lines(r.Err);
        for (const std::string& want : c.ErrLines)
            EXPECT_NE(std::find(errLines.begin(), errLines.end(), want), errLines.end())
                << verb << ": no line \"" << want << "\" in\n"
                << r.Err;
        // Nobody can bring the volume without a terminal: the items that need it fail, and the
        // run goes on with the others.
        EXPECT_EQ(std::find(errLines.begin(), errLines.end(), "kestrel: the run was aborted"), errLines.end())
            << verb << ": " << r.Err;
        if (verb == std::string("test") && c.ExtractStatus == 1) {
            EXPECT_EQ(r.Out, "303 items tested, " + std::to_string(c.Sound) + " sound, " +
                                 std::to_string(303 - c.Sound) + " not\n");
        }
    }
    // What was extracted is what lies on the volumes that are there, each file as Info-ZIP's
    // unzip writes it from the whole set; the items that need the missing volume leave no file.
    const auto got = fs::exists(out) ? Tree(out) : std::vector<std::pair<std::string, std::string>>();
    EXPECT_EQ(got.size(), c.Sound);
    for (const char* failed : c.Failed)
        EXPECT_FALSE(fs::exists(out / failed)) << failed;
    if (c.Sound == 0)
        return;
    EXPECT_EQ(Slurp(out / "hello.txt"), "Hello, Kestrel!\n");
    const Reference ref = InfoZipReference("span3");
    if (ref.Files.empty())
        return; // no reference where Info-ZIP cannot run; hello.txt above still shows the content
    for (const auto& file : got)
        EXPECT_NE(std::find(ref.Files.begin(), ref.Files.end(), file), ref.Files.end()) << file.first;
}

const std::string Native45 =
    "Kestrel: Cannot open archive file. Opening aborted or invalid file - Native error: 00045";

const FileList Span3 = {{"span3.z01", "x.z01"}, {"span3.z02", "x.z02"}, {"span3.zip", "x.zip"}};

INSTANTIATE_TEST_SUITE_P(
    InfoZip, MissingVolumeCli,
    ::testing::Values(
        // The directory lies on the last volume, so the set lists. Without x.z01 it is still a
        // split set (x.z02 names it): the first-volume request fails without a prompt.
        MissingCase{"first volume",
                    Span3,
                    "x.z01",
                    0,
                    1,
                    {"kestrel: noise.bin: " + Native45, "kestrel: x.z01 not found"},
                    302,
                    {"noise.bin"}},
        // Without x.z02 (the volume before the last) x.z01 beside the archive still shows a
        // split set: noise.bin, which continues on x.z02, and the items stored on x.z02 fail,
        // and the report names x.z02.
        MissingCase{"middle volume",
                    Span3,
                    "x.z02",
                    0,
                    1,
                    {"kestrel: noise.bin: " + Native45, "kestrel: noise2.bin: " + Native45,
                     "kestrel: x.z02 not found"},
                    292,
                    {"noise.bin", "noise2.bin"}},
        // Without the last volume there is no directory: the archive cannot be opened.
        MissingCase{"last volume", Span3, "x.zip", 2, 2, {}, 0, {}},
        // The directory starts on the missing first volume: the archive cannot be opened.
        MissingCase{"first volume with the directory start",
                    {{"cdspan.z01", "x.z01"}, {"cdspan.zip", "x.zip"}},
                    "x.z01",
                    2,
                    2,
                    {Native45},
                    0,
                    {}}),
    [](const ::testing::TestParamInfo<MissingCase>& i) {
        std::string n = i.param.Title;
        std::replace(n.begin(), n.end(), ' ', '_');
        return n;
    });

#ifndef _WIN32
// At a terminal as well: the volumes of a split set are files side by side that nobody is asked
// for, so a missing one fails only the items that need it and the run goes on. (The tool runs in
// a pseudo-terminal that script(1) gives it.)
TEST(MissingVolumeAtTerminal, SplitSetRunGoesOn) {
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "script (util-linux) is not installed";
    TempDir d;
    CopyAs(d.Path(), Span3);
    ASSERT_TRUE(fs::remove(d.Path() / "x.z02"));
    const std::string q = ShellQuote(d.Path().string());
    const std::string tool = ShellQuote(fs::absolute(KS_KESTREL_BIN).string());
    const std::string cmd = "cd " + q + " && script -qec " + ShellQuote(tool + " test x.zip; echo rc=$?") +
                            " /dev/null </dev/null >session.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string session = Slurp(d.Path() / "session.txt");
    session.erase(std::remove(session.begin(), session.end(), '\r'), session.end());
    const auto lines = Lines(session);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "303 items tested, 292 sound, 11 not"), lines.end())
        << session;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "rc=1"), lines.end()) << session;
    EXPECT_EQ(session.find("the run was aborted"), std::string::npos) << session;
}
#endif

// ---- incomplete sets: what the messages name ------------------------------------------------------

struct IncompleteCase {
    const char* Title;
    std::function<void(const fs::path&)> Make; // writes the files into the folder
    std::vector<std::string> Args;             // "{dir}/" starts a name in the folder
    const char* Stdin;                         // a fixture fed on standard input, or nullptr
    int Status;
    std::string ErrLine; // a line stderr must hold; empty: stderr is empty
};

void PrintTo(const IncompleteCase& C, std::ostream* Os) {
    *Os << C.Title;
}

class IncompleteSetCli : public ::testing::TestWithParam<IncompleteCase> {};

// The report names the volume or piece that is missing, as the user would look for it, and never
// the temporary file that holds standard input.
TEST_P(IncompleteSetCli, NamesTheMissingPart) {
    const IncompleteCase& c = GetParam();
    TempDir d;
    c.Make(d.Path());
    std::vector<std::string> args;
    for (const std::string& a : c.Args)
        args.push_back(a.starts_with("{dir}/") ? (d.Path() / a.substr(6)).string() : a);
    const auto r = RunKestrel(args, c.Stdin ? (Volumes / c.Stdin).string() : "");
    EXPECT_EQ(r.Status, c.Status) << r.Err;
    if (c.ErrLine.empty()) {
        EXPECT_EQ(r.Err, "");
    } else {
        const auto errLines = Lines(r.Err);
        EXPECT_NE(std::find(errLines.begin(), errLines.end(), c.ErrLine), errLines.end())
            << "no line \"" << c.ErrLine << "\" in\n"
            << r.Err;
    }
    EXPECT_EQ(r.Err.find("kestrel-stdin"), std::string::npos) << r.Err;
}

test::Bytes SmallArchive() {
    test::ZipWriter w;
    w.AddFile("a.txt", std::string(500, 'a'), {.method = 0});
    return w.Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Sets, IncompleteSetCli,
    ::testing::Values(
        IncompleteCase{"volumes without the last one",
                       [](const fs::path& d) {
                           CopyAs(d, {{"span3.z01", "x.z01"}, {"span3.z02", "x.z02"}});
                       },
                       {"list", "{dir}/x.z01"},
                       nullptr,
                       2,
                       "kestrel: x.zip not found"},
        IncompleteCase{"first piece alone, cut inside the archive",
                       [](const fs::path& d) {
                           const test::Bytes a = SmallArchive();
                           test::WriteFileBytes(d / "y.zip.001", test::Bytes(a.begin(), a.begin() + 200));
                       },
                       {"list", "{dir}/y.zip.001"},
                       nullptr,
                       2,
                       "kestrel: y.zip.002 not found"},
        IncompleteCase{"first piece alone, a whole archive",
                       [](const fs::path& d) { test::WriteFileBytes(d / "y.zip.001", SmallArchive()); },
                       {"test", "{dir}/y.zip.001"},
                       nullptr,
                       0,
                       ""},
        IncompleteCase{
            "last volume on standard input",
            [](const fs::path&) {},
            {"test", "-"},
            "span2.zip",
            1,
            "kestrel: standard input holds one volume of a split set: the other volumes cannot be read "
            "from it"}),
    [](const ::testing::TestParamInfo<IncompleteCase>& i) {
        std::string n = i.param.Title;
        std::replace_if(
            n.begin(), n.end(), [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); }, '_');
        return n;
    });

} // namespace
} // namespace ks
