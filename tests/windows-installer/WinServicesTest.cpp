// The Windows services of the installer: registry answers, folder paths, file operations and the
// shell link, through the real Win32 calls.
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>

#include "WinTestScratch.h"
#include "installer/win32/WinApi.h"

#include <objidl.h>
#include <shlobj.h>

#include "installer/win32/WinDirectoryListBox.h"
#include "installer/win32/WinOsServices.h"
#include "platform/KSException.h"

namespace ks::win {
namespace {

// A key of its own below Software\Larkspur, removed before and after each case.
class AppPathTest : public ::testing::Test {
protected:
    // Each case starts with the key absent: SetUp deletes the whole tree, clearing whatever an
    // earlier failed run may have left, and TearDown removes what the case wrote.
    static constexpr const wchar_t* Key = L"Software\\Larkspur\\KsWinInstTest";
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, Key); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, Key); }
    // The key is opened with full access and created when missing. The caller owns the handle and
    // closes it with RegCloseKey. A failed create is recorded by EXPECT_EQ and returns null, so
    // the case goes on and fails later.
    HKEY Create() {
        HKEY H = nullptr;
        EXPECT_EQ(
            RegCreateKeyExW(HKEY_CURRENT_USER, Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &H, nullptr),
            ERROR_SUCCESS);
        return H;
    }
    TWinOsServices Os;
};

// Three states are told apart. With no key, ReadAppPath answers nullopt. With the key but no
// AppPath value, it answers an empty string. With a value, it answers that text as UTF-8.
TEST_F(AppPathTest, MissingKeyEmptyKeyAndStoredValue) {
    EXPECT_EQ(Os.ReadAppPath("KsWinInstTest"), std::nullopt);
    HKEY H = Create();
    EXPECT_EQ(Os.ReadAppPath("KsWinInstTest"), AnsiString());
    const std::wstring V = L"C:\\Program Files\\\u00C1rv\u00EDz\\";
    // The size is in bytes and counts the terminating zero: (V.size() + 1) * 2 bytes of UTF-16.
    RegSetValueExW(H, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(V.c_str()),
                   static_cast<DWORD>((V.size() + 1) * 2));
    EXPECT_EQ(Os.ReadAppPath("KsWinInstTest"), Utf8(V));
    // Characters outside the ANSI code page (ő, ű under 1252) come back unchanged.
    const std::wstring U = L"C:\\\u00E1rv\u00EDzt\u0171r\u0151 mappa\\";
    RegSetValueExW(H, L"AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(U.c_str()),
                   static_cast<DWORD>((U.size() + 1) * 2));
    EXPECT_EQ(Os.ReadAppPath("KsWinInstTest"), Utf8(U));
    RegCloseKey(H);
}

// The ANSI call stores five bytes with no zero after them, so ReadAppPath has to end the string at
// the size the registry reports, not at a terminator.
TEST_F(AppPathTest, StringStoredWithoutItsTerminatingZero) {
    HKEY H = Create();
    const char V[] = {'D', ':', '\\', 'x', '\\'};
    RegSetValueExA(H, "AppPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(V), sizeof(V));
    EXPECT_EQ(Os.ReadAppPath("KsWinInstTest"), AnsiString("D:\\x\\"));
    RegCloseKey(H);
}

// A REG_DWORD under the AppPath name gives an empty string, the same answer as a key without the
// value; nullopt is kept for a missing key.
TEST_F(AppPathTest, ValueOfAnotherTypeCountsAsAbsent) {
    HKEY H = Create();
    const DWORD N = 7;
    RegSetValueExW(H, L"AppPath", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&N), sizeof(N));
    EXPECT_EQ(Os.ReadAppPath("KsWinInstTest"), AnsiString());
    RegCloseKey(H);
}

// Both shell folders must exist and be longer than a bare drive root: "C:\" has three characters,
// so the size must exceed 3. Neither may end in a backslash.
TEST(WinFolders, ShellFoldersHaveNoTrailingSeparator) {
    TWinOsServices Os;
    const auto Docs = Os.DocumentsFolder();
    ASSERT_TRUE(Docs.has_value());
    for (const AnsiString& F : {*Docs, Os.DesktopFolder()}) {
        ASSERT_GT(F.size(), 3u) << F;
        EXPECT_NE(F.back(), '\\') << F;
        EXPECT_TRUE(Os.DirectoryExists(F)) << F;
    }
}

