// CliCommon.cpp -- what the verbs share.
#include "cli/CliCommon.h"
#include "cli/CliVerbs.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <random>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/KSConst.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSOptions.h"
#include "archive/KSSearch.h"
#include "platform/KSConsole.h"
#include "platform/KSException.h"
#include "platform/KSFiles.h"
#include "platform/KSOutputDir.h"
#include "platform/KSStreams.h"
#include "platform/KSStrings.h"

namespace ks::cli {

namespace {

// An archive read from standard input, spooled to a temporary file that is removed when the
// process ends (static destruction runs after every verb has closed its archive).
class TStdinSpool {
public:
    ~TStdinSpool() {
        if (!FName.empty()) {
            KSRemoveOnInterrupt(TKSString());
            KSDeleteFile(FName.c_str());
        }
    }

    const TKSString& Make() {
        if (KSStdinIsTerminal())
            throw ECliFailure("-: standard input is a terminal; pipe an archive into it");
        std::error_code Ec;
        const std::filesystem::path Dir = std::filesystem::temp_directory_path(Ec);
        if (Ec)
            throw ECliFailure("-: no folder for temporary files: " + Ec.message());
        std::random_device Random;
        char Unique[48];
        std::snprintf(Unique, sizeof Unique, "kestrel-stdin-%08x%08x.zip", Random(), Random());
        const std::u8string Path = (Dir / Unique).u8string();
        FName = Utf8ToWide(std::string(Path.begin(), Path.end()));
        // A copy of the archive is not left behind by an interrupt, in any verb, even while it
        // is being made.
        KSRemoveOnInterrupt(FName);
        KSInstallInterruptCleanup();
        KSSetBinaryMode(stdin);
        try {
            // Readable by its owner only: the archive may hold what others should not read.
            TKSFileStream Out(FName, fmCreate, 0600);
            std::vector<char> Buffer(1 << 16);
            for (;;) {
                const size_t N = std::fread(Buffer.data(), 1, Buffer.size(), stdin);
                if (N > 0 && Out.Write(Buffer.data(), static_cast<int64_t>(N)) != static_cast<int64_t>(N))
                    throw ECliFailure("-: cannot spool standard input to " + KSToNativePath(FName) + ": " +
                                      KSLastSystemErrorText());
                if (N < Buffer.size())
                    break;
            }
            if (std::ferror(stdin))
                throw ECliFailure("-: cannot read standard input");
        } catch (const Exception& E) {
            throw ECliFailure("-: cannot spool standard input: " +
                              (E.SystemReason.empty() ? E.Message : E.SystemReason));
        }
        return FName;
    }

private:
    TKSString FName;
};

TStdinSpool gStdinSpool;

// Native codes of an input that is not a readable ZIP archive.
bool IsNotAnArchive(int32_t Native) {
    return Native == KSNE_BuildByLocalHeaders || Native == KSNE_InternalOpenArchive ||
           Native == KSNE_CentralDirInvalid || Native == KSNE_LoadDirNoZip64End;
}

} // namespace

namespace {

TKSNameEncoding gNameReading = neAuto;

} // namespace

void KSSetNameReading(TKSNameEncoding Reading) {
    gNameReading = Reading;
}

TKSInflater KSCliInflater() {
    const char* Wanted = std::getenv("KESTREL_INFLATER");
    if (Wanted != nullptr) {
        const std::string_view W(Wanted);
        if (W == "zlib")
            return ifZlib;
        if ((W == "isa-l" || W == "isal") && KSInflaterAvailable(ifIsal))
            return ifIsal;
    }
    return KSFastestInflater();
}

void KSOpenForReading(TKestrel& Arc, const std::string& FileName, int32_t Threads) {
    const bool FromStdin = FileName == "-";
    Arc.SetFileName(FromStdin ? gStdinSpool.Make() : Utf8ToWide(FileName));
    Arc.Options()->SetNameEncoding(gNameReading);
    Arc.Options()->SetThreads(
        Threads > 0 ? Threads : static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency())));
    // Checked here as well, so that no drive type or spanning rule can turn a mistyped name into
    // anything but native 12.
    if (!KSFileExists(Arc.FileName()))
        throw EKSException(KSNE_OpenArchiveNotFound, {Arc.FileName()}, &Arc);
    try {
        Arc.OpenArchive(KSOpenModeReadOnly);
    } catch (const EKSException& E) {
        // The engine's native 45 says only that a volume could not be had, and a volume of a set
        // opened without the rest fails as no archive: name the volume missing.
        if (!Arc.MissingVolumeName().empty())
            KSReportMissingVolume(Arc, FromStdin);
        if (!IsNotAnArchive(E.NativeError))
            throw;
        const std::string Shown = FromStdin ? "standard input" : FileName;
        throw ECliFailure(Shown +
                          (E.NativeError == KSNE_BuildByLocalHeaders ? ": not a ZIP archive ("
                                                                     : ": damaged beyond reading (") +
                          E.Message + ")");
    }
}

