// ferrovan-check.exe -- reads back under Wine what the installer left and what its windows show,
// through the same Windows calls a user's system would use:
//   ferrovan-check lnk FILE          the shell link's target (its item list) and working folder
//   ferrovan-check attr PATH         the file's attributes in hex
//   ferrovan-check desktop           the user's desktop folder
//   ferrovan-check documents         the user's documents folder
//   ferrovan-check point TITLE TEXT  the screen point at the centre of the visible control showing
//                                    TEXT in the visible window titled TITLE (x=, y=)
//   ferrovan-check box               the installer's message box or dialog in front: its handle,
//                                    title, text (line breaks as \r and \n) and the screen point
//                                    of its first button
//   ferrovan-check fontchange SECS   waits up to SECS seconds for a WM_FONTCHANGE broadcast
// The installer itself is only looked at, never sent anything: the test presses its buttons with
// X input. Output is UTF-8, one "name=value" per line; exit 1 when the question cannot be
// answered (no such window, no broadcast).
#include "installer/win32/WinApi.h"

#include <cstdio>
#include <cstdlib>
#include <objidl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <string>

#include "installer/win32/WinOsServices.h"
#include "installer/win32/WinUi.h"

namespace {

int Lnk(const wchar_t* File) {
    IShellLinkW* Link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&Link))))
        return 1;
    IPersistFile* P = nullptr;
    int Rc = 1;
    if (SUCCEEDED(Link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&P)))) {
        if (SUCCEEDED(P->Load(File, STGM_READ))) {
            wchar_t Path[MAX_PATH + 1] = L"", Dir[MAX_PATH + 1] = L"";
            // The target through the item list the shell starts the link with: GetPath may
            // answer through the 8-bit code page.
            LPITEMIDLIST List = nullptr;
            if (FAILED(Link->GetIDList(&List)) || !List || !SHGetPathFromIDListW(List, Path))
                Link->GetPath(Path, MAX_PATH, nullptr, SLGP_RAWPATH);
            CoTaskMemFree(List);
            Link->GetWorkingDirectory(Dir, MAX_PATH);
            std::printf("path=%s\nworkdir=%s\n", ks::win::Utf8(Path).c_str(), ks::win::Utf8(Dir).c_str());
            Rc = 0;
        }
        P->Release();
    }
    Link->Release();
    return Rc;
}

// The text of a window of any process, as the system holds it.
std::wstring TextOf(HWND Wnd) {
    wchar_t Buf[4096] = L"";
    InternalGetWindowText(Wnd, Buf, 4096);
    return Buf;
}

// Line breaks written as \r and \n, so that a text stays on one output line.
std::string OneLine(const std::wstring& Text) {
    std::string Out;
    for (char C : ks::win::Utf8(Text))
        Out += C == '\r' ? std::string("\\r") : C == '\n' ? std::string("\\n") : std::string(1, C);
    return Out;
}

bool IsInstallerProcess(HWND Wnd) {
    DWORD Pid = 0;
    GetWindowThreadProcessId(Wnd, &Pid);
    HANDLE P = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, Pid);
    if (!P)
        return false;
    wchar_t Image[MAX_PATH + 1] = L"";
    DWORD Len = MAX_PATH;
    const bool Ok = QueryFullProcessImageNameW(P, 0, Image, &Len);
    CloseHandle(P);
    const std::wstring Name(Image, Ok ? Len : 0);
    const std::wstring Want = L"ferrovan-setup.exe";
    return Name.size() >= Want.size() &&
           CompareStringOrdinal(Name.c_str() + Name.size() - Want.size(), static_cast<int>(Want.size()),
                                Want.c_str(), static_cast<int>(Want.size()), TRUE) == CSTR_EQUAL;
}

struct TSearch {
    std::wstring Title, Text, Class;
    HWND Found = nullptr;
};

// The visible top-level window titled Title.
BOOL CALLBACK FindTopLevel(HWND Wnd, LPARAM LParam) {
    auto* S = reinterpret_cast<TSearch*>(LParam);
    if (IsWindowVisible(Wnd) && TextOf(Wnd) == S->Title) {
        S->Found = Wnd;
        return FALSE;
    }
    return TRUE;
}

// A visible descendant that shows Text, or (Text empty) the first visible one of class Class.
BOOL CALLBACK FindChild(HWND Wnd, LPARAM LParam) {
    auto* S = reinterpret_cast<TSearch*>(LParam);
    wchar_t Class[64] = L"";
    GetClassNameW(Wnd, Class, 64);
    const bool Match = S->Text.empty()
                           ? CompareStringOrdinal(Class, -1, S->Class.c_str(), -1, TRUE) == CSTR_EQUAL
                           : TextOf(Wnd) == S->Text;
    if (Match && IsWindowVisible(Wnd)) {
        S->Found = Wnd;
        return FALSE;
    }
    return TRUE;
}

void PrintCentre(HWND Wnd, const char* Name) {
    RECT R{};
    GetWindowRect(Wnd, &R);
    std::printf("%s=%ld %ld\n", Name, (R.left + R.right) / 2, (R.top + R.bottom) / 2);
}

