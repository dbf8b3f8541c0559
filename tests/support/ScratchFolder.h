// ScratchFolder.h -- a fresh folder for each test, named after the test and removed afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include <gtest/gtest.h>

namespace ks::test {

// Dir is Base/<suite>.<test> ("/" of parameterised names becomes "_"), emptied before the test
// and removed after it, read-only leftovers included.
class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(std::filesystem::path Base) : FBase(std::move(Base)) {}

    void SetUp() override {
        const auto* Info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string Name = std::string(Info->test_suite_name()) + "." + Info->name();
        for (char& C : Name)
            if (C == '/')
                C = '_';
        Dir = FBase / Name;
        // A leftover of an earlier run that cannot be removed (a tree deeper than the system's
        // classic path limit, say) must not decide this run: take a fresh folder beside it.
        std::error_code Ec;
        std::filesystem::remove_all(Dir, Ec);
        for (int N = 1; std::filesystem::exists(Dir, Ec); ++N)
            Dir = FBase / (Name + "." + std::to_string(N));
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        std::error_code Ec;
        // Restore write permission first, so that read-only leftovers can be removed.
        for (auto& E : std::filesystem::recursive_directory_iterator(Dir, Ec))
            std::filesystem::permissions(E.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, Ec);
        std::filesystem::remove_all(Dir, Ec);
    }

    std::filesystem::path Dir;

private:
    std::filesystem::path FBase;
};

} // namespace ks::test
