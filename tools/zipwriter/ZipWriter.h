// ZipWriter.h -- the ZIP writer of the tests and the build tools (not part of the engine).
//
// The engine only reads archives (and writes the end record of an empty one); everything that
// builds an archive -- test fixtures, the installer's payload -- goes through this writer. The
// record encoders lay each record out from the field list that the engine decodes it by, so one
// place names each record's fields; the byte-exact layout is checked against fixed bytes and
// peer tools' archives in the record tests.
//
// The writer writes local and central headers, data descriptors, Zip64 extra fields and end
// records, Unicode name fields ("NUCX"), AES extra fields, item and archive comments and a stub in
// front, and it can encrypt entries with the traditional ZIP cipher.
//
//     ks::zipwriter::ZipWriter w;
//     w.AddFile("a/b.txt", data, {.method = 8, .dataDescriptor = true, .unicodeName = u"ő.txt"});
//     w.SetComment("hello");
//     auto bytes = w.Finish({.zip64 = true});
//
// Names are raw bytes as stored (the caller picks the code page). Entries are appended to one
// buffer as they are added and deflate streams are reused, so archives with 100,000 items are cheap.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "archive/KSByteCursor.h"
#include "archive/ZipRecords.h"

namespace ks {

// ---- record encoding ----------------------------------------------------------------------------

// Exactly the record's Size bytes, its fields little-endian in their on-disk order.
template <KSFixedRecord TRecord> std::array<uint8_t, TRecord::Size> EncodeRecord(const TRecord& R) noexcept {
    std::array<uint8_t, TRecord::Size> B{};
    TRecord::Fields(R, [&B](const auto&... Field) { KSPutLEValues(B.data(), Field...); });
    return B;
}

// Appends the encoded record to Out.
template <KSFixedRecord TRecord> void AppendRecord(std::vector<uint8_t>& Out, const TRecord& R) {
    const auto Bytes = EncodeRecord(R);
    Out.insert(Out.end(), Bytes.begin(), Bytes.end());
}

// Writes one record with one write of its Size bytes (EWriteError when the stream refuses).
template <KSFixedRecord TRecord> void WriteRecord(TStream& Stream, const TRecord& R) {
    const auto Bytes = EncodeRecord(R);
    Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
}

// One extra block (header + data). Data longer than 65535 bytes cannot be a block: nullopt.
std::optional<std::vector<uint8_t>> EncodeExtraField(uint16_t HeaderID, std::span<const uint8_t> Data);

// The Zip64 data part (without the 4-byte header) holding the present values in order.
std::vector<uint8_t> EncodeZip64ExtendedInfo(const TKSZip64ExtendedInfo& Info,
                                             const TKSZip64Presence& Present);

// The whole Unicode name field (12 + 2n bytes, header included); nullopt when the name is too long
// for one extra block (more than 32763 code units).
std::optional<std::vector<uint8_t>> EncodeUnicodeExtraField(const TKSString& Name);

// The whole AES field: header (0x9901, 7) and the 7 data bytes.
std::array<uint8_t, KSExtraFieldHeaderSize + KSAesExtraFieldDataSize>
EncodeAesExtraField(const TKSAesExtraField& Field) noexcept;

} // namespace ks

