// KSPrompts.cpp -- the current prompt implementation and the text formatting of the prompts.
#include "archive/KSPrompts.h"

#include <algorithm>
#include <atomic>

namespace ks {

namespace {

// Answers every box as closed and cancels the password dialog.
class TKSClosedPrompts final : public TKSPrompts {
public:
    TKSPromptButton ConfirmBox(TKSPromptKind, const AnsiString&, TKSPromptButtons) override { return pbNone; }
    bool PasswordInputQuery(const AnsiString&, const AnsiString&, AnsiString&) override { return false; }
};

// The fallback that KSGetPrompts returns while nothing is installed; it has static storage, so the
// reference handed out stays valid for the whole run.
TKSClosedPrompts gClosedPrompts;
// Null means nothing is installed; atomic so that one thread can install prompts while another
// fetches them.
std::atomic<TKSPrompts*> gCurrentPrompts{nullptr};

AnsiString ReplaceFirst(const AnsiString& Format, const char* Token, const AnsiString& Value) {
    const auto pos = Format.find(Token);
    if (pos == AnsiString::npos)
        return Format;
    AnsiString r = Format.substr(0, pos);
    r += Value;
    // Skips two characters, the length of either token; for example "disk #%d" with "3" gives
    // "disk #3".
    r += Format.substr(pos + 2);
    return r;
}

} // namespace

TKSPrompts& KSGetPrompts() {
    // Acquire pairs with the exchange in KSSetPrompts, so whatever was written into an object
    // before it was installed is seen here.
    TKSPrompts* p = gCurrentPrompts.load(std::memory_order_acquire);
    return p ? *p : gClosedPrompts;
}

TKSPrompts* KSSetPrompts(TKSPrompts* Prompts) {
    return gCurrentPrompts.exchange(Prompts, std::memory_order_acq_rel);
}

AnsiString KSFormatPrompt(const AnsiString& Format, const AnsiString& Value) {
    return ReplaceFirst(Format, "%s", Value);
}

AnsiString KSFormatPrompt(const AnsiString& Format, int64_t Value) {
    return ReplaceFirst(Format, "%d", std::to_string(Value));
}

AnsiString KSFormatPrompt(const char* Format, const AnsiString& Value) {
    return KSFormatPrompt(AnsiString(Format), Value);
}

AnsiString KSFormatPrompt(const char* Format, int64_t Value) {
    return KSFormatPrompt(AnsiString(Format), Value);
}

AnsiString KSFormatPromptAll(const char* Format, std::initializer_list<AnsiString> Values) {
    const AnsiString F(Format);
    AnsiString r;
    auto next = Values.begin();
    size_t from = 0;
    for (;;) {
        const size_t s = F.find("%s", from), d = F.find("%d", from);
        // find gives npos for an absent token, and npos is the largest size_t, so the minimum is
        // the earlier placeholder of either kind, npos only when neither remains.
        const size_t pos = std::min(s, d);
        if (pos == AnsiString::npos || next == Values.end())
            break;
        r.append(F, from, pos - from);
        r += *next++;
        // The search goes on in F past the token, never in r, so inserted text is not scanned
        // again; once placeholders run out, extra values are dropped.
        from = pos + 2;
    }
    r.append(F, from, AnsiString::npos);
    return r;
}

int KSMulDivRound(int A, int B, int C) {
    if (C == 0)
        return 0;
    const int64_t p = static_cast<int64_t>(A) * B;
    const int64_t q = p / C;
    const int64_t r = p % C;
    // Round half away from zero.
    const int64_t twice = 2 * (r < 0 ? -r : r);
    const int64_t absC = C < 0 ? -static_cast<int64_t>(C) : C;
    // The 64-bit quotient q is truncated toward zero, so a remainder of half the divisor or more
    // steps one further from zero: 5/2 gives q 2, r 1, twice 2 >= 2, so 3; -5/2 gives q -2, r -1
    // and, the signs differing, -3.
    if (twice >= absC)
        return static_cast<int>(q + (((p < 0) != (C < 0)) ? -1 : 1));
    return static_cast<int>(q);
}

TKSPasswordDialogLayout KSPasswordDialogLayout(int X, int Y) {
    TKSPasswordDialogLayout l{};
    // For X 7 and Y 16: width 7*180/4 = 315, height 16*63/8 = 126.
    l.ClientWidth = KSMulDivRound(X, 180, 4);
    l.ClientHeight = KSMulDivRound(Y, 63, 8);
    l.LabelLeft = KSMulDivRound(X, 8, 4);
    l.LabelTop = KSMulDivRound(Y, 8, 8);
    l.EditLeft = l.LabelLeft;
    l.EditTop = KSMulDivRound(Y, 19, 8);
    l.EditWidth = KSMulDivRound(X, 164, 4);
    l.ButtonTop = KSMulDivRound(Y, 41, 8);
    l.ButtonWidth = KSMulDivRound(X, 50, 4);
    l.ButtonHeight = KSMulDivRound(Y, 14, 8);
    l.OKLeft = KSMulDivRound(X, 38, 4);
    l.CancelLeft = KSMulDivRound(X, 92, 4);
    return l;
}

} // namespace ks
