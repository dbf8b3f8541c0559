// WinOsServices.cpp -- the installer's operating-system services on Windows.
#include "installer/win32/WinOsServices.h"

#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>
#include <vector>

#include "installer/core/PathRules.h"
#include "installer/win32/WinUi.h"
#include "platform/KSException.h"

namespace ks::win {

std::optional<AnsiString> TWinOsServices::ReadAppPath(const AnsiString& AppKey) {
    // The wide calls: a folder name outside the ANSI code page must come back unchanged.
    HKEY Key = nullptr;
    const std::wstring Sub = Wide("Software\\Larkspur\\" + AppKey);
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Sub.c_str(), 0, KEY_READ, &Key) != ERROR_SUCCESS)
        return std::nullopt;
    AnsiString Result;
    DWORD Type = 0, Size = 0;
    if (RegQueryValueExW(Key, L"AppPath", nullptr, &Type, nullptr, &Size) == ERROR_SUCCESS &&
        (Type == REG_SZ || Type == REG_EXPAND_SZ)) {
        // One character more than asked for: a stored string need not carry its terminating zero.
        std::vector<wchar_t> Buf(Size / sizeof(wchar_t) + 2, L'\0');
        DWORD Got = Size;
        if (RegQueryValueExW(Key, L"AppPath", nullptr, &Type, reinterpret_cast<BYTE*>(Buf.data()), &Got) ==
            ERROR_SUCCESS)
            Result = Utf8(Buf.data());
    }
    RegCloseKey(Key);
    return Result;
}

AnsiString SpecialFolderPath(int Csidl, size_t BufferChars) {
    LPITEMIDLIST List = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, Csidl, &List)) || !List)
        return {};
    // SHGetPathFromIDListW writes at most MAX_PATH characters; the buffer is never smaller. The
    // wide call keeps a user name outside the ANSI code page intact.
    std::vector<wchar_t> Buf(BufferChars < MAX_PATH + 1 ? MAX_PATH + 1 : BufferChars, L'\0');
    const BOOL Ok = SHGetPathFromIDListW(List, Buf.data());
    CoTaskMemFree(List);
    if (!Ok)
        return {};
    Buf.back() = L'\0';
    return Utf8(Buf.data());
}

namespace {
// A folder path without a trailing separator, except a drive root ("D:\"), which keeps it.
// Some shells report their folders with one; the window takes the documents folder's parent as
// everything up to the last separator, which must then be the parent, not the folder itself.
AnsiString WithoutTrailingSeparator(AnsiString P) {
    while (P.size() > 3 && (P.back() == '\\' || P.back() == '/'))
        P.pop_back();
    return P;
}
} // namespace

std::optional<AnsiString> TWinOsServices::DocumentsFolder() {
    const AnsiString P = WithoutTrailingSeparator(SpecialFolderPath(CSIDL_PERSONAL, 260));
    if (P.empty())
        return std::nullopt;
    return P;
}

AnsiString TWinOsServices::DesktopFolder() {
    return WithoutTrailingSeparator(SpecialFolderPath(CSIDL_DESKTOPDIRECTORY, 261));
}

AnsiString TWinOsServices::MountPointOf(const AnsiString& Path) {
    if (Path.size() >= 2 && Path[1] == ':' &&
        ((Path[0] >= 'A' && Path[0] <= 'Z') || (Path[0] >= 'a' && Path[0] <= 'z')))
        return Path.substr(0, 2) + "\\";
    return "C:\\";
}

