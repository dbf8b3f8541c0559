// TestCommand.cpp -- "kestrel test": decompresses and checks the matching items, writing nothing.
#include <string>
#include <vector>

#include "cli/CliVerbs.h"
#include "cli/ExtractRun.h"

namespace ks::cli {

namespace {

// Passing true makes the shared extract routine decompress and check each matching item without
// writing it. The arguments go through unchanged, and the routine's result becomes the exit
// status.
int RunTest(const std::vector<std::string>& Args) {
    return KSRunExtractOrTest(Args, true);
}

// Each line end in the help text starts a new indented line when the help is printed.
// KS_CLI_PASSWORD_HELP joins the surrounding literals at compile time.
const TCliVerb TestVerb{
    "test", 30,
    "test ARCHIVE [-P PASSWORD] [-x EXCLUDE]... [--threads N] [--oem-cp N] [--ansi-cp N] [--names "
    "auto|utf-8|oem] "
    "[MASK...]",
    "Decompresses every item matching any MASK (default: every item) into a sink that stores\n"
    "nothing and checks it as extraction would: size, CRC-32 and, for AES items, the\n"
    "authentication code. Prints a summary line; every item that is not sound is reported on\n"
    "standard error. -x leaves items out as for extract. ARCHIVE \"-\" reads standard "
    "input.\n" KS_CLI_PASSWORD_HELP "--threads N  items decoded at once (default: one per processor core)",
    &RunTest};

// The verb is reached only through this registration object: nothing else in the file names
// TestVerb or RunTest.
const TCliVerbRegistration TestRegistration(TestVerb);

} // namespace

} // namespace ks::cli
