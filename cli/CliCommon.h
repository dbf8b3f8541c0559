// CliCommon.h -- what the verbs share: option parsing, opening an archive for reading, printing
// names and reporting failures.
#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "archive/KSInflater.h"
#include "archive/Kestrel.h"
#include "platform/KSTypes.h"

namespace ks::cli {

// An error of the tool itself, carrying the text to show; its kinds below decide how it is shown.
class ECliError : public std::exception {
public:
    explicit ECliError(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }

private:
    std::string FMessage;
};

// A wrong command line; the message goes to standard error with the verb's synopsis.
class ECliUsage : public ECliError {
public:
    using ECliError::ECliError;
};

// A failure of the tool's own (an input that is not an archive, standard input that cannot be
// spooled): "kestrel: " and the message go to standard error, and the verb ends with status 2.
class ECliFailure : public ECliError {
public:
    using ECliError::ECliError;
};

// The deflate decoder the verbs use: the fastest of this build (ISA-L where present, else zlib),
// unless the environment variable KESTREL_INFLATER names another ("zlib" or "isa-l") that the
// build has -- benchmarks compare the two with it. KSInflaterName() of it is the name to show.
TKSInflater KSCliInflater();

// Opens the existing archive FileName (UTF-8) read-only (mode 0x40), with the Threads option set
// first (a --threads value; 0: one per core), so that a large directory is read on as many
// threads as the run decodes on: a missing name raises native 12 and nothing is ever created.
// "-" reads the archive from standard input: it is spooled to a temporary file, which is opened
// read-only and removed when the process ends. An input that is not a ZIP archive raises
// ECliFailure naming it ("x.bin: not a ZIP archive (...)").
void KSOpenForReading(TKestrel& Arc, const std::string& FileName, int32_t Threads = 0);

// Names the volume or piece the engine found missing (its MissingVolumeName) on standard error:
// "x.z02 not found". An archive read from standard input is one volume at most, and the name of
// its spool file means nothing to the user: the report says so instead.
void KSReportMissingVolume(const TKestrel& Arc, bool FromStdin);

// The reading (--names) that KSOpenForReading gives every archive it opens afterwards.
void KSSetNameReading(TKSNameEncoding Reading);

// Tags the items the engine's search finds for any of Masks ("*.*" when there is none) and none
// of Excludes.
// Returns the masks that matched no item (before the exclusions): a typing error to report.
std::vector<std::string> KSTagMatchingItems(TKestrel& Arc, const std::vector<std::string>& Masks,
                                            const std::vector<std::string>& Excludes);

// A stored name ("/" separators) for the tool's own reports: printable (as below) and with the
// system's path separator.
std::string KSShownName(const TKSString& StoredName);

// The name as UTF-8 for one output line: control characters (U+0000..U+001F, U+007F) become
// "\xNN", so a hostile name can neither break the one-line-per-item layout nor send terminal
// control sequences.
std::string KSPrintableName(const TKSString& Name);
// The same, appended to Out.
void KSAppendPrintableName(std::string& Out, const TKSString& Name);
// The same, written at Out, which has room for KSPrintableNameRoom(Name) bytes (every UTF-16 unit
// gives at most four: "\xNN", a character of the BMP, half of a pair); returns the end. The
// listing of large archives runs through it.
char* KSPutPrintableName(char* Out, const TKSString& Name);
inline size_t KSPrintableNameRoom(const TKSString& Name) {
    return 4 * Name.size();
}

// Reports the exception in flight (inside a catch block) on standard error: the engine's composed
// message as it is, a usage error with Synopsis, a tool failure after "kestrel: ". Returns
// KSExitFailure.
int KSReportFailure(std::string_view Synopsis);

} // namespace ks::cli