void KSReportMissingVolume(const TKestrel& Arc, bool FromStdin) {
    if (Arc.MissingVolumeName().empty())
        return;
    if (FromStdin)
        KSPrintf(stderr, "kestrel: standard input holds one volume of a split set: the other volumes "
                         "cannot be read from it\n");
    else
        KSPrintf(stderr, "kestrel: %s not found\n",
                 KSPrintableName(KSExtractFileName(Arc.MissingVolumeName())).c_str());
}

std::vector<std::string> KSTagMatchingItems(TKestrel& Arc, const std::vector<std::string>& Masks,
                                            const std::vector<std::string>& Excludes) {
    std::vector<std::string> Unmatched;
    if (!Arc.DMHandle)
        return Unmatched;
    TKSDirArray& Dir = Arc.DMHandle->CDir;
    const int32_t Count = Dir.Count();
    Dir.ClearTags();
    const std::vector<std::string> All = {"*.*"};
    // An item is in when a mask finds it with each exclusion in turn: the search takes one
    // exclusion mask, and leaving out several is leaving out each of them.
    std::vector<uint8_t> Hits(static_cast<size_t>(Count));
    for (const std::string& Mask : Masks.empty() ? All : Masks) {
        const TKSString M = Utf8ToWide(Mask);
        std::fill(Hits.begin(), Hits.end(), 0);
        TKSArchiveItem Rec;
        for (bool Found = Arc.FindFirst(M, Rec, KSDefaultSearchAttr, u""); Found; Found = Arc.FindNext(Rec))
            Hits[static_cast<size_t>(Rec.Handle.ItemNo)] = 1;
        if (std::find(Hits.begin(), Hits.end(), 1) == Hits.end()) {
            if (!Masks.empty())
                Unmatched.push_back(Mask);
            continue;
        }
        uint8_t Need = 1;
        for (const std::string& X : Excludes) {
            for (bool Found = Arc.FindFirst(M, Rec, KSDefaultSearchAttr, Utf8ToWide(X)); Found;
                 Found = Arc.FindNext(Rec))
                if (Hits[static_cast<size_t>(Rec.Handle.ItemNo)] == Need)
                    ++Hits[static_cast<size_t>(Rec.Handle.ItemNo)];
            ++Need;
        }
        for (int32_t i = 0; i < Count; ++i)
            if (Hits[static_cast<size_t>(i)] == Need)
                Dir.GetItemPtr(i)->Tagged = true;
    }
    // "-x DIR/*" leaves out the folder item DIR/ along with what lies in it: the search matches
    // a folder item by its name without the "/", which "DIR/*" does not.
    for (const std::string& X : Excludes) {
        if (X.size() < 3 || X.compare(X.size() - 2, 2, "/*") != 0)
            continue;
        const TKSString Folder = Utf8ToWide(X.substr(0, X.size() - 2));
        for (int32_t i = 0; i < Count; ++i) {
            TDirItem& Item = *Dir.GetItemPtr(i);
            if (Item.Tagged && !Item.Name.empty() && Item.Name.back() == u'/' &&
                IsInternalFileMatchMask(TKSString(Item.Name, 0, Item.Name.size() - 1), Folder))
                Item.Tagged = false;
        }
    }
    return Unmatched;
}

std::string KSShownName(const TKSString& StoredName) {
    std::string Name = KSPrintableName(StoredName);
    if (KSNativePathSeparator != '/')
        std::replace(Name.begin(), Name.end(), '/', KSNativePathSeparator);
    return Name;
}

