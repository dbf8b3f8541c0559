// UjMappa.h -- the new-folder dialog's decisions: the key filter, the button rule and the path
// that ShowUjMappa creates and returns.
#pragma once

#include <functional>
#include <vector>

#include "installer/core/OsServices.h"
#include "platform/KSTypes.h"

namespace ks::inst {

// The nine characters a folder name may not hold; typing one inserts nothing.
inline constexpr const char* ForbiddenNameChars = "\\/:*?\"<>|";
// The edit box holds at most this many characters, however they arrive.
inline constexpr size_t MaxNameLength = 20;

enum class TModalResult { None = 0, OK = 1, Cancel = 2 };

class IUjMappaView {
public:
    virtual ~IUjMappaView() = default;
    virtual void SetText(const AnsiString& Text) = 0; // edtMappa; fires edtMappaChange
    virtual AnsiString Text() const = 0;
    virtual void SetCreateEnabled(bool Enabled) = 0; // btnLetrehoz
    virtual bool CreateEnabled() const = 0;
    virtual void ClickCreate() = 0; // closes the dialog with OK
    virtual void ClickCancel() = 0; // closes the dialog with Cancel
    virtual TModalResult ShowModal() = 0;
};

// Key filter of edtMappa: a forbidden character becomes 0 (not inserted); Enter clicks
// btnLetrehoz when it is enabled; Escape clicks btnMegsem.
void edtMappaKeyPress(IUjMappaView& View, char32_t& Key);

// btnLetrehoz is enabled exactly when the text, trimmed of blanks and control characters, is
// not empty.
void edtMappaChange(IUjMappaView& View);

// Text that arrives in one piece (pasted, dropped), filtered exactly as if it were typed one
// character at a time: forbidden and control characters are not inserted, and characters beyond
// Room (what MaxNameLength leaves) are refused. UTF-8 in, UTF-8 out; Room counts characters.
AnsiString FilterNameInsert(const AnsiString& Inserted, size_t Room);

// The number of characters (not bytes) of a UTF-8 string.
size_t NameLength(const AnsiString& Text);

// An edit that turned the text Old into New (an insertion replacing a selection, as paste and
// drop do), with the inserted part filtered by FilterNameInsert. Cursor is the character
// position just after the kept insertion.
struct TNameEdit {
    AnsiString Text;
    size_t Cursor = 0;
};
TNameEdit FilterNameEdit(const AnsiString& Old, const AnsiString& New);

// A name made of dots alone ("." and ".." and the like, trailing blanks ignored) names the chosen
// folder or one above it, never a new folder inside it.
bool IsDotsOnlyName(const AnsiString& Name);

// Clears the edit box, shows the dialog modally and, on OK, creates aPath + separator + the typed
// name (untrimmed; doubled separators collapsed). Returns the created folder, or an empty string
// when the dialog was cancelled, the name is made of dots alone, or the folder could not be
// created.
AnsiString ShowUjMappa(const AnsiString& aPath, IUjMappaView& View, IOsServices& Os);

// Placement of the two labels under the edit box that list the forbidden characters.
//
// Label2 ("A névben nem szerepelhetnek a következő karakterek:") is word-wrapped at 8, 59,
// 209 x 26 and Label3 (the characters, bold) sits at 68, 73, on the line of Label2's last line.
// That holds while the font wraps Label2 into two lines whose second ends before Label3. Where
// the font's metrics make it wrap otherwise, the labels are sized from the measured text:
// Label2 widens (up to btnLetrehoz) to the narrowest width that keeps two lines, and Label3
// follows its last line one blank after it; when no width keeps Label3 clear of btnLetrehoz on
// that line, Label3 moves to a line of its own below Label2 and the dialog grows to hold it.
struct TLabelRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TLabelRect&) const = default;
};
struct TUjMappaLabels {
    TLabelRect Label2, Label3;
    int ClientHeight = 92;
    bool operator==(const TUjMappaLabels&) const = default;
};
// Width of a text in pixels, in Label2's font (Bold false) or Label3's (Bold true).
using TTextWidth = std::function<int(const AnsiString& Text, bool Bold)>;
inline constexpr const char* ForbiddenCharsCaption = "\\ / : * ? \" < > |";
inline constexpr const char* ForbiddenCharsIntro = "A névben nem szerepelhetnek a következő karakterek:";
TUjMappaLabels LayoutUjMappaLabels(const TTextWidth& Width, int LineHeight);

// Word-wraps Text greedily at blanks into lines no wider than MaxWidth (a word wider than
// MaxWidth stands on its own line).
std::vector<AnsiString> WrapWords(const AnsiString& Text, int MaxWidth, const TTextWidth& Width, bool Bold);

} // namespace ks::inst
