// CliOptions.cpp -- the option table and the parser.
#include "cli/CliOptions.h"

#include <charconv>

#include "cli/CliCommon.h"
#include "platform/KSCodePages.h"

namespace ks::cli {

namespace {

// HasPassword, not an empty Password, records that -P was seen, so an empty PASSWORD is accepted
// and still counts as given. A second -P is refused even when it repeats the same text.
void SetPassword(TCliCommand& C, const std::string& Opt, const std::string& V) {
    if (C.HasPassword)
        throw ECliUsage(Opt + " may be given once");
    C.Password = V;
    C.HasPassword = true;
}

// Unlike -P, an empty DIR is refused. HasDir is what lets KSParseCommand refuse -d together with
// -p once every argument is read.
void SetDir(TCliCommand& C, const std::string& Opt, const std::string& V) {
    if (C.HasDir)
        throw ECliUsage(Opt + " may be given once");
    if (V.empty())
        throw ECliUsage(Opt + " needs a folder");
    C.Dir = V;
    C.HasDir = true;
}

// Only the five exact lowercase words are accepted. There is no once-check, so of several
// --overwrite options the last one stands.
void SetOverwrite(TCliCommand& C, const std::string& Opt, const std::string& V) {
    if (V == "always")
        C.Overwrite = omAlways;
    else if (V == "never")
        C.Overwrite = omNever;
    else if (V == "prompt")
        C.Overwrite = omPrompt;
    else if (V == "newer")
        C.Overwrite = omIfNewer;
    else if (V == "older")
        C.Overwrite = omIfOlder;
    else
        throw ECliUsage(Opt + ": \"" + V + "\" is not one of always, never, prompt, newer, older");
}

// Masks accumulate in command-line order and none is checked here beyond being non-empty.
void AddExclude(TCliCommand& C, const std::string& Opt, const std::string& V) {
    if (V.empty())
        throw ECliUsage(Opt + " needs a mask");
    C.Excludes.push_back(V);
}

// A count from 1 on; anything else (0, a sign, a letter, a number past 9999) is refused.
void SetThreads(TCliCommand& C, const std::string& Opt, const std::string& V) {
    // from_chars takes no blanks and no plus sign. "+4" fails at once, "-3" parses but fails N <
    // 1, "12x" leaves Ptr short of the end, and a value too large for int32_t reports
    // result_out_of_range.
    int32_t N = 0;
    auto [Ptr, Ec] = std::from_chars(V.data(), V.data() + V.size(), N);
    if (V.empty() || Ec != std::errc() || Ptr != V.data() + V.size() || N < 1 || N > 9999)
        throw ECliUsage(Opt + ": \"" + V + "\" is not a number from 1 on");
    C.Threads = N;
}

// The code pages are process-wide settings of the engine: they take effect at once.
void SetCodePage(TCliCommand&, const std::string& Opt, const std::string& V) {
    unsigned Page = 0;
    auto [Ptr, Ec] = std::from_chars(V.data(), V.data() + V.size(), Page);
    if (V.empty() || Ec != std::errc() || Ptr != V.data() + V.size())
        throw ECliUsage(Opt + ": \"" + V + "\" is not a code page number");
    // One function serves both rows. Opt is the long spelling as typed, since neither row has a
    // short form, so "--oem-cp" selects the OEM setter and "--ansi-cp" the ANSI one. A false
    // return means the page is refused.
    if (!(Opt == "--oem-cp" ? KSSetOemCodePage(Page) : KSSetAnsiCodePage(Page)))
        throw ECliUsage(Opt + ": code page " + V + " is not supported");
}

// How names without a Unicode form are read, for every archive opened afterwards.
void SetNames(TCliCommand&, const std::string& Opt, const std::string& V) {
    // The choice goes straight to KSSetNameReading and is not kept in the command, so it holds for
    // every archive opened after parsing.
    if (V == "auto")
        KSSetNameReading(neAuto);
    else if (V == "utf-8")
        KSSetNameReading(neUtf8);
    else if (V == "oem")
        KSSetNameReading(neOem);
    else
        throw ECliUsage(Opt + ": \"" + V + "\" is not one of auto, utf-8, oem");
}

// Find scans these rows in order and stops at the first exact spelling, so each spelling must
// appear once. "-p" and "-P" differ only by case and are told apart by exact comparison.
const TCliOption kOptions[] = {
    {"-P", "--password", "PASSWORD", cvExtract | cvTest, &SetPassword, nullptr},
    {"-p", "--stdout", nullptr, cvExtract,
     [](TCliCommand& C, const std::string&, const std::string&) { C.ToStdout = true; },
     "-p (--stdout) writes items to standard output and belongs to extract; the password is given with "
     "-P PASSWORD"},
    {"-d", nullptr, "DIR", cvExtract, &SetDir, nullptr},
    {"-j", "--junk-paths", nullptr, cvExtract,
     [](TCliCommand& C, const std::string&, const std::string&) { C.JunkPaths = true; }, nullptr},
    {nullptr, "--overwrite", "MODE", cvExtract, &SetOverwrite, nullptr},
    {"-x", nullptr, "EXCLUDE", cvItems, &AddExclude, nullptr},
    {nullptr, "--threads", "N", cvExtract | cvTest | cvList, &SetThreads, nullptr},
    {"-v", "--verbose", nullptr, cvList,
     [](TCliCommand& C, const std::string&, const std::string&) { C.Verbose = true; }, nullptr},
    {nullptr, "--json", nullptr, cvList,
     [](TCliCommand& C, const std::string&, const std::string&) { C.Json = true; }, nullptr},
    {nullptr, "--oem-cp", "N", cvItems, &SetCodePage, nullptr},
    {nullptr, "--ansi-cp", "N", cvItems, &SetCodePage, nullptr},
    {nullptr, "--names", "auto|utf-8|oem", cvItems, &SetNames, nullptr},
};

const TCliOption* Find(const std::string& Name) {
    for (const TCliOption& O : kOptions)
        if ((O.Short && Name == O.Short) || (O.Long && Name == O.Long))
            return &O;
    return nullptr;
}

} // namespace

std::span<const TCliOption> KSCliOptions() {
    return kOptions;
}

TCliCommand KSParseCommand(const std::vector<std::string>& Args, TCliVerbKind Verb) {
    TCliCommand C;
    C.Verb = Verb;
    bool OnlyOperands = false, HaveArchive = false;
    // Each argument is one operand or one option. Short options are not bundled, so "-jp" is
    // looked up whole and is unknown.
    for (size_t i = 0; i < Args.size(); ++i) {
        const std::string& A = Args[i];
        // "-" alone is an operand: standard input as the archive.
        if (OnlyOperands || A.size() < 2 || A[0] != '-') {
            // The first operand is the archive and every later one a mask, whether it comes before
            // or after "--".
            if (!HaveArchive) {
                C.Archive = A;
                HaveArchive = true;
            } else {
                C.Masks.push_back(A);
            }
            continue;
        }
        // Reached only while options are still read, so a second "--" falls to the branch above
        // and becomes a mask.
        if (A == "--") {
            OnlyOperands = true;
            continue;
        }
        std::string Name = A, Value;
        bool Inline = false;
        const size_t Eq = A.find('=');
        // Only long options split at "=". "--threads=4" gives Name "--threads" and Value "4",
        // while "-d=x" is looked up whole and is unknown.
        if (A.starts_with("--") && Eq != std::string::npos) {
            Name = A.substr(0, Eq);
            Value = A.substr(Eq + 1);
            Inline = true;
        }
        const TCliOption* O = Find(Name);
        if (!O)
            throw ECliUsage("unknown option \"" + A + "\"");
        // An option of another verb gets its Elsewhere hint when it has one, so "-p" on list
        // points to -P. Without a hint it reads as unknown.
        if (!(O->Verbs & Verb))
            throw ECliUsage(O->Elsewhere ? std::string(O->Elsewhere) : "unknown option \"" + A + "\"");
        // A separate value is the next argument, whatever it looks like. "-P -x" makes "-x" the
        // password and reads no exclusion.
        if (O->Value && !Inline) {
            if (i + 1 >= Args.size())
                throw ECliUsage(Name + " needs a value (" + O->Value + ")");
            Value = Args[++i];
        } else if (!O->Value && Inline) {
            throw ECliUsage(Name + " takes no value");
        }
        O->Apply(C, Name, Value);
    }
    // The cross-option checks run after the loop, so the order of -p, -d, -j, -v and --json on the
    // line does not matter.
    if (!HaveArchive)
        throw ECliUsage("missing ARCHIVE");
    if (C.ToStdout && (C.HasDir || C.JunkPaths))
        throw ECliUsage("-p (--stdout) writes no files: -d and -j do not go with it");
    if (C.Verbose && C.Json)
        throw ECliUsage("-v and --json are two forms of the listing: give one");
    return C;
}

} // namespace ks::cli
