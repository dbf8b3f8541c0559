// KSDecompress.cpp -- turns one item's stored data into its plain bytes and judges the result.
//
// InternalDecompressFile takes the item's position and sizes from its extent (KSItemExtent.h) and
// the CRC-32 from the directory item, runs the password loop for encrypted items, reads the data
// in 1 MiB blocks, inflates deflated data through one decoder stream per item (zlib, or ISA-L
// where the build has it and the options choose it; KSInflater.h) or copies stored data in 64 KiB
// chunks, reports progress, and finally compares the produced size and the CRC-32 (or the
// authentication code).
//
// Guarantees beyond the plain loop:
//  - Output never grows past the item's declared uncompressed size. Decompression stops there;
//    reaching that size while the decoder still has data fails the item. A small item claiming a
//    huge expansion therefore writes at most its declared size.
//  - Decoding ends when the decoder reports the end of its stream, even if input is left over.
//    No wrapper check value is computed (the CRC-32 is the item's check), so bytes after the
//    deflate data never make a sound item fail, and never make the decoder loop.
//  - Data the decoder rejects fails the item, also when it follows the declared size; so does
//    deflate data that does not reach the end of its stream within the item.
//  - Output the decoder still holds when a block's input is used up is drained before the next
//    block and before the size check.
//  - Reading stops as soon as the run is cancelled.
#include "archive/KSDecompress.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/KSBaseArchiver.h"
#include "archive/KSCRC32.h"
#include "archive/KSConst.h"
#include "archive/KSDirArray.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSInflater.h"
#include "archive/KSItemExtent.h"
#include "archive/KSVolumeNumberInfo.h"
#include "archive/ZipRecords.h"
#include "platform/KSFiles.h"
#include "platform/KSForwardStream.h"
#include "platform/KSStreams.h"

namespace ks {

namespace {

// Items at or above this version needed to extract belong to a non-ZIP item format: no AES
// handling and no integrity check.
constexpr uint16_t KSVersion = KSAesExtractVersionLimit;

// An item's stored bytes read in order through the reader's volume-aware read, so an encryption
// header or authentication code that a volume boundary cuts, or that starts the next volume, is
// read whole. Only reading forward is possible; the bytes read can be kept, so that a password
// retry reads the same header again.
class TKSItemBytes final : public TKSForwardStream {
public:
    using TReadOn = std::function<int64_t(uint8_t*, int64_t)>;
    TKSItemBytes(TReadOn ReadOn, bool Keep)
        : TKSForwardStream("Stream seek error", "Stream size error"), FReadOn(std::move(ReadOn)),
          FKeep(Keep) {}

