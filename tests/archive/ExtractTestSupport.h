// ExtractTestSupport.h -- opens test archives for the extraction, decompression and event tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "archive/KSBaseArchiver.h"
#include "archive/Kestrel.h"
#include "tests/support/ZipWriter.h"

namespace ks::test {

namespace fs = std::filesystem;

// An archive written to a fresh folder and opened read-only; Out() is a second fresh folder used
// as the extraction target.
class OpenedArchive {
public:
    explicit OpenedArchive(const Bytes& Zip) {
        FPath = FDir.Write("archive.zip", Zip);
        FOut = FDir.Path() / "out";
        std::filesystem::create_directories(FOut);
        Arc = std::make_unique<TKestrel>();
        Arc->SetFileName(FPath.u16string());
        Arc->SetBaseDir(FOut.u16string());
        Arc->OpenArchive(KSOpenModeReadOnly);
    }

    const std::filesystem::path& Out() const { return FOut; }
    const std::filesystem::path& Root() const { return FDir.Path(); }
    const std::filesystem::path& ArchivePath() const { return FPath; }
    std::filesystem::path OutFile(const std::string& Rel) const { return FOut / Rel; }

    std::unique_ptr<TKestrel> Arc;

private:
    TempDir FDir;
    std::filesystem::path FPath;
    std::filesystem::path FOut;
};

inline std::string ReadText(const std::filesystem::path& P) {
    const Bytes b = ReadFileBytes(P);
    return std::string(b.begin(), b.end());
}

// The attribute mask that selects every item, folders and hidden ones included.
inline constexpr int32_t kAllAttr = 10431;

// Writes Text as the whole of the file P, creating its folders first.
inline void WriteText(const std::filesystem::path& P, const std::string& Text) {
    std::filesystem::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Text;
}

// True when this system lets the test make symbolic links (Windows needs a privilege for them,
// Wine has none).
inline bool CanMakeLinks(const std::filesystem::path& Dir) {
    std::error_code Ec;
    std::filesystem::create_symlink(Dir / "link-probe-target", Dir / "link-probe", Ec);
    std::filesystem::remove(Dir / "link-probe");
    return !Ec;
}

} // namespace ks::test
