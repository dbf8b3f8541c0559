// ListCommand.cpp -- "kestrel list": the items of an archive, one line each, in directory order.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSItemTime.h"
#include "archive/Kestrel.h"
#include "archive/ZipRecords.h"
#include "cli/CliCommon.h"
#include "cli/CliOptions.h"
#include "cli/CliVerbs.h"
#include "cli/DamageReport.h"
#include "platform/KSConsole.h"
#include "platform/KSDosTime.h"
#include "platform/KSFiles.h"
#include "platform/KSStreams.h"

namespace ks::cli {

namespace {

const char* MethodName(uint16_t Method) {
    switch (Method) {
    case 0:
        return "Stored";
    case 1:
        return "Shrunk";
    case 6:
        return "Implode";
    case 8:
        return "Deflate";
    case 9:
        return "Deflate64";
    case 12:
        return "BZip2";
    case 14:
        return "LZMA";
    case 93:
        return "Zstd";
    case 95:
        return "XZ";
    case 98:
        return "PPMd";
    case 99:
        return "AES";
    default:
        return nullptr;
    }
}

const char* EncryptionName(const TDirItem& Item) {
    if ((Item.CentralDir.genPurposeFlag & 1) == 0)
        return "-";
    switch (Item.KSEncryptionAlgorithm) {
    case caAES_128:
        return "AES-128";
    case caAES_192:
        return "AES-192";
    case caAES_256:
        return "AES-256";
    case caPkzipClassic:
        break;
    }
    return "ZipCrypto";
}

// Directory, read-only, hidden, system, archive: a letter when set, "-" when not.
std::string AttributeText(uint32_t Attr) {
    std::string S = "-----";
    const char Letters[] = "drhsa";
    const uint32_t Bits[] = {0x10, 0x01, 0x02, 0x04, 0x20};
    for (size_t i = 0; i < 5; ++i)
        if (Attr & Bits[i])
            S[i] = Letters[i];
    return S;
}

// The 0..100 per-cent saving, as the search record reports it: 100 for an empty item, never
// negative.
double Ratio(uint64_t Compressed, uint64_t Uncompressed) {
    if (Uncompressed == 0)
        return 100.0;
    const double R = (1.0 - static_cast<double>(Compressed) / static_cast<double>(Uncompressed)) * 100.0;
    return R < 0 ? 0 : R;
}

// Standard output in blocks of 64 KiB or more.
class TOutput {
public:
    TOutput() : FBuffer(kBlock) {}
    ~TOutput() { Flush(); }
    void Add(std::string_view S) {
        std::copy(S.begin(), S.end(), Room(S.size()));
        FUsed += S.size();
    }
    // The name and the end of its line.
    void AddName(const TKSString& Name, const std::string& LinkTarget = {}) {
        char* At = Room(KSPrintableNameRoom(Name) + 1);
        At = KSPutPrintableName(At, Name);
        FUsed = static_cast<size_t>(At - FBuffer.data());
        if (!LinkTarget.empty())
            Add(" -> " + LinkTarget);
        Add("\n");
    }
    void Flush() {
        if (FUsed > 0)
            KSWriteText(stdout, std::string_view(FBuffer.data(), FUsed));
        FUsed = 0;
    }

private:
    static constexpr size_t kBlock = size_t{1} << 16;
    std::vector<char> FBuffer;
    size_t FUsed = 0;
    // Where Count more bytes go: the buffer is written out first when they would not fit, and
    // grows for a single text larger than it.
    char* Room(size_t Count) {
        if (FBuffer.size() - FUsed < Count) {
            Flush();
            if (FBuffer.size() < Count)
                FBuffer.resize(Count);
        }
        return FBuffer.data() + FUsed;
    }
};

// The Unix file mode stored in the upper half of the external attributes, when the item was
// made on a Unix-like system and carries one.
// A Unix mode is shown where extraction honours one (a Unix host): a listing must not promise a
// link or permissions that extraction does not give.
bool UnixMode(const TDirItem& Item, uint32_t& Mode) {
    Mode = Item.CentralDir.externalAttr >> 16;
    return (Item.CentralDir.versionMadeBy >> 8) == KSHostUnix && Mode != 0;
}

bool IsLinkMode(uint32_t Mode) {
    return (Mode & 0170000) == 0120000;
}

// "-rwxr-xr-x", "lrwxrwxrwx", "drwxr-sr-t": the type letter and the permission bits as ls shows them.
std::string ModeText(uint32_t Mode) {
    char Type = '?';
    switch (Mode & 0170000) {
    case 0100000:
        Type = '-';
        break;
    case 0040000:
        Type = 'd';
        break;
    case 0120000:
        Type = 'l';
        break;
    case 0060000:
        Type = 'b';
        break;
    case 0020000:
        Type = 'c';
        break;
    case 0010000:
        Type = 'p';
        break;
    case 0140000:
        Type = 's';
        break;
    case 0:
        Type = '-'; // permissions only
        break;
    }
    std::string S(1, Type);
    const char* Rwx = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i)
        S += (Mode & (0400u >> i)) ? Rwx[i] : '-';
    if (Mode & 04000)
        S[3] = (Mode & 0100) ? 's' : 'S';
    if (Mode & 02000)
        S[6] = (Mode & 0010) ? 's' : 'S';
    if (Mode & 01000)
        S[9] = (Mode & 0001) ? 't' : 'T';
    return S;
}

// Raw bytes (a comment, a link target) for one output line: well-formed UTF-8 passes, control
// characters and bytes that are not part of a UTF-8 character become "\xNN".
std::string PrintableBytes(const std::string_view Bytes) {
    static const char Hex[] = "0123456789ABCDEF";
    std::string Out;
    for (size_t i = 0; i < Bytes.size();) {
        const auto C = static_cast<unsigned char>(Bytes[i]);
        size_t Len = C < 0x80             ? 1
                     : (C & 0xE0) == 0xC0 ? 2
                     : (C & 0xF0) == 0xE0 ? 3
                     : (C & 0xF8) == 0xF0 ? 4
                                          : 0;
        bool Whole = Len > 0 && i + Len <= Bytes.size() && !(C == 0xC0 || C == 0xC1);
        for (size_t k = 1; Whole && k < Len; ++k)
            Whole = (static_cast<unsigned char>(Bytes[i + k]) & 0xC0) == 0x80;
        if (Whole && !(Len == 1 && (C < 0x20 || C == 0x7F))) {
            Out.append(Bytes.substr(i, Len));
            i += Len;
        } else {
            Out += "\\x";
            Out += Hex[C >> 4];
            Out += Hex[C & 15];
            ++i;
        }
    }
    return Out;
}

// The target a symbolic-link item stores as its data; empty when it cannot be read (encrypted,
// damaged or implausibly long).
std::string LinkTarget(TKestrel& Arc, int32_t ItemNo, const TDirItem& Item) {
    if ((Item.CentralDir.genPurposeFlag & KSFlagEncrypted) != 0 || Item.EffUnCompSize() > 4096)
        return {};
    try {
        TMemoryStream Data;
        Arc.ExtractItem(ItemNo, &Data);
        const auto& B = Data.Bytes();
        return std::string(B.begin(), B.end());
    } catch (const std::exception&) {
        return {};
    }
}

// The item's modification time as Unix time: the UTC time of an extended-timestamp field when it
// has one, else the DOS time read as local time.
// The time extraction gives the item: its exact time (NTFS, else extended timestamp, read past
// 2038 as extraction reads it), else its DOS date and time read as local time.
bool ItemUnixTime(const TDirItem& Item, int64_t& Time) {
    if (const auto Exact = KSItemModTime(Item)) {
        Time = Exact->Seconds;
        return true;
    }
    return KSDosDateTimeToUnixTime(KSDosDateTime(Item.CentralDir.lastModTime, Item.CentralDir.lastModDate),
                                   Time);
}

// The time of the verbose listing, in local time: the exact time extraction gives the item where
// it has one, else its DOS fields as stored (unchecked, as they stand in the header).
TKSDateTimeParts ItemLocalTime(const TDirItem& Item) {
    TKSDateTimeParts Parts;
    if (const auto Exact = KSItemModTime(Item); Exact && KSUnixTimeToLocalParts(Exact->Seconds, Parts))
        return Parts;
    return KSDecodeDosDateTime(KSDosDateTime(Item.CentralDir.lastModTime, Item.CentralDir.lastModDate));
}

// "2024-02-29T12:45:30Z".
std::string IsoUtc(int64_t Time) {
    int64_t Days = Time / 86400, Secs = Time % 86400;
    if (Secs < 0) {
        Secs += 86400;
        --Days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    Days += 719468;
    const int64_t Era = (Days >= 0 ? Days : Days - 146096) / 146097;
    const int64_t Doe = Days - Era * 146097;
    const int64_t Yoe = (Doe - Doe / 1460 + Doe / 36524 - Doe / 146096) / 365;
    const int64_t Doy = Doe - (365 * Yoe + Yoe / 4 - Yoe / 100);
    const int64_t Mp = (5 * Doy + 2) / 153;
    const int64_t D = Doy - (153 * Mp + 2) / 5 + 1;
    const int64_t M = Mp < 10 ? Mp + 3 : Mp - 9;
    const int64_t Y = Yoe + Era * 400 + (M <= 2);
    char Buf[128];
    std::snprintf(Buf, sizeof Buf, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ", static_cast<long long>(Y),
                  static_cast<long long>(M), static_cast<long long>(D), static_cast<long long>(Secs / 3600),
                  static_cast<long long>(Secs / 60 % 60), static_cast<long long>(Secs % 60));
    return Buf;
}

// A JSON string literal of UTF-8 text.
std::string JsonString(std::string_view Utf8) {
    std::string Out = "\"";
    for (const char Ch : Utf8) {
        const auto C = static_cast<unsigned char>(Ch);
        if (C == '"' || C == '\\') {
            Out += '\\';
            Out += Ch;
        } else if (C < 0x20 || C == 0x7F) {
            char Esc[8];
            std::snprintf(Esc, sizeof Esc, "\\u%04X", C);
            Out += Esc;
        } else {
            Out += Ch;
        }
    }
    return Out + "\"";
}

std::string JsonItem(TKestrel& Arc, int32_t ItemNo, const TDirItem& Item) {
    const TKSZipCentralDir& CD = Item.CentralDir;
    const char* Method = MethodName(Item.CompressionMethod);
    char Num[64];
    std::string J = "{\"name\":" + JsonString(KSWideToUtf8(Item.Name));
    std::snprintf(Num, sizeof Num, ",\"size\":%" PRIu64 ",\"compressed_size\":%" PRIu64, Item.EffUnCompSize(),
                  Item.EffCompSize());
    J += Num;
    J += ",\"method\":" + JsonString(Method ? Method : "M" + std::to_string(Item.CompressionMethod));
    std::snprintf(Num, sizeof Num, ",\"method_id\":%u,\"crc32\":\"%08" PRIX32 "\"", Item.CompressionMethod,
                  CD.crc32);
    J += Num;
    int64_t Time = 0;
    J += ",\"time\":" + (ItemUnixTime(Item, Time) ? JsonString(IsoUtc(Time)) : std::string("null"));
    J += ",\"attributes\":" + JsonString(AttributeText(CD.externalAttr));
    uint32_t Mode = 0;
    if (UnixMode(Item, Mode)) {
        J += ",\"mode\":" + JsonString(ModeText(Mode));
        if (IsLinkMode(Mode)) {
            const std::string Target = LinkTarget(Arc, ItemNo, Item);
            J += ",\"link_target\":" +
                 (Target.empty() ? std::string("null") : JsonString(PrintableBytes(Target)));
        }
    } else {
        J += ",\"mode\":null";
    }
    const char* Enc = EncryptionName(Item);
    J += ",\"encryption\":" + (std::string(Enc) == "-" ? std::string("null") : JsonString(Enc));
    J += ",\"comment\":" + JsonString(PrintableBytes(Item.Comment));
    return J + "}\n";
}

int RunList(const std::vector<std::string>& Args) {
    const TCliCommand Cmd = KSParseCommand(Args, cvList);

    // The process ends right after the listing. The component stays reachable here instead of
    // being destroyed, so that a large directory (several allocations per item) goes back to the
    // system with the process rather than item by item; the archive is open read-only, so there
    // is nothing to write on closing. An archive spooled from standard input is closed, so that
    // its temporary file can be removed.
    static TKestrel* Arc = nullptr;
    Arc = new TKestrel;
    struct TCloseSpooled {
        bool Spooled;
        ~TCloseSpooled() {
            if (Spooled)
                delete Arc;
        }
    } CloseSpooled{Cmd.Archive == "-"};
    Arc->SetName("Kestrel");
    KSOpenForReading(*Arc, Cmd.Archive, Cmd.Threads);
    TKSDirArray& Dir = Arc->DMHandle->CDir;
    const int32_t Count = Dir.Count();
    const bool Selected = !Cmd.Masks.empty() || !Cmd.Excludes.empty();
    int Status = KSExitOK;
    if (Selected) {
        for (const std::string& Mask : KSTagMatchingItems(*Arc, Cmd.Masks, Cmd.Excludes)) {
            KSPrintf(stderr, "kestrel: no item matches \"%s\"\n", Mask.c_str());
            Status = KSExitItemFailed;
        }
    }
    TOutput Out;
    char Line[256];
    if (Cmd.Verbose) {
        std::snprintf(Line, sizeof(Line), "%12s %12s %6s %-10s %-8s %-8s %-10s %-9s %-9s %s\n", "Length",
                      "Compressed", "Ratio", "Date", "Time", "CRC-32", "Attr/Mode", "Method", "Encrypt",
                      "Name");
        Out.Add(Line);
    }
    uint64_t TotalSize = 0, TotalCompressed = 0;
    int32_t Listed = 0;
    const TDirItem* Items = Count > 0 ? Dir.GetItemPtr(0) : nullptr;
    for (int32_t i = 0; i < Count; ++i) {
        const TDirItem& Item = Items[i];
        // A large directory is far bigger than the cache: the items and names a few lines ahead
        // are asked for now, so that the loop does not wait for each in turn.
        if (i + 16 < Count)
            __builtin_prefetch(&Items[i + 16].Name);
        if (i + 8 < Count)
            __builtin_prefetch(Items[i + 8].Name.data());
        if (Selected && !Item.Tagged)
            continue;
        ++Listed;
        if (Cmd.Json) {
            Out.Add(JsonItem(*Arc, i, Item));
            continue;
        }
        if (!Cmd.Verbose) {
            Out.AddName(Item.Name);
            continue;
        }
        const TKSZipCentralDir& CD = Item.CentralDir;
        const uint64_t Size = Item.EffUnCompSize(), Compressed = Item.EffCompSize();
        TotalSize += Size;
        TotalCompressed += Compressed;
        const char* Method = MethodName(Item.CompressionMethod);
        char MethodBuf[16];
        if (!Method) {
            std::snprintf(MethodBuf, sizeof(MethodBuf), "M%u", Item.CompressionMethod);
            Method = MethodBuf;
        }
        uint32_t Mode = 0;
        const bool HasMode = UnixMode(Item, Mode);
        const TKSDateTimeParts When = ItemLocalTime(Item);
        std::snprintf(Line, sizeof(Line),
                      "%12" PRIu64 " %12" PRIu64 " %5.1f%% %04d-%02d-%02d %02d:%02d:%02d %08" PRIX32
                      " %-10s %-9s %-9s ",
                      Size, Compressed, Ratio(Compressed, Size), When.Year, When.Month, When.Day, When.Hour,
                      When.Minute, When.Second, CD.crc32,
                      (HasMode ? ModeText(Mode) : AttributeText(CD.externalAttr)).c_str(), Method,
                      EncryptionName(Item));
        Out.Add(Line);
        std::string Target;
        if (HasMode && IsLinkMode(Mode)) {
            Target = PrintableBytes(LinkTarget(*Arc, i, Item));
            if (Target.empty())
                Target = "?";
        }
        Out.AddName(Item.Name, Target);
    }
    if (Cmd.Verbose) {
        std::snprintf(Line, sizeof(Line), "%12" PRIu64 " %12" PRIu64 " %5.1f%% %d item%s\n", TotalSize,
                      TotalCompressed, Ratio(TotalCompressed, TotalSize), Listed, Listed == 1 ? "" : "s");
        Out.Add(Line);
        const AnsiString& Comment = Arc->DMHandle->ArchiveComment;
        if (!Comment.empty()) {
            // Every line of the comment on a line of its own, after a title.
            Out.Add("Comment:\n");
            size_t From = 0;
            while (From <= Comment.size()) {
                size_t To = Comment.find_first_of("\r\n", From);
                if (To == std::string::npos)
                    To = Comment.size();
                Out.Add(PrintableBytes(std::string_view(Comment).substr(From, To - From)) + "\n");
                if (To < Comment.size() && Comment[To] == '\r' && To + 1 < Comment.size() &&
                    Comment[To + 1] == '\n')
                    ++To;
                From = To + 1;
            }
        }
    }
    Out.Flush();
    return KSReportDamage(*Arc, Status);
}

const TCliVerb ListVerb{
    "list", 10,
    "list ARCHIVE [-v | --json] [-x EXCLUDE]... [--threads N] [--oem-cp N] [--ansi-cp N] "
    "[--names auto|utf-8|oem] [MASK...]",
    "One line per item matching any MASK (default: every item), in directory order: the stored\n"
    "name as UTF-8 with \"/\" separators (folders end with \"/\"; control characters are shown as\n"
    "\\xNN). ARCHIVE \"-\" reads the archive from standard input.\n"
    "-v, --verbose  adds columns: uncompressed and compressed size, ratio, date and time, CRC-32,\n"
    "              the Unix mode (-rwxr-xr-x, lrwxrwxrwx) when the archive carries one, else the\n"
    "              DOS attributes (d r h s a), method and encryption; a symbolic link shows\n"
    "              \"-> target\"; then a total line and the archive comment\n"
    "--json        one JSON object per line and item: name, size, compressed_size, method,\n"
    "              method_id, crc32, time (ISO 8601, UTC), attributes, mode, link_target (links\n"
    "              only), encryption, comment\n"
    "-x EXCLUDE    items whose stored name matches EXCLUDE are left out; may be given several times\n"
    "--threads N   threads that read a large directory (default: one per processor core)\n"
    "--oem-cp N    the OEM code page of names stored without a Unicode form (437, 850, 852, ...)\n"
    "--ansi-cp N   the ANSI code page those names pass through (1250, 1252, ...)\n"
    "--            ends the options (for an archive whose name starts with \"-\")",
    &RunList};

const TCliVerbRegistration ListRegistration(ListVerb);

} // namespace

} // namespace ks::cli
