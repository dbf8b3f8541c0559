// CliRun.h -- runs the built kestrel binary and captures what it did.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "platform/KSStrings.h"
#include "tests/support/ZipWriter.h"

namespace ks::test {

struct CliResult {
    int Status = -1;
    std::string Out, Err;
    std::string RawOut; // standard output byte for byte (Out drops the CRs of Windows line ends)
};

inline std::string ShellQuote(const std::string& S) {
    std::string Q = "'";
    for (char C : S)
        Q += C == '\'' ? std::string("'\\''") : std::string(1, C);
    return Q + "'";
}

inline std::string Slurp(const std::filesystem::path& P) {
    std::ifstream In(P, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// The suites run once per thread count: KESTREL_TEST_THREADS, when set, is passed to every
// extract, test and list command as --threads (without it the tool uses every core).
inline std::vector<std::string> WithTestThreads(std::vector<std::string> Args) {
    const char* N = std::getenv("KESTREL_TEST_THREADS");
    if (N && *N && !Args.empty() && (Args[0] == "extract" || Args[0] == "test" || Args[0] == "list"))
        Args.insert(Args.begin() + 1, {"--threads", N});
    return Args;
}

// Runs `kestrel Args...` with standard output and error captured in files. Standard input is
// StdinFile (empty: the null device). On POSIX, Environment ("NAME=value ...") is set for the
// program.
#ifdef _WIN32
// The program is started directly (no command interpreter between): its standard handles are
// the capture files and StdinFile (empty: the null device), and its exit code is the status. The
// command line goes over as UTF-16 (the checks' UTF-8 text converted), as a console user's typing
// would, so names outside the ANSI code page reach the tool intact. Each argument is quoted the
// way the C runtime's argument splitting takes it apart again.
inline std::wstring ArgQuote(const std::wstring& W) {
    std::wstring Q = L"\"";
    size_t Backslashes = 0;
    for (wchar_t C : W) {
        if (C == L'\\') {
            ++Backslashes;
            continue;
        }
        // Backslashes are literal unless a quote follows them: then each one is doubled.
        Q.append(C == L'"' ? 2 * Backslashes + 1 : Backslashes, L'\\');
        Backslashes = 0;
        Q += C;
    }
    Q.append(2 * Backslashes, L'\\');
    return Q + L"\"";
}

inline std::wstring Wide(const std::string& Utf8) {
    const TKSString W = Utf8ToWide(Utf8);
    return std::wstring(W.begin(), W.end());
}

namespace detail {
struct THandle {
    HANDLE H = INVALID_HANDLE_VALUE;
    ~THandle() {
        if (H != INVALID_HANDLE_VALUE && H != nullptr)
            CloseHandle(H);
    }
};

inline HANDLE InheritableFile(const std::filesystem::path& P, bool Write) {
    SECURITY_ATTRIBUTES Sa{sizeof(Sa), nullptr, TRUE};
    return CreateFileW(P.c_str(), Write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &Sa, Write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
} // namespace detail

inline CliResult RunKestrelAsGiven(const std::vector<std::string>& Args, const std::string& StdinFile = "",
                                   const std::string& /*Environment: POSIX only*/ = "") {
    TempDir Capture;
    const auto Out = Capture.Path() / "out", Err = Capture.Path() / "err";
    const std::filesystem::path Program = std::filesystem::absolute(KS_KESTREL_BIN);
    std::wstring Cmd = ArgQuote(Program.wstring());
    for (const std::string& A : Args)
        Cmd += L" " + ArgQuote(Wide(A));
    CliResult R;
    {
        detail::THandle In, OutH, ErrH;
        In.H = detail::InheritableFile(StdinFile.empty() ? std::filesystem::path(L"NUL")
                                                         : std::filesystem::path(Wide(StdinFile)),
                                       false);
        OutH.H = detail::InheritableFile(Out, true);
        ErrH.H = detail::InheritableFile(Err, true);
        if (In.H == INVALID_HANDLE_VALUE || OutH.H == INVALID_HANDLE_VALUE || ErrH.H == INVALID_HANDLE_VALUE)
            return R;
        STARTUPINFOW Si{};
        Si.cb = sizeof(Si);
        Si.dwFlags = STARTF_USESTDHANDLES;
        Si.hStdInput = In.H;
        Si.hStdOutput = OutH.H;
        Si.hStdError = ErrH.H;
        PROCESS_INFORMATION Pi{};
        std::vector<wchar_t> Line(Cmd.begin(), Cmd.end());
        Line.push_back(L'\0');
        if (!CreateProcessW(Program.c_str(), Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Si,
                            &Pi))
            return R;
        detail::THandle Process, Thread;
        Process.H = Pi.hProcess;
        Thread.H = Pi.hThread;
        DWORD Code = 0;
        if (WaitForSingleObject(Pi.hProcess, INFINITE) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(Pi.hProcess, &Code))
            return R;
        R.Status = static_cast<int>(Code);
    }
    // Text-mode output ends lines with CR LF on Windows; the checks compare lines.
    R.Out = R.RawOut = Slurp(Out);
    R.Err = Slurp(Err);
    std::erase(R.Out, '\r');
    std::erase(R.Err, '\r');
    return R;
}
#else
// Through the shell, with the exit status written by the shell itself.
inline CliResult RunKestrelAsGiven(const std::vector<std::string>& Args, const std::string& StdinFile = "",
                                   const std::string& Environment = "") {
    TempDir Capture;
    const auto Out = Capture.Path() / "out", Err = Capture.Path() / "err", Rc = Capture.Path() / "rc";
    std::string Cmd = Environment + " " + ShellQuote(KS_KESTREL_BIN);
    for (const std::string& A : Args)
        Cmd += " " + ShellQuote(A);
    Cmd += " >" + ShellQuote(Out.string()) + " 2>" + ShellQuote(Err.string()) + " <" +
           ShellQuote(StdinFile.empty() ? std::string("/dev/null") : StdinFile) + "; echo $? >" +
           ShellQuote(Rc.string());
    CliResult R;
    if (std::system(Cmd.c_str()) != 0)
        return R;
    R.Out = R.RawOut = Slurp(Out);
    R.Err = Slurp(Err);
    R.Status = std::atoi(Slurp(Rc).c_str());
    return R;
}
#endif

inline CliResult RunKestrel(const std::vector<std::string>& Args, const std::string& StdinFile = "",
                            const std::string& Environment = "") {
    return RunKestrelAsGiven(WithTestThreads(Args), StdinFile, Environment);
}

// Every regular file below Root: its name relative to Root (UTF-8, "/" separators) and contents,
// sorted by name.
inline std::vector<std::pair<std::string, std::string>> Tree(const std::filesystem::path& Root) {
    std::vector<std::pair<std::string, std::string>> T;
    for (const auto& E : std::filesystem::recursive_directory_iterator(Root))
        if (E.is_regular_file()) {
            const std::u8string Name = std::filesystem::relative(E.path(), Root).generic_u8string();
            T.emplace_back(std::string(Name.begin(), Name.end()), Slurp(E.path()));
        }
    std::sort(T.begin(), T.end());
    return T;
}

#ifdef _WIN32
// Info-ZIP's zip and unzip are Linux programs, which a Windows test cannot start: what they make
// of the fixtures is made on the build machine before the tests (make_peer_references.sh).
inline const std::filesystem::path PeerReferences = KS_PEER_REFERENCES;
#endif

inline std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> L;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);)
        L.push_back(Line);
    return L;
}

} // namespace ks::test
