// PlatformTestUtil.h -- a scratch folder per test under the build tree.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/KSStrings.h"
#include "platform/KSTypes.h"
#include "tests/support/ScratchFolder.h"

namespace ks::test {

// A fresh folder per test below the build tree's scratch folder.
class ScratchTest : public ScratchFolderTest {
protected:
    ScratchTest() : ScratchFolderTest(KS_SCRATCH_DIR) {}

    // A path inside the scratch folder, as a native string and as a wide name.
    std::string Native(const std::string& Rel) const { return (Dir / Rel).string(); }
    TKSString Wide(const std::string& Rel) const { return Utf8ToWide(Native(Rel)); }

    void WriteFile(const std::string& Rel, const std::string& Content) const {
        std::ofstream(Native(Rel), std::ios::binary) << Content;
    }
    std::string ReadFile(const std::string& Rel) const {
        std::ifstream In(Native(Rel), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(In), {});
    }
};

} // namespace ks::test