// Each input maps to its drive root with a trailing backslash. Letter case is kept ("d:\" stays
// lower case), and a bare "E:" gains the backslash. A path without a drive letter, even an empty
// one, is expected to give "C:\".
TEST(WinFolders, MountPointIsTheDriveRoot) {
    TWinOsServices Os;
    const std::array<std::pair<const char*, const char*>, 5> Cases{{
        {"C:\\users\\x\\Documents", "C:\\"},
        {"d:\\", "d:\\"},
        {"E:", "E:\\"},
        {"\\", "C:\\"},
        {"", "C:\\"},
    }};
    for (const auto& [In, Want] : Cases)
        EXPECT_EQ(Os.MountPointOf(In), Want) << In;
}

// The second argument gives the drive for paths that have none. A trailing separator is dropped, a
// lone "c:" is upper-cased and given its root, slashes become backslashes, "." and ".." are
// resolved, and doubled separators collapse.
TEST(WinFolders, CleanFolderPath) {
    const std::array<std::pair<const char*, const char*>, 7> Cases{{
        {"C:\\a\\b\\", "C:\\a\\b"},
        {"c:", "C:\\"},
        {"C:\\", "C:\\"},
        {"C:/a/./b/..", "C:\\a"},
        {"C:\\a\\\\b", "C:\\a\\b"},
        {"\\x\\y", "D:\\x\\y"}, // no drive: the list's drive
        {"x", "D:\\x"},
    }};
    for (const auto& [In, Want] : Cases)
        EXPECT_EQ(CleanFolderPath(In, "D:\\"), Want) << In;
}

using WinFileOps = test::ScratchTest;

// ForceDirectories makes every missing level of a nested path with accented names. It returns true
// when the path ends in a backslash and when the path already exists. It returns false when an
// existing file occupies one level.
TEST_F(WinFileOps, ForceDirectoriesAndExistence) {
    TWinOsServices Os;
    const AnsiString Deep = P("\u00E1 b\\c\\\u0151");
    EXPECT_TRUE(Os.ForceDirectories(Deep + "\\"));
    EXPECT_TRUE(Os.DirectoryExists(Deep));
    EXPECT_FALSE(Os.FileExists(Deep));
    EXPECT_TRUE(Os.ForceDirectories(Deep)); // already there
    Os.WriteNewFile(P("file"), std::vector<uint8_t>{1, 2, 3});
    EXPECT_TRUE(Os.FileExists(P("file")));
    EXPECT_FALSE(Os.DirectoryExists(P("file")));
    EXPECT_FALSE(Os.ForceDirectories(P("file\\sub"))); // a file is in the way
}

