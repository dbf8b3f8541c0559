// Threaded extraction and test runs: whatever the caller can observe -- every event with its
// values, every question and the effect of its answer, the files left behind and the run's
// report -- is the same with one thread and with several.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "archive/KSExtract.h"
#include "archive/KSOptions.h"
#include "platform/KSStrings.h"
#include "tests/archive/ExtractTestSupport.h"

namespace ks::test {
namespace {

// Compressible data of a given size that differs per seed: several 1 MiB blocks and output
// buffers give several progress points per item.
Bytes Text(size_t Size, int Seed) {
    Bytes b;
    b.reserve(Size);
    // The xorshift state starts from a value offset by Seed times 7919, so each seed yields
    // different text of the same size.
    uint32_t x = 2463534242u + static_cast<uint32_t>(Seed) * 7919u;
    while (b.size() < Size) {
        // These are the three shift-and-xor steps of a 32-bit xorshift generator; the sequence is
        // fully deterministic, so every run of a case builds byte-identical archives.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // Words are drawn from only 97 forms ("w0" to "w96") and about one in five ends a line,
        // which keeps the data highly compressible.
        const std::string word = "w" + std::to_string(x % 97) + (x % 5 == 0 ? "\n" : " ");
        b.insert(b.end(), word.begin(), word.end());
    }
    // The last word can run past Size, so the buffer is trimmed back to exactly Size bytes.
    b.resize(Size);
    return b;
}

struct ArchiveSpec {
    bool CrcFailureAt3 = false; // the fourth file's stored CRC-32 is wrong
    std::string Password;       // traditional encryption of the odd files
};

// Adds one directory and ten files. f0, f3, f6 and f9 get 1,300,000 bytes, f1, f4 and f7 get
// 150,000, and the rest get 700. f0 to f3 go under docs/, f4 to f6 under src/deep/, and f7 to f9
// at the root.
Bytes MakeArchive(const ArchiveSpec& Spec) {
    ZipWriter w;
    w.AddDirectory("docs/");
    for (int k = 0; k < 10; ++k) {
        EntryOptions o;
        // f2 is stored while every other file is deflated, so both the stored and the inflating
        // paths run within one batch.
        o.method = k == 2 ? ZIP_None : ZIP_ZLIB;
        if (Spec.CrcFailureAt3 && k == 3)
            o.crc32 = 0x12345678u;
        // Only odd k are encrypted (f1, f3, f5, f7, f9); a case with a password therefore mixes
        // plain and encrypted items.
        if (!Spec.Password.empty() && k % 2 == 1)
            o.password = Spec.Password;
        const size_t size = k % 3 == 0 ? 1300000 : k % 3 == 1 ? 150000 : 700;
        const std::string folder = k < 4 ? "docs/" : k < 7 ? "src/deep/" : "";
        w.AddFile(folder + "f" + std::to_string(k) + ".txt", Text(size, k), o);
    }
    return w.Finish();
}

// How the handlers answer.
struct Script {
    TKSProcessOperation Operation = poExtract;
    int CancelAtProcessEvent = -1; // cancel at this (0-based) ppProcess file-progress event
    int CancelAtStartOfItem = -1;  // cancel at ppStart of this (0-based) item
    TKSAction FailureAnswer = fxaIgnore;
    int Retries = 0; // answer Retry this many times before FailureAnswer
    TKSOverwriteMode Overwrite = omAlways;
    bool ExistingTargets = false; // every file exists before the run
    std::string StartPassword;
    std::vector<std::string> PasswordAnswers; // then skip
    bool RenameOne = false;                   // OnExtractFile renames f5.txt
};

struct Observed {
    std::vector<std::string> Events;
    std::map<std::string, std::string> Files; // relative name -> content
    std::string Report;
    int32_t DecodedAhead = 0;
};

std::string Fmt(const char* Format, double V) {
    char buf[64];
    std::snprintf(buf, sizeof buf, Format, V);
    return buf;
}

// Runs one archive under one thread count and captures everything the comparison needs. That is
// the ordered event log, the tree left in the output folder, a one-line report and the
// decoded-ahead count. Each call opens its own OpenedArchive from the same bytes.
Observed RunCase(const Bytes& Zip, const Script& S, int32_t Threads) {
    OpenedArchive a(Zip);
    Observed ob;
    TKSBaseArchiver& A = *a.Arc;
    A.Options()->SetThreads(Threads);
    A.Options()->SetOverwriteMode(S.Overwrite);
    A.SetPassword(S.StartPassword);
    // Writes "old" at exactly the ten paths MakeArchive uses, so every extracted file meets an
    // existing target and the overwrite mode decides its fate.
    if (S.ExistingTargets) {
        for (int k = 0; k < 10; ++k) {
            const std::string folder = k < 4 ? "docs/" : k < 7 ? "src/deep/" : "";
            std::filesystem::create_directories(a.Out() / folder);
            WriteFileBytes(a.Out() / (folder + "f" + std::to_string(k) + ".txt"), ToBytes("old"));
        }
    }
    auto& ev = ob.Events;
    // The handlers below share these counters by reference. They count across the whole run, not
    // per item.
    int processEvents = 0, item = -1, retries = 0, asked = 0;
    size_t passwordAnswer = 0;
    A.FOnOverallProgress = [&](TComponent*, double p, TKSProcessOperation, TKSProgressPhase ph, bool&) {
        ev.push_back("overall " + std::to_string(ph) + Fmt(" %.6f", p));
    };
    A.FOnFileProgress = [&](TComponent*, const TKSString& n, double p, TKSProcessOperation,
                            TKSProgressPhase ph, bool& cancel) {
        ev.push_back("file " + WideToUtf8(n) + " " + std::to_string(ph) + Fmt(" %.6f", p));
        // The pre-increment makes the first ppStart item 0, matching the 0-based
        // CancelAtStartOfItem.
        if (ph == ppStart && ++item == S.CancelAtStartOfItem)
            cancel = true;
        // The post-increment makes the first ppProcess event number 0. For example,
        // CancelAtProcessEvent = 7 cancels at the eighth one.
        if (ph == ppProcess && processEvents++ == S.CancelAtProcessEvent)
            cancel = true;
    };
    A.FOnConfirmProcessFile = [&](TComponent*, const TKSString& n, TKSProcessOperation, bool&) {
        ev.push_back("confirm " + WideToUtf8(n));
    };
    A.FOnExtractFile = [&](TComponent*, TKSString& n, uint32_t& attr, const AnsiString&) {
        ev.push_back("extract " + WideToUtf8(n) + " " + std::to_string(attr));
        // The name is compared in backslash form, since that is the form this handler receives.
        if (S.RenameOne && WideToUtf8(n) == "src\\deep\\f5.txt")
            n = u"src\\deep\\renamed.txt";
    };
    A.FOnConfirmOverwrite = [&](TComponent*, const TKSString& src, TKSString&, bool& confirm) {
        // Answers alternate, starting with yes. The first prompt is confirmed, the second refused,
        // the third confirmed, and so on.
        confirm = asked++ % 2 == 0;
        ev.push_back("overwrite " + WideToUtf8(src) + (confirm ? " yes" : " no"));
    };
    A.FOnPassword = [&](TComponent*, const TKSString& n, AnsiString& pw, bool& skip) {
        ev.push_back("password " + WideToUtf8(n));
        // Answers are consumed in order across all items. Once the list is exhausted, every
        // further question is answered with skip.
        if (passwordAnswer < S.PasswordAnswers.size())
            pw = S.PasswordAnswers[passwordAnswer++];
        else
            skip = true;
    };
    A.FOnProcessFileFailure = [&](TComponent*, const TKSString& n, TKSProcessOperation, int32_t native,
                                  int32_t, const TKSString&, TKSAction& action) {
        ev.push_back("failure " + WideToUtf8(n) + " " + std::to_string(native));
        // The retry count is shared by all failures. With Retries = 2, the first two failures get
        // Retry and every later one gets FailureAnswer.
        action = retries++ < S.Retries ? fxaRetry : S.FailureAnswer;
    };
    A.FOnDiskFull = [&](TComponent*, int32_t, const TKSString&, bool&) { ev.push_back("diskfull"); };

    if (S.Operation == poTest)
        A.TestFiles(u"*.*", KSDefaultSearchAttr, u"");
    else
        A.ExtractFiles(u"*.*", KSDefaultSearchAttr, u"");

    const TKSRunReport& rep = A.LastRunReport();
    ob.DecodedAhead = rep.DecodedAhead;
    // Items are appended in report order, so a threaded run that reports items in a different
    // order fails the comparison.
    ob.Report = std::string(rep.Aborted ? "aborted " : "") + (rep.Cancelled ? "cancelled " : "");
    for (const TKSItemReport& it : rep.Items)
        ob.Report += WideToUtf8(it.Name) + "=" + std::to_string(static_cast<int>(it.Outcome)) + " ";
    // The final password is included, so a password answered during the run must leave the same
    // value in both modes.
    ob.Report += "processed=" + std::to_string(A.FProcessedFileNo) + " password=" + A.Password();
    // Folders are recorded as "<folder>", so empty directories left behind also count. Because the
    // map is sorted, iteration order does not matter.
    for (const auto& e : std::filesystem::recursive_directory_iterator(a.Out()))
        ob.Files[e.path().lexically_relative(a.Out()).generic_string()] =
            e.is_regular_file() ? ReadText(e.path()) : std::string("<folder>");
    return ob;
}

struct Case {
    const char* Name;
    ArchiveSpec Archive;
    Script Answers;
    // When this is false, the case is only checked for equal observations and no decoding ahead is
    // demanded.
    bool ExpectAhead; // the threaded run decodes some item ahead of its turn
};

Script Test() {
    Script s;
    s.Operation = poTest;
    return s;
}

const std::vector<Case>& Cases() {
    // Built once in a function-local static, so the instantiation's Range and each test index the
    // same list.
    static const std::vector<Case> cases = [] {
        std::vector<Case> c;
        c.push_back({"sound extraction", {}, {}, true});
        c.push_back({"sound test", {}, Test(), true});
        Script ignore;
        // {true, ""} means a wrong CRC on f3 and no encryption.
        c.push_back({"CRC failure mid-batch, ignored", {true, ""}, ignore, true});
        Script abort;
        abort.FailureAnswer = fxaAbort;
        c.push_back({"CRC failure mid-batch, abort", {true, ""}, abort, true});
        Script retry;
        retry.Retries = 2;
        c.push_back({"CRC failure retried twice, then ignored", {true, ""}, retry, true});
        Script testFail = Test();
        c.push_back({"CRC failure in a test run", {true, ""}, testFail, true});
        Script cancelProcess;
        cancelProcess.CancelAtProcessEvent = 7;
        c.push_back({"cancel at ppProcess", {}, cancelProcess, true});
        Script cancelTest = Test();
        cancelTest.CancelAtProcessEvent = 9;
        c.push_back({"cancel at ppProcess of a test run", {}, cancelTest, true});
        Script cancelStart;
        cancelStart.CancelAtStartOfItem = 3;
        c.push_back({"cancel at ppStart", {}, cancelStart, false});
        Script prompt;
        prompt.Overwrite = omPrompt;
        prompt.ExistingTargets = true;
        c.push_back({"overwrite prompts answered yes and no", {}, prompt, true});
        Script never;
        never.Overwrite = omNever;
        never.ExistingTargets = true;
        c.push_back({"existing files never overwritten", {}, never, false});
        Script pw;
        pw.StartPassword = "wrong";
        pw.PasswordAnswers = {"nope", "secret"};
        // Starting with "wrong" forces the question. The first answer "nope" fails and the second,
        // "secret", opens the item.
        c.push_back({"password asked, wrong then right", {false, "secret"}, pw, true});
        Script pwSkip;
        pwSkip.PasswordAnswers = {};
        c.push_back({"password skipped for every item", {false, "secret"}, pwSkip, true});
        Script pwTest = Test();
        pwTest.StartPassword = "secret";
        c.push_back({"password known, test run", {false, "secret"}, pwTest, true});
        Script rename;
        rename.RenameOne = true;
        c.push_back({"a handler renames one item", {}, rename, true});
        return c;
    }();
    return cases;
}

class ParallelRun : public ::testing::TestWithParam<size_t> {};

TEST_P(ParallelRun, ObservesTheSameAsOneThread) {
    const Case& c = Cases()[GetParam()];
    SCOPED_TRACE(c.Name);
    const Bytes zip = MakeArchive(c.Archive);
    const Observed serial = RunCase(zip, c.Answers, 1);
    // One thread is the reference run and must never report work decoded ahead.
    EXPECT_EQ(serial.DecodedAhead, 0);
    for (const int32_t threads : {2, 3}) {
        SCOPED_TRACE(threads);
        const Observed threaded = RunCase(zip, c.Answers, threads);
        EXPECT_EQ(threaded.Events, serial.Events);
        EXPECT_EQ(threaded.Files, serial.Files);
        EXPECT_EQ(threaded.Report, serial.Report);
        // Without this check, a threaded run that decoded nothing ahead would pass trivially.
        if (c.ExpectAhead) {
            EXPECT_GT(threaded.DecodedAhead, 0);
        }
    }
}

// Test names may hold only letters, digits and underscores, so every other character becomes '_'.
// For example, "CRC failure mid-batch, ignored" becomes "CRC_failure_mid_batch__ignored".
INSTANTIATE_TEST_SUITE_P(Table, ParallelRun, ::testing::Range<size_t>(0, Cases().size()), [](const auto& i) {
    std::string n = Cases()[i.param].Name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

// A cancel at ppProcess leaves no temporary file behind: neither the cancelled item's nor those
// of the items decoded ahead of it.
TEST(ParallelRun, CancelLeavesNoTemporaries) {
    const Bytes zip = MakeArchive({});
    OpenedArchive a(zip);
    a.Arc->Options()->SetThreads(2);
    int n = 0;
    a.Arc->FOnFileProgress = [&](TComponent*, const TKSString&, double, TKSProcessOperation,
                                 TKSProgressPhase ph, bool& cancel) {
        // The pre-increment cancels at the very first ppProcess event of the run, which belongs to
        // the first file item.
        if (ph == ppProcess && ++n == 1)
            cancel = true;
    };
    a.Arc->ExtractFiles(u"*.*", KSDefaultSearchAttr, u"");
    std::vector<std::string> files;
    // Only regular files are collected, so folders created before the cancel do not fail the
    // check.
    for (const auto& e : std::filesystem::recursive_directory_iterator(a.Out()))
        if (e.is_regular_file())
            files.push_back(e.path().lexically_relative(a.Out()).generic_string());
    EXPECT_EQ(files, std::vector<std::string>{}) << "the first file item was cancelled";
}

} // namespace
} // namespace ks::test
