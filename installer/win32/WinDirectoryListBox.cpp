// WinDirectoryListBox.cpp -- the Win32 directory list: ancestors, the current folder, its sub-folders.
#include "installer/win32/WinDirectoryListBox.h"

#include <algorithm>

#include "installer/core/PathRules.h"
#include "installer/win32/WinUi.h"

namespace ks::win {

namespace {
// Pixel height of each entry, set with LB_SETITEMHEIGHT.
constexpr int ItemHeight = 16;
constexpr int IndentPerLevel = 2; // blanks of indentation per folder level
// Name of the window property that holds the object's pointer, so the static ListProc can find it.
const wchar_t* const SelfProp = L"KSDirectoryList";

// False both for a missing path and for a path that names a file.
bool IsDir(const AnsiString& P) {
    const DWORD A = GetFileAttributesW(Wide(P).c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}
// True for paths like "C:..."; a path starting "\\" has no drive here.
bool HasDrive(const AnsiString& P) {
    return P.size() >= 2 && P[1] == ':';
}
AnsiString Upper(AnsiString S) {
    return inst::AsciiUpper(S);
}
} // namespace

// Example: "foo/bar\" on drive "D:\" becomes "foo\bar\", then "D:\foo\bar\", is made full by
// GetFullPathNameW and ends as "D:\foo\bar".
AnsiString CleanFolderPath(const AnsiString& Path, const AnsiString& Drive) {
    AnsiString P = Path;
    for (char& C : P)
        if (C == '/')
            C = '\\';
    if (!HasDrive(P))
        P = Drive.substr(0, 2) + (P.empty() || P[0] != '\\' ? "\\" : "") + P;
    const std::wstring In = Wide(P);
    wchar_t Buf[32768];
    const DWORD N = GetFullPathNameW(In.c_str(), 32768, Buf, nullptr);
    // If GetFullPathNameW fails or the result would not fit the buffer, the drive-prefixed path is
    // kept as it is.
    AnsiString Out = N > 0 && N < 32768 ? Utf8(std::wstring(Buf, N)) : P;
    // Stops at three characters so a root keeps its backslash ("C:\").
    while (Out.size() > 3 && Out.back() == '\\')
        Out.pop_back();
    if (Out.size() == 2 && Out[1] == ':')
        Out += '\\';
    if (Out.size() >= 1 && Out[0] >= 'a' && Out[0] <= 'z' && HasDrive(Out))
        Out[0] = static_cast<char>(Out[0] - 'a' + 'A');
    return Out;
}

TWinDirectoryListBox::TWinDirectoryListBox(HWND Parent, int Id, int X, int Y, int W, int H) {
    FWnd = CreateWindowExW(
        0, L"LISTBOX", L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, X, Y,
        W, H, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(FWnd, WM_SETFONT, reinterpret_cast<WPARAM>(Fonts().Normal), FALSE);
    SendMessageW(FWnd, LB_SETITEMHEIGHT, 0, ItemHeight);
    SetBackColor(FWnd, clChooser);
    // The property must be set before the window procedure is replaced, or ListProc would find no
    // object on the first message.
    SetPropW(FWnd, SelfProp, this);
    FDefault = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinDirectoryListBox::ListProc)));
    Fill();
}

LRESULT CALLBACK TWinDirectoryListBox::ListProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    // Without the property (before subclassing is finished or after it is undone) messages get the
    // default handling.
    auto* Self = static_cast<TWinDirectoryListBox*>(GetPropW(Wnd, SelfProp));
    if (!Self)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    const WNDPROC Base = Self->FDefault;
    switch (Msg) {
    case WM_GETDLGCODE: {
        // Enter belongs to the list (it opens the folder), not to the window's keyboard handling.
        const auto* M = reinterpret_cast<const MSG*>(LParam);
        if (M && M->message == WM_KEYDOWN && M->wParam == VK_RETURN)
            return DLGC_WANTMESSAGE | CallWindowProcW(Base, Wnd, Msg, WParam, LParam);
        break;
    }
    case WM_KEYDOWN:
        if (WParam == VK_RETURN) {
            Self->OpenSelected();
            return 0;
        }
        break;
    case WM_CHAR:
        if (WParam == L'\r')
            return 0; // no beep
        break;
    // The last message the window receives: the original procedure is put back and the pointer
    // removed, and the message still reaches the base procedure.
    case WM_NCDESTROY:
        SetWindowLongPtrW(Wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Base));
        RemovePropW(Wnd, SelfProp);
        break;
    }
    return CallWindowProcW(Base, Wnd, Msg, WParam, LParam);
}

