// KSPathRules.cpp -- name and path rules that need no file-system access.
#include "platform/KSFiles.h"
#include "platform/KSStrings.h"

namespace ks {

namespace {

// Both backslash and forward slash count as separators, so UNC-style names written with either
// slash are recognised.
bool IsSeparator(TKSChar C) {
    return C == u'\\' || C == u'/';
}

} // namespace

// An empty Dir falls back to CurDir, and a backslash is added unless one is already last: Dir ""
// with CurDir "C:\Work" gives "C:\Work\", and both empty give "\".
TKSString GetSlashedDir(const TKSString& Dir, const TKSString& CurDir) {
    TKSString R = Dir.empty() ? CurDir : Dir;
    if (R.empty() || R.back() != u'\\')
        R.push_back(u'\\');
    return R;
}

TKSString KSExtractFileDrive(const TKSString& FileName) {
    if (FileName.size() >= 2 && FileName[1] == u':' &&
        ((FileName[0] >= u'A' && FileName[0] <= u'Z') || (FileName[0] >= u'a' && FileName[0] <= u'z')))
        return FileName.substr(0, 2);
    // \\server\share: up to (not including) the separator after the share name.
    if (FileName.size() >= 2 && IsSeparator(FileName[0]) && IsSeparator(FileName[1])) {
        // Parts counts separators after the leading pair, and the second one ends the drive:
        // "\\srv\share\dir" gives "\\srv\share", while "\\srv\share" comes back whole.
        std::size_t I = 2;
        int Parts = 0;
        while (I < FileName.size()) {
            if (IsSeparator(FileName[I]) && ++Parts == 2)
                break;
            ++I;
        }
        return FileName.substr(0, I);
    }
    return TKSString();
}

bool IsFloppyDrive(const TKSString& FileName) {
    // The drive is upper-cased so that "a:\x" matches as well as "A:\x".
    const TKSString Drive = KSUpperCase(KSExtractFileDrive(FileName));
    return Drive == u"A:" || Drive == u"B:";
}

AnsiString KSToNativePath(const TKSString& FileName) {
    // Bytes can be swapped in place because a backslash byte never occurs inside a multi-byte
    // UTF-8 sequence.
    AnsiString R = WideToUtf8(FileName);
    for (char& C : R)
        if (C == '\\')
            C = '/';
    return R;
}

TKSString KSFromNativePath(const AnsiString& NativeName) {
    // No separator conversion is made on the way back; the native name keeps its forward slashes.
    return Utf8ToWide(NativeName);
}

} // namespace ks
