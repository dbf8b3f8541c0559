// CliVersion.cpp -- the version line.
#include "cli/CliVersion.h"

#include <string>

#include "archive/KSInflater.h"
#include "cli/CliCommon.h"

#ifndef KS_PROJECT_VERSION
#error "KS_PROJECT_VERSION is defined by the build (the project's version)"
#endif

namespace ks::cli {

const char* KSInflaterName() {
    return ks::KSInflaterName(KSCliInflater());
}

const char* KSVersionLine() {
    // The engine's own version, which the archive format's "version made by" reflects.
    static const std::string Line =
        std::string("kestrel ") + KS_PROJECT_VERSION + ", engine 5.01, inflater " + KSInflaterName();
    return Line.c_str();
}

} // namespace ks::cli
