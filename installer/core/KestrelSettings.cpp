// KestrelSettings.cpp -- applies the installer window's component settings to Kestrel.
#include "installer/core/KestrelSettings.h"

#include "archive/KSProperties.h"
#include "archive/Kestrel.h"

namespace ks::inst {

void ApplyKestrelSettings(TKestrel& Kestrel) {
    for (const TComponentSetting& S : KestrelSettings)
        KSSetPropertyByName(Kestrel, S.Name, S.Value);
}

} // namespace ks::inst
