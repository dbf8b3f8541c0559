// KSIcu.cpp -- loads ICU's common library at the first need (see KSIcu.h).
#include "platform/posix/KSIcu.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

// The names as the headers spell them after ICU's versioned renaming (u_toupper -> u_toupper_72).
#define KS_ICU_TEXT2(X) #X
#define KS_ICU_TEXT(X) KS_ICU_TEXT2(X)

namespace ks::posix {

namespace {

constexpr const char* kLibrary = "libicuuc.so." KS_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM);

[[noreturn]] void Missing(const char* What) {
    std::fprintf(stderr, "kestrel: cannot load %s from %s: %s\n", What, kLibrary, dlerror());
    std::abort();
}

template <typename F> void Find(void* Library, const char* Name, F& Out) {
    void* Symbol = dlsym(Library, Name);
    if (!Symbol)
        Missing(Name);
    Out = reinterpret_cast<F>(Symbol);
}

TKSIcu Load() {
    void* Library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!Library)
        Missing("the Unicode library");
    TKSIcu Icu;
    Find(Library, KS_ICU_TEXT(u_toupper), Icu.ToUpper);
    Find(Library, KS_ICU_TEXT(u_tolower), Icu.ToLower);
    Find(Library, KS_ICU_TEXT(ucnv_open), Icu.Open);
    Find(Library, KS_ICU_TEXT(ucnv_close), Icu.Close);
    Find(Library, KS_ICU_TEXT(ucnv_getMaxCharSize), Icu.MaxCharSize);
    Find(Library, KS_ICU_TEXT(ucnv_getMinCharSize), Icu.MinCharSize);
    Find(Library, KS_ICU_TEXT(ucnv_setFallback), Icu.SetFallback);
    Find(Library, KS_ICU_TEXT(ucnv_setToUCallBack), Icu.SetToUCallBack);
    Find(Library, KS_ICU_TEXT(ucnv_reset), Icu.Reset);
    Find(Library, KS_ICU_TEXT(ucnv_toUChars), Icu.ToUChars);
    Find(Library, KS_ICU_TEXT(UCNV_TO_U_CALLBACK_STOP), Icu.StopOnIllegal);
    return Icu; // the library stays loaded for the life of the process
}

} // namespace

const TKSIcu& KSIcu() {
    static const TKSIcu Icu = Load();
    return Icu;
}

} // namespace ks::posix
