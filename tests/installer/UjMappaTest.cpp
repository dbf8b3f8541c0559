// The new-folder dialog's key filter, button rule and created path.
#include <gtest/gtest.h>

#include "InstallerFakes.h"
#include "installer/core/UjMappa.h"

namespace ks::inst::test {
namespace {

class FakeDialog : public IUjMappaView {
public:
    AnsiString Typed; // what the user types while the dialog is shown
    TModalResult Answer = TModalResult::OK;
    AnsiString Edit;
    bool Enabled = true;
    std::vector<AnsiString> Clicks;

    void SetText(const AnsiString& T) override {
        Edit = T;
        edtMappaChange(*this);
    }
    AnsiString Text() const override { return Edit; }
    void SetCreateEnabled(bool E) override { Enabled = E; }
    bool CreateEnabled() const override { return Enabled; }
    void ClickCreate() override { Clicks.push_back("Letrehoz"); }
    void ClickCancel() override { Clicks.push_back("Megsem"); }
    TModalResult ShowModal() override {
        EXPECT_EQ(Edit, "");
        EXPECT_FALSE(Enabled); // cleared text disables the button before the dialog shows
        SetText(Typed);
        return Answer;
    }
};

struct CreateCase {
    const char* Name;
    AnsiString Parent, Typed;
    TModalResult Answer;
    bool Exists, Fails;
    AnsiString Result;
};

void PrintTo(const CreateCase& C, std::ostream* Os) {
    *Os << C.Name;
}

class ShowUjMappaTest : public ::testing::TestWithParam<CreateCase> {};

TEST_P(ShowUjMappaTest, ReturnsTheCreatedFolder) {
    const CreateCase& C = GetParam();
    FakeOs Os;
    FakeDialog Dlg;
    Dlg.Typed = C.Typed;
    Dlg.Answer = C.Answer;
    const AnsiString Want = C.Result.empty() ? C.Parent + Native("/") + C.Typed : C.Result;
    if (C.Exists)
        Os.Dirs.insert(Want);
    if (C.Fails)
        Os.FailCreate.insert(Want);
    EXPECT_EQ(ShowUjMappa(C.Parent, Dlg, Os), C.Fails || C.Answer != TModalResult::OK ? "" : C.Result);
    if (C.Answer != TModalResult::OK) {
        EXPECT_TRUE(Os.Created.empty());
    } else
        EXPECT_EQ(Os.Created, std::vector<AnsiString>{Want});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShowUjMappaTest,
    ::testing::Values(
        CreateCase{"BelowFolder", Native("/home/u"), "uj", TModalResult::OK, false, false,
                   Native("/home/u/uj")},
        CreateCase{"RootParent", Native("/"), "uj", TModalResult::OK, false, false, Native("/uj")},
        CreateCase{"ParentWithSeparator", Native("/home/u/"), "uj", TModalResult::OK, false, false,
                   Native("/home/u/uj")},
        CreateCase{"Untrimmed", Native("/home/u"), " uj ", TModalResult::OK, false, false,
                   Native("/home/u/ uj ")},
        CreateCase{"Hungarian", Native("/home/u"), "Árvíztűrő", TModalResult::OK, false, false,
                   Native("/home/u/Árvíztűrő")},
        CreateCase{"Existing", Native("/home/u"), "van", TModalResult::OK, true, false,
                   Native("/home/u/van")},
        CreateCase{"CreationFails", Native("/home/u"), "nem", TModalResult::OK, false, true,
                   Native("/home/u/nem")},
        CreateCase{"Cancelled", Native("/home/u"), "uj", TModalResult::Cancel, false, false, ""},
        CreateCase{"Closed", Native("/home/u"), "uj", TModalResult::None, false, false, ""}),
    [](const auto& I) { return std::string(I.param.Name); });

TEST(UjMappaKeys, ForbiddenCharactersAreNotInserted) {
    for (char C : AnsiString("\\/:*?\"<>|")) {
        FakeDialog Dlg;
        char32_t Key = static_cast<unsigned char>(C);
        edtMappaKeyPress(Dlg, Key);
        EXPECT_EQ(Key, 0U) << C;
        EXPECT_TRUE(Dlg.Clicks.empty());
    }
    for (char32_t Allowed : {U'a', U' ', U'.', U'-', U'é', U'ő'}) {
        FakeDialog Dlg;
        char32_t Key = Allowed;
        edtMappaKeyPress(Dlg, Key);
        EXPECT_EQ(Key, Allowed);
    }
}

TEST(UjMappaKeys, EnterAndEscape) {
    struct {
        char32_t Key;
        bool Enabled;
        std::vector<AnsiString> Clicks;
    } Cases[] = {{13, true, {"Letrehoz"}}, {13, false, {}}, {27, true, {"Megsem"}}, {27, false, {"Megsem"}}};
    for (const auto& C : Cases) {
        FakeDialog Dlg;
        Dlg.Enabled = C.Enabled;
        char32_t Key = C.Key;
        edtMappaKeyPress(Dlg, Key);
        EXPECT_EQ(Dlg.Clicks, C.Clicks) << static_cast<int>(C.Key) << " enabled " << C.Enabled;
    }
}

TEST(UjMappaChange, ButtonFollowsTheTrimmedText) {
    struct {
        AnsiString Text;
        bool Enabled;
    } Cases[] = {{"", false}, {"   ", false}, {"\t \x01", false}, {" a ", true}, {"a", true}, {"é", true}};
    for (const auto& C : Cases) {
        FakeDialog Dlg;
        Dlg.Edit = C.Text;
        edtMappaChange(Dlg);
        EXPECT_EQ(Dlg.Enabled, C.Enabled) << "[" << C.Text << "]";
    }
}

// Names made of dots alone would name the chosen folder or one above it: nothing is created or
// returned. Names that merely contain dots are ordinary names.
TEST(ShowUjMappaDots, DotNamesNeverLeaveTheChosenFolder) {
    struct {
        AnsiString Typed;
        bool Refused;
    } Cases[] = {{".", true},   {"..", true},   {"...", true},  {".. ", true}, {". .", true},
                 {" ..", true}, {"..a", false}, {"a..", false}, {".a", false}, {"a.b", false}};
    for (const auto& C : Cases) {
        FakeOs Os;
        FakeDialog Dlg;
        Dlg.Typed = C.Typed;
        const AnsiString Got = ShowUjMappa(Native("/home/u/x"), Dlg, Os);
        if (C.Refused) {
            EXPECT_EQ(Got, "") << "[" << C.Typed << "]";
            EXPECT_TRUE(Os.Created.empty()) << "[" << C.Typed << "]";
        } else {
            EXPECT_EQ(Got, Native("/home/u/x/") + C.Typed);
        }
    }
}

// Pasted or dropped text goes through the same filter as typed text: forbidden and control
// characters are dropped, and the characters beyond the length limit are refused, counted in
// characters (not bytes) and counted after the filtering.
TEST(UjMappaPaste, InsertedTextIsFilteredAsTyped) {
    struct {
        AnsiString Inserted;
        size_t Room;
        AnsiString Kept;
    } Cases[] = {
        {"../x/y:z*?", 20, "..xyz"},
        {"a\\b/c:d*e?f\"g<h>i|j", 20, "abcdefghij"},
        {"sor\r\nmásik\tx", 20, "sormásikx"},
        {"árvíztűrő tükörfúrógép", 20, "árvíztűrő tükörfúróg"},
        {"**********abcdefghijklmnopqrstuvwxyz", 20, "abcdefghijklmnopqrst"},
        {"abc", 2, "ab"},
        {"abc", 0, ""},
        {"", 5, ""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(FilterNameInsert(C.Inserted, C.Room), C.Kept) << C.Inserted;
    EXPECT_EQ(NameLength("árvíztűrő"), 9U);
}

// An edit is what the edit box did to its text (paste over a selection, drop at the cursor);
// only the inserted part is filtered, what was there stays, and the cursor follows the insertion.
TEST(UjMappaPaste, EditsKeepTheTextAroundTheInsertion) {
    struct {
        AnsiString Old, New, Text;
        size_t Cursor;
    } Cases[] = {
        {"", "../x/y:z*?", "..xyz", 5},
        {"ab", "a:*?b", "ab", 1},
        {"ab", "a<x>b", "axb", 2},
        {"mappa", "map/pa", "mappa", 3},
        {"régi név", "új név", "új név", 2}, // selection replaced
        {"0123456789abcdefgh", "0123456789abcdefghXYZW", "0123456789abcdefghXY", 20},
        {"0123456789abcdefgh", "XYZW0123456789abcdefgh", "XY0123456789abcdefgh", 2},
        {"ő", "őő", "őő", 2},   // whole characters only
        {"abc", "ac", "ac", 1}, // deletion passes
        {"same", "same", "same", 4},
    };
    for (const auto& C : Cases) {
        const TNameEdit E = FilterNameEdit(C.Old, C.New);
        EXPECT_EQ(E.Text, C.Text) << C.Old << " -> " << C.New;
        EXPECT_EQ(E.Cursor, C.Cursor) << C.Old << " -> " << C.New;
    }
}

// Text widths of a font where every character is Tenths / 10 pixels wide (bold characters one
// pixel more).
TTextWidth FixedWidth(int Tenths) {
    return [Tenths](const AnsiString& T, bool Bold) {
        return static_cast<int>(NameLength(T)) * (Tenths + (Bold ? 10 : 0)) / 10;
    };
}

// "A névben nem szerepelhetnek a következő karakterek:" has 51 characters; up to "következő" 39.
TEST(UjMappaLabels, DescribedGeometryWhereTheTextFits) {
    struct {
        int Tenths;
        int Label3Width;
    } Cases[] = {
        {40, 17 * 5}, // one line of 204 pixels; the characters on the line below
        {50, 17 * 6}, // "karakterek:" alone on the second line ends at 8 + 55 + a blank = 68
    };
    for (const auto& C : Cases) {
        const TUjMappaLabels L = LayoutUjMappaLabels(FixedWidth(C.Tenths), 13);
        EXPECT_EQ(L.Label2, (TLabelRect{8, 59, 209, 26})) << C.Tenths;
        EXPECT_EQ(L.Label3, (TLabelRect{68, 73, C.Label3Width, 13})) << C.Tenths;
        EXPECT_EQ(L.ClientHeight, 92);
    }
}

TEST(UjMappaLabels, LabelsFollowTheMeasuredText) {
    // 5.5 pixels a character: "következő" ends at 214 and wraps at 209. Label2 widens to 214 and
    // the characters follow "karakterek:" (60 pixels) one blank (5) after it, on its line.
    TUjMappaLabels L = LayoutUjMappaLabels(FixedWidth(55), 13);
    EXPECT_EQ(L.Label2, (TLabelRect{8, 59, 214, 26}));
    EXPECT_EQ(L.Label3, (TLabelRect{8 + 60 + 5, 72, 17 * 65 / 10, 13}));
    EXPECT_EQ(L.ClientHeight, 92);
    // Taller lines: Label2 is as tall as its two lines, and the dialog grows to hold them.
    L = LayoutUjMappaLabels(FixedWidth(55), 16);
    EXPECT_EQ(L.Label2, (TLabelRect{8, 59, 214, 32}));
    EXPECT_EQ(L.Label3.Top, 75);
    EXPECT_EQ(L.ClientHeight, 59 + 32 + 4);
    // 6 pixels: "következő karakterek:" (126 pixels) is the second line at every width up to
    // btnLetrehoz, and the bold characters (119) do not fit after it: they get a line of their
    // own below Label2.
    L = LayoutUjMappaLabels(FixedWidth(60), 13);
    EXPECT_EQ(L.Label2, (TLabelRect{8, 59, 228, 26}));
    EXPECT_EQ(L.Label3, (TLabelRect{8, 85, 119, 13}));
    EXPECT_EQ(L.ClientHeight, 85 + 13 + 4);
}

// Any font: nothing overlaps, Label2's lines all show, and every label stays left of
// btnLetrehoz (240) and inside the dialog.
TEST(UjMappaLabels, NothingOverlapsWhateverTheFont) {
    for (int Tenths = 30; Tenths <= 120; Tenths += 5) {
        for (int Lh : {11, 13, 15, 17}) {
            const TTextWidth W = FixedWidth(Tenths);
            const TUjMappaLabels L = LayoutUjMappaLabels(W, Lh);
            const std::vector<AnsiString> Lines = WrapWords(ForbiddenCharsIntro, L.Label2.Width, W, false);
            SCOPED_TRACE(testing::Message() << "tenths " << Tenths << " line height " << Lh);
            EXPECT_GE(L.Label2.Height, static_cast<int>(Lines.size()) * Lh);
            EXPECT_LE(L.Label2.Left + L.Label2.Width, 240);
            EXPECT_LE(L.Label3.Left + L.Label3.Width, 240);
            EXPECT_GE(L.ClientHeight, L.Label3.Top + L.Label3.Height);
            EXPECT_GE(L.ClientHeight, L.Label2.Top + L.Label2.Height);
            for (size_t I = 0; I < Lines.size(); ++I) {
                const int Top = L.Label2.Top + static_cast<int>(I) * Lh;
                const bool SameRows = Top < L.Label3.Top + L.Label3.Height && L.Label3.Top < Top + Lh;
                if (SameRows) {
                    EXPECT_LT(L.Label2.Left + W(Lines[I], false), L.Label3.Left) << Lines[I];
                }
            }
        }
    }
}

TEST(UjMappaLabels, WrapBreaksAtBlanksOnly) {
    const TTextWidth W = FixedWidth(10);
    EXPECT_EQ(WrapWords("ab cd ef", 5, W, false), (std::vector<AnsiString>{"ab cd", "ef"}));
    EXPECT_EQ(WrapWords("abcdefgh ij", 5, W, false), (std::vector<AnsiString>{"abcdefgh", "ij"}));
    EXPECT_EQ(WrapWords("", 5, W, false), (std::vector<AnsiString>{""}));
}

} // namespace
} // namespace ks::inst::test
