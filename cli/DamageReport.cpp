// DamageReport.cpp -- the report of directory damage (see DamageReport.h).
#include "cli/DamageReport.h"

#include <algorithm>
#include <cinttypes>

#include "archive/KSDirManager.h"
#include "platform/KSConsole.h"

namespace ks::cli {

namespace {

// The return after the switch covers a Reason outside the three named values.
const char* DropText(TKSDropReason Reason) {
    switch (Reason) {
    case TKSDropReason::BeyondEnd:
        return "its name or data reaches past the end of the file";
    case TKSDropReason::NoName:
        return "it has no name";
    case TKSDropReason::NoDescriptor:
        return "the record of its size that follows its data is missing";
    }
    return "unreadable";
}

} // namespace

int KSReportDamage(const TKestrel& Arc, int ExitCode) {
    // Without a directory manager nothing was loaded to report on, and the status passes through
    // unchanged.
    if (!Arc.DMHandle)
        return ExitCode;
    const TKSDirDamage& D = Arc.DMHandle->Damage();
    if (D.Rebuilt)
        KSPrintf(stderr, "kestrel: the archive is damaged: its directory was rebuilt from the item headers, "
                         "items may be missing\n");
    for (const TKSDirDamage::TDropped& Item : D.Dropped)
        KSPrintf(stderr, "kestrel: the item at offset %" PRId64 " was left out: %s\n", Item.Position,
                 DropText(Item.Reason));
    if (D.CountMismatch())
        KSPrintf(stderr,
                 "kestrel: the archive is damaged: its directory holds %" PRIu64
                 " items, its end record counts %" PRIu64 "\n",
                 D.RecordsRead, D.DeclaredCount);
    if (D.TrailingBytes > 0)
        KSPrintf(stderr, "kestrel: note: %" PRId64 " bytes after the end of the archive were ignored\n",
                 D.TrailingBytes);
    // Damage can only raise the status: with KSExitDamaged at 1, ExitCode 0 becomes 1, while 1 and
    // 2 stay as they are.
    return D.IsDamaged() ? std::max(ExitCode, KSExitDamaged) : ExitCode;
}

} // namespace ks::cli