// Writing 2 bytes over a 5000-byte file leaves a 2-byte file, so WriteNewFile truncates rather
// than writing over the start.
TEST_F(WinFileOps, WriteNewFileTruncatesAndReportsFailure) {
    TWinOsServices Os;
    Os.WriteNewFile(P("d.res"), std::vector<uint8_t>(5000, 7));
    Os.WriteNewFile(P("d.res"), std::vector<uint8_t>{1, 2});
    EXPECT_EQ(std::filesystem::file_size(Dir / "d.res"), 2u);
    // A missing folder is made; a folder in place of the file gives the system's own reason.
    Os.WriteNewFile(P("missing\\d.res"), std::vector<uint8_t>{1});
    EXPECT_TRUE(Os.FileExists(P("missing\\d.res")));
    ASSERT_TRUE(Os.ForceDirectories(P("folder")));
    // Writing to a path that is a folder must throw EFCreateError, whose text equals the system
    // message for ERROR_ACCESS_DENIED. ADD_FAILURE marks the case when nothing is thrown.
    try {
        Os.WriteNewFile(P("folder"), std::vector<uint8_t>{1});
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError& E) {
        EXPECT_EQ(AnsiString(E.what()), SystemErrorText(ERROR_ACCESS_DENIED));
    }
    // SystemErrorText must give non-empty text without a trailing newline, which is why what()
    // above can be compared with it directly.
    const AnsiString T = SystemErrorText(ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(T.empty());
    EXPECT_NE(T.back(), '\n');
}

// The running program is found by its file, whatever the spelling of its path; a copy of the
// same file that was not started is not running.
TEST_F(WinFileOps, RunningProgramIsFoundByItsFile) {
    // The test executable's own path serves as a program known to be running. Upper-casing the
    // path checks that the match ignores letter case.
    TWinOsServices Os;
    wchar_t Self[MAX_PATH + 1] = L"";
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    EXPECT_TRUE(Os.IsProgramRunning(Utf8(Self)));
    std::wstring Upper = Self;
    CharUpperW(Upper.data());
    EXPECT_TRUE(Os.IsProgramRunning(Utf8(Upper)));
    // The copy has the same content but was never started, so a match on content alone would
    // wrongly report it as running.
    ASSERT_TRUE(CopyFileW(Self, Wide(P("copy.exe")).c_str(), FALSE));
    EXPECT_FALSE(Os.IsProgramRunning(P("copy.exe")));
    EXPECT_FALSE(Os.IsProgramRunning(P("nothing.exe")));
    EXPECT_TRUE(Os.RunningProgramLocksItsFile());
}

// The font is copied into the user's fonts folder and named under HKCU's Fonts key, so that it is
// there again after the restart.
TEST_F(WinFileOps, FontIsInstalledForTheUser) {
    // The font file is 100 bytes of value 1, not a real font. Only the copy and its registry entry
    // are checked.
    TWinOsServices Os;
    const AnsiString Font = P("KsWinInstTestFont.ttf");
    Os.WriteNewFile(Font, std::vector<uint8_t>(100, 1));
    ASSERT_TRUE(Os.InstallUserFont(Font));
    const AnsiString Copy = TWinOsServices::UserFontFolder() + "\\KsWinInstTestFont.ttf";
    EXPECT_TRUE(Os.FileExists(Copy)) << Copy;
    HKEY Key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0,
                            KEY_ALL_ACCESS, &Key),
              ERROR_SUCCESS);
    wchar_t Value[1024] = L"";
    DWORD Size = sizeof(Value), Type = 0;
    // The value name is the file name without its extension followed by " (TrueType)". Its data is
    // the full path of the copy in the user font folder.
    EXPECT_EQ(RegQueryValueExW(Key, L"KsWinInstTestFont (TrueType)", nullptr, &Type,
                               reinterpret_cast<BYTE*>(Value), &Size),
              ERROR_SUCCESS);
    EXPECT_EQ(Type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(Utf8(Value), Copy);
    // The registry value and the copied file are both removed, so the user's fonts are left as the
    // test found them.
    RegDeleteValueW(Key, L"KsWinInstTestFont (TrueType)");
    RegCloseKey(Key);
    Os.DeleteFile(Copy);
}

// MoveFile refuses an existing target and leaves it untouched, so b keeps its 2 bytes. CopyFile
// replaces the target, so b becomes 1 byte. A second DeleteFile of c answers false because the
// file is already gone.
TEST_F(WinFileOps, MoveNeverReplacesCopyDoes) {
    TWinOsServices Os;
    Os.WriteNewFile(P("a"), std::vector<uint8_t>{'a'});
    Os.WriteNewFile(P("b"), std::vector<uint8_t>{'b', 'b'});
    EXPECT_FALSE(Os.MoveFile(P("a"), P("b")));
    EXPECT_EQ(std::filesystem::file_size(Dir / "b"), 2u);
    EXPECT_TRUE(Os.CopyFile(P("a"), P("b")));
    EXPECT_EQ(std::filesystem::file_size(Dir / "b"), 1u);
    EXPECT_TRUE(Os.MoveFile(P("a"), P("c")));
    EXPECT_FALSE(Os.FileExists(P("a")));
    EXPECT_TRUE(Os.DeleteFile(P("c")));
    EXPECT_FALSE(Os.DeleteFile(P("c")));
}

