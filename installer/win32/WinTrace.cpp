// WinTrace.cpp -- the test-only record of what the installer showed and what the system answered.
#include "installer/win32/WinTrace.h"

#include "installer/win32/WinApi.h"

#include "installer/win32/WinUi.h"

namespace ks::win {

void Trace(const AnsiString& Kind, const AnsiString& Text) {
    wchar_t Path[MAX_PATH + 1];
    // Tracing is on only while KS_SETUP_TRACE holds a path; a result of 0 (unset or empty) or
    // above MAX_PATH (the buffer was too small) switches it off silently.
    const DWORD N = GetEnvironmentVariableW(L"KS_SETUP_TRACE", Path, MAX_PATH + 1);
    if (N == 0 || N > MAX_PATH)
        return;
    AnsiString Line = Kind + ": ";
    // Carriage returns and line feeds are written as the two characters \r and \n, so every record
    // stays on one line of the trace file.
    for (char C : Text) {
        if (C == '\r')
            Line += "\\r";
        else if (C == '\n')
            Line += "\\n";
        else
            Line += C;
    }
    Line += '\n';
    // The file is opened for each record and shared both ways; append access puts every write at
    // the end, OPEN_ALWAYS creates it, and failures are dropped.
    HANDLE F = CreateFileW(Path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F == INVALID_HANDLE_VALUE)
        return;
    DWORD Written = 0;
    WriteFile(F, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr);
    CloseHandle(F);
}

} // namespace ks::win
