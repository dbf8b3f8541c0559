// ZipOut.cpp -- the small ZIP writer of the installer's payload archives.
#include "tools/payload/ZipOut.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <zlib.h>

namespace ks::payload {

namespace {
// 2024-05-01 10:00:00 as MS-DOS time and date: the payload is the same on every build.
constexpr uint16_t DosTime = (10 << 11);
// The DOS date packs years since 1980 into bits 9 to 15, the month into bits 5 to 8 and the day
// into bits 0 to 4, so this is 44*512 + 5*32 + 1 = 22689. DosTime above holds hour 10 in bits 11
// to 15, with zero minutes and seconds.
constexpr uint16_t DosDate = ((2024 - 1980) << 9) | (5 << 5) | 1;

// Writes the low 16 bits of V least-significant byte first, as every ZIP field is little-endian.
// Higher bits are dropped, so 0x12345 becomes the bytes 0x45 0x23.
void Put16(std::vector<uint8_t>& B, uint32_t V) {
    B.push_back(static_cast<uint8_t>(V));
    B.push_back(static_cast<uint8_t>(V >> 8));
}
// Put32 is two Put16 calls, low half first, so 0x04034B50 goes out as 50 4B 03 04.
void Put32(std::vector<uint8_t>& B, uint32_t V) {
    Put16(B, V & 0xFFFF);
    Put16(B, V >> 16);
}

// Decodes UTF-8 to UTF-16 from the lead byte alone: 0xxxxxxx is one byte, 110xxxxx two, 1110xxxx
// three and anything else four. Each continuation byte adds its low six bits.
std::u16string Utf16(const std::string& S) {
    std::u16string Out;
    for (size_t i = 0; i < S.size();) {
        const auto C = static_cast<unsigned char>(S[i]);
        uint32_t Cp;
        size_t N;
        if (C < 0x80) {
            Cp = C;
            N = 1;
        } else if ((C >> 5) == 6) {
            Cp = C & 0x1F;
            N = 2;
        } else if ((C >> 4) == 14) {
            Cp = C & 0x0F;
            N = 3;
        } else {
            Cp = C & 0x07;
            N = 4;
        }
        // A sequence cut short by the end of the string throws instead of reading past it.
        if (i + N > S.size())
            throw std::runtime_error("bad UTF-8 in name " + S);
        for (size_t k = 1; k < N; ++k)
            Cp = (Cp << 6) | (static_cast<unsigned char>(S[i + k]) & 0x3F);
        i += N;
        // Code points above U+FFFF become a surrogate pair. For U+1F600, Cp - 0x10000 = 0xF600,
        // which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
        if (Cp >= 0x10000) {
            Cp -= 0x10000;
            Out.push_back(static_cast<char16_t>(0xD800 + (Cp >> 10)));
            Out.push_back(static_cast<char16_t>(0xDC00 + (Cp & 0x3FF)));
        } else {
            Out.push_back(static_cast<char16_t>(Cp));
        }
    }
    return Out;
}

// The Unicode name field: ID 0x554E, size, "NUCX", code-unit count, UTF-16LE name.
std::vector<uint8_t> UnicodeNameField(const std::string& Name) {
    const std::u16string W = Utf16(Name);
    std::vector<uint8_t> F;
    Put16(F, 0x554E);
    // The size counts the 4-byte tag and the 4-byte unit count that precede the name, plus two
    // bytes per UTF-16 code unit. A 3-unit name gives 8 + 6 = 14.
    Put16(F, static_cast<uint32_t>(8 + 2 * W.size()));
    Put32(F, 0x5843554E);
    Put32(F, static_cast<uint32_t>(W.size()));
    for (char16_t C : W)
        Put16(F, C);
    return F;
}

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& Data) {
    z_stream Z{};
    // Negative window bits ask zlib for a raw deflate stream with no zlib header or trailer, which
    // is the form ZIP method 8 stores.
    if (deflateInit2(&Z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives the worst-case output for one Z_FINISH call, so the whole input
    // compresses in a single pass. The 16 spare bytes give room even for empty input.
    std::vector<uint8_t> Out(deflateBound(&Z, static_cast<uLong>(Data.size())) + 16);
    Z.next_in = const_cast<Bytef*>(Data.data());
    Z.avail_in = static_cast<uInt>(Data.size());
    Z.next_out = Out.data();
    Z.avail_out = static_cast<uInt>(Out.size());
    const int R = deflate(&Z, Z_FINISH);
    // The output is trimmed and the stream freed before the result is checked, so zlib's state is
    // released on failure too.
    Out.resize(Z.total_out);
    deflateEnd(&Z);
    if (R != Z_STREAM_END)
        throw std::runtime_error("deflate failed");
    return Out;
}
} // namespace

// The CRC and Size are taken from the uncompressed bytes, and CompSize from the deflated ones.
// Mode supplies the Unix permission bits.
void TZipOut::AddFile(const std::string& Name, const std::vector<uint8_t>& Data, uint32_t Mode) {
    TEntry E;
    E.Name = Name;
    E.Method = 8;
    E.Size = static_cast<uint32_t>(Data.size());
    E.Crc = static_cast<uint32_t>(crc32(0, Data.data(), static_cast<uInt>(Data.size())));
    // The high half holds the Unix mode with the regular-file type 0100000, so Mode 0644 gives
    // 0100644. The low byte is the DOS attribute.
    E.ExtAttr = ((0100000u | Mode) << 16) | 0x20; // regular file + archive bit
    const std::vector<uint8_t> Packed = Deflate(Data);
    E.CompSize = static_cast<uint32_t>(Packed.size());
    Add(std::move(E), Packed);
}

void TZipOut::AddFolder(const std::string& Name) {
    TEntry E;
    E.Name = Name;
    E.Method = 8; // every entry deflated: an empty folder is an empty deflate stream
    // A folder has no data, but deflating nothing still yields a short stream, and its length
    // becomes CompSize.
    const std::vector<uint8_t> Packed = Deflate({});
    E.CompSize = static_cast<uint32_t>(Packed.size());
    // The high half holds the Unix directory type 0040000 with mode 0755. The low half holds the
    // DOS directory attribute 0x10.
    E.ExtAttr = ((0040000u | 0755u) << 16) | 0x10; // folder
    Add(std::move(E), Packed);
}

void TZipOut::Add(TEntry E, const std::vector<uint8_t>& Stored) {
    // The offset is taken before any header bytes are appended, so it is where this local header
    // starts. Finish writes it into the central record.
    E.Offset = static_cast<uint32_t>(FOut.size());
    // The same Unicode name field goes into both the local and the central header, so the two
    // extra lengths match.
    E.Extra = UnicodeNameField(E.Name);
    Put32(FOut, 0x04034B50);
    // 20 is the version needed to extract, and is enough for deflate.
    Put16(FOut, 20);
    Put16(FOut, 0x0800); // names are UTF-8
    Put16(FOut, E.Method);
    Put16(FOut, DosTime);
    Put16(FOut, DosDate);
    Put32(FOut, E.Crc);
    Put32(FOut, E.CompSize);
    Put32(FOut, E.Size);
    Put16(FOut, static_cast<uint32_t>(E.Name.size()));
    Put16(FOut, static_cast<uint32_t>(E.Extra.size()));
    FOut.insert(FOut.end(), E.Name.begin(), E.Name.end());
    FOut.insert(FOut.end(), E.Extra.begin(), E.Extra.end());
    FOut.insert(FOut.end(), Stored.begin(), Stored.end());
    FEntries.push_back(std::move(E));
}

// Appends one central record per entry, in the order the entries were added, and then the end
// record. FOut is moved out, so the writer holds no archive afterwards.
std::vector<uint8_t> TZipOut::Finish() {
    const auto CdStart = static_cast<uint32_t>(FOut.size());
    for (const TEntry& E : FEntries) {
        Put32(FOut, 0x02014B50);
        // High byte 3 marks the entry as made on Unix, so readers take the mode from the upper
        // half of the external attributes.
        Put16(FOut, (3 << 8) | 20); // made on Unix
        Put16(FOut, 20);
        Put16(FOut, 0x0800);
        Put16(FOut, E.Method);
        Put16(FOut, DosTime);
        Put16(FOut, DosDate);
        Put32(FOut, E.Crc);
        Put32(FOut, E.CompSize);
        Put32(FOut, E.Size);
        Put16(FOut, static_cast<uint32_t>(E.Name.size()));
        Put16(FOut, static_cast<uint32_t>(E.Extra.size()));
        Put16(FOut, 0); // comment
        Put16(FOut, 0); // disk
        Put16(FOut, 0); // internal attributes
        Put32(FOut, E.ExtAttr);
        Put32(FOut, E.Offset);
        FOut.insert(FOut.end(), E.Name.begin(), E.Name.end());
        FOut.insert(FOut.end(), E.Extra.begin(), E.Extra.end());
    }
    // The central directory's size and start offset are both measured from the start of FOut; the
    // end record needs both.
    const auto CdSize = static_cast<uint32_t>(FOut.size()) - CdStart;
    Put32(FOut, 0x06054B50);
    // Both disk numbers are zero, because everything is written as one volume.
    Put16(FOut, 0);
    Put16(FOut, 0);
    Put16(FOut, static_cast<uint32_t>(FEntries.size()));
    Put16(FOut, static_cast<uint32_t>(FEntries.size()));
    Put32(FOut, CdSize);
    Put32(FOut, CdStart);
    Put16(FOut, 0);
    return std::move(FOut);
}

std::vector<uint8_t> ReadFile(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Path);
    // The stream is binary, so every byte is returned unchanged.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
}

void WriteFile(const std::string& Path, const std::vector<uint8_t>& Data) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    // The stream state is checked only after the write, so a failure to open and a failure to
    // write both end in the same exception.
    Out.write(reinterpret_cast<const char*>(Data.data()), static_cast<std::streamsize>(Data.size()));
    if (!Out)
        throw std::runtime_error("cannot write " + Path);
}

} // namespace ks::payload
