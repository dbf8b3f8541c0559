// main.cpp -- the kestrel tool's entry point: help and dispatch to the registered verbs.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "cli/CliCommon.h"
#include "cli/CliMain.h"
#include "cli/CliVerbs.h"
#include "cli/CliVersion.h"
#include "platform/KSConsole.h"

namespace {

using namespace ks::cli;
using ks::KSPrintf;

void PrintVerbHelp(FILE* Out, const TCliVerb& V) {
    KSPrintf(Out, "  kestrel %s\n", V.Synopsis);
    // The verb's help, every line indented under its synopsis.
    std::string Line;
    for (const char* P = V.Help;; ++P) {
        if (*P == 0 && Line.empty() && P != V.Help && P[-1] == '\n')
            break; // a help that ends with its line end has no empty last line
        if (*P == '\n' || *P == 0) {
            KSPrintf(Out, "      %s\n", Line.c_str());
            Line.clear();
            if (*P == 0)
                break;
        } else {
            Line += *P;
        }
    }
}

void PrintHelp(FILE* Out) {
    KSPrintf(Out, "Usage: kestrel VERB ARGUMENTS\n\n"
                  "Reads ZIP archives: single files, self-extracting executables and damaged archives\n"
                  "(whose directory is rebuilt from the local headers). The archive itself is opened\n"
                  "read-only: it is never created or changed.\n\n"
                  "Verbs:\n");
    for (const TCliVerb* V : KSCliVerbs()) {
        PrintVerbHelp(Out, *V);
        KSPrintf(Out, "\n");
    }
    KSPrintf(Out,
             "Options common to every verb:\n"
             "  --oem-cp N    the OEM code page of names stored without a Unicode form (437, 850, 852, ...)\n"
             "  --ansi-cp N   the ANSI code page those names and passwords pass through (1250, 1252, ...)\n"
             "  --names auto|utf-8|oem\n"
             "                how names without a Unicode form are read: auto (default) reads them as\n"
             "                UTF-8 when the archive was made on Unix or macOS and they are valid UTF-8,\n"
             "                otherwise through the OEM code page; utf-8 and oem force one reading\n"
             "                (a name that is not valid UTF-8 is still read through the OEM page)\n"
             "  --            ends the options (for an archive whose name starts with \"-\")\n"
             "  -h, --help    describes the tool, or with a verb that verb\n"
             "  --version     prints the versions of the tool, the engine and the inflater\n\n"
             "%s"
             "\"kestrel VERB --help\" describes one verb; \"man kestrel\" describes them all.\n",
             KS_CLI_EXIT_STATUS_HELP);
}

bool IsHelp(const std::string& A) {
    return A == "--help" || A == "-h" || A == "help";
}

// What went to standard output must have arrived: a listing, a summary or data that could not
// be written (a full disk, a closed pipe while SIGPIPE is ignored) makes the status at least 1.
int Finished(int Status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return Status;
    const int Err = errno;
    KSPrintf(stderr, "kestrel: cannot write to standard output%s%s\n", Err ? ": " : "",
             Err ? std::strerror(Err) : "");
    return Status > KSExitItemFailed ? Status : KSExitItemFailed;
}

} // namespace

int ks::cli::KSCliMain(std::vector<std::string> Args) {
    if (Args.empty()) {
        PrintHelp(stderr);
        return KSExitFailure;
    }
    if (IsHelp(Args[0])) {
        PrintHelp(stdout);
        return Finished(KSExitOK);
    }
    if (Args[0] == "--version") {
        KSPrintf(stdout, "%s\n", KSVersionLine());
        return Finished(KSExitOK);
    }
    const TCliVerb* Verb = KSFindCliVerb(Args[0]);
    if (!Verb) {
        KSPrintf(stderr, "kestrel: unknown verb \"%s\" (see kestrel --help)\n", Args[0].c_str());
        return KSExitFailure;
    }
    Args.erase(Args.begin());
    for (const std::string& A : Args) {
        if (A == "--")
            break; // what follows are names, not options
        if (A == "--help" || A == "-h") {
            KSPrintf(stdout, "Usage:\n");
            PrintVerbHelp(stdout, *Verb);
            return Finished(KSExitOK);
        }
    }
    try {
        return Finished(Verb->Run(Args));
    } catch (...) {
        return Finished(KSReportFailure(Verb->Synopsis));
    }
}

#ifndef _WIN32
// POSIX hands the arguments over as bytes; they are taken as UTF-8, as the terminal sends them.
// The Windows entry (win32/CliWinMain.cpp) converts the wide command line instead.
int main(int argc, char** argv) {
    return ks::cli::KSCliMain(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
