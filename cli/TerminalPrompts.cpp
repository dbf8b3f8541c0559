// TerminalPrompts.cpp -- terminal and unattended answers to the engine's questions.
#include "cli/TerminalPrompts.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/KSConsole.h"

namespace ks::cli {

namespace {

// Called before every terminal prompt, set through KSSetBeforePromptHook; null means nothing runs
// first.
void (*gBeforePrompt)() = nullptr;
// Counts passwords read from the terminal; raised only when a line was actually read, and returned
// by KSPasswordsTyped.
int gPasswordsTyped = 0;

// One answer a prompt can offer: the label's bracketed letters are the short key, and the label
// without brackets is the whole word also accepted.
struct TChoice {
    TKSPromptButton Button;
    const char* Key; // what the user types
    const char* Label;
};

// Keys are distinct by case where needed: "y"/"n" for one file, "A"/"N" for all of them.
const TChoice kChoices[] = {
    {pbYes, "y", "[y]es"},      {pbNo, "n", "[n]o"},       {pbYesToAll, "A", "[A]ll"},
    {pbNoToAll, "N", "[N]one"}, {pbOK, "o", "[o]k"},       {pbCancel, "c", "[c]ancel"},
    {pbAbort, "a", "[a]bort"},  {pbRetry, "r", "[r]etry"}, {pbIgnore, "i", "[i]gnore"},
};

// Used only in the unattended report line; pbNone and any unlisted value give "none".
const char* ButtonName(TKSPromptButton B) {
    switch (B) {
    case pbOK:
        return "OK";
    case pbCancel:
        return "Cancel";
    case pbAbort:
        return "Abort";
    case pbRetry:
        return "Retry";
    case pbIgnore:
        return "Ignore";
    case pbYes:
        return "Yes";
    case pbNo:
        return "No";
    case pbNoToAll:
        return "No to All";
    case pbYesToAll:
        return "Yes to All";
    case pbNone:
        break;
    }
    return "none";
}

} // namespace

int KSPasswordsTyped() {
    return gPasswordsTyped;
}

void KSSetBeforePromptHook(void (*Hook)()) {
    gBeforePrompt = Hook;
}

// Asks on standard error until an answer matches an offered button; choices are listed in kChoices
// order, not the order of Buttons.
TKSPromptButton TTerminalPrompts::ConfirmBox(TKSPromptKind, const AnsiString& Text,
                                             TKSPromptButtons Buttons) {
    if (gBeforePrompt)
        gBeforePrompt();
    std::vector<const TChoice*> offered;
    for (const TChoice& c : kChoices)
        if (KSHasButton(Buttons, c.Button))
            offered.push_back(&c);
    // An unrecognised answer repeats the whole question rather than failing.
    for (;;) {
        std::string question = std::string(KSPromptTitle) + ": " + Text + "\n";
        for (size_t i = 0; i < offered.size(); ++i)
            question += (i ? ", " : "") + std::string(offered[i]->Label);
        question += "? ";
        KSWriteText(stderr, question);
        std::fflush(stderr);
        std::string line;
        // When no line can be read the prompt ends with pbNone; the newline keeps later output off
        // the prompt line.
        if (!KSReadConsoleLine(line, true)) {
            KSWriteText(stderr, "\n");
            return pbNone;
        }
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.erase(line.begin());
        // The exact key first (so "A" and "a" can mean different buttons), then the whole word.
        for (const TChoice* c : offered)
            if (line == c->Key)
                return c->Button;
        // Whole-word match ignores case: "[N]one" becomes "none", so "None" or "NONE" select
        // pbNoToAll, while the short key "N" was already matched exactly above.
        for (const TChoice* c : offered) {
            std::string word = c->Label;
            std::string plain;
            for (char ch : word)
                if (ch != '[' && ch != ']')
                    plain += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            std::string typed;
            for (char ch : line)
                typed += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            if (typed == plain)
                return c->Button;
        }
    }
}

// Returns false without changing Value when no line can be read; otherwise the typed line becomes
// Value unaltered.
bool TTerminalPrompts::PasswordInputQuery(const AnsiString& ACaption, const AnsiString& APrompt,
                                          AnsiString& Value) {
    if (gBeforePrompt)
        gBeforePrompt();
    KSPrintf(stderr, "%s\n%s", ACaption.c_str(), APrompt.c_str());
    std::fflush(stderr);
    std::string line;
    if (!KSReadConsoleLine(line, false)) {
        KSWriteText(stderr, "\n");
        return false;
    }
    Value = line;
    ++gPasswordsTyped;
    return true;
}

// Gives a fixed answer per kind, or pbNone when that answer is not among Buttons.
TKSPromptButton TUnattendedPrompts::ConfirmBox(TKSPromptKind Kind, const AnsiString& Text,
                                               TKSPromptButtons Buttons) {
    TKSPromptButton answer = pbNone;
    switch (Kind) {
    case TKSPromptKind::FileFailure:
        answer = pbIgnore;
        break;
    case TKSPromptKind::ConfirmOverwrite:
        answer = pbNo;
        break;
    case TKSPromptKind::VolumeRequest:
    case TKSPromptKind::DiskFull:
        answer = pbCancel;
        break;
    }
    if (!KSHasButton(Buttons, answer))
        answer = pbNone;
    // File failures and overwrite questions are answered silently; volume and disk-full requests
    // are reported on standard error with the chosen answer.
    if (Kind == TKSPromptKind::FileFailure || Kind == TKSPromptKind::ConfirmOverwrite)
        return answer;
    KSPrintf(stderr, "kestrel: not asked (standard input is not a terminal): %s -- answered %s\n",
             Text.c_str(), ButtonName(answer));
    return answer;
}

// Without a terminal no password is ever obtained, so the caller sees a refused prompt.
bool TUnattendedPrompts::PasswordInputQuery(const AnsiString&, const AnsiString&, AnsiString&) {
    return false;
}

} // namespace ks::cli
