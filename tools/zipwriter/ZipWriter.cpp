// ZipWriter.cpp -- the record encoders and the ZIP writer of the tests and the build tools.
#include "tools/zipwriter/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ks {

// ---- record encoding ----------------------------------------------------------------------------

std::optional<std::vector<uint8_t>> EncodeExtraField(uint16_t HeaderID, std::span<const uint8_t> Data) {
    // An extra block's length is a 16-bit field, so data over 65535 bytes gives nullopt.
    // AppendField turns that into an exception.
    if (Data.size() > 0xFFFF)
        return std::nullopt;
    std::vector<uint8_t> Out;
    Out.reserve(KSExtraFieldHeaderSize + Data.size());
    TKSByteWriter W(Out);
    // Header ID and data length come first as two 16-bit values, followed by the data itself.
    W.Put(HeaderID, static_cast<uint16_t>(Data.size()));
    W.Bytes(Data);
    return Out;
}

// Writes only the values P selects, always in the order uncompressed size, compressed size, local
// header offset, disk start, with no block header. AppendField wraps the result later.
std::vector<uint8_t> EncodeZip64ExtendedInfo(const TKSZip64ExtendedInfo& Info, const TKSZip64Presence& P) {
    std::vector<uint8_t> Out;
    Out.reserve(28);
    TKSByteWriter W(Out);
    if (P.uncompSize)
        W.Put(Info.uncompSize);
    if (P.compSize)
        W.Put(Info.compSize);
    if (P.relOffsetLH)
        W.Put(Info.relOffsetLH);
    if (P.diskNumberStart)
        W.Put(Info.diskNumberStart);
    return Out;
}

std::optional<std::vector<uint8_t>> EncodeUnicodeExtraField(const TKSString& Name) {
    // The block length is 8 + 2*size and must fit in 16 bits, so the longest name is (65535 - 8) /
    // 2 = 32763 characters.
    if (Name.size() > (0xFFFF - 8) / 2)
        return std::nullopt;
    std::vector<uint8_t> Out;
    Out.reserve(12 + 2 * Name.size());
    TKSByteWriter W(Out);
    W.Put(UnicodeExtraFieldHeaderID, static_cast<uint16_t>(8 + 2 * Name.size()), UnicodeAdditionalSignature,
          static_cast<uint32_t>(Name.size()));
    // Each character is written as one 16-bit unit after the ID, length, signature and character
    // count.
    for (TKSChar c : Name)
        W.Put(static_cast<uint16_t>(c));
    return Out;
}

std::array<uint8_t, KSExtraFieldHeaderSize + KSAesExtraFieldDataSize>
EncodeAesExtraField(const TKSAesExtraField& F) noexcept {
    std::array<uint8_t, KSExtraFieldHeaderSize + KSAesExtraFieldDataSize> B{};
    // KSPutLEValues returns how many header bytes it wrote, and the encoded record is copied
    // directly after them into the fixed-size array.
    const size_t Header =
        KSPutLEValues(B.data(), AesExtraFieldHeaderID, static_cast<uint16_t>(KSAesExtraFieldDataSize));
    const auto Data = EncodeRecord(F);
    std::copy(Data.begin(), Data.end(), B.begin() + static_cast<std::ptrdiff_t>(Header));
    return B;
}

} // namespace ks