    int64_t Read(void* Buffer, int64_t Count) override {
        if (Count <= 0)
            return 0;
        const int64_t n = FReadOn(static_cast<uint8_t*>(Buffer), Count);
        if (FKeep && n > 0)
            FKept.insert(FKept.end(), static_cast<uint8_t*>(Buffer), static_cast<uint8_t*>(Buffer) + n);
        FPosition += n;
        return n;
    }
    int64_t Write(const void*, int64_t) override { return 0; }
    const std::vector<uint8_t>& Kept() const { return FKept; }

private:
    TReadOn FReadOn;
    bool FKeep;
    std::vector<uint8_t> FKept;
};

// Uninitialised: every byte is written (read in, or decoded) before it is used, and zeroing up
// to 2 MiB per item showed as a visible share of a test run's time.
struct TKSReaderBuffer {
    std::unique_ptr<uint8_t[]> Bytes;
    size_t Length = 0;
    // At least N bytes: a buffer large enough already is kept as it is; one that is not is
    // replaced by one of a whole block (growing step by step left a trail of freed smaller
    // buffers in the heap). Pages of it that no item reaches are never touched.
    void Reserve(size_t N) {
        if (Length >= N)
            return;
        const size_t Size = std::max<size_t>(N, DefaultMaxBlockSize);
        Bytes.reset();
        Length = 0;
        Bytes = std::make_unique_for_overwrite<uint8_t[]>(Size);
        Length = Size;
    }
    uint8_t* data() { return Bytes.get(); }
    size_t size() const { return Length; }
};

// What a thread's item readers keep from one item to the next: the input and output buffers
// (grown to the largest an item of the run needed, 1 MiB each at most) and a decoder of each
// kind. Taking them anew for each of thousands of small items cost heap consolidation and fresh
// pages on every one. KSReleaseReaderScratch gives them back at the end of a run; a worker's go
// with its thread.
struct TKSReaderScratch {
    TKSReaderBuffer In, Out;
    std::unique_ptr<TKSInflateStream> Inflate[2]; // by TKSInflater
    bool Busy = false;                            // a reader of this thread holds it
};
thread_local TKSReaderScratch tScratch;

TKSReaderScratch* ClaimThreadScratch() {
    tScratch.Busy = true;
    return &tScratch;
}

// One call of InternalDecompressFile: the state its nested steps share.
class TKSItemReader {
public:
    TKSItemReader(TKSBaseArchiver& Arc, TStream* rfs, TStream* wfs, const TDirItem* d,
                  TKSDetachedWork* Work = nullptr)
        : FArc(Arc), FIn(rfs), FOut(wfs), FItem(*d), FWork(Work) {}
    ~TKSItemReader() {
        if (FScratch == &tScratch)
            tScratch.Busy = false;
    }
    TKSItemReader(const TKSItemReader&) = delete;
    TKSItemReader& operator=(const TKSItemReader&) = delete;

    bool Run();

private:
    bool ZIPDecompress();
    bool ReadFromStream(uint8_t* Buffer, int64_t Count);
    // Reads up to Count bytes, going on into the following volumes; returns the number read.
    int64_t ReadOn(uint8_t* Buffer, int64_t Count);
    TKSItemBytes ItemBytes(bool Keep) {
        return TKSItemBytes([this](uint8_t* B, int64_t N) { return ReadOn(B, N); }, Keep);
    }
    bool DecompressZLIBBuffer();
    bool DecompressStoredBlock(uint8_t* Data);
    bool DecompressDeflateBlock(uint8_t* Data);
    // Raises the progress events (when enabled); true when the run is cancelled afterwards.
    bool ProgressStep();
    bool Cancelled() const {
        return FWork ? FWork->NeedsCaller || FWork->Stop->load(std::memory_order_relaxed)
                     : FArc.FProgressCancel;
    }
    // The component's progress fields, or (detached) the work record's.
    void SetProgress(int64_t V) {
        if (FWork)
            FProgress = V;
        else
            FArc.FProgress = V;
    }
    const AnsiString& Password() const { return FWork ? FWork->Password : FArc.FPassword; }
    // Why the item failed: the component's FItemFailure, or (detached) the work record's.
    void Fail(const AnsiString& Why) {
        if (FWork)
            FWork->Failure = Why;
        else
            FArc.FItemFailure = Why;
    }
    // Detached, no password event is raised, so the item is never skipped by one.
    bool SkipFile() const { return FWork ? false : FArc.FSkipFile; }
    // The output write; detached, a short write ends the work for the calling thread to redo.
    bool WriteOut(const void* Buffer, int64_t N);

    TKSBaseArchiver& FArc;
    TStream* FIn; // the archive stream where reading stands (changes with the volume)
    TStream* FOut;
    const TDirItem& FItem;
    TKSDetachedWork* FWork; // null: the reader runs for the component on the calling thread
    int64_t FProgress = 0;  // detached: FProgress of the component

    TKSZipFileHeader LFHeader{};
    TKSVolumeNumberInfo FVolume;
    std::unique_ptr<TKSEntryDecrypter> FDecrypter;
    bool FEncrypted = false;
    bool FUsesAes = false;

