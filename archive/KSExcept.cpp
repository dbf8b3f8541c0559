// KSExcept.cpp -- composition of the engine's exception texts.
#include "archive/KSExcept.h"

#include <cstdio>

#include "archive/KSConst.h"
#include "platform/KSStrings.h"

namespace ks {

// A thin wrapper that keeps the archive code on one conversion routine.
std::string KSWideToUtf8(const TKSString& Text) {
    return WideToUtf8(Text);
}

// Checks the integer and wide alternatives in turn; whatever remains must be the 8-bit string,
// which is returned as is.
std::string TKSFormatArg::AsText() const {
    if (const auto* i = std::get_if<int64_t>(&FValue))
        return std::to_string(*i);
    if (const auto* w = std::get_if<TKSString>(&FValue))
        return KSWideToUtf8(*w);
    return std::get<AnsiString>(FValue);
}

// Walks the pattern once: a "%" at the very end is copied as is, "%%" yields one "%", and any
// other letter after "%" keeps the "%" and is copied on the next pass. Arguments are consumed in
// order, one per %s or %d.
std::string KSFormatMessage(std::string_view Pattern, std::initializer_list<TKSFormatArg> Args) {
    std::string Out;
    Out.reserve(Pattern.size() + 64);
    auto Next = Args.begin();
    for (size_t i = 0; i < Pattern.size(); ++i) {
        const char c = Pattern[i];
        if (c != '%' || i + 1 >= Pattern.size()) {
            Out.push_back(c);
            continue;
        }
        const char Conv = Pattern[i + 1];
        if (Conv == '%') {
            Out.push_back('%');
            ++i;
            continue;
        }
        if (Conv != 's' && Conv != 'd') {
            Out.push_back(c);
            continue;
        }
        ++i;
        // The argument is used up even when it does not fit. With "%d of %s" and ("abc", "x") the
        // result is "%d of x", because "abc" is spent on the %d.
        const TKSFormatArg* Arg = Next != Args.end() ? &*Next++ : nullptr;
        if (Arg && (Conv == 's' || Arg->IsInteger()))
            Out += Arg->AsText();
        else {
            // No fitting argument: keep the placeholder rather than invent a value.
            Out.push_back('%');
            Out.push_back(Conv);
        }
    }
    return Out;
}

std::string EKSException::ComposeMessage(TKSNativeError NativeErr,
                                         const std::initializer_list<TKSFormatArg>* Args,
                                         const TComponent* Component) {
    // The native code is mapped to an index into the message table, and that entry is the
    // unformatted text.
    const int32_t Code = KSErrorCodeOf(KSNativeCode(NativeErr));
    std::string Text = KSErrorMessages[static_cast<size_t>(Code)];
    // Only the constructor taking arguments passes them; the other keeps placeholders such as %s
    // in the text.
    if (Args)
        Text = KSFormatMessage(Text, *Args);
    // The component prefix is added after formatting, so a "%" in the component's name is never
    // taken for a placeholder.
    if (Component && !Component->Name().empty())
        Text = Component->Name() + ": " + Text;
    char Digits[16];
    // "%5d" pads with leading spaces, which the loop turns into zeros. Sixteen bytes hold any int
    // with its sign and the terminator.
    std::snprintf(Digits, sizeof Digits, "%5d", static_cast<int>(KSNativeCode(NativeErr)));
    for (char* p = Digits; *p; ++p)
        if (*p == ' ')
            *p = '0';
    return Text + " - Native error: " + Digits;
}

// ErrorCode and NativeError are derived exactly as ComposeMessage derives them, so the fields
// match the composed text.
EKSException::EKSException(TKSNativeError NativeErr, const TComponent* Component)
    : Exception(ComposeMessage(NativeErr, nullptr, Component)),
      ErrorCode(KSErrorCodeOf(KSNativeCode(NativeErr))), NativeError(KSNativeCode(NativeErr)) {}

EKSException::EKSException(TKSNativeError NativeErr, std::initializer_list<TKSFormatArg> Args,
                           const TComponent* Component)
    : Exception(ComposeMessage(NativeErr, &Args, Component)),
      ErrorCode(KSErrorCodeOf(KSNativeCode(NativeErr))), NativeError(KSNativeCode(NativeErr)) {}

} // namespace ks