TEST_F(WinFileOps, AttributesAreSetExactly) {
    TWinOsServices Os;
    ASSERT_TRUE(Os.ForceDirectories(P("PyLib")));
    // Masking with READONLY as well checks that exactly the requested bits are set. The directory
    // bit stays because the path is a folder.
    EXPECT_TRUE(Os.SetFileAttributes(P("PyLib"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    const DWORD A = GetFileAttributesW(Wide(P("PyLib")).c_str());
    EXPECT_EQ(A & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY),
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(A & FILE_ATTRIBUTE_DIRECTORY);
    // Normal attributes are restored so the scratch folder can be removed afterwards.
    SetFileAttributesW(Wide(P("PyLib")).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WinFileOps, ShortcutReadsBackThroughIShellLinkA) {
    // The shell link object is created through COM, so the thread enters a single-threaded
    // apartment first and leaves it at the end.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TWinOsServices Os;
    const AnsiString Target = P("Ferrovan\\Ferrovan.exe"), Work = P("Ferrovan\\");
    ASSERT_TRUE(Os.ForceDirectories(Work));
    Os.WriteNewFile(Target, std::vector<uint8_t>{'M', 'Z'});
    ASSERT_TRUE(Os.CreateShortcut(Target, Work, P("Ferrovan.lnk")));
    IShellLinkA* Link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                           reinterpret_cast<void**>(&Link))));
    IPersistFile* File = nullptr;
    ASSERT_TRUE(SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))));
    ASSERT_TRUE(SUCCEEDED(File->Load(Wide(P("Ferrovan.lnk")).c_str(), STGM_READ)));
    char Path[MAX_PATH + 1] = "", WorkDir[MAX_PATH + 1] = "";
    // SLGP_RAWPATH asks for the path as stored, without expanding environment strings. The ANSI
    // answers go through FromAnsiCp before being compared with the UTF-8 paths.
    Link->GetPath(Path, MAX_PATH, nullptr, SLGP_RAWPATH);
    Link->GetWorkingDirectory(WorkDir, MAX_PATH);
    EXPECT_EQ(FromAnsiCp(Path), Target);
    EXPECT_EQ(FromAnsiCp(WorkDir), Work);
    File->Release();
    Link->Release();
    CoUninitialize();
}

// A target outside the ANSI code page is stored as it is (read back through the wide interface).
TEST_F(WinFileOps, ShortcutKeepsANameOutsideTheAnsiCodePage) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    TWinOsServices Os;
    // The folder name holds ő and ű, which are outside code page 1252, so an ANSI round trip could
    // not keep them.
    const AnsiString Work = P("\u00E1rv\u00EDzt\u0171r\u0151 mappa\\");
    const AnsiString Target = Work + "Ferrovan.exe";
    ASSERT_TRUE(Os.ForceDirectories(Work));
    Os.WriteNewFile(Target, std::vector<uint8_t>{'M', 'Z'});
    ASSERT_TRUE(Os.CreateShortcut(Target, Work, P("Ferrovan.lnk")));
    IShellLinkW* Link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&Link))));
    IPersistFile* File = nullptr;
    ASSERT_TRUE(SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&File))));
    ASSERT_TRUE(SUCCEEDED(File->Load(Wide(P("Ferrovan.lnk")).c_str(), STGM_READ)));
    wchar_t WorkDir[MAX_PATH + 1] = L"";
    Link->GetWorkingDirectory(WorkDir, MAX_PATH);
    EXPECT_EQ(Utf8(WorkDir), Work);
    // The item list, which the shell starts the link through, names the file exactly. (Wine's
    // GetPath answers through the 8-bit code page, so the name is read back from the list.)
    LPITEMIDLIST List = nullptr;
    // GetIDList hands back a list allocated by the shell. SHGetPathFromIDListW turns it into a
    // path, and CoTaskMemFree then releases it.
    ASSERT_TRUE(SUCCEEDED(Link->GetIDList(&List)) && List);
    wchar_t FromList[MAX_PATH + 1] = L"";
    EXPECT_TRUE(SHGetPathFromIDListW(List, FromList));
    CoTaskMemFree(List);
    EXPECT_EQ(Utf8(FromList), Target);
    File->Release();
    Link->Release();
    CoUninitialize();
}

} // namespace
} // namespace ks::win
