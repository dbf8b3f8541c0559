// ExtractRun.cpp -- the shared body of "kestrel extract" and "kestrel test".
#include "cli/ExtractRun.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSExtract.h"
#include "archive/KSItemKind.h"
#include "archive/KSOptions.h"
#include "archive/KSPasswordRetry.h"
#include "archive/KSPrompts.h"
#include "archive/Kestrel.h"
#include "cli/CliCommon.h"
#include "cli/CliOptions.h"
#include "cli/CliVerbs.h"
#include "cli/DamageReport.h"
#include "cli/ProgressBar.h"
#include "cli/TerminalPrompts.h"
#include "platform/KSConsole.h"
#include "platform/KSFiles.h"
#include "platform/KSForwardStream.h"
#include "platform/KSOutputDir.h"
#include "platform/KSStreams.h"
#include "platform/KSStrings.h"

namespace ks::cli {

namespace {

// Standard output as the destination of item data (extract -p): bytes go out as they are. Only
// the position can be asked for: what went out cannot be taken back.
class TStdoutStream final : public TKSForwardStream {
public:
    TStdoutStream()
        : TKSForwardStream("Standard output cannot seek", "Standard output cannot change its size") {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* Buffer, int64_t Count) override {
        if (Count <= 0)
            return 0;
        const size_t Put = std::fwrite(Buffer, 1, static_cast<size_t>(Count), stdout);
        FPosition += static_cast<int64_t>(Put);
        return static_cast<int64_t>(Put);
    }
};

// What the run knows about how the user was asked.
struct TAsking {
    bool Terminal;      // questions were asked on a terminal
    bool PasswordGiven; // -P was given
};

// The password part of a skipped item's report.
std::string PasswordText(const TAsking& A) {
    if (A.PasswordGiven || KSPasswordsTyped() > 0)
        return "incorrect password";
    return A.Terminal ? "encrypted, no password given"
                      : "encrypted, no password given (standard input is not a terminal: use -P PASSWORD)";
}

// The report of a failed item: what failed and, when a system call failed, the system's reason;
// the engine's message when the run does not know more.
std::string FailureText(const AnsiString& Reason, const AnsiString& SystemReason, const AnsiString& Message) {
    if (!Reason.empty())
        return SystemReason.empty() ? Reason : Reason + ": " + SystemReason;
    if (!SystemReason.empty())
        return SystemReason;
    return Message;
}

// The report line of every item that was not sound, and the run's status. Items skipped by the
// user's own choice (--overwrite never/newer/older, a typed "No") do not change the status.
class TReporter {
public:
    explicit TReporter(const TAsking& Asking, TKSOverwriteMode Overwrite)
        : FAsking(Asking), FOverwrite(Overwrite) {}

    std::string Password() const { return PasswordText(FAsking); }

    void Item(const TKSString& Name, const std::string& Text, bool Fails) {
        KSPrintf(stderr, "kestrel: %s: %s\n", KSShownName(Name).c_str(), Text.c_str());
        if (Fails)
            ++FBad;
    }

    // One item of the engine's report. Returns false when the run stopped at it and the items
    // after it are not worth a line each.
    bool Report(const TKSItemReport& It) {
        switch (It.Outcome) {
        case TKSItemOutcome::Done:
            ++FSound;
            return true;
        case TKSItemOutcome::NotReached:
            ++FNotReached;
            return true;
        case TKSItemOutcome::Failed:
            Item(It.Name, FailureText(It.Reason, It.SystemReason, It.Message), true);
            return true;
        case TKSItemOutcome::Corrupted:
            Item(It.Name, It.Reason, true);
            return true;
        case TKSItemOutcome::Cancelled:
            if (It.Reason == "disk full") {
                // One line, and the run ends: every later item would fail the same way.
                Item(It.Name, It.SystemReason.empty() ? "No space left on device" : It.SystemReason.c_str(),
                     true);
                FDiskFull = true;
                return false;
            }
            Item(It.Name, "cancelled", true);
            return true;
        case TKSItemOutcome::Skipped:
            Skipped(It);
            return true;
        }
        return true;
    }

