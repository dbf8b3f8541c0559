// CliVersion.h -- what "kestrel --version" names: the tool, the engine and the inflater.
#pragma once

namespace ks::cli {

// "kestrel <project version>, engine 5.01, inflater <name>" (no line end).
const char* KSVersionLine();

// The name of the inflater that decompresses deflated items, as the version line shows it. The
// one place the tool learns it: the engine inflates with zlib.
const char* KSInflaterName();

} // namespace ks::cli
