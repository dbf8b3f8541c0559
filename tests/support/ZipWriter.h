// ZipWriter.h -- the ZIP writer as the tests use it, with the damage helpers that turn a finished
// archive into the broken variants the engine must survive, and a temporary folder.
//
// The writer itself (tools/zipwriter) is shared with the build tools; its names are brought into
// ks::test here so that tests say test::ZipWriter, test::EntryOptions, test::Bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "archive/ZipRecords.h"
#include "tools/zipwriter/ZipWriter.h"

namespace ks::test {

using zipwriter::AesOptions;
using zipwriter::ArchiveLayout;
using zipwriter::Bytes;
using zipwriter::Crc32;
using zipwriter::Deflate;
using zipwriter::EntryInfo;
using zipwriter::EntryLayout;
using zipwriter::EntryOptions;
using zipwriter::FinishOptions;
using zipwriter::NoiseBytes;
using zipwriter::PayloadTransform;
using zipwriter::ReadFileBytes;
using zipwriter::ToBytes;
using zipwriter::WriteFileBytes;
using zipwriter::ZipCryptoEncrypt;
using zipwriter::ZipWriter;

// ---- damage -------------------------------------------------------------------------------------

// Removes the last Count bytes (the tail of the end record or comment).
Bytes CutTail(Bytes Archive, size_t Count);
// Removes everything from the end record on.
Bytes CutEndRecord(Bytes Archive, const ArchiveLayout& Layout);
Bytes AppendTrailing(Bytes Archive, size_t Count, uint8_t Fill = 0);
// Zeroes the central headers (the end record stays).
Bytes ZeroCentralDirectory(Bytes Archive, const ArchiveLayout& Layout);
// Decodes a header of the finished archive, lets Edit change it and writes it back in place.
void PatchCentralHeader(Bytes& Archive, const ArchiveLayout& Layout, size_t Index,
                        const std::function<void(TKSZipCentralDir&)>& Edit);
void PatchLocalHeader(Bytes& Archive, const ArchiveLayout& Layout, size_t Index,
                      const std::function<void(TKSZipFileHeader&)>& Edit);
void PatchEndRecord(Bytes& Archive, const ArchiveLayout& Layout,
                    const std::function<void(TKSZipCentralDirEnd&)>& Edit);
void PatchLE16(Bytes& Archive, size_t Offset, uint16_t Value);
void PatchLE32(Bytes& Archive, size_t Offset, uint32_t Value);
void PatchLE64(Bytes& Archive, size_t Offset, uint64_t Value);

// ---- files --------------------------------------------------------------------------------------

// A fresh folder, removed with everything in it when the object goes. By default under the
// system's temporary folder; tests that need extended attributes pass a folder in the build tree.
class TempDir {
public:
    TempDir();
    explicit TempDir(const std::filesystem::path& Base);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return FPath; }
    TKSString WidePath() const { return FPath.u16string(); }
    // Writes Data to Path()/RelativeName (creating folders) and returns the full path.
    std::filesystem::path Write(std::string_view RelativeName, std::span<const uint8_t> Data) const;

private:
    std::filesystem::path FPath;
};

} // namespace ks::test
