// KSIcu.h -- ICU's functions, the library loaded at their first use.
//
// Only names outside ASCII need ICU (case mapping of such names, the tables of names stored in a
// DOS or Windows code page), and most runs meet none: a library loaded at start cost every run
// some 800 KiB of resident memory and its relocations. The library of the version the build was
// compiled against is loaded by its versioned name, and its functions are found by their
// versioned names, as the linker would have found them.
#pragma once

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

namespace ks::posix {

struct TKSIcu {
    decltype(&u_toupper) ToUpper = nullptr;
    decltype(&u_tolower) ToLower = nullptr;
    decltype(&ucnv_open) Open = nullptr;
    decltype(&ucnv_close) Close = nullptr;
    decltype(&ucnv_getMaxCharSize) MaxCharSize = nullptr;
    decltype(&ucnv_getMinCharSize) MinCharSize = nullptr;
    decltype(&ucnv_setFallback) SetFallback = nullptr;
    decltype(&ucnv_setToUCallBack) SetToUCallBack = nullptr;
    decltype(&ucnv_reset) Reset = nullptr;
    decltype(&ucnv_toUChars) ToUChars = nullptr;
    UConverterToUCallback StopOnIllegal = nullptr; // UCNV_TO_U_CALLBACK_STOP
};

// The functions, loaded on the first call. When the library or one of them cannot be found, the
// process ends with a message, as it would have at start had the library been linked.
const TKSIcu& KSIcu();

} // namespace ks::posix