namespace {

// The leading run of printable ASCII (U+0020..U+007E) of Name[0, N), copied to Out as bytes; its
// length. Most names are one such run, so it is copied eight units at a time where the processor
// allows.
size_t CopyPrintableAscii(char* Out, const char16_t* Name, size_t N) {
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i Below = _mm_set1_epi16(0x1F), Above = _mm_set1_epi16(0x7F);
    for (; i + 8 <= N; i += 8) {
        const __m128i Units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Name + i));
        // Signed comparisons: units from U+8000 up count as negative, so they fail the first.
        const __m128i Printable = _mm_and_si128(_mm_cmpgt_epi16(Units, Below), _mm_cmplt_epi16(Units, Above));
        if (_mm_movemask_epi8(Printable) != 0xFFFF)
            break;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(Out + i), _mm_packus_epi16(Units, Units));
    }
#endif
    for (; i < N && Name[i] >= 0x20 && Name[i] < 0x7F; ++i)
        Out[i] = static_cast<char>(Name[i]);
    return i;
}

} // namespace

char* KSPutPrintableName(char* Out, const TKSString& Name) {
    static const char Hex[] = "0123456789ABCDEF";
    const size_t N = Name.size();
    const char16_t* Units = Name.data();
    for (size_t i = 0; i < N; ++i) {
        const size_t Run = CopyPrintableAscii(Out, Units + i, N - i);
        Out += Run;
        i += Run;
        if (i == N)
            break;
        uint32_t C = Units[i];
        if (C < 0x80) {
            // A control character (a printable one would have been in the run).
            *Out++ = '\\';
            *Out++ = 'x';
            *Out++ = Hex[C >> 4];
            *Out++ = Hex[C & 15];
            continue;
        }
        if (C >= 0xD800 && C <= 0xDFFF) {
            // A surrogate pair is one code point; a lone surrogate becomes U+FFFD.
            if (C <= 0xDBFF && i + 1 < N && Units[i + 1] >= 0xDC00 && Units[i + 1] <= 0xDFFF) {
                C = 0x10000 + ((C - 0xD800) << 10) + (Units[i + 1] - 0xDC00u);
                ++i;
            } else {
                C = 0xFFFD;
            }
        }
        if (C < 0x800) {
            *Out++ = static_cast<char>(0xC0 | (C >> 6));
            *Out++ = static_cast<char>(0x80 | (C & 0x3F));
        } else if (C < 0x10000) {
            *Out++ = static_cast<char>(0xE0 | (C >> 12));
            *Out++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            *Out++ = static_cast<char>(0x80 | (C & 0x3F));
        } else {
            *Out++ = static_cast<char>(0xF0 | (C >> 18));
            *Out++ = static_cast<char>(0x80 | ((C >> 12) & 0x3F));
            *Out++ = static_cast<char>(0x80 | ((C >> 6) & 0x3F));
            *Out++ = static_cast<char>(0x80 | (C & 0x3F));
        }
    }
    return Out;
}

void KSAppendPrintableName(std::string& Out, const TKSString& Name) {
    const size_t At = Out.size();
    Out.resize(At + KSPrintableNameRoom(Name));
    Out.resize(static_cast<size_t>(KSPutPrintableName(Out.data() + At, Name) - Out.data()));
}

std::string KSPrintableName(const TKSString& Name) {
    std::string Out;
    Out.reserve(Name.size());
    KSAppendPrintableName(Out, Name);
    return Out;
}

int KSReportFailure(std::string_view Synopsis) {
    try {
        throw;
    } catch (const ECliUsage& E) {
        KSPrintf(stderr, "kestrel: %s\nUsage: kestrel %.*s\n", E.what(), static_cast<int>(Synopsis.size()),
                 Synopsis.data());
    } catch (const ECliFailure& E) {
        KSPrintf(stderr, "kestrel: %s\n", E.what());
    } catch (const Exception& E) {
        // The engine's composed message (component name, text, native code) as it is.
        KSPrintf(stderr, "%s\n", E.Message.c_str());
    } catch (const std::bad_alloc&) {
        KSPrintf(stderr, "kestrel: out of memory\n");
    } catch (const std::exception& E) {
        KSPrintf(stderr, "kestrel: %s\n", E.what());
    }
    return KSExitFailure;
}

} // namespace ks::cli
