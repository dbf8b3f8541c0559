// KestrelSettings.h -- the settings of the installer window's archive component Kestrel, stored
// with the window's layout and applied when the window is created. Both window faces apply this
// one table; settings it does not name keep the component's defaults.
#pragma once

namespace ks {
class TKestrel;
}

namespace ks::inst {

struct TComponentSetting {
    const char* Name;  // the published property's name ("Options.ShareMode")
    const char* Value; // its value in the text form the property names take
};

inline constexpr TComponentSetting KestrelSettings[] = {
    {"ExtractCorruptedFiles", "False"},
    {"CompressionLevel", "clFastest"},
    {"CompressionMode", "1"},
    {"SpanningMode", "smNone"},
    {"SpanningOptions.AdvancedNaming", "False"},
    {"SpanningOptions.VolumeSize", "vsAutoDetect"},
    {"Options.ShareMode", "smShareCompat"},
    {"Options.FlushBuffers", "True"},
    {"Options.OEMFileNames", "True"},
    {"InMemory", "False"},
    {"Zip64Mode", "zmDisabled"},
    {"UnicodeFilenames", "True"},
    {"EncryptionMethod", "caPkzipClassic"},
    // Stored with the layout as well; the property ignores assignments.
    {"CurrentVersion", "5.01 "},
};

// Applies every setting above to Kestrel through its property setters.
void ApplyKestrelSettings(TKestrel& Kestrel);

} // namespace ks::inst
