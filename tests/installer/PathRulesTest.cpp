// The installer's 8-bit path cutting: the same rules as the engine's wide names, UTF-8 intact.
#include <gtest/gtest.h>

#include "installer/core/PathRules.h"

namespace ks::inst {
namespace {

TEST(InstallerPathRules, CutsNamesAsTheEngineDoes) {
    const struct {
        AnsiString In; // a string, as the templates deduce the type from it
        const char *Name, *Path, *Base, *AsZip;
    } Cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir\\", "file", "C:\\dir\\file.zip"},
        {"docs/sub/a.tar.gz", "a.tar.gz", "docs/sub/", "a.tar", "docs/sub/a.tar.zip"},
        {"C:file", "file", "C:", "file", "C:file.zip"},
        {"dir.d\\noext", "noext", "dir.d\\", "noext", "dir.d\\noext.zip"},
        {"dir\\", "", "dir\\", "", "dir\\.zip"},
        {"name.", "name.", "", "name", "name.zip"},
        {".hidden", ".hidden", "", "", ".zip"},
        {"", "", "", "", ".zip"},
        {"mixed/a\\b.c", "b.c", "mixed/a\\", "b", "mixed/a\\b.zip"},
        // "\xC3\xA9" is e-acute: multi-byte UTF-8 passes whole.
        {"/tmp/caf\xC3\xA9.d/m\xC3\xA9nu.txt", "m\xC3\xA9nu.txt", "/tmp/caf\xC3\xA9.d/", "m\xC3\xA9nu",
         "/tmp/caf\xC3\xA9.d/m\xC3\xA9nu.zip"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.In);
        EXPECT_EQ(KSExtractFileName(C.In), C.Name);
        EXPECT_EQ(KSExtractFilePath(C.In), C.Path);
        EXPECT_EQ(KSBaseName(C.In), C.Base);
        EXPECT_EQ(KSChangeFileExt(C.In, ".zip"), C.AsZip);
    }
}

} // namespace
} // namespace ks::inst
