// KSPathCut.h -- the name, path and extension rules, written once for any string type.
//
// The engine cuts UTF-16 names (TKSString) and the installer UTF-8 ones (AnsiString) by the same
// rules: "\", "/" and the drive colon all delimit, so the name part starts after the last of
// them, and the extension is the part from the last "." of the name part, dot included. Only
// ASCII characters are looked at, so UTF-8 sequences pass whole. Each rule is one template; the
// string type is deduced from the argument, which must be that string type (not a pointer to
// characters), so a call reads the same on both sides.
#pragma once

#include <cstddef>
#include <type_traits>

namespace ks {

// Index just past the last "\", "/" or ":"; 0 when there is none.
template <typename TString> std::size_t KSNameStart(const TString& Path) {
    using TChar = typename TString::value_type;
    for (std::size_t I = Path.size(); I > 0; --I) {
        const TChar C = Path[I - 1];
        if (C == TChar('\\') || C == TChar('/') || C == TChar(':'))
            return I;
    }
    return 0;
}

// Index of the "." that starts the extension of the name part; TString::npos when there is none.
template <typename TString> std::size_t KSExtensionStart(const TString& Path) {
    using TChar = typename TString::value_type;
    const std::size_t Dot = Path.rfind(TChar('.'));
    if (Dot == TString::npos || Dot < KSNameStart(Path))
        return TString::npos;
    return Dot;
}

// The part after the last delimiter; the whole string when there is none.
template <typename TString> TString KSExtractFileName(const TString& FileName) {
    return FileName.substr(KSNameStart(FileName));
}

// Everything up to and including the last delimiter; empty when there is none.
template <typename TString> TString KSExtractFilePath(const TString& FileName) {
    return FileName.substr(0, KSNameStart(FileName));
}

// From the last "." of the name part, dot included; empty when there is none.
template <typename TString> TString KSExtractFileExt(const TString& FileName) {
    const std::size_t Dot = KSExtensionStart(FileName);
    return Dot == TString::npos ? TString() : FileName.substr(Dot);
}

// The name part without its extension.
template <typename TString> TString KSBaseName(const TString& FileName) {
    const std::size_t Start = KSNameStart(FileName);
    const std::size_t Dot = KSExtensionStart(FileName);
    return Dot == TString::npos ? FileName.substr(Start) : FileName.substr(Start, Dot - Start);
}

// FileName with its extension replaced by Ext (".zip"), or with Ext appended when it has none.
// Ext takes the string type of FileName, so a literal converts to it.
template <typename TString>
TString KSChangeFileExt(const TString& FileName, const std::type_identity_t<TString>& Ext) {
    const std::size_t Dot = KSExtensionStart(FileName);
    return Dot == TString::npos ? FileName + Ext : FileName.substr(0, Dot) + Ext;
}

} // namespace ks