    void Skipped(const TKSItemReport& It) {
        ++FSkipped;
        const AnsiString& R = It.Reason;
        if (R == "no password given") {
            Item(It.Name, PasswordText(FAsking), true);
        } else if (R == "file exists, not overwritten" && FOverwrite == omPrompt && !FAsking.Terminal) {
            Item(It.Name,
                 "skipped: file exists (not asked: standard input is not a terminal; see --overwrite)", true);
        } else if (R == "file exists, not overwritten" || R == "existing file is not older" ||
                   R == "existing file is not newer") {
            ++FSkippedByChoice;
            Item(It.Name, "skipped: " + R, false);
        } else {
            Item(It.Name, "skipped: " + R, true);
        }
    }

    size_t FSound = 0, FBad = 0, FNotReached = 0, FSkipped = 0, FSkippedByChoice = 0;
    bool FDiskFull = false;

private:
    TAsking FAsking;
    TKSOverwriteMode FOverwrite;
};

// extract -p: the tagged items' data, one after the other, to standard output; reports go to
// standard error. Serial by nature: the bytes of one item must not mix with another's.
void WriteToStdout(TKestrel& Arc, TReporter& Report) {
    KSSetBinaryMode(stdout);
    // Unbuffered: data goes out in the engine's blocks, and a write that fails fails the item it
    // belongs to, not a flush after the run.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    TStdoutStream Out;
    TKSDirArray& Dir = Arc.DMHandle->CDir;
    for (int32_t i = 0; Arc.DMHandle && i < Dir.Count(); ++i) {
        TDirItem& D = *Dir.GetItemPtr(i);
        if (!D.Tagged || KSIsFolderItem(D))
            continue;
        const TKSString Name = D.Name;
        try {
            Arc.FProgressCancel = false;
            Arc.FItemFailure.clear();
            Arc.FItemSystemReason.clear();
            Arc.ExtractItem(i, &Out);
            if (Arc.FSkipFile) {
                Report.Item(Name, Report.Password(), true);
            } else if (Arc.FProgressCancel) {
                // Standard output took no more bytes (a closed pipe, a full disk): nothing later
                // can get through either.
                Report.Item(Name,
                            "cannot write to standard output" + (Arc.FItemSystemReason.empty()
                                                                     ? std::string()
                                                                     : ": " + Arc.FItemSystemReason),
                            true);
                std::clearerr(stdout); // reported here, once
                break;
            } else {
                ++Report.FSound;
            }
        } catch (const EKSException& E) {
            // Bytes may already have gone out: the report on standard error says they are not sound.
            Report.Item(Name, FailureText(Arc.FItemFailure, E.SystemReason, E.Message), true);
        }
    }
    std::fflush(stdout);
}

// The answer to an item failure that the prompts give, as the engine asks it without a handler.
TKSAction PromptedFailureAction(const TKSString& ErrorMessage) {
    const AnsiString Text = KSFormatPrompt(KSPromptFileFailure, KSWideToUtf8(ErrorMessage));
    switch (KSGetPrompts().ConfirmBox(TKSPromptKind::FileFailure, Text, KSButtonsAbortRetryIgnore)) {
    case pbRetry:
        return fxaRetry;
    case pbIgnore:
        return fxaIgnore;
    default: // Abort, or the box was closed
        return fxaAbort;
    }
}

} // namespace

int KSRunExtractOrTest(const std::vector<std::string>& Args, bool Test) {
    const TCliCommand o = KSParseCommand(Args, Test ? cvTest : cvExtract);

    if (!Test)
        KSInstallInterruptCleanup(); // an interrupt leaves no temporary and no partial file behind
    TKestrel Arc;
    Arc.SetName("Kestrel");
    KSOpenForReading(Arc, o.Archive, o.Threads);

    // Passwords are text: the ANSI form first, the UTF-8 form when that fails, then the prompts.
    TKSPasswordRetry passwords;
    if (o.HasPassword)
        Arc.SetPassword(passwords.Begin(o.Password));
    Arc.FOnPassword = passwords.Handler();
    Arc.Options()->SetOverwriteMode(o.Overwrite);
    Arc.Options()->SetInflater(KSCliInflater());

    const bool terminal = KSStdinIsTerminal();
    TTerminalPrompts terminalPrompts;
    TUnattendedPrompts unattended;
    TKSPrompts* previous = KSSetPrompts(terminal ? static_cast<TKSPrompts*>(&terminalPrompts) : &unattended);
    struct TRestore {
        TKSPrompts* P;
        ~TRestore() { KSSetPrompts(P); }
    } restore{previous};

    // A missing volume of a split set fails the items that need it (each reported), and the run
    // goes on with the items on the volumes that are there: the volumes of a split set are files
    // side by side, which nobody is asked for, and without a terminal nobody can bring a disk
    // either. Only a disk of a spanned set that the user declined at the prompt ends the run.
    // Other failures get the answer the prompts give, as the engine asks it.
    Arc.FOnProcessFileFailure = [&Arc, terminal](TComponent*, const TKSString&, TKSProcessOperation,
                                                 int32_t NativeError, int32_t, const TKSString& ErrorMessage,
                                                 TKSAction& Action) {
        if (NativeError == KSNE_OpenVolume)
            Action = !terminal || Arc.SpanningMode() != smSpanning ? fxaIgnore : fxaAbort;
        else
            Action = PromptedFailureAction(ErrorMessage);
    };

    TReporter report({terminal, o.HasPassword}, o.Overwrite);
    bool unmatched = false;
    for (const std::string& mask : KSTagMatchingItems(Arc, o.Masks, o.Excludes)) {
        KSPrintf(stderr, "kestrel: no item matches \"%s\"\n", mask.c_str());
        unmatched = true;
    }

    if (o.ToStdout) {
        WriteToStdout(Arc, report);
        return KSReportDamage(Arc, report.FBad == 0 && !unmatched ? KSExitOK : KSExitItemFailed);
    }

    const TKSString target = o.HasDir ? Utf8ToWide(o.Dir) : KSGetCurrentDir();
    Arc.SetBaseDir(target);
    // Symbolic links are made links where they stay inside the target folder (refused otherwise).
    Arc.Options()->SetRestoreLinks(true);
    if (o.JunkPaths) {
        // Items that would land on the same name are the engine's to refuse. No stored folder is made, so the
        // target folder itself is made here.
        Arc.Options()->SetCreateDirs(false);
        if (!KSDirectoryExists(target) && !KSForceDirectories(target))
            throw ECliFailure(KSToNativePath(target) +
                              ": cannot create the folder: " + KSLastSystemErrorText());
    }

    TProgressBar bar;
    bar.Attach(Arc);
    std::string escaped;
    try {
        Arc.ProcessTaggedFiles(Test ? poTest : poExtract);
    } catch (const std::exception& e) {
        // An error the engine does not offer to the failure event (a read error of the archive
        // stream): the run ends here.
        escaped = e.what();
    }
    bar.Clear();

    const TKSRunReport& rep = Arc.LastRunReport();
    for (const TKSItemReport& it : rep.Items)
        if (!report.Report(it))
            break;
    // The engine's native 45 says only that a volume could not be had: name it.
    if (!Arc.MissingVolumeName().empty() &&
        std::any_of(rep.Items.begin(), rep.Items.end(), [](const TKSItemReport& it) {
            return it.Outcome == TKSItemOutcome::Failed && it.NativeError == KSNE_OpenVolume;
        }))
        KSReportMissingVolume(Arc, o.Archive == "-");
    if (!escaped.empty()) {
        KSPrintf(stderr, "kestrel: %s\n", escaped.c_str());
        ++report.FBad;
    }
    const bool stopped = rep.Aborted || rep.Cancelled || !escaped.empty();
    if (!report.FDiskFull) {
        if (report.FNotReached > 0)
            KSPrintf(stderr, "kestrel: %zu item%s not reached\n", report.FNotReached,
                     report.FNotReached == 1 ? "" : "s");
        if (rep.Aborted || rep.Cancelled)
            KSPrintf(stderr, "kestrel: the run was %s\n", rep.Aborted ? "aborted" : "cancelled");
    }
    const size_t notSound = report.FBad + report.FNotReached;
    // On a terminal an extraction ends with a summary, as a test always does (on standard error:
    // standard output stays for data).
    const size_t total = rep.Items.size();
    if (!Test && KSStderrIsTerminal())
        KSPrintf(stderr, "kestrel: %zu item%s: %zu extracted, %zu skipped, %zu failed\n", total,
                 total == 1 ? "" : "s", report.FSound, report.FSkipped,
                 total - report.FSound - report.FSkipped);
    if (Test)
        KSPrintf(stdout, "%zu item%s tested, %zu sound, %zu not\n", rep.Items.size(),
                 rep.Items.size() == 1 ? "" : "s", report.FSound, rep.Items.size() - report.FSound);
    std::fflush(stdout);
    return KSReportDamage(Arc, notSound == 0 && !stopped && !unmatched ? KSExitOK : KSExitItemFailed);
}

} // namespace ks::cli
