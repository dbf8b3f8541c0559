// WinAutopilot.cpp -- the test-only driver that presses the installer's buttons and answers its boxes.
#include "installer/win32/WinAutopilot.h"

#include <string>
#include <vector>

#include "installer/win32/WinFrmMain.h"
#include "installer/win32/WinTrace.h"
#include "installer/win32/WinUi.h"

namespace ks::win {

namespace {

// A step parsed from one ";"-separated item of the environment variable: Verb is the text before
// the first "=", Arg the rest, or "" when there is no "=".
struct TStep {
    std::wstring Verb, Arg;
};

// Steps run in order; GNext is the index of the next one and only advances when DoStep reports the
// step done.
std::vector<TStep> GSteps;
size_t GNext = 0;
TWinFrmMain* GMain = nullptr;
// The box answered last, so the next "answer" waits until it has gone instead of finding and
// answering the same box again.
HWND GLastAnswered = nullptr;
// Keeps a tick from running steps while another tick is still inside the loop.
bool GBusy = false;

struct TFind {
    HWND Main;
    HWND Found;
};

// Enumeration callback: keeps the last visible, enabled thread window that is neither the
// installer window nor its owner, and always continues the enumeration.
BOOL CALLBACK FindBox(HWND Wnd, LPARAM LParam) {
    auto* F = reinterpret_cast<TFind*>(LParam);
    // Neither the installer window nor the application window that owns it (the taskbar's).
    if (Wnd != F->Main && Wnd != GetWindow(F->Main, GW_OWNER) && IsWindowVisible(Wnd) && IsWindowEnabled(Wnd))
        F->Found = Wnd; // the last one listed is the one opened last
    return TRUE;
}

// Maps a lower-case answer name to its button id, so "yes" gives IDYES; the match is
// case-sensitive and an unknown name gives 0.
int AnswerId(const std::wstring& Name) {
    const std::pair<const wchar_t*, int> Ids[] = {
        {L"ok", IDOK},         {L"cancel", IDCANCEL}, {L"abort", IDABORT}, {L"retry", IDRETRY},
        {L"ignore", IDIGNORE}, {L"yes", IDYES},       {L"no", IDNO}};
    for (const auto& [N, Id] : Ids)
        if (Name == N)
            return Id;
    return 0;
}

// Does the next step; false while it has to wait.
bool DoStep(const TStep& S) {
    if (S.Verb == L"signal") {
        HANDLE F = CreateFileW(S.Arg.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (F != INVALID_HANDLE_VALUE)
            CloseHandle(F);
        return true;
    }
    if (S.Verb == L"await")
        return GetFileAttributesW(S.Arg.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (S.Verb == L"click") {
        // Any argument other than "run" presses btnExit.
        const int Id = S.Arg == L"run" ? IdRun : IdExit;
        HWND Btn = GetDlgItem(GetParent(GMain->RunButton()), Id);
        // Waits while the button or the whole installer window is disabled, as it is during a run.
        if (!Btn || !IsWindowEnabled(Btn) || !IsWindowEnabled(GMain->Handle()))
            return false;
        PostMessageW(GetParent(Btn), WM_COMMAND, MAKEWPARAM(Id, BN_CLICKED), reinterpret_cast<LPARAM>(Btn));
        return true;
    }
    if (S.Verb == L"answer") {
        if (GLastAnswered && IsWindow(GLastAnswered))
            return false; // the box answered last is still closing
        TFind F{GMain->Handle(), nullptr};
        EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&F));
        if (!F.Found)
            return false;
        wchar_t Title[256] = L"";
        GetWindowTextW(F.Found, Title, 256);
        Trace("autopilot", "answer " + Utf8(S.Arg) + " to \"" + Utf8(Title) + "\"");
        GLastAnswered = F.Found;
        PostMessageW(F.Found, WM_COMMAND, MAKEWPARAM(AnswerId(S.Arg), BN_CLICKED), 0);
        return true;
    }
    return true; // an unknown step is passed over
}

// Thread timer callback, called every 100 ms through DispatchMessageW in the message loop; it runs
// as many steps as are ready and stops at the first that must wait.
void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (GBusy || !GMain)
        return;
    GBusy = true;
    while (GNext < GSteps.size() && DoStep(GSteps[GNext]))
        ++GNext;
    GBusy = false;
}

} // namespace

void StartAutopilot(TWinFrmMain& Main) {
    wchar_t Buf[4096];
    // The call returns 0 when the variable is missing or empty, and the needed size, at least
    // 4096, when it does not fit; either way no steps are set up.
    const DWORD N = GetEnvironmentVariableW(L"KS_SETUP_AUTOPILOT", Buf, 4096);
    if (N == 0 || N >= 4096)
        return;
    const std::wstring All(Buf, N);
    size_t Pos = 0;
    // For "click=run;answer=yes;" this gives {click, run} and {answer, yes}; the empty item after
    // the final ";" is skipped.
    while (Pos <= All.size()) {
        size_t End = All.find(L';', Pos);
        if (End == std::wstring::npos)
            End = All.size();
        const std::wstring Item = All.substr(Pos, End - Pos);
        const size_t Eq = Item.find(L'=');
        if (!Item.empty())
            GSteps.push_back({Item.substr(0, Eq), Eq == std::wstring::npos ? L"" : Item.substr(Eq + 1)});
        Pos = End + 1;
    }
    GMain = &Main;
    // The timer has no window, so it fires only while the thread's message loop dispatches
    // messages.
    SetTimer(nullptr, 0, 100, Tick);
}

} // namespace ks::win
