// WinOsServices.h -- the installer's operating-system services on Windows: the registry under
// HKEY_CURRENT_USER, the shell's special folders, a shell link as the shortcut, GDI font
// registration and ShellExecute for the launch. File operations use the wide calls, so that
// UTF-8 paths with any characters reach the file system unchanged.
#pragma once

#include "installer/win32/WinApi.h"

#include "installer/core/OsServices.h"

namespace ks::win {

class TWinOsServices : public inst::IOsServices {
public:
    // The window that owns the launch (ShellExecute's parent); may be set after construction.
    void SetOwnerWindow(HWND Wnd) { FOwner = Wnd; }

    std::optional<AnsiString> ReadAppPath(const AnsiString& AppKey) override;
    std::optional<AnsiString> DocumentsFolder() override;
    AnsiString DefaultFolder() override { return "C:\\"; }
    AnsiString DesktopFolder() override;
    // The drive root ("C:\") of a path that starts with a drive letter; "C:\" for any other path.
    AnsiString MountPointOf(const AnsiString& Path) override;
    bool FileExists(const AnsiString& Path) override;
    bool DirectoryExists(const AnsiString& Path) override;
    bool ForceDirectories(const AnsiString& Path) override;
    void WriteNewFile(const AnsiString& Path, std::span<const uint8_t> Data) override;
    bool MoveFile(const AnsiString& From, const AnsiString& To) override;
    bool DeleteFile(const AnsiString& Path) override;
    bool CopyFile(const AnsiString& From, const AnsiString& To) override;
    bool SetFileAttributes(const AnsiString& Path, uint32_t Attr) override;
    bool CreateShortcut(const AnsiString& Target, const AnsiString& WorkDir,
                        const AnsiString& LinkName) override;
    AnsiString ShortcutExt() override { return ".lnk"; }
    // Installs the font for the user (InstallUserFont), then registers it for the session with
    // AddFontResourceA (AddFontResourceW for a path with no 8-bit form).
    int AddFontResource(const AnsiString& Path) override;
    // Copies the font into the user's fonts folder and names the copy under
    // HKCU\Software\Microsoft\Windows NT\CurrentVersion\Fonts; false when either fails.
    bool InstallUserFont(const AnsiString& Path);
    // The per-user fonts folder (%LOCALAPPDATA%\Microsoft\Windows\Fonts).
    static AnsiString UserFontFolder();
    void BroadcastFontChange() override;
    // Compares the image file of every process this user may query with Path.
    bool IsProgramRunning(const AnsiString& Path) override;
    // Windows refuses to open a running program's file for writing.
    bool RunningProgramLocksItsFile() override { return true; }
    void Launch(const AnsiString& File, const AnsiString& Param, const AnsiString& WorkDir) override;

private:
    HWND FOwner = nullptr;
};

// The system's text for an error code (GetLastError), without its line break.
AnsiString SystemErrorText(DWORD Code);

// The path of a shell special folder (CSIDL_*) through SHGetSpecialFolderLocation and
// SHGetPathFromIDListA into a buffer of BufferChars characters; empty when it cannot be had.
AnsiString SpecialFolderPath(int Csidl, size_t BufferChars);

} // namespace ks::win
