// DamageReport.h -- what loading the archive found lost or in doubt, told to the user once a verb
// has done its work: a rebuilt directory, the headers the rebuild left out, a directory holding
// more items than its end record counts, and (only as a note) bytes after the end of the archive.
#pragma once

#include "archive/Kestrel.h"

namespace ks::cli {

// Damage found while the directory loaded (exit status 1).
constexpr int KSExitDamaged = 1;

// Reports the damage of Arc's directory on standard error and returns the verb's exit status
// ExitCode, raised to KSExitDamaged when the directory is damaged.
int KSReportDamage(const TKestrel& Arc, int ExitCode);

} // namespace ks::cli
