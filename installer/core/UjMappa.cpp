// UjMappa.cpp -- the new-folder dialog's decisions: key filter, button rule, the folder it creates.
#include "installer/core/UjMappa.h"

#include <algorithm>
#include <cstring>

#include "installer/core/PathRules.h"

namespace ks::inst {

void edtMappaKeyPress(IUjMappaView& View, char32_t& Key) {
    // Key != 0 is needed because strchr would match the terminating zero; characters of 128 and
    // above never match the ASCII list and pass.
    if (Key != 0 && Key < 128 && std::strchr(ForbiddenNameChars, static_cast<int>(Key)) != nullptr)
        Key = 0;
    // Runs after the filter; Enter (13) only clicks an enabled button, and Key is left as it is.
    if (Key == 13 && View.CreateEnabled())
        View.ClickCreate();
    if (Key == 27)
        View.ClickCancel();
}

void edtMappaChange(IUjMappaView& View) {
    // A name of blanks alone, such as "   ", keeps the button disabled, though ShowUjMappa later
    // uses the untrimmed text.
    View.SetCreateEnabled(!TrimBlanks(View.Text()).empty());
}

namespace {
// Length of the UTF-8 sequence that starts with byte B (1 for a stray continuation byte, so that
// malformed text still advances).
size_t SeqLen(unsigned char B) {
    // Lead bytes from 0xF0, 0xE0 and 0xC0 start 4-, 3- and 2-byte sequences; continuation bytes
    // 0x80-0xBF count as 1.
    return B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
}
// Byte offset of character number N (the size when the text is shorter).
size_t ByteOfChar(const AnsiString& S, size_t N) {
    size_t I = 0;
    while (N > 0 && I < S.size()) {
        I += SeqLen(static_cast<unsigned char>(S[I]));
        --N;
    }
    return I < S.size() ? I : S.size();
}
} // namespace

size_t NameLength(const AnsiString& Text) {
    size_t N = 0;
    // Counts sequences, not bytes: "né" is 3 bytes but 2 characters.
    for (size_t I = 0; I < Text.size(); I += SeqLen(static_cast<unsigned char>(Text[I])))
        ++N;
    return N;
}

AnsiString FilterNameInsert(const AnsiString& Inserted, size_t Room) {
    AnsiString Out;
    // Room drops only for accepted characters, so refused ones do not use up the limit.
    for (size_t I = 0; I < Inserted.size() && Room > 0;) {
        // L is clamped so a truncated trailing sequence is never read past the end.
        const size_t L = std::min(SeqLen(static_cast<unsigned char>(Inserted[I])), Inserted.size() - I);
        const unsigned char C = static_cast<unsigned char>(Inserted[I]);
        // A typed control character (Enter, Tab, ...) inserts nothing either.
        const bool Refused =
            L == 1 && (C < 0x20 || C == 0x7F || std::strchr(ForbiddenNameChars, C) != nullptr);
        if (!Refused) {
            Out.append(Inserted, I, L);
            --Room;
        }
        I += L;
    }
    return Out;
}

TNameEdit FilterNameEdit(const AnsiString& Old, const AnsiString& New) {
    // The common head and tail, whole characters only; what lies between them in New was inserted
    // in place of what lies between them in Old.
    const size_t OldLen = NameLength(Old), NewLen = NameLength(New);
    size_t Head = 0;
    while (Head < OldLen && Head < NewLen) {
        const size_t A = ByteOfChar(Old, Head), B = ByteOfChar(New, Head);
        const size_t LA = ByteOfChar(Old, Head + 1) - A, LB = ByteOfChar(New, Head + 1) - B;
        if (Old.compare(A, LA, New, B, LB) != 0)
            break;
        ++Head;
    }
    size_t Tail = 0;
    // Tail is bounded by what Head leaves, so head and tail never overlap: Old "aa", New "aaa"
    // gives Head 2, Tail 0, Inserted "a".
    while (Tail < OldLen - Head && Tail < NewLen - Head) {
        const size_t A = ByteOfChar(Old, OldLen - Tail - 1), B = ByteOfChar(New, NewLen - Tail - 1);
        const size_t LA = ByteOfChar(Old, OldLen - Tail) - A, LB = ByteOfChar(New, NewLen - Tail) - B;
        if (Old.compare(A, LA, New, B, LB) != 0)
            break;
        ++Tail;
    }
    const AnsiString Before = Old.substr(0, ByteOfChar(Old, Head));
    const AnsiString After = Old.substr(ByteOfChar(Old, OldLen - Tail));
    const AnsiString Inserted =
        New.substr(ByteOfChar(New, Head), ByteOfChar(New, NewLen - Tail) - ByteOfChar(New, Head));
    const size_t Kept = Head + Tail;
    // When the kept characters already reach MaxNameLength, Room is 0 and nothing is inserted,
    // though the deletion still goes through.
    const AnsiString Filtered = FilterNameInsert(Inserted, Kept < MaxNameLength ? MaxNameLength - Kept : 0);
    TNameEdit R;
    R.Text = Before + Filtered + After;
    R.Cursor = Head + NameLength(Filtered);
    return R;
}

bool IsDotsOnlyName(const AnsiString& Name) {
    size_t E = Name.size();
    while (E > 0 && Name[E - 1] == ' ')
        --E;
    // An empty or all-blank name is not dots-only; blanks between dots are allowed, so ". ."
    // counts.
    if (E == 0)
        return false;
    for (size_t I = 0; I < E; ++I)
        if (Name[I] != '.' && Name[I] != ' ')
            return false;
    return true;
}

std::vector<AnsiString> WrapWords(const AnsiString& Text, int MaxWidth, const TTextWidth& Width, bool Bold) {
    std::vector<AnsiString> Lines;
    AnsiString Line;
    size_t I = 0;
    while (I < Text.size()) {
        // Splits on single blanks, so two blanks in a row give an empty word.
        size_t J = Text.find(' ', I);
        if (J == AnsiString::npos)
            J = Text.size();
        const AnsiString Word = Text.substr(I, J - I);
        const AnsiString Joined = Line.empty() ? Word : Line + " " + Word;
        // A line is flushed only when it is not empty, so a word wider than MaxWidth stays alone
        // on its line.
        if (!Line.empty() && Width(Joined, Bold) > MaxWidth) {
            Lines.push_back(Line);
            Line = Word;
        } else {
            Line = Joined;
        }
        I = J + 1;
    }
    // Empty text still yields one empty line.
    if (!Line.empty() || Lines.empty())
        Lines.push_back(Line);
    return Lines;
}

TUjMappaLabels LayoutUjMappaLabels(const TTextWidth& Width, int LineHeight) {
    // The described geometry, and the edge that the labels must keep clear of: btnLetrehoz at 240,
    // less a small gap.
    constexpr int Left = 8, Top = 59, DescWidth = 209, DescHeight = 26, L3Left = 68, L3Top = 73;
    constexpr int Right = 236, DescClient = 92, BottomMargin = 4;
    const int Blank = Width(" ", false);
    const int W3 = Width(ForbiddenCharsCaption, true);

    auto Overlaps = [](const TLabelRect& A, const TLabelRect& B) {
        return A.Left < B.Left + B.Width && B.Left < A.Left + A.Width && A.Top < B.Top + B.Height &&
               B.Top < A.Top + A.Height;
    };
    TUjMappaLabels Out;
    const std::vector<AnsiString> Desc = WrapWords(ForbiddenCharsIntro, DescWidth, Width, false);
    Out.Label2 = {Left, Top, DescWidth, DescHeight};
    Out.Label3 = {L3Left, L3Top, W3, LineHeight};
    // The first layout holds when the wrapped text fits 26 pixels of height, Label3 ends by 236,
    // and no wrapped line plus one blank overlaps Label3.
    bool Fits = static_cast<int>(Desc.size()) * LineHeight <= DescHeight && L3Left + W3 <= Right;
    for (size_t I = 0; Fits && I < Desc.size(); ++I)
        Fits = !Overlaps(
            {Left, Top + static_cast<int>(I) * LineHeight, Width(Desc[I], false) + Blank, LineHeight},
            Out.Label3);
    if (Fits)
        return Out;

    // Two lines with the characters after the second: the narrowest Label2 that allows it.
    for (int W = DescWidth; W <= Right - Left; ++W) {
        const std::vector<AnsiString> Lines = WrapWords(ForbiddenCharsIntro, W, Width, false);
        if (Lines.size() > 2)
            continue;
        const int L3 = Left + Width(Lines.back(), false) + Blank;
        if (L3 + W3 > Right)
            continue;
        const int N = static_cast<int>(Lines.size());
        Out.Label2 = {Left, Top, W, N * LineHeight};
        Out.Label3 = {L3, Top + (N - 1) * LineHeight, W3, LineHeight};
        // The dialog never shrinks below its 92-pixel client height.
        Out.ClientHeight = std::max(DescClient, Top + N * LineHeight + BottomMargin);
        return Out;
    }

    // The characters on a line of their own below the widest Label2.
    const int N = static_cast<int>(WrapWords(ForbiddenCharsIntro, Right - Left, Width, false).size());
    Out.Label2 = {Left, Top, Right - Left, N * LineHeight};
    Out.Label3 = {Left, Top + N * LineHeight, std::min(W3, Right - Left), LineHeight};
    Out.ClientHeight = std::max(DescClient, Out.Label3.Top + LineHeight + BottomMargin);
    return Out;
}

AnsiString ShowUjMappa(const AnsiString& aPath, IUjMappaView& View, IOsServices& Os) {
    AnsiString Result;
    View.SetText("");
    // Dots-only names are refused before anything is made, since "." or ".." would name an
    // existing folder and ForceDirectories would succeed.
    if (View.ShowModal() == TModalResult::OK && !IsDotsOnlyName(View.Text())) {
        // With aPath "/" and name "x" the join "//x" collapses to "/x".
        const AnsiString P = CollapseSeparators(aPath + PathDelim + View.Text());
        if (Os.ForceDirectories(P))
            Result = P;
    }
    return Result;
}

} // namespace ks::inst
