// "kestrel extract" interrupted by a signal while an item is being written: no partial file under
// the item's name, no temporary, exit status 128 + the signal's number.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/cli/CliRun.h"
#include "tests/support/ZipWriter.h"

// The process environment, passed to the child by the first posix_spawn call.
extern char** environ;

namespace ks {
namespace {

namespace fs = std::filesystem;
using test::ShellQuote;
using test::TempDir;

// An entry counts if its name begins with ".kstmp-"; rfind at position 0 is a prefix test. A
// missing or unreadable folder gives false through the error_code instead of throwing.
bool HasTemporary(const fs::path& Folder) {
    std::error_code Ec;
    for (const auto& E : fs::directory_iterator(Folder, Ec))
        if (E.path().filename().string().rfind(".kstmp-", 0) == 0)
            return true;
    return false;
}

// A 512 MiB item of zeros (half a megabyte of deflate data), made by Python's zipfile, so that
// writing it takes long enough to be interrupted.
bool MakeLargeArchive(const fs::path& Zip) {
    // big.bin is written before small.txt, so the long write comes first in the archive.
    const std::string Script =
        "import zipfile,sys\n"
        "with zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED,compresslevel=1) as z:\n"
        "    with z.open('big.bin','w',force_zip64=True) as f:\n"
        "        b=bytes(1<<20)\n"
        "        for i in range(512): f.write(b)\n"
        "    z.writestr('small.txt','done first')\n";
    const fs::path Py = Zip.parent_path() / "make.py";
    std::ofstream(Py) << Script;
    // The script is written beside the archive and run with python3. The result is true only if it
    // exits with status 0.
    return std::system(("python3 " + ShellQuote(Py.string()) + " " + ShellQuote(Zip.string())).c_str()) == 0;
}

// SIGINT runs against an empty folder, and the other three against an existing big.bin. The mask
// and --overwrite always send the run straight to replacing that file.
TEST(CliInterrupt, SignalDuringExtractLeavesNoPartialFileAndNoTemporary) {
    if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3 is not installed";
    TempDir dir;
    const fs::path zip = dir.Path() / "big.zip";
    ASSERT_TRUE(MakeLargeArchive(zip));
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        const fs::path out = dir.Path() / ("out" + std::to_string(sig));
        fs::create_directories(out);
        // Without a file of that name nothing may appear under it; a user's file must survive.
        const bool existing = sig != SIGINT;
        if (existing)
            std::ofstream(out / "big.bin") << "the user's file";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // All three standard streams are /dev/null, so the child has no terminal to ask on.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string bin = KS_KESTREL_BIN, verb = "extract", arc = zip.string(), d = "-d", o = out.string(),
                    ow = "--overwrite", always = "always", mask = "big.bin";
        char* argv[] = {bin.data(), verb.data(),   arc.data(),  d.data(), o.data(),
                        ow.data(),  always.data(), mask.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // Wait for the item's temporary to appear, then interrupt.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        bool seen = false;
        // The folder is polled every 200 microseconds, for up to 60 seconds, for the item's
        // temporary. The signal is sent only once that temporary exists, so it always lands
        // mid-write.
        while (!seen && std::chrono::steady_clock::now() < deadline) {
            seen = HasTemporary(out);
            if (!seen)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_TRUE(seen) << "no temporary appeared";
        kill(pid, sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED requires an exit, not death by the signal. The status must be 128 plus the
        // number, for example 130 for SIGINT when SIGINT is 2.
        ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig;
        EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
        EXPECT_FALSE(HasTemporary(out)) << "signal " << sig;
        if (existing)
            EXPECT_EQ(test::Slurp(out / "big.bin"), "the user's file") << "signal " << sig;
        else
            EXPECT_FALSE(fs::exists(out / "big.bin"));
    }
}

// The copy of an archive read from standard input does not outlive an interrupt, in any verb,
// even while it is still being made.
TEST(CliInterrupt, SignalWhileReadingStandardInputLeavesNoCopy) {
    TempDir dir;
    test::ZipWriter w;
    // A 100000-byte item, so that half the archive is a sizeable partial input.
    w.AddFile("a.txt", std::string(100000, 'a'));
    const test::Bytes zip = w.Finish();
    // Counts the entries in the test folder whose names begin with "kestrel-stdin-".
    const auto Spools = [&] {
        int n = 0;
        for (const auto& E : fs::directory_iterator(dir.Path()))
            n += E.path().filename().string().rfind("kestrel-stdin-", 0) == 0;
        return n;
    };
    for (const char* verb : {"list", "test", "extract"}) {
        for (const int sig : {SIGINT, SIGTERM}) {
            SCOPED_TRACE(std::string(verb) + " signal " + std::to_string(sig));
            int feed[2];
            ASSERT_EQ(pipe(feed), 0);
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_adddup2(&actions, feed[0], 0);
            // The child must not hold the pipe's write end too; only the parent's write end keeps
            // its input open.
            posix_spawn_file_actions_addclose(&actions, feed[1]);
            posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
            std::string bin = KS_KESTREL_BIN, v = verb, arc = "-", d = "-d",
                        o = (dir.Path() / "out").string();
            char* argv[] = {bin.data(), v.data(), arc.data(), d.data(), o.data(), nullptr};
            // For list and test, argv is cut after the "-" archive argument, dropping "-d" and its
            // folder.
            if (std::string(verb) != "extract")
                argv[3] = nullptr;
            std::string tmp = "TMPDIR=" + dir.Path().string();
            // The child's only environment setting is TMPDIR, pointing at the test folder, where
            // Spools looks for the copy.
            char* envp[] = {tmp.data(), nullptr};
            pid_t pid = 0;
            ASSERT_EQ(posix_spawn(&pid, bin.c_str(), &actions, nullptr, argv, envp), 0);
            posix_spawn_file_actions_destroy(&actions);
            // The parent closes its read end, so the child holds the only one.
            close(feed[0]);
            // Half the archive goes in and the input stays open: the copy is being made.
            ASSERT_EQ(write(feed[1], zip.data(), zip.size() / 2), static_cast<ssize_t>(zip.size() / 2));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (Spools() == 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Exactly one copy must exist while the input is still open, before the signal is
            // sent.
            ASSERT_EQ(Spools(), 1) << "no copy appeared";
            kill(pid, sig);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            // The write end stays open until the child has ended, so the input is never complete
            // during the run.
            close(feed[1]);
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(WEXITSTATUS(status), 128 + sig);
            // The partly made copy must be gone after the signal exit.
            EXPECT_EQ(Spools(), 0);
        }
    }
}

} // namespace
} // namespace ks
#endif