int Point(const wchar_t* Title, const wchar_t* Text) {
    TSearch S{Title, L"", L""};
    EnumWindows(FindTopLevel, reinterpret_cast<LPARAM>(&S));
    if (!S.Found)
        return 1;
    TSearch C{L"", Text, L""};
    EnumChildWindows(S.Found, FindChild, reinterpret_cast<LPARAM>(&C));
    if (!C.Found)
        return 1;
    RECT R{};
    GetWindowRect(C.Found, &R);
    std::printf("x=%ld\ny=%ld\n", (R.left + R.right) / 2, (R.top + R.bottom) / 2);
    return 0;
}

// The installer's dialog boxes: visible top-level windows of the dialog class in its process.
BOOL CALLBACK FindBox(HWND Wnd, LPARAM LParam) {
    wchar_t Class[64] = L"";
    GetClassNameW(Wnd, Class, 64);
    if (IsWindowVisible(Wnd) && std::wstring(Class) == L"#32770" && IsInstallerProcess(Wnd)) {
        *reinterpret_cast<HWND*>(LParam) = Wnd;
        return FALSE; // the first listed is the one in front
    }
    return TRUE;
}

int Box() {
    HWND Box = nullptr;
    EnumWindows(FindBox, reinterpret_cast<LPARAM>(&Box));
    if (!Box)
        return 1;
    // The box's text: the longest static text (an icon's static holds none).
    std::wstring Text;
    for (HWND C = GetWindow(Box, GW_CHILD); C; C = GetWindow(C, GW_HWNDNEXT)) {
        wchar_t Class[64] = L"";
        GetClassNameW(C, Class, 64);
        if (CompareStringOrdinal(Class, -1, L"Static", -1, TRUE) == CSTR_EQUAL &&
            TextOf(C).size() > Text.size())
            Text = TextOf(C);
    }
    TSearch B{L"", L"", L"Button"};
    EnumChildWindows(Box, FindChild, reinterpret_cast<LPARAM>(&B));
    std::printf("hwnd=%llx\ntitle=%s\ntext=%s\n",
                static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(Box)),
                OneLine(TextOf(Box)).c_str(), OneLine(Text).c_str());
    if (B.Found)
        PrintCentre(B.Found, "button");
    return 0;
}

// A top-level window (hidden: a broadcast reaches every top-level window) that ends the wait
// when the font change arrives.
LRESULT CALLBACK ListenProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    if (Msg == WM_FONTCHANGE) {
        std::printf("fontchange=1\n");
        std::fflush(stdout);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

int FontChange(int Seconds) {
    WNDCLASSW C{};
    C.lpfnWndProc = ListenProc;
    C.hInstance = GetModuleHandleW(nullptr);
    C.lpszClassName = L"FerrovanCheckListener";
    RegisterClassW(&C);
    HWND Wnd = CreateWindowExW(0, C.lpszClassName, L"ferrovan-check", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                               nullptr, nullptr, C.hInstance, nullptr);
    if (!Wnd)
        return 1;
    std::printf("listening=1\n");
    std::fflush(stdout);
    SetTimer(Wnd, 1, static_cast<UINT>(Seconds) * 1000, nullptr);
    MSG M;
    while (GetMessageW(&M, nullptr, 0, 0) > 0) {
        if (M.message == WM_TIMER && M.hwnd == Wnd) {
            DestroyWindow(Wnd);
            return 1;
        }
        DispatchMessageW(&M);
    }
    DestroyWindow(Wnd);
    return 0;
}

} // namespace

int main() {
    int Argc = 0;
    LPWSTR* Argv = CommandLineToArgvW(GetCommandLineW(), &Argc);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const std::wstring Cmd = Argc > 1 ? Argv[1] : L"";
    int Rc = 2;
    if (Cmd == L"lnk" && Argc == 3) {
        Rc = Lnk(Argv[2]);
    } else if (Cmd == L"attr" && Argc == 3) {
        const DWORD A = GetFileAttributesW(Argv[2]);
        Rc = A == INVALID_FILE_ATTRIBUTES ? 1
                                          : (std::printf("attr=0x%lx\n", static_cast<unsigned long>(A)), 0);
    } else if ((Cmd == L"desktop" || Cmd == L"documents") && Argc == 2) {
        const bool Desk = Cmd == L"desktop";
        const ks::AnsiString D =
            ks::win::SpecialFolderPath(Desk ? CSIDL_DESKTOPDIRECTORY : CSIDL_PERSONAL, 261);
        Rc = D.empty() ? 1 : (std::printf("%s=%s\n", Desk ? "desktop" : "documents", D.c_str()), 0);
    } else if (Cmd == L"point" && Argc == 4) {
        Rc = Point(Argv[2], Argv[3]);
    } else if (Cmd == L"box" && Argc == 2) {
        Rc = Box();
    } else if (Cmd == L"fontchange" && Argc == 3) {
        Rc = FontChange(_wtoi(Argv[2]));
    } else {
        std::fprintf(stderr,
                     "usage: ferrovan-check lnk FILE | attr PATH | desktop | documents | point TITLE TEXT "
                     "| box | fontchange SECONDS\n");
    }
    CoUninitialize();
    LocalFree(Argv);
    return Rc;
}