bool TWinOsServices::FileExists(const AnsiString& Path) {
    const DWORD A = GetFileAttributesW(Wide(Path).c_str());
    return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWinOsServices::DirectoryExists(const AnsiString& Path) {
    const DWORD A = GetFileAttributesW(Wide(Path).c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

bool TWinOsServices::ForceDirectories(const AnsiString& Path) {
    AnsiString P = Path;
    while (P.size() > 3 && (P.back() == '\\' || P.back() == '/'))
        P.pop_back();
    if (P.empty() || DirectoryExists(P))
        return !P.empty();
    const AnsiString Parent = KSExtractFilePath(P);
    if (!Parent.empty() && Parent.size() < P.size())
        ForceDirectories(Parent);
    CreateDirectoryW(Wide(P).c_str(), nullptr);
    return DirectoryExists(P);
}

AnsiString SystemErrorText(DWORD Code) {
    wchar_t* Buf = nullptr;
    const DWORD N = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Buf), 0, nullptr);
    std::wstring T = N && Buf ? std::wstring(Buf, N) : std::wstring();
    if (Buf)
        LocalFree(Buf);
    while (!T.empty() && (T.back() == L'\r' || T.back() == L'\n' || T.back() == L' '))
        T.pop_back();
    return T.empty() ? "Error " + std::to_string(Code) : Utf8(T);
}

void TWinOsServices::WriteNewFile(const AnsiString& Path, std::span<const uint8_t> Data) {
    HANDLE F = CreateFileW(Wide(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F == INVALID_HANDLE_VALUE && GetLastError() == ERROR_PATH_NOT_FOUND) {
        // The folder is missing: the reason worth telling is why it cannot be made.
        AnsiString Dir = KSExtractFilePath(Path);
        if (!ForceDirectories(Dir)) {
            // Asked once more, for the error of the folder's own creation.
            while (Dir.size() > 3 && (Dir.back() == '\\' || Dir.back() == '/'))
                Dir.pop_back();
            const DWORD E =
                CreateDirectoryW(Wide(Dir).c_str(), nullptr) ? ERROR_PATH_NOT_FOUND : GetLastError();
            throw EFCreateError(SystemErrorText(E));
        }
        F = CreateFileW(Wide(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                        nullptr);
    }
    if (F == INVALID_HANDLE_VALUE)
        throw EFCreateError(SystemErrorText(GetLastError()));
    size_t Done = 0;
    DWORD Error = ERROR_SUCCESS;
    while (Error == ERROR_SUCCESS && Done < Data.size()) {
        const DWORD Chunk =
            static_cast<DWORD>(Data.size() - Done > (1u << 20) ? (1u << 20) : Data.size() - Done);
        DWORD Written = 0;
        if (!WriteFile(F, Data.data() + Done, Chunk, &Written, nullptr))
            Error = GetLastError();
        else if (Written != Chunk)
            Error = ERROR_DISK_FULL;
        Done += Written;
    }
    if (!CloseHandle(F) && Error == ERROR_SUCCESS)
        Error = GetLastError();
    if (Error != ERROR_SUCCESS)
        throw EWriteError(SystemErrorText(Error));
}

bool TWinOsServices::MoveFile(const AnsiString& From, const AnsiString& To) {
    return ::MoveFileW(Wide(From).c_str(), Wide(To).c_str()) != 0;
}

bool TWinOsServices::DeleteFile(const AnsiString& Path) {
    return ::DeleteFileW(Wide(Path).c_str()) != 0;
}

bool TWinOsServices::CopyFile(const AnsiString& From, const AnsiString& To) {
    return ::CopyFileW(Wide(From).c_str(), Wide(To).c_str(), FALSE) != 0;
}

bool TWinOsServices::SetFileAttributes(const AnsiString& Path, uint32_t Attr) {
    return ::SetFileAttributesW(Wide(Path).c_str(), Attr) != 0;
}

bool TWinOsServices::CreateShortcut(const AnsiString& Target, const AnsiString& WorkDir,
                                    const AnsiString& LinkName) {
    // The wide interface: a target outside the ANSI code page is stored as it is.
    IShellLinkW* Link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&Link))))
        return false;
    Link->SetPath(Wide(Target).c_str());
    Link->SetWorkingDirectory(Wide(WorkDir).c_str());
    IPersistFile* File = nullptr;
    bool Ok = false;
    if (SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File)))) {
        Ok = SUCCEEDED(File->Save(Wide(LinkName).c_str(), FALSE));
        File->Release();
    }
    Link->Release();
    return Ok;
}