// A folder that does not exist leaves the folder, the drive and the entries unchanged; otherwise
// the drive follows the new folder.
void TWinDirectoryListBox::SetDirectory(const AnsiString& Path) {
    const AnsiString Clean = CleanFolderPath(Path, FDrive);
    if (!IsDir(Clean))
        return;
    FDirectory = Clean;
    FDrive = Clean.substr(0, 2) + "\\";
    Fill();
}

// Example: Root "d:" gives R "D:\"; if the current folder is already on D: it is kept, otherwise
// the list moves to D:'s root.
void TWinDirectoryListBox::SetDrive(const AnsiString& Root) {
    if (Root.size() < 2)
        return;
    const AnsiString R = CleanFolderPath(Root.substr(0, 2) + "\\", Root);
    if (Upper(FDirectory.substr(0, 2)) == Upper(R.substr(0, 2)))
        return;
    FDrive = R;
    FDirectory = R;
    Fill();
}

void TWinDirectoryListBox::Notify(int Code) {
    if (Code == LBN_DBLCLK)
        OpenSelected();
}

// FPaths runs in step with the entries; LB_ERR (-1) when nothing is selected falls outside it.
void TWinDirectoryListBox::OpenSelected() {
    const LRESULT I = SendMessageW(FWnd, LB_GETCURSEL, 0, 0);
    if (I >= 0 && static_cast<size_t>(I) < FPaths.size())
        SetDirectory(FPaths[static_cast<size_t>(I)]);
}

void TWinDirectoryListBox::Fill() {
    // Redraw is turned off while the entries are rebuilt and turned back on with a full repaint at
    // the end.
    SendMessageW(FWnd, WM_SETREDRAW, FALSE, 0);
    SendMessageW(FWnd, LB_RESETCONTENT, 0, 0);
    FPaths.clear();
    // Ancestors from the root to the current folder.
    std::vector<AnsiString> Chain;
    // Example: "C:\A\B" gives the chain "C:\", "C:\A", "C:\A\B"; a path of three characters or
    // fewer is a root and ends the walk.
    for (AnsiString P = FDirectory;;) {
        Chain.insert(Chain.begin(), P);
        if (P.size() <= 3)
            break;
        AnsiString Parent = KSExtractFilePath(P);
        while (Parent.size() > 3 && Parent.back() == '\\')
            Parent.pop_back();
        // An empty or unchanged parent also ends the walk, so the loop cannot run forever.
        if (Parent.empty() || Parent == P)
            break;
        P = Parent;
    }
    auto Add = [this](int Level, const AnsiString& Name, const AnsiString& Path) {
        const AnsiString Text = AnsiString(static_cast<size_t>(Level * IndentPerLevel), ' ') + Name;
        SendMessageW(FWnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(Text).c_str()));
        FPaths.push_back(Path);
    };
    int Level = 0;
    for (const AnsiString& P : Chain) {
        // A root is shown by its whole text with the drive letter in lower case ("c:\"); any other
        // folder by its last name.
        AnsiString Name = P.size() <= 3 ? P : KSExtractFileName(P);
        if (P.size() <= 3)
            Name[0] = static_cast<char>(Name[0] >= 'A' && Name[0] <= 'Z' ? Name[0] - 'A' + 'a' : Name[0]);
        Add(Level++, Name, P);
    }
    // Selects the current folder, the last entry of the chain.
    SendMessageW(FWnd, LB_SETCURSEL, Chain.size() - 1, 0);

    std::vector<std::wstring> Subs;
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW(Wide(inst::IncludeTrailingDelim(FDirectory) + "*").c_str(), &D);
    if (H != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring N = D.cFileName;
            // Only directories are listed, without the "." and ".." entries.
            if ((D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && N != L"." && N != L"..")
                Subs.push_back(N);
        } while (FindNextFileW(H, &D));
        FindClose(H);
    }
    // Sub-folders are sorted without regard to case.
    std::sort(Subs.begin(), Subs.end(), [](const std::wstring& A, const std::wstring& B) {
        return lstrcmpiW(A.c_str(), B.c_str()) < 0;
    });
    // After the chain Level equals the chain's length, so sub-folders sit one level deeper than
    // the current folder: under "C:\A\B" they get 6 blanks.
    for (const std::wstring& S : Subs)
        Add(Level, Utf8(S), inst::IncludeTrailingDelim(FDirectory) + Utf8(S));
    SendMessageW(FWnd, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(FWnd, nullptr, TRUE);
}

} // namespace ks::win