namespace ks::zipwriter {

using Bytes = std::vector<uint8_t>;

Bytes ToBytes(std::string_view Text);
uint32_t Crc32(std::span<const uint8_t> Data);
// Deterministic incompressible bytes (xorshift), the same for the same seed on every host.
Bytes NoiseBytes(size_t Count, uint64_t Seed = 1);
// Raw deflate (no zlib header, window bits -15).
Bytes Deflate(std::span<const uint8_t> Data, int Level = 6);

// What a payload transform learns about the entry whose data it turns into the stored payload.
struct EntryInfo {
    std::string name{};
    uint32_t crc32 = 0;
    uint64_t uncompressedSize = 0;
    uint16_t actualMethod = 0; // the compression that produced the data handed over
    uint16_t dosTime = 0;
    uint16_t dosDate = 0;
    uint16_t flags = 0; // the flag word as it will be written
};
// Turns the compressed data into the bytes stored for the entry (for example AES: salt, password
// verifier, ciphertext, authentication code). Sizes in the headers follow the result.
using PayloadTransform = std::function<Bytes(const EntryInfo&, std::span<const uint8_t> Compressed)>;

struct AesOptions {
    uint8_t strength = 3; // 1 = AES-128, 2 = AES-192, 3 = AES-256
    uint16_t version = 2; // AE-1 or AE-2 (AE-2 writes CRC 0)
    uint16_t vendorID = 0x4541;
};

struct EntryOptions {
    uint16_t method = ZIP_ZLIB; // 0 stored, 8 deflate; any other value stores the data as given
    int level = 6;
    bool dataDescriptor = false; // flag bit 3, zero CRC/sizes in the local header, descriptor after data
    bool descriptorSignature = true;
    std::optional<TKSString> unicodeName{}; // "NUCX" field
    bool unicodeInLocal = true;
    bool unicodeInCentral = true;
    Bytes extra{};        // appended to the extra fields of both headers
    Bytes localExtra{};   // local header only
    Bytes centralExtra{}; // central header only
    Bytes comment{};      // item comment
    uint16_t flags = 0;   // ORed into the flag word
    uint32_t externalAttr = 0x20;
    uint16_t versionMadeBy = 20;
    uint16_t extractVersion = 0; // 0: 20, 45 with Zip64, 51 with AES
    uint16_t dosTime = 0x6000;   // 12:00:00
    uint16_t dosDate = 0x5A2F;   // 2025-01-15
    bool zip64 = false;          // saturate sizes and offset and carry them in a Zip64 field
    uint16_t internalAttr = 0;
    std::optional<uint16_t> diskNumberStart{};
    // Written values that differ from the truth ("wrong sizes", "wrong CRC"), in both headers.
    std::optional<uint32_t> crc32{};
    std::optional<uint32_t> compSize{};
    std::optional<uint32_t> unCompSize{};
    // Traditional ZIP encryption with this password (12-byte header, flag bit 0).
    std::optional<std::string> password{};
    // AES marker: method 99, AES field, flag bit 0; the payload comes from `transform`.
    std::optional<AesOptions> aes{};
    PayloadTransform transform{};
};

struct FinishOptions {
    bool zip64 = false;            // Zip64 end record + locator (also written when an entry needs it)
    bool saturateEndRecord = true; // with Zip64: counts, size and offset of the end record hold markers
    // With a stub: offsets count from the archive's own start instead of the file's start.
    bool offsetsFromArchiveStart = false;
    uint16_t diskNumber = 0;
    uint16_t startDiskNumber = 0;
    uint32_t totalDisks = 1;
    std::optional<uint16_t> entriesOverride{}; // written into both end-record counts
};

// Where things landed in the finished archive (file offsets, stub included).
struct EntryLayout {
    std::string name{};
    uint64_t localOffset = 0;
    uint64_t dataOffset = 0;
    uint64_t dataSize = 0;
    uint64_t centralOffset = 0;
    uint64_t descriptorOffset = 0; // 0 when there is none
};
struct ArchiveLayout {
    uint64_t stubSize = 0;
    uint64_t centralDirOffset = 0;
    uint64_t centralDirSize = 0;
    uint64_t zip64EndOffset = 0; // 0 when absent
    uint64_t locatorOffset = 0;  // 0 when absent
    uint64_t endOffset = 0;
    std::vector<EntryLayout> entries;
};

class ZipWriter {
public:
    ZipWriter();
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    void SetStub(std::span<const uint8_t> Stub);
    void SetComment(std::span<const uint8_t> Comment);
    void SetComment(std::string_view Comment) { SetComment(ToBytes(Comment)); }

    void AddFile(std::string_view Name, std::span<const uint8_t> Data, const EntryOptions& Options = {});
    void AddFile(std::string_view Name, std::string_view Text, const EntryOptions& Options = {}) {
        AddFile(Name, ToBytes(Text), Options);
    }
    // A directory entry: stored, no data, attribute 0x10; a missing trailing "/" is added.
    void AddDirectory(std::string_view Name, EntryOptions Options = {});

    // The whole archive. The writer can be finished once.
    Bytes Finish(const FinishOptions& Options = {});
    const ArchiveLayout& Layout() const { return FLayout; }

private:
    struct Impl;
    std::unique_ptr<Impl> FImpl;
    ArchiveLayout FLayout;
};

// Encrypts Data with Password using the traditional ZIP cipher: 12-byte header (11 seeded bytes,
// then CheckByte) followed by the encrypted data. CheckByte is the CRC's high byte, or the DOS
// time's high byte with a descriptor.
Bytes ZipCryptoEncrypt(std::string_view Password, std::span<const uint8_t> Data, uint8_t CheckByte,
                       uint64_t Seed = 0x5EED);

// Whole-file reads and writes; std::runtime_error when the file cannot be read or written.
Bytes ReadFileBytes(const std::filesystem::path& File);
void WriteFileBytes(const std::filesystem::path& File, std::span<const uint8_t> Data);

} // namespace ks::zipwriter