namespace {
// Path in the ANSI code page when it survives the round trip, else its short (8.3) form when
// that does; empty when neither does.
std::string AnsiPathOf(const AnsiString& Path) {
    std::string A = ToAnsiCp(Path);
    if (FromAnsiCp(A.c_str()) == Path)
        return A;
    std::wstring Short(32768, L'\0');
    const DWORD N = GetShortPathNameW(Wide(Path).c_str(), Short.data(), static_cast<DWORD>(Short.size()));
    if (N == 0 || N >= Short.size())
        return {};
    Short.resize(N);
    A = ToAnsiCp(Utf8(Short));
    return FromAnsiCp(A.c_str()) == Utf8(Short) ? A : std::string();
}
} // namespace

AnsiString TWinOsServices::UserFontFolder() {
    return SpecialFolderPath(CSIDL_LOCAL_APPDATA, MAX_PATH + 1) + "\\Microsoft\\Windows\\Fonts";
}

bool TWinOsServices::InstallUserFont(const AnsiString& Path) {
    // The session's registration ends with the session; the copy in the user's fonts folder,
    // named under HKCU's Fonts key, is loaded again at every logon.
    const AnsiString Dir = UserFontFolder();
    const AnsiString Copy = Dir + "\\" + KSExtractFileName(Path);
    if (!ForceDirectories(Dir) || !CopyFile(Path, Copy))
        return false;
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                        nullptr, 0, KEY_SET_VALUE, nullptr, &Key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring Name = Wide(KSBaseName(Path) + " (TrueType)");
    const std::wstring Data = Wide(Copy);
    const bool Ok = RegSetValueExW(Key, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Data.c_str()),
                                   static_cast<DWORD>((Data.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    RegCloseKey(Key);
    return Ok;
}

int TWinOsServices::AddFontResource(const AnsiString& Path) {
    InstallUserFont(Path);
    // The 8-bit call, given a name it can carry; the wide one for a name that has no 8-bit form.
    const std::string A = AnsiPathOf(Path);
    return !A.empty() ? AddFontResourceA(A.c_str()) : AddFontResourceW(Wide(Path).c_str());
}

void TWinOsServices::BroadcastFontChange() {
    SendMessageA(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

bool TWinOsServices::IsProgramRunning(const AnsiString& Path) {
    // The full name as the system spells it, so that short names and relative parts compare.
    std::wstring Want(32768, L'\0');
    DWORD N = GetFullPathNameW(Wide(Path).c_str(), static_cast<DWORD>(Want.size()), Want.data(), nullptr);
    if (N == 0 || N >= Want.size())
        return false;
    Want.resize(N);
    std::wstring Long(32768, L'\0');
    N = GetLongPathNameW(Want.c_str(), Long.data(), static_cast<DWORD>(Long.size()));
    if (N > 0 && N < Long.size()) {
        Long.resize(N);
        Want = Long;
    }
    HANDLE Snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (Snap == INVALID_HANDLE_VALUE)
        return false;
    bool Found = false;
    PROCESSENTRY32W E{};
    E.dwSize = sizeof E;
    for (BOOL More = Process32FirstW(Snap, &E); More && !Found; More = Process32NextW(Snap, &E)) {
        HANDLE P = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, E.th32ProcessID);
        if (!P)
            continue;
        std::wstring Image(32768, L'\0');
        DWORD Len = static_cast<DWORD>(Image.size());
        if (QueryFullProcessImageNameW(P, 0, Image.data(), &Len)) {
            Image.resize(Len);
            Found = CompareStringOrdinal(Image.c_str(), static_cast<int>(Image.size()), Want.c_str(),
                                         static_cast<int>(Want.size()), TRUE) == CSTR_EQUAL;
        }
        CloseHandle(P);
    }
    CloseHandle(Snap);
    return Found;
}

void TWinOsServices::Launch(const AnsiString& File, const AnsiString& Param, const AnsiString& WorkDir) {
    ShellExecuteW(FOwner, L"open", Wide(File).c_str(), Wide(Param).c_str(), Wide(WorkDir).c_str(), SW_SHOW);
}

} // namespace ks::win
