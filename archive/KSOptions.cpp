// KSOptions.cpp -- copying the option objects and the volume size classes.
#include "archive/KSOptions.h"

#include <atomic>

#include "archive/KSVolumeNumberInfo.h"

namespace ks {

// The dynamic_cast yields null for any source that is not a TKSOptions, so such a source is
// ignored. Copying onto itself is skipped. FInflater is copied as it stands, without going through
// SetInflater.
void TKSOptions::Assign(const TPersistent& Source) {
    const auto* S = dynamic_cast<const TKSOptions*>(&Source);
    if (!S || S == this)
        return;
    FStorePath = S->FStorePath;
    FRecurse = S->FRecurse;
    FShareMode = S->FShareMode;
    FOverwriteMode = S->FOverwriteMode;
    FCreateDirs = S->FCreateDirs;
    FReplaceReadOnly = S->FReplaceReadOnly;
    FSetAttributes = S->FSetAttributes;
    FSearchAttr = S->FSearchAttr;
    FFlushBuffers = S->FFlushBuffers;
    FOEMFileNames = S->FOEMFileNames;
    FThreads = S->FThreads;
    FNameEncoding = S->FNameEncoding;
    FRestoreLinks = S->FRestoreLinks;
    FInflater = S->FInflater;
}

namespace {
// The default is process-wide and starts at 1. It is atomic so that a read racing a
// KSSetDefaultThreads call gets one whole value.
std::atomic<int32_t> GDefaultThreads{1};
}

int32_t KSDefaultThreads() {
    return GDefaultThreads.load();
}

void KSSetDefaultThreads(int32_t Threads) {
    // Counts below 1 are stored as 1; for example 0 or -3 both store 1.
    GDefaultThreads.store(Threads < 1 ? 1 : Threads);
}

void TKSSpanningOptions::Assign(const TPersistent& Source) {
    const auto* S = dynamic_cast<const TKSSpanningOptions*>(&Source);
    if (!S || S == this)
        return;
    FAdvancedNaming = S->FAdvancedNaming;
    FFirstVolumeSize = S->FFirstVolumeSize;
    FVolumeSize = S->FVolumeSize;
    FCustomVolumeSize = S->FCustomVolumeSize;
    // This field has no accessor pair, so Assign is the only way it is copied.
    FSaveDirToFirstVolume = S->FSaveDirToFirstVolume;
}

void TKSSpanningOptions::SetCustomVolumeSize(int64_t V) {
    constexpr int64_t MinVolumeSize = 65536;
    // For example, 1000 is stored as 65536, while 70000 is kept.
    FCustomVolumeSize = V < MinVolumeSize ? MinVolumeSize : V;
}

int64_t TKSSpanningOptions::GetVolumeSize(const TKSVolumeNumberInfo& VolumeNumberInfo) const {
    // A FirstVolumeSize of 0 or below lets the first volume use the size class like the other
    // volumes.
    if (VolumeNumberInfo.FirstVolume() && FFirstVolumeSize > 0)
        return FFirstVolumeSize;
    switch (FVolumeSize) {
    case vsAutoDetect:
        return -1;
    case vsCustom:
        return FCustomVolumeSize;
    case vs1_44MB:
        return 1457664;
    // The larger classes are whole mebibytes: 100 × 1048576 = 104857600.
    case vs100MB:
        return 104857600;
    case vs200MB:
        return 209715200;
    case vs250MB:
        return 262144000;
    case vs600MB:
        return 629145600;
    case vs650MB:
        return 681574400;
    case vs700MB:
        return 734003200;
    case vs4700MB:
        // 4700 × 1048576 exceeds the int32 range, hence the LL suffix.
        return 4928307200LL;
    }
    // Any value outside the listed cases means no limit.
    return -1;
}

} // namespace ks
