// WinFrmUjMappa.cpp -- the new-folder dialog's Win32 face.
#include "installer/win32/WinFrmUjMappa.h"

#include <algorithm>
#include <string>

#include "installer/win32/WinUi.h"

namespace ks::win {

// The dialog made last, replaced by ShowUjMappa; it stays allocated between showings, so its
// window and text outlive each ShowModal.
TWinFrmUjMappa* frmUjMappa = nullptr;

namespace {
// Control IDs, which come back in the low word of WM_COMMAND's WParam; WndProc tells the edit box
// and the two buttons apart by them.
constexpr int IdEdit = 301, IdCreate = 302, IdCancel = 303;
const wchar_t* const ClassName = L"TfrmUjMappa";
// Property name under which both the dialog window and the edit box carry this object, so the
// static WndProc and EditProc can find it.
const wchar_t* const SelfProp = L"KSUjMappa";
} // namespace

TWinFrmUjMappa::TWinFrmUjMappa(HWND Owner) : FOwner(Owner) {
    RegisterWindowClass(ClassName, WndProc);
    // Fixed single border, a caption and no caption buttons.
    const DWORD Style = WS_POPUP | WS_CAPTION;
    const DWORD Ex = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    const RECT R = CentredWindowRect(404, 92, Style, Ex);
    FWnd = CreateWindowExW(Ex, ClassName, Wide("Új mappa létrehozása").c_str(), Style, R.left, R.top,
                           R.right - R.left, R.bottom - R.top, Owner, nullptr, GetModuleHandleW(nullptr),
                           nullptr);
    // Messages sent while CreateWindowExW runs arrive before this property exists, so WndProc and
    // EditProc must tolerate a null Self.
    SetPropW(FWnd, SelfProp, this);
    SetBackColor(FWnd, clPage);
    const TWinFonts& F = Fonts();
    // Created in tab order: the edit box, then the two buttons; the labels take no focus.
    FEdit = CreateWindowExW(
        WS_EX_CLIENTEDGE, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 8, 32, 386, 21,
        FWnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(IdEdit)), GetModuleHandleW(nullptr), nullptr);
    SendMessageW(FEdit, WM_SETFONT, reinterpret_cast<WPARAM>(F.Normal), FALSE);
    // Caps typed input at 20 characters.
    SendMessageW(FEdit, EM_LIMITTEXT, 20, 0);
    SetBackColor(FEdit, clEdit);
    SetPropW(FEdit, SelfProp, this);
    // Subclasses the edit box; the previous procedure is kept so EditProc can forward to it and
    // the destructor can put it back.
    FEditDefault = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(FEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TWinFrmUjMappa::EditProc)));
    FCreate = CreateColouredButton(FWnd, IdCreate, "Létrehoz", 240, 60, 75, 25, F.Normal);
    FCancel = CreateColouredButton(FWnd, IdCancel, "Mégsem", 320, 60, 75, 25, F.Normal);
    CreateLabel(FWnd, "Adja meg az új mappa nevét", 8, 16, 0, 0, F.Bold);
    // Label2 and Label3 get provisional places here; LayoutLabels moves them to positions computed
    // from the measured text.
    FLabel2 = CreateLabel(FWnd, inst::ForbiddenCharsIntro, 8, 59, 209, 26, F.Normal, SS_LEFT);
    FLabel3 = CreateLabel(FWnd, inst::ForbiddenCharsCaption, 68, 73, 0, 0, F.Bold);
    LayoutLabels();
}

