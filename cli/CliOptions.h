// CliOptions.h -- the options of every verb in one table, and the parser that reads a verb's
// command line against it.
//
// An option is one row of the table in CliOptions.cpp: its spellings, the value it takes, the
// verbs that accept it and what it sets in TCliCommand. Adding an option is adding a row (and a
// field here when it sets something new); the verbs only read the parsed TCliCommand.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "archive/KSEnums.h"

namespace ks::cli {

// The verbs an option belongs to, as bits.
enum TCliVerbKind : unsigned { cvList = 1, cvExtract = 2, cvTest = 4, cvItems = cvList | cvExtract | cvTest };

// A verb's command line, parsed.
struct TCliCommand {
    unsigned Verb = 0;                 // one of cvList, cvExtract, cvTest
    std::string Archive;               // "-" is standard input
    std::vector<std::string> Masks;    // as given; none selects every item
    std::vector<std::string> Excludes; // -x, any number of them
    std::string Password;
    bool HasPassword = false;
    std::string Dir;
    bool HasDir = false;
    TKSOverwriteMode Overwrite = omPrompt;
    bool ToStdout = false;  // extract -p: item data to standard output
    bool JunkPaths = false; // extract -j: every item directly into the target folder
    bool Verbose = false;   // list -v
    bool Json = false;      // list --json
    int32_t Threads = 0;    // extract, test, list --threads: threads at work; 0: one per core
};

struct TCliOption {
    const char* Short; // "-P", or nullptr
    const char* Long;  // "--password", or nullptr
    const char* Value; // the value's name in messages ("PASSWORD"); nullptr for a flag
    unsigned Verbs;    // TCliVerbKind bits of the verbs that accept it
    // Stores the option in Cmd; Spelling is the option as typed, Value is empty for a flag.
    // Raises ECliUsage for a value it cannot take.
    void (*Apply)(TCliCommand& Cmd, const std::string& Spelling, const std::string& Value);
    // What a verb that does not accept the option says about it; nullptr: it is an unknown option
    // there.
    const char* Elsewhere;
};

// Every option, in the order of the table.
std::span<const TCliOption> KSCliOptions();

// Parses the arguments after the verb's name. Long options also take "--name=value"; "--" ends
// the options. The first operand is the archive, the others are masks. Raises ECliUsage.
TCliCommand KSParseCommand(const std::vector<std::string>& Args, TCliVerbKind Verb);

} // namespace ks::cli
