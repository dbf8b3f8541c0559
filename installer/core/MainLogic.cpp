// MainLogic.cpp -- the installer window's decisions: start mode, new-folder button, installation run.
#include "installer/core/MainLogic.h"

#include <exception>
#include <string>
#include <utility>

#include "installer/core/InstallerTexts.h"
#include "installer/core/PathRules.h"
#include "platform/KSException.h"

namespace ks::inst {

TMainLogic::TMainLogic(IMainView& View, IOsServices& Os, IInstallArchive& Archive,
                       std::span<const uint8_t> Payload, TShowUjMappa ShowUjMappa)
    : FView(View), FOs(Os), FArchive(Archive), FPayload(Payload), FShowUjMappa(std::move(ShowUjMappa)) {}

void TMainLogic::FormCreate() {
    FView.SetLabel2Caption(txt::Label2);
    fFileName = "DataPack.res";
    fExeName = "Ferrovan.exe";
    fMainID_FORM = 10018;

    // AppPath must already end with a separator: the test is a plain concatenation.
    const AnsiString AppPath = FOs.ReadAppPath(KSBaseName(fExeName)).value_or(AnsiString());
    if (!AppPath.empty() && FOs.DirectoryExists(AppPath) && FOs.FileExists(AppPath + fExeName)) {
        FView.SetUpdatePanelVisible(true);
        FView.SetPathCaption(AppPath);
        return;
    }

    FView.SetUpdatePanelVisible(false);
    AnsiString Docs = FOs.DocumentsFolder().value_or(AnsiString());
    // Without a documents folder the list starts in the default folder itself (not above it,
    // where a normal user may not write).
    const bool Default = Docs.empty();
    if (Default)
        Docs = FOs.DefaultFolder();
    if (Docs.empty())
        Docs = AnsiString(1, PathDelim);
    const AnsiString Root = FOs.MountPointOf(Docs);
    FView.SetDrive(Root);
    FView.SetDirDrive(FView.Drive());
    // The folder that holds the documents folder; a documents folder that is itself the root of
    // a file system is shown as that root.
    if (Default || IncludeTrailingDelim(Docs) == IncludeTrailingDelim(Root))
        FView.SetDirDirectory(IncludeTrailingDelim(Docs));
    else
        FView.SetDirDirectory(ExtractDirPart(Docs));
}

void TMainLogic::btnUjMappaClick() {
    const AnsiString New = FShowUjMappa ? FShowUjMappa(FView.DirDirectory()) : AnsiString();
    if (!New.empty()) {
        FView.DirUpdate();
        FView.SetDirDirectory(New);
    }
}

void TMainLogic::btnExitClick() {
    FView.CloseWindow();
}

void TMainLogic::btnRunClick() {
    FView.SetWindowEnabled(false);
    FRunning = true;
    try {
        RunSteps();
    } catch (...) {
        // The error is reported by the caller; the window must still offer a way out.
        FRunning = false;
        FView.SetExitEnabled(true);
        FView.SetWindowEnabled(true);
        throw;
    }
    FRunning = false;
    FView.SetWindowEnabled(true);
}

void TMainLogic::StopBeforeExtraction(const AnsiString& Text) {
    FView.SetWaitVisible(false);
    FView.ProcessMessages();
    FView.ShowMessage(Text);
    FView.SetExitEnabled(true);
}

void TMainLogic::RunSteps() {
    FView.SetWaitVisible(true);
    FView.SetRunEnabled(false);
    FView.SetExitEnabled(false);
    FView.SetUjMappaEnabled(false);
    FView.ProcessMessages();
    aErrorExe = false;
    aErrorEtc = false;
    aDiskFull = false;

    if (FView.UpdatePanelVisible()) {
        aPath = FView.PathCaption();
    } else {
        aPath = CollapseSeparators(FView.DirDirectory() + PathDelim + KSBaseName(fExeName) + PathDelim);
        FOs.ForceDirectories(aPath);
    }
    TargetName = aPath + KSChangeFileExt(fExeName, ".exe");

    // An installed copy that runs is neither replaced under it nor started a second time.
    if (FOs.FileExists(TargetName) && FOs.IsProgramRunning(TargetName)) {
        aErrorExe = true;
        FView.SetWaitVisible(false);
        FView.ProcessMessages();
        FView.ShowMessage(txt::AppRunning);
        FRunning = false;
        FView.CloseWindow();
        return;
    }

    AnsiString Reason;
    if (FPayload.empty()) {
        Reason = "The installation data is missing from the installer.";
    } else {
        try {
            FOs.WriteNewFile(aPath + fFileName, FPayload);
        } catch (const std::exception& E) {
            Reason = *E.what() ? E.what() : "?";
        }
    }
    if (!Reason.empty()) {
        // A partly written data file is of no use to anyone and may fill the disk.
        FOs.DeleteFile(aPath + fFileName);
        StopBeforeExtraction(AnsiString(txt::CannotCreateFile) + aPath + fFileName + ")\r\n" + Reason);
        return;
    }
    if (!FOs.FileExists(aPath + fFileName)) {
        StopBeforeExtraction(AnsiString(txt::CannotCreateFile) + aPath + fFileName + ")");
        return;
    }

    // A data archive left behind by an interrupted run would block the rename and be installed
    // in place of this installer's own payload.
    const AnsiString ZipName = KSChangeFileExt(fFileName, ".zip");
    if (FOs.FileExists(aPath + ZipName))
        FOs.DeleteFile(aPath + ZipName);
    FOs.MoveFile(aPath + fFileName, aPath + ZipName);
    fFileName = ZipName;

    FArchive.SetObserver(this);
    ExtractToDir(fFileName, false);

    FOs.DeleteFile(aPath + fFileName);
    FOs.DeleteFile(aPath + KSChangeFileExt(fFileName, ".res"));

    if (FView.ShortcutChecked()) {
        LinkName = CollapseSeparators(FOs.DesktopFolder() + PathDelim +
                                      KSChangeFileExt(fExeName, FOs.ShortcutExt()));
        FOs.CreateShortcut(TargetName, ExtractDirPart(TargetName), LinkName);
    }

    for (const char* Nested : {"Kezikonyv_elemei.zip", "Dokumentumok.zip", "Adatlap.zip", "PyLib.zip"})
        ExtractToDir(Nested, true);

    if (FOs.DirectoryExists(aPath + "PyLib"))
        FOs.SetFileAttributes(aPath + "PyLib", HiddenSystemAttr);

    FOs.ForceDirectories(aPath + "Torzs");
    FOs.CopyFile(aPath + "Torzs.zip",
                 aPath + "Torzs" + PathDelim + "Torzs" + std::to_string(fMainID_FORM) + ".pck");
    FOs.DeleteFile(aPath + "Torzs.zip");

    const AnsiString Font = aPath + FontFileName;
    if (FOs.FileExists(Font)) {
        if (FOs.AddFontResource(Font) == 1)
            FOs.BroadcastFontChange();
        else
            FView.ShowMessage(txt::FontFailed);
    }

    FArchive.SetObserver(nullptr);
    FView.SetWaitVisible(false);
    FView.ProcessMessages();
    AnsiString Final = aErrorExe ? txt::AppRunning : aErrorEtc ? txt::NotAllFiles : txt::Success;
    if (aDiskFull)
        Final += AnsiString("\r\n") + txt::DiskFull;
    FView.ShowMessage(Final);

    FOs.Launch(TargetName, "FIRST_RUN", aPath);
    FRunning = false;
    FView.CloseWindow();
}

void TMainLogic::ExtractToDir(const AnsiString& aZipFileName, bool aToFolder) {
    if (!FOs.FileExists(aPath + aZipFileName))
        return;
    AnsiString BaseDir = aPath;
    if (aToFolder) {
        const AnsiString Sub = aPath + KSBaseName(aZipFileName);
        FOs.ForceDirectories(Sub);
        // The archive moves into its sub-folder: renamed where it can be (no second copy of a
        // large archive), else copied over whatever is there. Without it there the archive's
        // items cannot be installed, and the final message must say so.
        const AnsiString Dest = Sub + PathDelim + aZipFileName;
        if (!FOs.MoveFile(aPath + aZipFileName, Dest) && !FOs.CopyFile(aPath + aZipFileName, Dest))
            aErrorEtc = true;
        FOs.DeleteFile(aPath + aZipFileName);
        BaseDir = Sub + PathDelim;
    }
    FArchive.SetBaseDir(BaseDir);
    FArchive.SetFileName(BaseDir + aZipFileName);
    FArchive.SetOverwriteAlways();

    try {
        FArchive.OpenArchive();
        TInstallItem Item;
        if (FArchive.FindFirst("*.*", Item, RunSearchAttr)) {
            do {
                // The stored path with recursion off matches exactly this item, so same-named
                // items in other folders are not extracted again.
                const AnsiString Stored = Item.StoredPath + Item.FileName;
                try {
                    FArchive.SetRecurse(false);
                    FArchive.ExtractFiles(Stored, RunExtractAttr);
                } catch (...) {
                    ClassifyFailure(Stored);
                }
                FArchive.SetRecurse(true);
            } while (FArchive.FindNext(Item));
        }
        FView.ProcessMessages();
        FArchive.CloseArchive();
    } catch (...) {
        FArchive.SetRecurse(true);
        FArchive.CloseArchive(); // releases the file so that it can be deleted below
        FView.ShowMessage(AnsiString(txt::ZipError) + aZipFileName);
    }
    FOs.DeleteFile(FArchive.FileName());
}

void TMainLogic::ClassifyFailure(const AnsiString& ItemName) {
    const AnsiString N = AsciiUpper(KSExtractFileName(ItemName));
    if (N == AsciiUpper(fExeName)) {
        // Where a running program's file cannot be replaced, this failure says that it runs;
        // elsewhere the run has already looked, and the file merely could not be written.
        if (FOs.RunningProgramLocksItsFile())
            aErrorExe = true;
        else
            aErrorEtc = true;
    } else if (N == AsciiUpper(FontFileName))
        return;
    else
        aErrorEtc = true;
}

} // namespace ks::inst