void TWinFrmUjMappa::LayoutLabels() {
    const TWinFonts& F = Fonts();
    HDC Dc = GetDC(FWnd);
    const HGDIOBJ Old = SelectObject(Dc, F.Normal);
    TEXTMETRICW Tm{};
    GetTextMetricsW(Dc, &Tm);
    // The line height is the taller of the normal and bold fonts, so a line mixing both fits.
    int LineHeight = Tm.tmHeight;
    SelectObject(Dc, F.Bold);
    GetTextMetricsW(Dc, &Tm);
    LineHeight = std::max<int>(LineHeight, Tm.tmHeight);
    // The callback selects the wanted font into the same DC and returns the text's width in
    // pixels, so it must run before the DC is released below.
    const inst::TUjMappaLabels L = inst::LayoutUjMappaLabels(
        [&](const AnsiString& T, bool Bold) {
            SelectObject(Dc, Bold ? F.Bold : F.Normal);
            const std::wstring W = Wide(T);
            SIZE S{0, 0};
            GetTextExtentPoint32W(Dc, W.c_str(), static_cast<int>(W.size()), &S);
            return static_cast<int>(S.cx);
        },
        LineHeight);
    // Puts the DC's original font back before the DC is released.
    SelectObject(Dc, Old);
    ReleaseDC(FWnd, Dc);
    SetWindowPos(FLabel2, nullptr, L.Label2.Left, L.Label2.Top, L.Label2.Width, L.Label2.Height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    SetWindowPos(FLabel3, nullptr, L.Label3.Left, L.Label3.Top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The window was created for a 92-pixel client area; it is recentred and resized only when the
    // computed layout needs another height.
    if (L.ClientHeight != 92) {
        const DWORD Style = static_cast<DWORD>(GetWindowLongPtrW(FWnd, GWL_STYLE));
        const DWORD Ex = static_cast<DWORD>(GetWindowLongPtrW(FWnd, GWL_EXSTYLE));
        const RECT R = CentredWindowRect(404, L.ClientHeight, Style, Ex);
        SetWindowPos(FWnd, nullptr, R.left, R.top, R.right - R.left, R.bottom - R.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TWinFrmUjMappa::Paste() {
    // With no Unicode text on the clipboard, or the clipboard held elsewhere, nothing is inserted,
    // because EditProc swallows WM_PASTE whatever happens here.
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(FWnd))
        return;
    std::wstring Clip;
    if (HANDLE H = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* P = static_cast<const wchar_t*>(GlobalLock(H))) {
            Clip = P;
            GlobalUnlock(H);
        }
    }
    CloseClipboard();
    const int N = GetWindowTextLengthW(FEdit);
    // Room for the terminating zero GetWindowTextW writes; it is trimmed off again.
    std::wstring Old(static_cast<size_t>(N) + 1, L'\0');
    GetWindowTextW(FEdit, Old.data(), N + 1);
    Old.resize(static_cast<size_t>(N));
    DWORD SelStart = 0, SelEnd = 0;
    SendMessageW(FEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&SelStart), reinterpret_cast<LPARAM>(&SelEnd));
    // Clamps the selection to the text and keeps its end no smaller than its start, so both substr
    // calls stay in range.
    SelStart = std::min<DWORD>(SelStart, static_cast<DWORD>(Old.size()));
    SelEnd = std::min<DWORD>(std::max(SelEnd, SelStart), static_cast<DWORD>(Old.size()));
    // For example, "abc" with characters 1 to 2 selected and "XY" on the clipboard gives "aXYc".
    const std::wstring New = Old.substr(0, SelStart) + Clip + Old.substr(SelEnd);
    // The filter sees the old and the proposed text and returns what is accepted plus a cursor
    // counted in characters.
    const inst::TNameEdit E = inst::FilterNameEdit(Utf8(Old), Utf8(New));
    const std::wstring Text = Wide(E.Text);
    // Setting the same text again is skipped.
    if (Text != Old)
        SetWindowTextW(FEdit, Text.c_str()); // EN_CHANGE follows
    // The cursor counts UTF-16 units, the filter characters.
    size_t Units = 0;
    // A high surrogate starts a two-unit character: for "a😀b" and a cursor of 2 characters, Units
    // becomes 1 + 2 = 3.
    for (size_t Chars = 0; Units < Text.size() && Chars < E.Cursor; ++Chars)
        Units += (Text[Units] >= 0xD800 && Text[Units] < 0xDC00) ? 2 : 1;
    SendMessageW(FEdit, EM_SETSEL, Units, Units);
}

TWinFrmUjMappa::~TWinFrmUjMappa() {
    if (FWnd) {
        // The edit box's own procedure and the properties are removed before the window goes, so
        // no message reaches EditProc with a deleted object.
        SetWindowLongPtrW(FEdit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FEditDefault));
        RemovePropW(FEdit, SelfProp);
        RemovePropW(FWnd, SelfProp);
        DestroyWindow(FWnd);
    }
}

LRESULT CALLBACK TWinFrmUjMappa::WndProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto* Self = static_cast<TWinFrmUjMappa*>(GetPropW(Wnd, SelfProp));
    // Messages that ChildLookMessage answers return its result and never reach the switch.
    if (LRESULT Look = 0; ChildLookMessage(Msg, WParam, LParam, Look))
        return Look;
    switch (Msg) {
    case WM_ERASEBKGND:
        return EraseBackground(Wnd, reinterpret_cast<HDC>(WParam), clPage);
    case WM_COMMAND:
        if (!Self)
            break;
        // Every text change, typed, pasted or set, reaches the toolkit-free handler with the whole
        // view.
        if (LOWORD(WParam) == IdEdit && HIWORD(WParam) == EN_CHANGE)
            inst::edtMappaChange(*Self);
        else if (LOWORD(WParam) == IdCreate && HIWORD(WParam) == BN_CLICKED) {
            // FDone is the flag RunModal was given in ShowModal; setting it ends the modal loop
            // with FResult as the answer.
            Self->FResult = inst::TModalResult::OK;
            Self->FDone = true;
        } else if (LOWORD(WParam) == IdCancel && HIWORD(WParam) == BN_CLICKED) {
            Self->FResult = inst::TModalResult::Cancel;
            Self->FDone = true;
        }
        return 0;
    // Closing counts as Cancel; returning 0 keeps DefWindowProc from destroying the window, which
    // this object still owns.
    case WM_CLOSE:
        if (Self) {
            Self->FResult = inst::TModalResult::Cancel;
            Self->FDone = true;
        }
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

LRESULT CALLBACK TWinFrmUjMappa::EditProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam) {
    auto* Self = static_cast<TWinFrmUjMappa*>(GetPropW(Wnd, SelfProp));
    if (!Self)
        return DefWindowProcW(Wnd, Msg, WParam, LParam);
    // Enter and Escape are claimed here so they arrive as WM_CHAR and reach the key filter.
    if (Msg == WM_GETDLGCODE) {
        // Enter and Escape belong to the key filter, not to the dialog's keyboard handling.
        const auto* M = reinterpret_cast<const MSG*>(LParam);
        if (M && M->message == WM_KEYDOWN && (M->wParam == VK_RETURN || M->wParam == VK_ESCAPE))
            return DLGC_WANTMESSAGE | CallWindowProcW(Self->FEditDefault, Wnd, Msg, WParam, LParam);
    }
    // The default paste is replaced entirely.
    if (Msg == WM_PASTE) {
        // Pasted text meets the same filter and limit as typed text.
        Self->Paste();
        return 0;
    }
    if (Msg == WM_CHAR) {
        // The handler may change Key; zero means the character is rejected.
        char32_t Key = static_cast<char32_t>(WParam);
        // Kept so Enter and Escape are recognised whatever the handler did to Key.
        const char32_t Typed = Key;
        inst::edtMappaKeyPress(*Self, Key);
        if (Key == 0 || Typed == 13 || Typed == 27)
            return 0; // not inserted (and no beep for Enter or Escape)
    }
    return CallWindowProcW(Self->FEditDefault, Wnd, Msg, WParam, LParam);
}

void TWinFrmUjMappa::SetText(const AnsiString& Text) {
    // Converts from UTF-8 for the wide window text.
    SetWindowTextW(FEdit, Wide(Text).c_str());
    inst::edtMappaChange(*this); // the text may not have changed, which sends no EN_CHANGE
}

AnsiString TWinFrmUjMappa::Text() const {
    // Reads the wide text and returns it as UTF-8.
    const int N = GetWindowTextLengthW(FEdit);
    std::wstring T(static_cast<size_t>(N) + 1, L'\0');
    GetWindowTextW(FEdit, T.data(), N + 1);
    T.resize(static_cast<size_t>(N));
    return Utf8(T);
}

void TWinFrmUjMappa::SetCreateEnabled(bool Enabled) {
    EnableWindow(FCreate, Enabled);
}
bool TWinFrmUjMappa::CreateEnabled() const {
    return IsWindowEnabled(FCreate) != 0;
}
void TWinFrmUjMappa::ClickCreate() {
    // BM_CLICK produces the same BN_CLICKED notification a mouse click does, so WndProc settles
    // FResult the same way.
    SendMessageW(FCreate, BM_CLICK, 0, 0);
}
void TWinFrmUjMappa::ClickCancel() {
    SendMessageW(FCancel, BM_CLICK, 0, 0);
}

inst::TModalResult TWinFrmUjMappa::ShowModal() {
    // Reset on every call, so one instance can be shown again after an earlier answer.
    FResult = inst::TModalResult::None;
    FDone = false;
    ShowWindow(FWnd, SW_SHOW);
    SetFocus(FEdit);
    RunModal(FWnd, FOwner, FDone);
    return FResult;
}

AnsiString ShowUjMappa(const AnsiString& aPath, HWND Owner, inst::IOsServices& Os) {
    // A fresh instance every time; nothing refers to the previous one any more.
    delete frmUjMappa;
    // The constructor creates the window hidden; the core's ShowUjMappa drives it through the view
    // interface.
    frmUjMappa = new TWinFrmUjMappa(Owner);
    return inst::ShowUjMappa(aPath, *frmUjMappa, Os);
}

} // namespace ks::win
