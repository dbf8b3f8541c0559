// KSEventsRaise.cpp -- the DoOn... raisers: pass the arguments to an assigned handler and take
// back its answers, or apply the built-in default, which for questions asks the user through the
// current prompt implementation (KSPrompts.h).
//
// Inside the raisers volume numbers count from 0; handlers and prompts see them plus one.
#include <algorithm>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSExcept.h"
#include "archive/KSPrompts.h"
#include "archive/KSVolumeNumberInfo.h"
#include "platform/KSFiles.h"

namespace ks {

namespace {

// Takes its argument by value and returns the copy with every "/" turned into "\", so
// "dir/sub/a.txt" becomes "dir\sub\a.txt"; the caller's string is left alone.
TKSString SlashesToBackslashes(TKSString S) {
    std::replace(S.begin(), S.end(), u'/', u'\\');
    return S;
}

// True only when the user picks OK; Cancel, any other button or closing the box gives false.
bool AskOK(TKSPromptKind Kind, const AnsiString& Text) {
    return KSGetPrompts().ConfirmBox(Kind, Text, KSButtonsOKCancel) == pbOK;
}

} // namespace

void TKSBaseArchiver::DoOnOverallProgress(double Progress, TKSProcessOperation Operation,
                                          TKSProgressPhase ProgressPhase, bool& Cancel) {
    // With a handler, Cancel reaches it with whatever value the caller passed in; only the
    // no-handler path forces it to false.
    if (FOnOverallProgress)
        FOnOverallProgress(this, Progress, Operation, ProgressPhase, Cancel);
    else
        Cancel = false;
}

void TKSBaseArchiver::DoOnFileProgress(const TKSString& FileName, double Progress,
                                       TKSProcessOperation Operation, TKSProgressPhase ProgressPhase,
                                       bool& Cancel) {
    // The handler sees the name with backslash separators, never the stored "/" form.
    if (FOnFileProgress)
        FOnFileProgress(this, SlashesToBackslashes(FileName), Progress, Operation, ProgressPhase, Cancel);
    else
        Cancel = false;
}

void TKSBaseArchiver::DoOnCopyTempFileProgress(double Progress, TKSProgressPhase ProgressPhase,
                                               bool& Cancel) {
    // Unlike the overall and file progress raisers, Cancel is cleared before the handler runs, so
    // a handler that never touches it leaves false.
    Cancel = false;
    if (FOnCopyTempFileProgress)
        FOnCopyTempFileProgress(this, Progress, ProgressPhase, Cancel);
}

void TKSBaseArchiver::DoOnConfirmOverwrite(const TKSString& SourceFileName, TKSString& DestFileName,
                                           bool& Confirm) {
    // A handler's answer replaces the prompt entirely, and the overwrite mode is not touched;
    // Confirm keeps the caller's value if the handler does not set it.
    if (FOnConfirmOverwrite) {
        FOnConfirmOverwrite(this, SourceFileName, DestFileName, Confirm);
        return;
    }
    // The prompt text gets the destination name first and the source name second, both converted
    // to UTF-8.
    const AnsiString text =
        KSFormatPromptAll(KSPromptOverwrite, {KSWideToUtf8(DestFileName), KSWideToUtf8(SourceFileName)});
    Confirm = false;
    switch (KSGetPrompts().ConfirmBox(TKSPromptKind::ConfirmOverwrite, text, KSButtonsOverwrite)) {
    case pbYes:
        Confirm = true;
        break;
    case pbNoToAll:
        Confirm = false;
        // The to-all answers also record the choice as the options' overwrite mode, besides
        // answering for this file.
        FOptions->SetOverwriteMode(omNever);
        break;
    case pbYesToAll:
        Confirm = true;
        FOptions->SetOverwriteMode(omAlways);
        break;
    default: // No, or the box was closed
        Confirm = false;
        break;
    }
}

void TKSBaseArchiver::DoOnConfirmProcessFile(const TKSString& FileName, TKSProcessOperation Operation,
                                             bool& Confirm) {
    // Defaults to true, so without a handler every file is processed.
    Confirm = true;
    if (FOnConfirmProcessFile)
        FOnConfirmProcessFile(this, FileName, Operation, Confirm);
}

void TKSBaseArchiver::DoOnPassword(const TKSString& FileName, AnsiString& NewPassword, bool& SkipFile) {
    if (FOnPassword) {
        FOnPassword(this, FileName, NewPassword, SkipFile);
        return;
    }
    // Without a handler the user is asked through the password query; refusing it sets SkipFile,
    // and NewPassword is replaced only on OK, so a refusal leaves the caller's value in place.
    const AnsiString caption = KSFormatPrompt(KSPromptPasswordCaption, KSWideToUtf8(FileName));
    AnsiString value;
    const bool ok = KSGetPrompts().PasswordInputQuery(caption, KSPromptPasswordPrompt, value);
    SkipFile = !ok;
    if (ok)
        NewPassword = value;
}

void TKSBaseArchiver::DoOnProcessFileFailure(const TKSString& FileName, TKSProcessOperation Operation,
                                             int32_t NativeError, int32_t ErrorCode,
                                             const TKSString& ErrorMessage, TKSAction& Action) {
    // Set before the handler runs, so a handler that does not assign Action yields Ignore.
    Action = fxaIgnore;
    if (FOnProcessFileFailure) {
        FOnProcessFileFailure(this, FileName, Operation, NativeError, ErrorCode, ErrorMessage, Action);
        return;
    }
    // The archive could not be opened or opening was aborted: asking would not help.
    if (NativeError == KSNE_OpenVolume) {
        Action = fxaAbort;
        return;
    }
    // Only the error message is shown; FileName and the codes are not part of the prompt text.
    const AnsiString text = KSFormatPrompt(KSPromptFileFailure, KSWideToUtf8(ErrorMessage));
    switch (KSGetPrompts().ConfirmBox(TKSPromptKind::FileFailure, text, KSButtonsAbortRetryIgnore)) {
    case pbRetry:
        Action = fxaRetry;
        break;
    case pbIgnore:
        Action = fxaIgnore;
        break;
    default: // Abort, or the box was closed
        Action = fxaAbort;
        break;
    }
}

void TKSBaseArchiver::DoOnRequestBlankVolume(int32_t VolumeNumber, TKSString& AVolumeFileName, bool& Cancel) {
    // Negative numbers are clamped first: -3 names volume 0, and the handler or prompt sees 1.
    VolumeNumber = std::max(VolumeNumber, 0);
    // The default name is built before the handler runs, so a handler receives a proposed name it
    // may change.
    MakeDefaultVolumeName(AVolumeFileName, VolumeNumber, false);
    Cancel = false;
    if (FOnRequestBlankVolume) {
        FOnRequestBlankVolume(this, VolumeNumber + 1, AVolumeFileName, Cancel);
        return;
    }
    // Only spanning mode asks the user; other modes accept the proposed name without a prompt.
    // Volume 2 is shown as "3".
    if (FSpanningMode == smSpanning)
        Cancel = !AskOK(TKSPromptKind::VolumeRequest, KSFormatPrompt(KSPromptBlankDisk, VolumeNumber + 1));
    else
        Cancel = false;
}

void TKSBaseArchiver::DoOnRequestFirstVolume(TKSString& AVolumeFileName, bool& Cancel) {
    // The caller's name is kept so the default can be rebuilt from it after a spanning prompt.
    const TKSString old = AVolumeFileName;
    const bool handler = static_cast<bool>(FOnRequestFirstVolume);
    // The third argument is true exactly when no handler is assigned.
    MakeDefaultVolumeName(AVolumeFileName, 0, !handler);
    Cancel = false;
    if (handler) {
        FOnRequestFirstVolume(this, AVolumeFileName, Cancel);
        return;
    }
    if (FSpanningMode == smSpanning) {
        Cancel = !AskOK(TKSPromptKind::VolumeRequest, KSPromptFirstDisk);
        AVolumeFileName = old;
        // After the prompt the name is rebuilt from the caller's original, repeating the earlier
        // call once the user has answered.
        MakeDefaultVolumeName(AVolumeFileName, 0, true);
    } else {
        // A missing first volume cancels the request unless the archive is being opened in create
        // mode.
        Cancel = !KSFileExists(AVolumeFileName) && FileOpenMode != KSOpenModeCreate;
    }
}

void TKSBaseArchiver::DoOnRequestLastVolume(TKSString& AVolumeFileName, bool& Cancel) {
    MakeDefaultVolumeName(AVolumeFileName, -1, true);
    Cancel = false;
    if (FOnRequestLastVolume) {
        FOnRequestLastVolume(this, AVolumeFileName, Cancel);
        return;
    }
    if (FSpanningMode == smSpanning) {
        // The first prompt asks for the last disk; each time the user answers OK but the file is
        // still missing, the prompt repeats naming that file. The loop ends on Cancel or once the
        // file exists.
        bool wrongDisk = false;
        do {
            const AnsiString text = wrongDisk
                                        ? KSFormatPrompt(KSPromptFileNotOnDisk, KSWideToUtf8(AVolumeFileName))
                                        : AnsiString(KSPromptLastDisk);
            Cancel = !AskOK(TKSPromptKind::VolumeRequest, text);
            wrongDisk = !KSFileExists(AVolumeFileName);
        } while (!Cancel && wrongDisk);
    } else {
        // Outside spanning mode nobody is asked: a missing last volume cancels directly.
        Cancel = !KSFileExists(AVolumeFileName);
    }
}

void TKSBaseArchiver::DoOnRequestMiddleVolume(int32_t VolumeNumber, TKSString& AVolumeFileName,
                                              bool& Cancel) {
    const TKSString old = AVolumeFileName;
    const bool handler = static_cast<bool>(FOnRequestMiddleVolume);
    // As for the first volume, the third argument is true only without a handler, and the caller's
    // name is saved to rebuild from.
    MakeDefaultVolumeName(AVolumeFileName, VolumeNumber, !handler);
    Cancel = false;
    if (handler) {
        FOnRequestMiddleVolume(this, VolumeNumber + 1, AVolumeFileName, Cancel);
        return;
    }
    // The prompt shows the volume number plus one; outside spanning mode the existence check uses
    // the name built above.
    if (FSpanningMode == smSpanning)
        Cancel = !AskOK(TKSPromptKind::VolumeRequest, KSFormatPrompt(KSPromptDisk, VolumeNumber + 1));
    else
        Cancel = !KSFileExists(AVolumeFileName);
    // Both default branches finish by rebuilding the name from the caller's original, so the
    // result does not depend on which branch ran.
    AVolumeFileName = old;
    MakeDefaultVolumeName(AVolumeFileName, VolumeNumber, true);
}

void TKSBaseArchiver::DoOnDiskFull(int32_t VolumeNumber, const TKSString& AVolumeFileName, bool& Cancel) {
    // Defaults to "go on"; a handler receives the volume number plus one.
    Cancel = false;
    if (FOnDiskFull) {
        FOnDiskFull(this, VolumeNumber + 1, AVolumeFileName, Cancel);
        return;
    }
    if (FSpanningMode == smSpanning) {
        TKSVolumeNumberInfo volume;
        volume.SetVolumeNumber(VolumeNumber);
        // The size this volume is meant to hold comes from the spanning options; the free space is
        // measured where the volume file lies.
        const int64_t required = FSpanningOptions->GetVolumeSize(volume);
        const int64_t available = KSGetFreeSpace(AVolumeFileName);
        // The text is built in two passes: the required size goes into the prompt pattern, then
        // that result is formatted again with the available space.
        AnsiString text = KSFormatPrompt(KSPromptDiskFull, required);
        text = KSFormatPrompt(text, available);
        Cancel = !AskOK(TKSPromptKind::DiskFull, text);
    } else {
        // Outside spanning mode a full disk cancels without asking.
        Cancel = true;
    }
}

void TKSBaseArchiver::DoOnProcessVolumeFailure(TKSProcessOperation Operation, int32_t VolumeNumber,
                                               const TKSString& AVolumeFileName, bool& Cancel) {
    // No property exposes this handler; it stays empty and Cancel keeps the caller's value.
    if (FOnProcessVolumeFailure)
        FOnProcessVolumeFailure(this, Operation, VolumeNumber, AVolumeFileName, Cancel);
}

void TKSBaseArchiver::DoOnStoreFile(TKSString& FileName, uint32_t& FileAttr, AnsiString& Comment,
                                    const TKSString& OriginalFileName) {
    // No default behaviour: without a handler the name, attributes and comment stay as the caller
    // passed them.
    if (FOnStoreFile)
        FOnStoreFile(this, FileName, FileAttr, Comment, OriginalFileName);
}

void TKSBaseArchiver::DoOnExtractFile(TKSString& FileName, uint32_t& FileAttr, const AnsiString& Comment) {
    // The conversion to backslashes is written back to the caller's name whether or not a handler
    // is assigned.
    FileName = SlashesToBackslashes(FileName);
    if (FOnExtractFile)
        FOnExtractFile(this, FileName, FileAttr, Comment);
}

} // namespace ks
