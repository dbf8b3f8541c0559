// ZipWriter.cpp -- the tests' damage helpers and temporary folder.
#include "tests/support/ZipWriter.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "archive/KSByteCursor.h"

namespace ks::test {

// ---- damage ---------------------------------------------------------------------------------------

Bytes CutTail(Bytes Archive, size_t Count) {
    Archive.resize(Archive.size() - std::min(Count, Archive.size()));
    return Archive;
}

Bytes CutEndRecord(Bytes Archive, const ArchiveLayout& Layout) {
    Archive.resize(std::min<size_t>(Layout.endOffset, Archive.size()));
    return Archive;
}

Bytes AppendTrailing(Bytes Archive, size_t Count, uint8_t Fill) {
    Archive.insert(Archive.end(), Count, Fill);
    return Archive;
}

Bytes ZeroCentralDirectory(Bytes Archive, const ArchiveLayout& Layout) {
    const size_t From = std::min<size_t>(Layout.centralDirOffset, Archive.size());
    const size_t To = std::min<size_t>(Layout.centralDirOffset + Layout.centralDirSize, Archive.size());
    std::fill(Archive.begin() + static_cast<std::ptrdiff_t>(From),
              Archive.begin() + static_cast<std::ptrdiff_t>(To), 0);
    return Archive;
}

namespace {

// Decodes the record at At, lets Edit change it and encodes it back over the same bytes.
template <typename TRecord>
void PatchRecord(Bytes& Archive, size_t At, const std::function<void(TRecord&)>& Edit) {
    if (At > Archive.size() || Archive.size() - At < TRecord::Size)
        throw std::out_of_range("record outside the archive");
    TRecord R;
    (void)DecodeRecord(std::span<const uint8_t>(Archive).subspan(At), R);
    Edit(R);
    const auto Encoded = EncodeRecord(R);
    std::copy(Encoded.begin(), Encoded.end(), Archive.begin() + static_cast<std::ptrdiff_t>(At));
}

template <typename T> void PatchLE(Bytes& Archive, size_t Offset, T Value) {
    if (Offset > Archive.size() || Archive.size() - Offset < sizeof(T))
        throw std::out_of_range("patch outside the archive");
    KSPutLEValues(Archive.data() + Offset, Value);
}

} // namespace

void PatchCentralHeader(Bytes& Archive, const ArchiveLayout& Layout, size_t Index,
                        const std::function<void(TKSZipCentralDir&)>& Edit) {
    PatchRecord(Archive, Layout.entries.at(Index).centralOffset, Edit);
}

void PatchLocalHeader(Bytes& Archive, const ArchiveLayout& Layout, size_t Index,
                      const std::function<void(TKSZipFileHeader&)>& Edit) {
    PatchRecord(Archive, Layout.entries.at(Index).localOffset, Edit);
}

void PatchEndRecord(Bytes& Archive, const ArchiveLayout& Layout,
                    const std::function<void(TKSZipCentralDirEnd&)>& Edit) {
    PatchRecord(Archive, Layout.endOffset, Edit);
}

void PatchLE16(Bytes& Archive, size_t Offset, uint16_t Value) {
    PatchLE(Archive, Offset, Value);
}
void PatchLE32(Bytes& Archive, size_t Offset, uint32_t Value) {
    PatchLE(Archive, Offset, Value);
}
void PatchLE64(Bytes& Archive, size_t Offset, uint64_t Value) {
    PatchLE(Archive, Offset, Value);
}

// ---- files ----------------------------------------------------------------------------------------

namespace {
std::filesystem::path MakeUniqueDir(const std::filesystem::path& Base) {
    std::filesystem::create_directories(Base);
    std::random_device rd;
    std::mt19937_64 gen((static_cast<uint64_t>(rd()) << 32) ^ rd());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "kestrel-test-%012llx",
                      static_cast<unsigned long long>(gen() & 0xFFFFFFFFFFFFull));
        const auto P = Base / Name;
        if (std::filesystem::create_directory(P))
            return P;
    }
    throw std::runtime_error("cannot create a temporary folder");
}
} // namespace

TempDir::TempDir() : FPath(MakeUniqueDir(std::filesystem::temp_directory_path())) {}
TempDir::TempDir(const std::filesystem::path& Base) : FPath(MakeUniqueDir(Base)) {}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only entries would stop removal on some systems: make everything writable first.
    for (auto it = std::filesystem::recursive_directory_iterator(FPath, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(FPath, ec);
}

std::filesystem::path TempDir::Write(std::string_view RelativeName, std::span<const uint8_t> Data) const {
    const auto P = FPath / std::filesystem::path(std::u8string(RelativeName.begin(), RelativeName.end()));
    if (P.has_parent_path())
        std::filesystem::create_directories(P.parent_path());
    WriteFileBytes(P, Data);
    return P;
}

} // namespace ks::test
