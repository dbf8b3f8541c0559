// WinDriveComboBox.cpp -- the Win32 drive selector over the system's drives.
#include "installer/win32/WinDriveComboBox.h"

#include "installer/win32/WinUi.h"

namespace ks::win {

namespace {
// Example: 'd' gives "D:\"; only the letter is used.
AnsiString RootOf(char Letter) {
    const char L = Letter >= 'a' && Letter <= 'z' ? static_cast<char>(Letter - 'a' + 'A') : Letter;
    return AnsiString(1, L) + ":\\";
}
// The shown text: "D:\" becomes "d:". Root must not be empty.
AnsiString ItemText(const AnsiString& Root) {
    const char L = Root[0] >= 'A' && Root[0] <= 'Z' ? static_cast<char>(Root[0] - 'A' + 'a') : Root[0];
    return AnsiString(1, L) + ":";
}
} // namespace

TWinDriveComboBox::TWinDriveComboBox(HWND Parent, int Id, int X, int Y, int W, int H) {
    // The height given is the closed box; the drop-down list gets room for a dozen drives.
    FWnd = CreateWindowExW(0, L"COMBOBOX", L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, X, Y, W,
                           H + 200, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)),
                           GetModuleHandleW(nullptr), nullptr);
    SendMessageW(FWnd, WM_SETFONT, reinterpret_cast<WPARAM>(Fonts().Normal), FALSE);
    // The wParam of -1 sets the height of the closed selection field, 6 pixels less than the
    // height given (19 gives 13).
    SendMessageW(FWnd, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), H - 6);
    SetBackColor(FWnd, clChooser);
    Refresh();
}

// Rebuilds the list from the present drives and selects again the drive that was selected before.
void TWinDriveComboBox::Refresh() {
    const AnsiString Keep = Drive();
    SendMessageW(FWnd, CB_RESETCONTENT, 0, 0);
    FRoots.clear();
    // Bit 0 stands for A: and bit 25 for Z:; a mask of 0xC gives C: and D:.
    const DWORD Mask = GetLogicalDrives();
    for (int I = 0; I < 26; ++I)
        if (Mask & (1u << I)) {
            FRoots.push_back(RootOf(static_cast<char>('A' + I)));
            SendMessageW(FWnd, CB_ADDSTRING, 0,
                         reinterpret_cast<LPARAM>(Wide(ItemText(FRoots.back())).c_str()));
        }
    // A drive that has gone since the last refresh is added back by SetDrive.
    if (!Keep.empty())
        SetDrive(Keep);
}

// Empty when nothing is selected (CB_ERR).
AnsiString TWinDriveComboBox::Drive() const {
    const LRESULT I = SendMessageW(FWnd, CB_GETCURSEL, 0, 0);
    return I >= 0 && static_cast<size_t>(I) < FRoots.size() ? FRoots[static_cast<size_t>(I)] : AnsiString();
}

// Only Root's first character counts; a drive not in the list is appended and then selected.
void TWinDriveComboBox::SetDrive(const AnsiString& Root) {
    if (Root.empty())
        return;
    const AnsiString R = RootOf(Root[0]);
    size_t I = 0;
    while (I < FRoots.size() && FRoots[I] != R)
        ++I;
    if (I == FRoots.size()) {
        FRoots.push_back(R);
        // The box is not sorted, so the new item lands at index I, in step with FRoots.
        SendMessageW(FWnd, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(ItemText(R)).c_str()));
    }
    SendMessageW(FWnd, CB_SETCURSEL, I, 0);
}

} // namespace ks::win
