// TestNames.h -- names for the cases of parameterised tests: short, stable, unique, [A-Za-z0-9_].
//
// Without a name generator GoogleTest numbers the cases and shows each parameter as a dump of its
// bytes, pointers included, so the names say nothing and change from build to build. Every
// INSTANTIATE_TEST_SUITE_P of the tests names its cases with these helpers instead:
//
//     INSTANTIATE_TEST_SUITE_P(Modes, Overwrite, ::testing::ValuesIn(kCases),
//                              ks::test::NameFrom<&OverwriteCase::Label>());
//     INSTANTIATE_TEST_SUITE_P(Masks, FileMaskTable, ::testing::ValuesIn(kMasks),
//                              ks::test::UniqueNames([](const MaskCase& C) {
//                                  return ks::test::SpelledName(C.Name) + "_in_" +
//                                  ks::test::SpelledName(C.Mask);
//                              }));
//
// A name is cut to kMaxCaseName characters; two cases that end up with the same name get their
// index appended, so names stay unique without depending on anything but the table.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace ks::test {

// Longest case name: the full test name (prefix, suite, test and case) stays well under 140.
inline constexpr size_t kMaxCaseName = 60;

namespace detail {

inline bool IsNameChar(char32_t C) {
    return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z');
}

inline void AppendPart(std::string& Out, std::string_view Part) {
    if (!Out.empty() && Out.back() != '_')
        Out += '_';
    Out += Part;
}

inline std::string Finish(std::string Out) {
    while (!Out.empty() && Out.back() == '_')
        Out.pop_back();
    if (Out.size() > kMaxCaseName) {
        Out.resize(kMaxCaseName);
        while (!Out.empty() && Out.back() == '_')
            Out.pop_back();
    }
    return Out.empty() ? std::string("empty") : Out;
}

inline std::string Hex(unsigned Value, int Digits) {
    static const char Xd[] = "0123456789ABCDEF";
    std::string S(static_cast<size_t>(Digits), '0');
    for (int i = Digits - 1; i >= 0; --i, Value >>= 4)
        S[static_cast<size_t>(i)] = Xd[Value & 0xF];
    return S;
}

// Letters and digits are kept; a run of anything else becomes one underscore.
template <class Char> std::string Fragment(std::basic_string_view<Char> Text) {
    std::string Out;
    for (Char Ch : Text) {
        const auto C = static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(Ch));
        if (IsNameChar(C))
            Out += static_cast<char>(C);
        else if (!Out.empty() && Out.back() != '_')
            Out += '_';
    }
    return Finish(std::move(Out));
}

// Letters and digits are kept; the characters that matter in names and masks are spelled out;
// other ASCII characters separate; a code unit beyond ASCII is written as u and its hex value.
template <class Char> std::string Spelled(std::basic_string_view<Char> Text) {
    std::string Out;
    bool InWord = false;
    for (Char Ch : Text) {
        const auto C = static_cast<char32_t>(static_cast<std::make_unsigned_t<Char>>(Ch));
        if (IsNameChar(C)) {
            if (!InWord && !Out.empty())
                Out += '_';
            Out += static_cast<char>(C);
            InWord = true;
            continue;
        }
        InWord = false;
        switch (C) {
        case U'*':
            AppendPart(Out, "star");
            break;
        case U'?':
            AppendPart(Out, "qmark");
            break;
        case U'.':
            AppendPart(Out, "dot");
            break;
        case U'/':
            AppendPart(Out, "slash");
            break;
        case U'\\':
            AppendPart(Out, "backslash");
            break;
        case U':':
            AppendPart(Out, "colon");
            break;
        case U' ':
            AppendPart(Out, "blank");
            break;
        default:
            if (C >= 0x80)
                AppendPart(Out, "u" + Hex(static_cast<unsigned>(C), sizeof(Char) == 1 ? 2 : 4));
            else
                AppendPart(Out, "x" + Hex(static_cast<unsigned>(C), 2));
        }
    }
    return Finish(std::move(Out));
}

} // namespace detail

// Any text as a case name: "AES: data crosses" becomes "AES_data_crosses".
inline std::string CaseName(std::string_view Text) {
    return detail::Fragment(Text);
}
inline std::string CaseName(std::u16string_view Text) {
    return detail::Fragment(Text);
}

// Text whose punctuation is the point of the case (masks, stored names): "*.txt" becomes
// "star_dot_txt", the empty text "empty".
inline std::string SpelledName(std::string_view Text) {
    return detail::Spelled(Text);
}
inline std::string SpelledName(std::u16string_view Text) {
    return detail::Spelled(Text);
}

// A name generator from a function of the case; a name already given to another case of the
// same instantiation gets that case's index appended. GoogleTest asks once per test of the
// suite, so a case asked again keeps its name.
template <class Func> auto UniqueNames(Func NameOf) {
    auto Seen = std::make_shared<std::map<std::string, size_t>>();
    return [NameOf, Seen](const auto& Info) {
        std::string Name = CaseName(std::string_view(NameOf(Info.param)));
        const auto [It, Inserted] = Seen->emplace(Name, Info.index);
        if (!Inserted && It->second != Info.index)
            Name += "_" + std::to_string(Info.index);
        return Name;
    };
}

// A name generator from a text field of the case (its label): NameFrom<&Case::Label>().
template <auto Field> auto NameFrom() {
    return UniqueNames([](const auto& Param) {
        const auto& Value = Param.*Field;
        if constexpr (std::is_convertible_v<decltype(Value), std::u16string_view>)
            return CaseName(std::u16string_view(Value));
        else
            return CaseName(std::string_view(Value));
    });
}

} // namespace ks::test