    int64_t CompSize = 0;   // bytes of item data to read in total
    int64_t UncompSize = 0; // the uncompressed size by the compressed-size rule (progress)
    int64_t FExpected = 0;  // the size of the final check; output never grows past it
    int64_t Count = 0;      // bytes of item data read so far
    int64_t decompSize = 0; // plain bytes produced so far
    int64_t size = 0;       // length of the current input block
    int64_t cSize = 0;      // plain bytes produced from the current block
    uint32_t fcrc32 = 0xFFFFFFFFu;
    int32_t FBlockSize = DefaultMaxBlockSize;

    // The thread's kept buffers, or (a reader started from within another's event, such as a
    // handler extracting on its own) buffers of its own. Chosen before buf1 and buf bind to them.
    TKSReaderScratch FOwnScratch;
    TKSReaderScratch* FScratch = tScratch.Busy ? &FOwnScratch : ClaimThreadScratch();
    TKSReaderBuffer& buf1 = FScratch->In; // the current input block
    TKSReaderBuffer& buf = FScratch->Out; // output of the current deflate block
    TKSInflateStream* FInflate = nullptr; // deflated items: the decoder, ready for this item
    bool FStreamEnded = false;            // the decoder reported the end of its stream
    bool FOverflow = false;               // the data goes on past the declared size
};

bool TKSItemReader::Run() {
    bool result = false;
    const TKSZipCentralDir& cd = FItem.CentralDir;
    if (FWork) {
        FWork->Failure.clear();
    } else {
        FArc.FItemFailure.clear();
        FArc.FItemSystemReason.clear();
    }
    FEncrypted = (cd.genPurposeFlag & KSFlagEncrypted) != 0;
    FUsesAes = cd.extractVersion < KSVersion && FItem.KSEncryptionAlgorithm != caPkzipClassic;

    // Where the item's bytes are: its extent, located (and its local header read) by the caller;
    // detached, the copy the calling thread made, so that no worker reads the extents table.
    const TKSItemExtent* extent =
        FWork ? &FWork->Extent
              : (FArc.DMHandle ? FArc.DMHandle->Extents.Find(FArc.DMHandle->CDir, &FItem) : nullptr);
    if (!extent || !extent->HeaderRead || extent->DataStart > static_cast<uint64_t>(INT64_MAX))
        throw EReadError("Stream read error");
    FVolume.SetLastVolumeNumber(TKSItemExtents::LastVolumeOf(FArc));
    FVolume.SetVolumeNumber(extent->Volume);
    LFHeader = extent->Local;
    FIn->SetPosition(static_cast<int64_t>(extent->DataStart));

    CompSize = static_cast<int64_t>(std::min<uint64_t>(extent->CompSize, INT64_MAX));
    UncompSize = static_cast<int64_t>(std::min<uint64_t>(extent->UncompSize, INT64_MAX));
    FExpected = UncompSize;

    // Item data never runs into the central directory of a single-file archive.
    if (FArc.FSpanningMode == smNone && FArc.DMHandle) {
        const uint64_t dirOffset =
            static_cast<uint64_t>(std::max<int64_t>(FArc.DMHandle->CentralDirOffset, 0));
        if (extent->DataEnd > dirOffset)
            CompSize =
                extent->DataStart >= dirOffset ? 0 : static_cast<int64_t>(dirOffset - extent->DataStart);
    }

    if (FWork) {
        FWork->ProgressMax = UncompSize == 0 ? 2 : UncompSize;
    } else {
        FArc.FProgressMax = UncompSize == 0 ? 2 : UncompSize;
        FArc.FProgress = 0;
        FArc.FSkipFile = false;
    }

    if (FEncrypted || FUsesAes) {
        FDecrypter = FWork ? KSCreateEntryDecrypter(FItem, LFHeader, FWork->Password)
                           : KSCreateEntryDecrypter(FArc, FItem, LFHeader);
        if (!FDecrypter) {
            Fail("unsupported encryption");
            return false;
        }
    }

    const AnsiString unsupported = "unsupported method " + std::to_string(FItem.CompressionMethod);
    switch (FItem.CompressionMethod) {
    case ZIP_None:
    case ZIP_ZLIB:
        result = ZIPDecompress();
        if (!result && !SkipFile())
            Fail("damaged compressed data");
        break;
    case ZIP_Deflate64:
        Fail(unsupported);
        throw EKSException(KSNE_Deflate64, nullptr);
    default:
        Fail(unsupported);
        result = false;
        break;
    }

    if (result && FOverflow)
        Fail("data runs past its declared size");
    else if (result && decompSize != FExpected)
        Fail("size mismatch");
    if (decompSize != FExpected || FOverflow)
        result = false;
    // Deflate data must end within the item: a stream cut short (or whose rest a decoder could
    // not yet judge) is damaged even when the bytes produced so far match the size and CRC-32.
    if (FInflate && Count > 0 && !FStreamEnded)
        result = false;
    if (!result)
        return false;

    if (cd.extractVersion < KSVersion) {
        const uint32_t finalCrc = ~fcrc32;
        if (FDecrypter && FDecrypter->HasAuthenticationCode()) {
            TKSItemBytes code = ItemBytes(false);
            result = FDecrypter->IsSound(code, finalCrc);
            if (!result)
                Fail("authentication code mismatch");
        } else {
            result = finalCrc == cd.crc32;
            if (!result)
                Fail("CRC-32 mismatch");
        }
    }
    return result;
}

bool TKSItemReader::ZIPDecompress() {
    FBlockSize = DefaultMaxBlockSize;
    if (!FWork)
        FArc.FSkipFile = false;

    if (FEncrypted && FDecrypter) {
        CompSize -= FDecrypter->Overhead();
        // The header is read once where the item's bytes stand; each retry reads it again from
        // memory, so the data that follows is read from where the header ended.
        TKSItemBytes header = ItemBytes(true);
        TMemoryStream again;
        TStream* from = &header;
        for (;;) {
            const bool ok = FDecrypter->CheckPassword(*from, Password());
            if (ok || FArc.FSuppressPasswordEvent)
                break;
            if (FWork) {
                FWork->NeedsCaller = true; // the password event is the calling thread's
                return false;
            }
            const AnsiString before = FArc.FPassword;
            FArc.DoOnPassword(FItem.Name, FArc.FPassword, FArc.FSkipFile);
            if (FArc.FSkipFile)
                return false;
            if (FArc.FPassword != before)
                FDecrypter->PasswordChanged(FArc.FPassword);
            if (from == &header) {
                again.WriteBuffer(header.Kept().data(), static_cast<int64_t>(header.Kept().size()));
                from = &again;
            }
            again.SetPosition(0);
        }
    }

    // Buffers no larger than the item needs: a small item does not pay for 2 MiB of zeroes.
    const int64_t inLen = std::clamp<int64_t>(CompSize, 0, FBlockSize);
    buf1.Reserve(static_cast<size_t>(inLen));
    if (FItem.CompressionMethod == ZIP_ZLIB) {
        const int64_t outLen = std::clamp<int64_t>(FExpected, 1, FBlockSize);
        buf.Reserve(static_cast<size_t>(outLen));
        // Data after the end of the deflate stream ends the item; the size and CRC-32 checks
        // decide.
        const TKSInflater which = FArc.FOptions ? FArc.FOptions->FInflater : ifZlib;
        std::unique_ptr<TKSInflateStream>& kept = FScratch->Inflate[which == ifIsal ? 1 : 0];
        if (!kept || !kept->Reset())
            kept = KSCreateInflateStream(which);
        if (!kept)
            return false;
        FInflate = kept.get();
    }

    while (Count < CompSize && !FStreamEnded && !FOverflow && !Cancelled()) {
        size = std::min<int64_t>(FBlockSize, CompSize - Count);
        if (!ReadFromStream(buf1.data(), size))
            return false;
        if (!DecompressZLIBBuffer())
            return false;
        decompSize += cSize;
        Count += size;
    }
    return true;
}

bool TKSItemReader::ReadFromStream(uint8_t* Buffer, int64_t Want) {
    return ReadOn(Buffer, Want) == Want;
}

int64_t TKSItemReader::ReadOn(uint8_t* Buffer, int64_t Want) {
    int64_t got = FIn->Read(Buffer, Want);
    // Data continued on the following volumes of a split or spanned set. Nothing follows the
    // last volume; and when no volume was opened (a handler named none), the data ends here
    // rather than being taken from the start of the volume just read.
    while (got < Want && FArc.FSpanningMode != smNone) {
        if (FVolume.LastVolumeNumber() >= 0 && FVolume.VolumeNumber() >= FVolume.LastVolumeNumber())
            break;
        FVolume.SetVolumeNumber(FVolume.VolumeNumber() + 1);
        FArc.OpenVolume(FVolume);
        FIn = FArc.FCompressedStream;
        if (!FIn || FArc.FVolumeNumberInfo->VolumeNumber() != FVolume.VolumeNumber())
            break;
        FIn->SetPosition(0);
        got += FIn->Read(Buffer + got, Want - got);
        if (FIn->Position() == 0)
            break;
    }
    return got;
}

bool TKSItemReader::DecompressZLIBBuffer() {
    if (size <= 0)
        return false;
    uint8_t* data = buf1.data();
    if (FEncrypted && FDecrypter)
        FDecrypter->DecryptBuffer(data, size);
    if (FItem.CompressionMethod == ZIP_None)
        return DecompressStoredBlock(data);
    return DecompressDeflateBlock(data);
}

bool TKSItemReader::DecompressStoredBlock(uint8_t* Data) {
    cSize = 0;
    for (int64_t done = 0; done < size;) {
        int64_t n = std::min<int64_t>(KSStoredChunkSize, size - done);
        if (decompSize + cSize + n > FExpected) {
            n = std::max<int64_t>(0, FExpected - decompSize - cSize);
            FOverflow = true;
        }
        fcrc32 = CRC32Bulk(fcrc32, Data + done, static_cast<size_t>(n));
        cSize += n;
        done += n;
        SetProgress(Count + done);
        if (ProgressStep())
            return true;
        if (n > 0 && !WriteOut(Data + done - n, n))
            return true;
        if (FOverflow)
            return true;
    }
    return true;
}

bool TKSItemReader::DecompressDeflateBlock(uint8_t* Data) {
    FInflate->SetInput(Data, static_cast<uint32_t>(size));
    // Output is counted per decoder call in 64 bits (cSize), never from a decoder's own totals,
    // which may be 32-bit and would wrap for items over 4 GiB.
    cSize = 0;
    for (;;) {
        const int64_t produced = decompSize + cSize;
        const int64_t room = std::min<int64_t>(static_cast<int64_t>(buf.size()), FExpected - produced);
        if (room <= 0) {
            // At the declared size: any further output means the data goes on past it.
            uint8_t probe = 0;
            const int64_t before = cSize;
            const TKSInflateStatus r = FInflate->Inflate(&probe, 1, cSize);
            if (cSize > before) {
                FOverflow = true;
                break;
            }
            if (r == TKSInflateStatus::StreamEnd) {
                FStreamEnded = true;
                break;
            }
            if (r == TKSInflateStatus::DataError)
                return false;
            if (r == TKSInflateStatus::Stalled || FInflate->InputLeft() == 0)
                break;
            continue;
        }
        SetProgress(produced);
        if (ProgressStep())
            break;
        const int64_t before = cSize;
        const TKSInflateStatus r = FInflate->Inflate(buf.data(), static_cast<uint32_t>(room), cSize);
        if (r == TKSInflateStatus::DataError)
            return false;
        const int64_t n = cSize - before;
        if (n > 0) {
            if (!WriteOut(buf.data(), n))
                break;
            fcrc32 = CRC32Bulk(fcrc32, buf.data(), static_cast<size_t>(n));
        }
        if (r == TKSInflateStatus::StreamEnd) {
            FStreamEnded = true;
            break;
        }
        // No progress possible, or all input used while the decoder still had room: it holds
        // nothing more until the next block.
        if (r == TKSInflateStatus::Stalled || (FInflate->InputLeft() == 0 && n < room))
            break;
    }
    return true;
}

bool TKSItemReader::ProgressStep() {
    if (FWork) {
        FWork->Points.push_back(FProgress);
        return Cancelled();
    }
    return KSRaiseProgressStep(FArc, FItem);
}

bool TKSItemReader::WriteOut(const void* Buffer, int64_t N) {
    if (!FWork)
        return FArc.WriteToStreamWithOnDiskFull(FOut, Buffer, N);
    int64_t written = 0;
    try {
        written = FOut->Write(Buffer, N);
    } catch (const EStreamError&) {
        written = 0;
    }
    if (written != N)
        FWork->NeedsCaller = true; // the disk-full event is the calling thread's
    return written == N;
}

} // namespace

bool KSRaiseProgressStep(TKSBaseArchiver& Arc, const TDirItem& Item) {
    if (Arc.FProgressEnabled) {
        const double max = static_cast<double>(Arc.FProgressMax > 0 ? Arc.FProgressMax : 2);
        const double part = static_cast<double>(Arc.FProgress) / max;
        Arc.DoOnFileProgress(Item.Name, part * 100.0, Item.Operation, ppProcess, Arc.FProgressCancel);
        if (!Arc.FProgressCancel) {
            const double count = Arc.FProcessedFileCount > 0 ? Arc.FProcessedFileCount : 1;
            Arc.DoOnOverallProgress((part + Arc.FProcessedFileNo) / count * 100.0, Item.Operation, ppProcess,
                                    Arc.FProgressCancel);
        }
    }
    return Arc.FProgressCancel;
}

bool KSDecompressDetached(TKSBaseArchiver& Arc, TStream* rfs, TStream* wfs, const TDirItem& d,
                          TKSDetachedWork& Work) noexcept {
    try {
        TKSItemReader reader(Arc, rfs, wfs, &d, &Work);
        return reader.Run();
    } catch (...) {
        Work.NeedsCaller = true; // the calling thread's run raises it where it belongs
        return false;
    }
}

uint16_t TKSBaseArchiver::GetZlibStreamHeader(int32_t CompMode) {
    // Deflate with a 32 KiB window; the level hint as the zlib encoder sets it for that level.
    const uint32_t cmf = 0x78;
    uint32_t level = 0;
    if (CompMode >= 2 && CompMode <= 5)
        level = 1;
    else if (CompMode == 6)
        level = 2;
    else if (CompMode >= 7)
        level = 3;
    uint32_t flg = level << 6;
    flg += 31 - ((cmf << 8) + flg) % 31;
    return static_cast<uint16_t>(cmf | (flg << 8));
}

void KSReleaseReaderScratch() {
    if (tScratch.Busy)
        return;
    tScratch.In = TKSReaderBuffer();
    tScratch.Out = TKSReaderBuffer();
    tScratch.Inflate[0].reset();
    tScratch.Inflate[1].reset();
}

bool TKSBaseArchiver::InternalDecompressFile(TStream* rfs, TStream* wfs, TDirItem* d) {
    TKSItemReader reader(*this, rfs, wfs, d);
    return reader.Run();
}

bool TKSBaseArchiver::WriteToStreamWithOnDiskFull(TStream* Stream, const void* Buffer, int64_t Count) {
    for (;;) {
        int64_t written = 0;
        try {
            written = Stream->Write(Buffer, Count);
        } catch (const EStreamError&) {
            written = 0;
        }
        if (written == Count)
            return true;
        // Read at once, before any other call can replace the system's error code.
        FItemSystemReason = KSLastSystemErrorText();
        if (FItemSystemReason.empty())
            FItemSystemReason = "the write came up short";
        bool abort = true;
        try {
            DoOnDiskFull(-1, FFileName, abort);
        } catch (...) {
            // A failing handler counts as no answer.
        }
        if (abort) {
            FProgressCancel = true;
            return false;
        }
        // Back to where this write began (the stream advanced by what it took).
        if (written > 0)
            Stream->Seek(-written, TSeekOrigin::soCurrent);
    }
}

} // namespace ks