namespace ks::zipwriter {

Bytes ToBytes(std::string_view Text) {
    return Bytes(Text.begin(), Text.end());
}

uint32_t Crc32(std::span<const uint8_t> Data) {
    // crc32 with a null buffer returns zlib's starting value for the running CRC.
    uLong c = crc32(0L, Z_NULL, 0);
    size_t Done = 0;
    while (Done < Data.size()) {
        // zlib takes lengths as uInt, so large spans are fed in chunks of at most 1 GiB, each
        // continuing the previous CRC.
        const uInt Chunk = static_cast<uInt>(std::min<size_t>(Data.size() - Done, 1u << 30));
        c = crc32(c, Data.data() + Done, Chunk);
        Done += Chunk;
    }
    return static_cast<uint32_t>(c);
}

Bytes NoiseBytes(size_t Count, uint64_t Seed) {
    Bytes Out(Count);
    // Xorshift from an all-zero state only ever yields zeros, so seed 0 is replaced by a fixed
    // nonzero start.
    uint64_t x = Seed ? Seed : 0x9E3779B97F4A7C15ull;
    for (size_t i = 0; i < Count; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        // Each byte is bits 24 to 31 of the state, so a given Count and Seed always give the same
        // bytes.
        Out[i] = static_cast<uint8_t>(x >> 24);
    }
    return Out;
}

namespace {

// One raw-deflate stream reused for every entry of a writer (reset between entries).
class TDeflater {
public:
    ~TDeflater() {
        if (FOpen)
            deflateEnd(&FStream);
    }
    Bytes Run(std::span<const uint8_t> Data, int Level) {
        // zlib fixes the level at init, so the stream is opened on first use and reopened when the
        // level changes. With the same level, deflateReset keeps the stream's memory.
        if (!FOpen || Level != FLevel) {
            if (FOpen)
                deflateEnd(&FStream);
            FStream = {};
            // -15 window bits select raw deflate with no zlib wrapper, as ZIP entries store it.
            if (deflateInit2(&FStream, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
                throw std::runtime_error("deflateInit2 failed");
            FOpen = true;
            FLevel = Level;
        } else {
            deflateReset(&FStream);
        }
        // The buffer is sized to the worst case, so one Z_FINISH call must finish. Otherwise the
        // run throws.
        Bytes Out(deflateBound(&FStream, static_cast<uLong>(Data.size())) + 16);
        FStream.next_in = const_cast<Bytef*>(Data.data());
        FStream.avail_in = static_cast<uInt>(Data.size());
        FStream.next_out = Out.data();
        FStream.avail_out = static_cast<uInt>(Out.size());
        if (deflate(&FStream, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("deflate did not finish");
        // total_out starts at zero after both init and reset, so it counts only this entry's
        // output.
        Out.resize(FStream.total_out);
        return Out;
    }

private:
    z_stream FStream{};
    // FStream holds live zlib state only while FOpen is true, and the destructor ends it only
    // then.
    bool FOpen = false;
    int FLevel = 0;
};

void Append(Bytes& Out, std::span<const uint8_t> Data) {
    Out.insert(Out.end(), Data.begin(), Data.end());
}

// One extra block appended to Out; the writer refuses what no archive could hold.
void AppendField(Bytes& Out, uint16_t ID, std::span<const uint8_t> Data) {
    // EncodeExtraField refuses data whose length would not fit the 16-bit field.
    const auto Field = EncodeExtraField(ID, Data);
    if (!Field)
        throw std::invalid_argument("extra field too long");
    Append(Out, *Field);
}

// The traditional cipher's key schedule.
struct TZipCryptoKeys {
    // These three words are the cipher state. Every plaintext byte passed to Update changes all of
    // them.
    uint32_t k0 = 305419896, k1 = 591751049, k2 = 878082192;
    static const std::array<uint32_t, 256>& Table() {
        static const std::array<uint32_t, 256> T = [] {
            std::array<uint32_t, 256> t{};
            // Builds the byte-wise CRC-32 table once, on first use. The initialisation of a static
            // local is thread-safe in C++11.
            for (uint32_t n = 0; n < 256; ++n) {
                uint32_t c = n;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[n] = c;
            }
            return t;
        }();
        return T;
    }
    // One CRC-32 step over a single byte, without the initial and final inversion the file CRC
    // applies.
    static uint32_t Crc(uint32_t c, uint8_t b) { return Table()[(c ^ b) & 0xFF] ^ (c >> 8); }
    void Update(uint8_t p) {
        k0 = Crc(k0, p);
        // Mixes the low byte of k0 into k1 with a multiply and add. Unsigned arithmetic wraps
        // modulo 2^32.
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = Crc(k2, static_cast<uint8_t>(k1 >> 24));
    }
    uint8_t Stream() const {
        // The keystream byte depends only on the low 16 bits of k2.
        const uint32_t t = (k2 | 2) & 0xFFFF;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    uint8_t Encrypt(uint8_t p) {
        // The keys advance with the plaintext byte, not the ciphertext, so a decryptor must feed
        // back each byte it recovers.
        const uint8_t c = static_cast<uint8_t>(p ^ Stream());
        Update(p);
        return c;
    }
};

} // namespace

Bytes Deflate(std::span<const uint8_t> Data, int Level) {
    // Creates and frees a stream on every call. ZipWriter keeps its own TDeflater to reuse across
    // entries.
    TDeflater d;
    return d.Run(Data, Level);
}

Bytes ZipCryptoEncrypt(std::string_view Password, std::span<const uint8_t> Data, uint8_t CheckByte,
                       uint64_t Seed) {
    TZipCryptoKeys Keys;
    // The password bytes set up the keys before anything is encrypted.
    for (char c : Password)
        Keys.Update(static_cast<uint8_t>(c));
    // The 12-byte encryption header is pseudo-random except its last byte, the check byte a reader
    // compares after decrypting the header. Seed makes the header repeatable.
    Bytes Header = NoiseBytes(12, Seed);
    Header[11] = CheckByte;
    Bytes Out;
    Out.reserve(12 + Data.size());
    for (uint8_t b : Header)
        Out.push_back(Keys.Encrypt(b));
    for (uint8_t b : Data)
        Out.push_back(Keys.Encrypt(b));
    return Out;
}

// ---- writer ---------------------------------------------------------------------------------------

struct ZipWriter::Impl {
    // Holds everything a central record needs until Finish, since the final offsets depend on the
    // stub and on Zip64 choices made there.
    struct Central {
        TKSZipCentralDir cd;
        std::string name;
        Bytes extraTail; // central extra fields after the Zip64 field
        Bytes comment;
        uint64_t localPos = 0; // from the archive's own start
        uint64_t compSize = 0, unCompSize = 0;
        bool zip64 = false;
    };
    Bytes stub;
    Bytes comment;
    Bytes body; // local headers and data, without the stub
    std::vector<Central> central;
    TDeflater deflater;
    // Set by Finish. Any later AddFile or Finish throws.
    bool finished = false;
    // Records that an entry needed Zip64, which forces the Zip64 end records in Finish.
    bool anyZip64 = false;
};

ZipWriter::ZipWriter() : FImpl(std::make_unique<Impl>()) {}
ZipWriter::~ZipWriter() = default;

void ZipWriter::SetStub(std::span<const uint8_t> Stub) {
    FImpl->stub.assign(Stub.begin(), Stub.end());
}

void ZipWriter::SetComment(std::span<const uint8_t> Comment) {
    FImpl->comment.assign(Comment.begin(), Comment.end());
}

void ZipWriter::AddDirectory(std::string_view Name, EntryOptions Options) {
    std::string N(Name);
    // A trailing '/' marks a directory entry, and an empty name becomes "/".
    if (N.empty() || N.back() != '/')
        N.push_back('/');
    // Directories are stored uncompressed. The default DOS archive attribute 0x20 becomes the
    // directory attribute 0x10, and any other caller value is kept.
    Options.method = ZIP_None;
    if (Options.externalAttr == 0x20)
        Options.externalAttr = 0x10;
    AddFile(N, std::span<const uint8_t>{}, Options);
}

void ZipWriter::AddFile(std::string_view Name, std::span<const uint8_t> Data, const EntryOptions& O) {
    Impl& I = *FImpl;
    if (I.finished)
        throw std::logic_error("ZipWriter already finished");
    if (Name.size() > 0xFFFF)
        throw std::invalid_argument("name too long");

    // The CRC and the uncompressed size always describe the original Data, even when compression,
    // a transform or encryption changes the stored bytes.
    const uint32_t Crc = Crc32(Data);
    Bytes Compressed;
    std::span<const uint8_t> Packed = Data;
    // Only ZIP_ZLIB deflates. Any other method stores Data unchanged under that method ID.
    if (O.method == ZIP_ZLIB) {
        Compressed = I.deflater.Run(Data, O.level);
        Packed = Compressed;
    }

    uint16_t Flags = O.flags;
    if (O.dataDescriptor)
        Flags |= KSFlagDataDescriptor;
    if (O.password || O.aes)
        Flags |= KSFlagEncrypted;
    // AES entries record ZIP_AES as the method, and the real method goes into the AES extra field.
    const uint16_t StoredMethod = O.aes ? ZIP_AES : O.method;

    EntryInfo Info{std::string(Name), Crc, Data.size(), O.method, O.dosTime, O.dosDate, Flags};
    Bytes Payload;
    if (O.transform) {
        Payload = O.transform(Info, Packed);
    } else if (O.password) {
        // With a data descriptor the CRC is not known when the header is read, so the high byte of
        // the DOS time is the check byte. Otherwise it is the CRC's high byte, so CRC 0xCBF43926
        // gives 0xCB.
        const uint8_t Check =
            O.dataDescriptor ? static_cast<uint8_t>(O.dosTime >> 8) : static_cast<uint8_t>(Crc >> 24);
        // The seed includes the entry's index, so each entry gets its own encryption header while
        // the archive stays byte-for-byte repeatable.
        Payload = ZipCryptoEncrypt(*O.password, Packed, Check, 0x5EED + I.central.size());
    } else {
        Payload.assign(Packed.begin(), Packed.end());
    }

    const uint64_t LocalPos = I.body.size();
    const uint64_t CompSize = Payload.size();
    const uint64_t UnCompSize = Data.size();
    // Zip64 is chosen on request, or when either size reaches KSZip64Marker32, the value a
    // saturated 32-bit field holds.
    const bool Zip64 = O.zip64 || CompSize >= KSZip64Marker32 || UnCompSize >= KSZip64Marker32;
    I.anyZip64 |= Zip64;

    // When set, the crc32, compSize and unCompSize options replace the computed values in the
    // central header and in a local header without a descriptor. AES version 2 entries write a CRC
    // of 0 by default.
    const uint32_t WrittenCrc = O.crc32.value_or((O.aes && O.aes->version == 2) ? 0 : Crc);
    const uint32_t WrittenComp =
        O.compSize.value_or(Zip64 ? KSZip64Marker32 : static_cast<uint32_t>(CompSize));
    const uint32_t WrittenUnComp =
        O.unCompSize.value_or(Zip64 ? KSZip64Marker32 : static_cast<uint32_t>(UnCompSize));
    // An explicit version wins. Otherwise it is 51 for AES, then 45 for Zip64, else 20, so AES
    // takes precedence over Zip64.
    const uint16_t Version = O.extractVersion ? O.extractVersion : O.aes ? 51 : Zip64 ? 45 : 20;

    // Extra fields shared by both headers (after any Zip64 field).
    Bytes AesField;
    if (O.aes) {
        const auto Field = EncodeAesExtraField({O.aes->version, O.aes->vendorID, O.aes->strength, O.method});
        AesField.assign(Field.begin(), Field.end());
    }
    Bytes UnicodeField;
    if (O.unicodeName) {
        auto Field = EncodeUnicodeExtraField(*O.unicodeName);
        if (!Field)
            throw std::invalid_argument("extra field too long");
        UnicodeField = std::move(*Field);
    }

    Bytes LocalExtra;
    if (Zip64) {
        // A descriptor carries the sizes; the local field then holds zeros.
        const TKSZip64ExtendedInfo Sizes{O.dataDescriptor ? 0 : UnCompSize, O.dataDescriptor ? 0 : CompSize};
        // The local Zip64 field always carries both sizes and never the offset.
        AppendField(LocalExtra, Zip64ExtraFieldHeaderID, EncodeZip64ExtendedInfo(Sizes, {true, true}));
    }
    if (O.unicodeInLocal)
        Append(LocalExtra, UnicodeField);
    Append(LocalExtra, AesField);
    Append(LocalExtra, O.extra);
    Append(LocalExtra, O.localExtra);
    // All local extras together must fit the header's 16-bit length.
    if (LocalExtra.size() > 0xFFFF)
        throw std::invalid_argument("local extra fields too long");

    TKSZipFileHeader L;
    L.extractVersion = Version;
    L.genPurposeFlag = Flags;
    L.compMethod = StoredMethod;
    L.lastModTime = O.dosTime;
    L.lastModDate = O.dosDate;
    if (O.dataDescriptor) {
        L.crc32 = 0;
        // With a descriptor the local CRC and sizes are zero, or the marker for Zip64, and the
        // real values follow the data.
        L.compSize = Zip64 ? KSZip64Marker32 : 0;
        L.unCompSize = Zip64 ? KSZip64Marker32 : 0;
    } else {
        L.crc32 = WrittenCrc;
        L.compSize = WrittenComp;
        L.unCompSize = WrittenUnComp;
    }
    L.nameLength = static_cast<uint16_t>(Name.size());
    L.extraLength = static_cast<uint16_t>(LocalExtra.size());

    Bytes& B = I.body;
    AppendRecord(B, L);
    B.insert(B.end(), Name.begin(), Name.end());
    Append(B, LocalExtra);
    // Offsets here are relative to body. Finish adds the stub size when it builds the layout.
    const uint64_t DataPos = B.size();
    Append(B, Payload);
    uint64_t DescriptorPos = 0;
    if (O.dataDescriptor) {
        DescriptorPos = B.size();
        TKSZipDataDescriptor D;
        D.crc32 = WrittenCrc;
        // The size overrides also apply to the short descriptor.
        D.compressedSize = O.compSize.value_or(static_cast<uint32_t>(CompSize));
        D.uncompressedSize = O.unCompSize.value_or(static_cast<uint32_t>(UnCompSize));
        Bytes Encoded;
        if (O.zip64) {
            // An entry with a Zip64 field has a wide descriptor: both sizes in 8 bytes.
            const auto Put = [&Encoded](uint64_t V, int Width) {
                for (int i = 0; i < Width; ++i)
                    Encoded.push_back(static_cast<uint8_t>(V >> (8 * i)));
            };
            // The wide form is written when the caller asked for Zip64, with 8-byte sizes after
            // the signature and CRC.
            Put(ZipDataDescriptorSignature, 4);
            Put(WrittenCrc, 4);
            Put(CompSize, 8);
            Put(UnCompSize, 8);
        } else {
            const auto Short = EncodeRecord(D);
            Encoded.assign(Short.begin(), Short.end());
        }
        // Without its signature the descriptor starts at the CRC.
        Append(B, std::span<const uint8_t>(Encoded).subspan(O.descriptorSignature ? 0 : 4));
    }

    Impl::Central C;
    // The central header repeats the local header's description of the entry.
    static_cast<TKSZipEntryFields&>(C.cd) = L;
    C.cd.versionMadeBy = O.versionMadeBy;
    C.cd.crc32 = WrittenCrc;
    C.cd.compSize = WrittenComp;
    C.cd.unCompSize = WrittenUnComp;
    // Cleared here because Finish builds the final central extras, whose Zip64 field depends on
    // the offset.
    C.cd.extraLength = 0;
    C.cd.commentLength = static_cast<uint16_t>(O.comment.size());
    // Disk 0 unless the caller overrides it.
    C.cd.diskNumberStart = O.diskNumberStart.value_or(0);
    C.cd.internalAttr = O.internalAttr;
    C.cd.externalAttr = O.externalAttr;
    C.name.assign(Name);
    if (O.unicodeInCentral)
        Append(C.extraTail, UnicodeField);
    Append(C.extraTail, AesField);
    Append(C.extraTail, O.extra);
    Append(C.extraTail, O.centralExtra);
    C.comment = O.comment;
    C.localPos = LocalPos;
    C.compSize = CompSize;
    C.unCompSize = UnCompSize;
    C.zip64 = Zip64;
    I.central.push_back(std::move(C));

    // centralOffset stays 0 until Finish fills it in. A descriptor offset of 0 means the entry has
    // no descriptor.
    FLayout.entries.push_back({std::string(Name), LocalPos, DataPos, Payload.size(), 0, DescriptorPos});
}

// Builds the whole archive in one buffer: stub, local entries, central directory, optional Zip64
// end records, end record and comment. It can run only once.
Bytes ZipWriter::Finish(const FinishOptions& F) {
    Impl& I = *FImpl;
    if (I.finished)
        throw std::logic_error("ZipWriter already finished");
    I.finished = true;

    const uint64_t Stub = I.stub.size();
    // With a 1000-byte stub, an entry at body offset 0 records offset 1000 by default, or 0 when
    // offsets count from the archive's own start.
    const uint64_t Base = F.offsetsFromArchiveStart ? 0 : Stub; // added to archive-relative offsets
    Bytes Out;
    size_t CentralBytes = 0;
    for (const auto& C : I.central)
        CentralBytes += TKSZipCentralDir::Size + C.name.size() + C.extraTail.size() + C.comment.size() + 32;
    Out.reserve(Stub + I.body.size() + CentralBytes + 128 + I.comment.size());
    Append(Out, I.stub);
    Append(Out, I.body);
    // Swapping with an empty vector frees the body's memory once it has been copied.
    Bytes().swap(I.body);

    FLayout.stubSize = Stub;
    for (auto& e : FLayout.entries) {
        e.localOffset += Stub;
        e.dataOffset += Stub;
        // Skipped for entries without a descriptor, so 0 keeps meaning "none".
        if (e.descriptorOffset)
            e.descriptorOffset += Stub;
    }
    FLayout.centralDirOffset = Out.size();
    for (size_t k = 0; k < I.central.size(); ++k) {
        auto& C = I.central[k];
        const uint64_t Offset = C.localPos + Base;
        // An offset past 32 bits forces a Zip64 field even for a small entry.
        const bool BigOffset = C.zip64 || Offset >= KSZip64Marker32;
        TKSZipCentralDir cd = C.cd;
        Bytes Extra;
        if (C.zip64 || BigOffset) {
            // Only the saturated fields are carried, in the fixed order; the offset always is.
            const TKSZip64ExtendedInfo Values{C.unCompSize, C.compSize, Offset};
            AppendField(Extra, Zip64ExtraFieldHeaderID,
                        EncodeZip64ExtendedInfo(Values, {cd.unCompSize == KSZip64Marker32,
                                                         cd.compSize == KSZip64Marker32, true}));
            cd.relOffsetLH = KSZip64Marker32;
            // Set here too, so an offset-only Zip64 field still brings the Zip64 end records.
            I.anyZip64 = true;
        } else {
            cd.relOffsetLH = static_cast<uint32_t>(Offset);
        }
        Append(Extra, C.extraTail);
        // The 16-bit extra length limits the Zip64 field and the tail together.
        if (Extra.size() > 0xFFFF)
            throw std::invalid_argument("central extra fields too long");
        cd.extraLength = static_cast<uint16_t>(Extra.size());
        // This offset is in Out, so it already includes the stub.
        FLayout.entries[k].centralOffset = Out.size();
        AppendRecord(Out, cd);
        Out.insert(Out.end(), C.name.begin(), C.name.end());
        Append(Out, Extra);
        Append(Out, C.comment);
    }
    FLayout.centralDirSize = Out.size() - FLayout.centralDirOffset;
    const uint64_t Count = I.central.size();
    // Out includes the stub, so Stub is removed and Base added back. A directory at Out offset
    // 5000 after a 1000-byte stub records 5000 by default, or 4000 when offsets count from the
    // archive start.
    const uint64_t DirOffset = FLayout.centralDirOffset - Stub + Base;

    // The Zip64 end records are written on request, after any Zip64 entry, or when the count, the
    // directory offset or the directory size overflows the classic fields.
    const bool Zip64 = F.zip64 || I.anyZip64 || Count >= KSZip64Marker16 || DirOffset >= KSZip64Marker32 ||
                       FLayout.centralDirSize >= KSZip64Marker32;
    if (Zip64) {
        FLayout.zip64EndOffset = Out.size();
        TKSZip64CentralDirEnd End64;
        End64.versionMadeBy = 45;
        End64.versionNeededToExtract = 45;
        End64.diskNumber = F.diskNumber;
        End64.startDiskNumber = F.startDiskNumber;
        End64.entriesOnDisk = End64.entriesCentralDir = Count;
        End64.centralDirSize = FLayout.centralDirSize;
        End64.offsetStartDir = DirOffset;
        AppendRecord(Out, End64);
        FLayout.locatorOffset = Out.size();
        TKSZip64CentralDirEndLocator Locator;
        Locator.startDiskNumber = F.diskNumber;
        // The locator's offset follows the same Base rule as every other recorded offset.
        Locator.offsetStartDirEnd = FLayout.zip64EndOffset - Stub + Base;
        Locator.totalNumberOfDisks = F.totalDisks;
        AppendRecord(Out, Locator);
    }

    FLayout.endOffset = Out.size();
    TKSZipCentralDirEnd End;
    End.diskNumber = F.diskNumber;
    End.startDiskNumber = F.startDiskNumber;
    // With saturateEndRecord, the classic record holds markers even for values that fit, but only
    // when Zip64 records exist.
    const bool Saturate = Zip64 && F.saturateEndRecord;
    const uint16_t Entries =
        (Saturate || Count >= KSZip64Marker16) ? KSZip64Marker16 : static_cast<uint16_t>(Count);
    // entriesOverride replaces both the on-disk count and the total count.
    End.entriesOnDisk = End.entriesCentralDir = F.entriesOverride.value_or(Entries);
    End.centralDirSize = (Saturate || FLayout.centralDirSize >= KSZip64Marker32)
                             ? KSZip64Marker32
                             : static_cast<uint32_t>(FLayout.centralDirSize);
    End.offsetStartDir =
        (Saturate || DirOffset >= KSZip64Marker32) ? KSZip64Marker32 : static_cast<uint32_t>(DirOffset);
    // The comment length is a 16-bit field.
    if (I.comment.size() > 0xFFFF)
        throw std::invalid_argument("archive comment too long");
    End.commentLength = static_cast<uint16_t>(I.comment.size());
    AppendRecord(Out, End);
    Append(Out, I.comment);
    return Out;
}

// ---- files ----------------------------------------------------------------------------------------

Bytes ReadFileBytes(const std::filesystem::path& File) {
    // Opened in binary mode, so no newline translation alters the bytes.
    std::ifstream In(File, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot open " + File.string());
    return Bytes(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& File, std::span<const uint8_t> Data) {
    std::ofstream Out(File, std::ios::binary | std::ios::trunc);
    Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
    // The stream is checked once after the write, so failures to open and to write both throw
    // here.
    if (!Out)
        throw std::runtime_error("cannot write " + File.string());
}

} // namespace ks::zipwriter
