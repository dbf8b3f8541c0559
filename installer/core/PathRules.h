// PathRules.h -- the string rules the installer uses to join and cut paths.
//
// Paths are 8-bit strings (UTF-8) joined with the system's own separator, which the platform
// layer names: '\\' on Windows, '/' elsewhere. Cutting a name, folder or extension off a path
// follows the engine's rules, from platform/KSPathCut.h (KSExtractFileName, KSExtractFilePath,
// KSBaseName, KSChangeFileExt); this file holds the rules only the installer needs.
#pragma once

#include "platform/KSFiles.h"
#include "platform/KSTypes.h"

namespace ks::inst {

// The separator the installer joins paths with.
inline const char& PathDelim = KSNativePathSeparator;

// Every doubled separator replaced by a single one, so that joining to a root ("/" or "D:\")
// still gives one separator between the parts.
AnsiString CollapseSeparators(const AnsiString& Path);

// Everything up to and including the last native separator; empty when there is none.
AnsiString ExtractDirPart(const AnsiString& Path);

// ASCII upper case: only a-z change, so UTF-8 sequences pass through untouched.
AnsiString AsciiUpper(const AnsiString& S);

// S without leading and trailing blanks and control characters (every byte <= ' ').
AnsiString TrimBlanks(const AnsiString& S);

// Path with a separator at its end (unchanged when it has one).
AnsiString IncludeTrailingDelim(const AnsiString& Path);

} // namespace ks::inst
