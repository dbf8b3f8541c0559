// ExtractCommand.cpp -- "kestrel extract": writes the matching items below a folder.
#include <string>
#include <vector>

#include "cli/CliVerbs.h"
#include "cli/ExtractRun.h"

namespace ks::cli {

namespace {

// Test is false, so the shared body parses against cvExtract, installs the interrupt cleanup and
// writes the items rather than testing them.
int RunExtract(const std::vector<std::string>& Args) {
    return KSRunExtractOrTest(Args, false);
}

// Order 20 places the verb in the help after verbs with a lower Order. The synopsis names every
// option the table in CliOptions.cpp gives cvExtract. The help text is one string built from
// adjacent literals, with KS_CLI_PASSWORD_HELP spliced in between them.
const TCliVerb ExtractVerb{
    "extract", 20,
    "extract ARCHIVE [-d DIR] [-P PASSWORD] [-p] [-j] [--overwrite always|never|prompt|newer|older] "
    "[-x EXCLUDE]... [--threads N] [--oem-cp N] [--ansi-cp N] [--names auto|utf-8|oem] [MASK...]",
    "Extracts the items matching any MASK (default: every item; a mask without a folder also\n"
    "matches that name in every folder) below DIR (default: the current folder), in directory\n"
    "order. ARCHIVE \"-\" reads the archive from standard input.\n"
    "Stored names never leave DIR: drive letters, UNC prefixes and leading separators are removed\n"
    "and \"..\" steps cannot climb above it; nothing is written through a symbolic "
    "link.\n" KS_CLI_PASSWORD_HELP "-p, --stdout\n"
    "          writes the matching items' data to standard output, one after the other, and\n"
    "          nothing else there; reports go to standard error. An item that fails its CRC-32\n"
    "          check after its bytes went out is reported there and makes the status 1\n"
    "-j, --junk-paths\n"
    "          writes every item directly into DIR without its folders; of two items with different\n"
    "          stored names that land on the same name the later one is not written and is reported\n"
    "          (status 1); an item stored twice under one name meets --overwrite as any file does\n"
    "--overwrite MODE\n"
    "          existing files: always, never, prompt (default), newer (replace when the item is\n"
    "          newer), older (replace when the item is older)\n"
    "-x EXCLUDE  items whose stored name (with its folders) matches EXCLUDE are left out; may be\n"
    "          given several times\n"
    "--threads N  items decoded at once (default: one per processor core); events, questions and\n"
    "          messages keep directory order\n"
    "On a terminal, questions (overwrite, password, failed item) are asked there, long runs show\n"
    "a progress bar and the run ends with a summary line. Without a terminal nothing waits: a failed item is "
    "ignored, an overwrite\n"
    "question answered No, a password question skips the item; each such item is reported once\n"
    "on standard error with what happened (the system's reason, \"incorrect password\",\n"
    "\"CRC-32 mismatch\", \"unsupported method N\", \"name refused: ...\"). A full disk ends the\n"
    "run with one line.",
    &RunExtract};

// This object is constructed during static initialization and hands ExtractVerb to the registry.
// It is defined after ExtractVerb in the same file, so the verb it refers to is already
// initialized.
const TCliVerbRegistration ExtractRegistration(ExtractVerb);

} // namespace

} // namespace ks::cli
