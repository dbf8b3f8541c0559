// KSPathCut.h -- where a path's name part and extension start, for any string type.
//
// The engine cuts UTF-16 names and the installer UTF-8 ones by the same rules: the name part
// starts after the last "\", "/" or ":" (a drive prefix), and the extension is the part from the
// last "." of the name part. Only ASCII characters are looked at, so UTF-8 sequences pass whole.
#pragma once

#include <cstddef>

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

} // namespace ks
