// PathRules.cpp -- the string rules the installer uses to join and cut paths.
#include "installer/core/PathRules.h"

namespace ks::inst {

// Keeps a separator only when the last kept character is not one, so a run of any length, at the
// start as well, shrinks to one: "/home//x" gives "/home/x".
AnsiString CollapseSeparators(const AnsiString& Path) {
    AnsiString Out;
    Out.reserve(Path.size());
    for (char C : Path) {
        if (C == PathDelim && !Out.empty() && Out.back() == PathDelim)
            continue;
        Out.push_back(C);
    }
    return Out;
}

AnsiString ExtractDirPart(const AnsiString& Path) {
    const size_t Pos = Path.rfind(PathDelim);
    // Pos + 1 keeps the separator itself: "/a/b.txt" gives "/a/", and a path with no separator
    // gives "".
    return Pos == AnsiString::npos ? AnsiString() : Path.substr(0, Pos + 1);
}

AnsiString AsciiUpper(const AnsiString& S) {
    AnsiString Out = S;
    for (char& C : Out)
        if (C >= 'a' && C <= 'z')
            C = static_cast<char>(C - 'a' + 'A');
    return Out;
}

AnsiString TrimBlanks(const AnsiString& S) {
    size_t B = 0, E = S.size();
    // The byte is tested unsigned, so UTF-8 bytes above 0x7F never count as blanks even where char
    // is signed.
    auto Blank = [](char C) { return static_cast<unsigned char>(C) <= ' '; };
    while (B < E && Blank(S[B]))
        ++B;
    while (E > B && Blank(S[E - 1]))
        --E;
    return S.substr(B, E - B);
}

// An empty path becomes the separator alone.
AnsiString IncludeTrailingDelim(const AnsiString& Path) {
    if (!Path.empty() && Path.back() == PathDelim)
        return Path;
    return Path + PathDelim;
}

} // namespace ks::inst
