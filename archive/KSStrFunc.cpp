// KSStrFunc.cpp -- the wildcard matcher and the character comparison it uses.
#include "archive/KSStrFunc.h"

#include <string_view>
#include <utility>
#include <vector>

#include "platform/KSStrings.h"

namespace ks {

namespace {

TKSString Folded(std::u16string_view V, bool bIgnoreCase) {
    TKSString R(V);
    if (bIgnoreCase)
        for (TKSChar& C : R)
            C = KSCharUpper(C);
    return R;
}

} // namespace

// The matcher's rules, written as a recursion, are: at entry, a pattern that is exactly "*.*"
// matches anything; then, step by step, a rest of exactly "*" matches anything (the only way a
// star takes every remaining character, or none at the end), an exhausted string or pattern ends
// the match, "?" takes one character, a letter must equal the string's, and a star tries the
// recursion after it on every non-empty rest of the string, each such call starting with the
// entry test again. Runs of stars are therefore not equivalent to one star ("a**" needs a
// character after "a"; "**.*" accepts any non-empty rest).
//
// Taken literally the recursion is exponential in the number of stars, and stored names reach
// the matcher as masks. It is evaluated here as a table over (string position i, pattern
// position j), one row per i from the end of the string backwards, so time is proportional to
// the product of the two lengths and memory to the pattern's length:
//   Step(i, j)  the loop from (i, j);
//   Entry(i, j) = rest of the pattern at j is "*.*" or Step(i, j)   (a call after a star);
//   Star(i, j)  = some k in [i, N) with Entry(k, j + 1)             (the star at j);
//               = i < N and (Entry(i, j + 1) or Star(i + 1, j)).
// A pattern without stars is compared directly.
bool WIsStrMatchPattern(TKSPChar StrPtr, TKSPChar PatternPtr, bool bIgnoreCase) {
    const std::u16string_view SV = StrPtr ? std::u16string_view(StrPtr) : std::u16string_view();
    const std::u16string_view PV = PatternPtr ? std::u16string_view(PatternPtr) : std::u16string_view();
    if (PV == u"*.*")
        return true;
    const TKSString S = Folded(SV, bIgnoreCase), P = Folded(PV, bIgnoreCase);
    const size_t N = S.size(), M = P.size();
    const auto Same = [&](size_t i, size_t j) { return P[j] == u'?' || P[j] == S[i]; };

    // The literal part before the first star is compared directly.
    size_t First = 0;
    while (First < M && P[First] != u'*') {
        if (First >= N || !Same(First, First))
            return false;
        ++First;
    }
    if (First == M)
        return N == M;

    const auto RestIsStar = [&](size_t j) { return j + 1 == M && P[j] == u'*'; };
    const auto RestIsStarDotStar = [&](size_t j) { return j + 3 == M && P.compare(j, 3, u"*.*") == 0; };
    // Rows i + 1 (Next...) and i (Cur...) of Step and Star, indexed by j.
    std::vector<uint8_t> NextStep(M + 1, 0), CurStep(M + 1, 0), NextStar(M + 1, 0), CurStar(M + 1, 0);
    for (size_t i = N + 1; i-- > First;) {
        for (size_t j = M + 1; j-- > First;) {
            bool Step;
            if (RestIsStar(j))
                Step = true;
            else if (i == N)
                Step = j == M;
            else if (j == M)
                Step = false;
            else if (P[j] == u'*')
                Step = false; // set below from Star
            else
                Step = Same(i, j) && NextStep[j + 1];
            bool Star = false;
            if (j < M && P[j] == u'*') {
                const bool EntryAfter = j + 1 <= M && (RestIsStarDotStar(j + 1) || CurStep[j + 1]);
                Star = i < N && (EntryAfter || NextStar[j]);
                if (!RestIsStar(j))
                    Step = Star;
            }
            CurStep[j] = Step;
            CurStar[j] = Star;
        }
        std::swap(NextStep, CurStep);
        std::swap(NextStar, CurStar);
    }
    return NextStep[First];
}

int32_t WideCompareStrL(const TKSString& S1, const TKSString& S2, int32_t MaxLength) {
    bool NotImplemented = false;
    const int R = KSLocaleCompareStrL(S1, S2, MaxLength, NotImplemented);
    if (NotImplemented)
        return DumbItDownFor95(S1, S2, NORM_IGNORECASE);
    return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

int32_t DumbItDownFor95(const TKSString& S1, const TKSString& S2, int32_t CmpFlags) {
    // Characters the ANSI code page cannot hold compare as its replacement character, as an 8-bit
    // comparison sees them.
    const int R = KSLocaleCompareAnsi(KSWideToAnsi(S1), KSWideToAnsi(S2), (CmpFlags & NORM_IGNORECASE) != 0);
    return R < 0 ? -1 : (R > 0 ? 1 : 0);
}

} // namespace ks
