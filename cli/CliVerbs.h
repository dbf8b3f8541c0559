// CliVerbs.h -- the verbs of the kestrel tool and how they register with the dispatcher.
//
// Each verb lives in a file of its own and registers itself with a static TCliVerbRegistration,
// so main.cpp never changes when a verb is added:
//
//     static const TCliVerbRegistration Reg{{"list", 10, "list ARCHIVE [-v]", "...", &RunList}};
#pragma once

#include <string>
#include <vector>

namespace ks::cli {

// Exit status of every verb (the help, the man page and the README give the same table).
constexpr int KSExitOK = 0;         // every matching item sound; skips the user chose; empty archive
constexpr int KSExitItemFailed = 1; // an item failed, was skipped for want of an answer, or a mask
                                    // matched nothing
constexpr int KSExitFailure = 2;    // the archive cannot be opened, or the command line is wrong

// The exit statuses as --help, the man page and the README describe them.
#define KS_CLI_EXIT_STATUS_HELP                                                                              \
    "Exit status:\n"                                                                                         \
    "  0      every matching item was extracted or tested sound; items were skipped only because\n"          \
    "         --overwrite (never, newer, older) or a typed \"No\" said so; an empty archive and no\n"        \
    "         MASK\n"                                                                                        \
    "  1      an item failed, or was skipped for want of a password or of an answer that could not\n"        \
    "         be asked; a MASK given on the command line matched nothing; damage was reported\n"             \
    "         (a rebuilt directory, dropped items)\n"                                                        \
    "  2      the archive cannot be opened (the engine's message, ending in \"Native error: NNNNN\",\n"      \
    "         or \"NAME: not a ZIP archive\"), or the command line is wrong\n"                               \
    "  128+N  interrupted by signal N\n"

struct TCliVerb {
    const char* Name;     // as typed: "list"
    int Order;            // position in the help text (lower first)
    const char* Synopsis; // "list ARCHIVE [-v] [--oem-cp N] [--ansi-cp N]"
    const char* Help;     // the verb's description and options, lines indented by the help printer
    // Runs the verb with the arguments after its name; returns the exit status.
    int (*Run)(const std::vector<std::string>& Args);
};

// Every registered verb, by Order.
std::vector<const TCliVerb*> KSCliVerbs();
const TCliVerb* KSFindCliVerb(const std::string& Name);

struct TCliVerbRegistration {
    explicit TCliVerbRegistration(const TCliVerb& Verb);
};

} // namespace ks::cli
