// WinTestScratch.h -- a fresh folder below the system's temporary folder for each test, removed
// afterwards, with its Windows name in UTF-8.
#pragma once

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "installer/win32/WinApi.h"
#include "installer/win32/WinUi.h"
#include "tests/support/ScratchFolder.h"

namespace ks::win::test {

class ScratchTest : public ks::test::ScratchFolderTest {
protected:
    ScratchTest() : ScratchFolderTest(std::filesystem::temp_directory_path() / "ks-wininst-tests") {}

    void SetUp() override {
        ScratchFolderTest::SetUp();
        Root = Utf8(Dir.wstring());
    }
    // The scratch folder + "\" + Rel, in UTF-8.
    AnsiString P(const AnsiString& Rel) const { return Root + "\\" + Rel; }

    AnsiString Root;
};

} // namespace ks::win::test
