// KSExtract.cpp -- extraction and test runs: tagging, the batch loop with its events and failure
// handling, and decompressing one item into a stream. Where an item's output goes and how it
// replaces what was there is KSOutputTarget's part.
//
// Guarantee beyond the plain loop: an item that the overlap rule refuses (KSItemExtent.h) fails
// with native 8 before anything is written: overlapping entries let a few kilobytes expand to
// gigabytes. ExtractCorruptedFiles does not lift this check.
#include <algorithm>
#include <exception>
#include <string>
#include <vector>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDecompress.h"
#include "archive/KSDirArray.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSExtract.h"
#include "archive/KSItemExtent.h"
#include "archive/KSItemKind.h"
#include "archive/KSOptions.h"
#include "archive/KSOutputTarget.h"
#include "archive/KSParallelRun.h"
#include "archive/KSVolumeNumberInfo.h"
#include "archive/ZipRecords.h"
#include "platform/KSFiles.h"
#include "platform/KSStreams.h"
#include "platform/KSStrings.h"
#include "platform/KSSync.h"

namespace ks {

// ---- state kept by the component between items and runs ----------------------------------------

class TKSExtractState {
public:
    // The outcome of the item being processed, as the item's own steps decide it.
    TKSItemOutcome FOutcome = TKSItemOutcome::Done;
    AnsiString FReason;

    // The output folder of the current run and what the output side keeps between its items.
    TKSOutputRun FOutput;

    TKSRunReport FReport;

    // Threaded runs: the items decoded ahead of the loop; null when the loop decodes every item.
    std::unique_ptr<TKSParallelRun> FParallel;
    // The sink of the test run's current item.
    const TStream* FTestSink = nullptr;

    void SetOutcome(TKSItemOutcome Outcome, const char* Reason) {
        FOutcome = Outcome;
        FReason = Reason;
    }
};

namespace {

TKSExtractState& State(TKSBaseArchiver& Arc) {
    if (!Arc.FExtractState)
        Arc.FExtractState = std::make_shared<TKSExtractState>();
    return *Arc.FExtractState;
}

// A sink that stores nothing: the test run decompresses into it.
class TKSNullStream final : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override {
        if (Count <= 0)
            return 0;
        FPosition += Count;
        FSize = std::max(FSize, FPosition);
        return Count;
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        int64_t base = Origin == TSeekOrigin::soBeginning ? 0
                       : Origin == TSeekOrigin::soCurrent ? FPosition
                                                          : FSize;
        if (base + Offset < 0)
            throw EStreamError("Stream seek error");
        FPosition = base + Offset;
        return FPosition;
    }
    int64_t Size() override { return FSize; }
    void SetSize(int64_t NewSize) override {
        FSize = std::max<int64_t>(0, NewSize);
        FPosition = std::min(FPosition, FSize);
    }

private:
    int64_t FPosition = 0;
    int64_t FSize = 0;
};

TKSString ToBackslashes(TKSString S) {
    std::replace(S.begin(), S.end(), u'/', u'\\');
    return S;
}

} // namespace

// ---- the component's operations ---------------------------------------------------------------

const TKSRunReport& TKSBaseArchiver::LastRunReport() const {
    static const TKSRunReport empty;
    return FExtractState ? FExtractState->FReport : empty;
}

void TKSBaseArchiver::ResetExtractState() noexcept {
    FExtractState.reset();
}

void TKSBaseArchiver::ExtractFiles(const TKSString& FileMask, int32_t SearchAttr,
                                   const TKSString& ExclusionMask) {
    CheckInactive();
    TagFiles(FileMask, SearchAttr, ExclusionMask);
    ProcessTaggedFiles(poExtract);
}

void TKSBaseArchiver::TestFiles(const TKSString& FileMask, int32_t SearchAttr,
                                const TKSString& ExclusionMask) {
    CheckInactive();
    TagFiles(FileMask, SearchAttr, ExclusionMask);
    ProcessTaggedFiles(poTest);
}

void TKSBaseArchiver::TagFiles(const TKSString& FileMask, int32_t SearchAttr,
                               const TKSString& ExclusionMask) {
    if (!DMHandle)
        return;
    DMHandle->CDir.ClearTags();
    TKSArchiveItem rec;
    for (bool found = FindFirst(FileMask, rec, SearchAttr, ExclusionMask); found; found = FindNext(rec))
        DMHandle->CDir.GetItemPtr(rec.Handle.ItemNo)->Tagged = true;
}

void TKSBaseArchiver::ProcessTaggedFiles(TKSProcessOperation Operation) {
    TKSLockGuard lock(FCSect());
    TKSExtractState& S = State(*this);
    // The output folder is open for the run only: afterwards others may move or remove it. The
    // folders' times are set last, once nothing more is written into them.
    S.FOutput.Reset();
    struct TReleaseOutput {
        TKSOutputRun& Run;
        ~TReleaseOutput() {
            try {
                Run.FinishFolders();
            } catch (...) {
                // Folder times and rights are a courtesy: a run never fails for want of memory to sort them.
            }
            Run.Reset();
        }
    } releaseOutput{S.FOutput};
    S.FReport = TKSRunReport{};
    S.FReport.Operation = Operation;

    // Work handed to the workers and not taken ends with the run, whichever way it ends, and so
    // do the buffers the item readers of this thread kept from item to item.
    struct TEndParallel {
        std::unique_ptr<TKSParallelRun>& Run;
        ~TEndParallel() {
            Run.reset();
            KSReleaseReaderScratch();
        }
    } endParallel{S.FParallel};
    S.FParallel.reset();
    if (Options()->Threads() > 1) {
        S.FParallel =
            std::make_unique<TKSParallelRun>(*this, Operation, Options()->Threads(), [this](int32_t ItemNo) {
                // Asked at the turn of an earlier item, whose failure reason must stay its own.
                const AnsiString failure = FItemFailure;
                bool eligible = true;
                try {
                    DMHandle->Extents.CheckOverlap(*this, ItemNo);
                } catch (...) {
                    // The loop meets the same refusal (or read error) at the item's own turn.
                    eligible = false;
                }
                FItemFailure = failure;
                return eligible;
            });
        if (!S.FParallel->Start())
            S.FParallel.reset();
    }

    const int32_t total = DMHandle ? DMHandle->CDir.Count() : 0;
    int32_t tagged = 0;
    for (int32_t i = 0; i < total; ++i)
        tagged += DMHandle->CDir.GetItemPtr(i)->Tagged ? 1 : 0;
    // Sized once: growing by doubling would hold up to three times the report at its last step,
    // which on an archive of many items is a good part of a run's peak memory.
    S.FReport.Items.reserve(static_cast<size_t>(tagged));
    for (int32_t i = 0; i < total; ++i) {
        TDirItem* d = DMHandle->CDir.GetItemPtr(i);
        if (!d->Tagged)
            continue;
        TKSItemReport r;
        r.ItemNo = i;
        r.Name = d->Name;
        S.FReport.Items.push_back(std::move(r));
    }

    FProcessedFileNo = 0;
    FProcessedFileCount = tagged;
    FProgressCancel = false;
    FProgressEnabled = true;

    DoOnOverallProgress(0, Operation, ppStart, FProgressCancel);
    if (FProgressCancel) {
        S.FReport.Cancelled = true;
        return;
    }

    size_t reportIndex = 0;
    bool stop = false;
    for (int32_t i = 0; DMHandle && i < DMHandle->CDir.Count() && !stop; ++i) {
        TDirItem* d = DMHandle->CDir.GetItemPtr(i);
        if (!d->Tagged)
            continue;
        TKSItemReport* report =
            reportIndex < S.FReport.Items.size() ? &S.FReport.Items[reportIndex] : nullptr;
        ++reportIndex;
        d->Operation = Operation;

        TKSAction action = fxaIgnore;
        do {
            action = fxaIgnore;
            const TKSString ItemName = ToBackslashes(d->Name);
            try {
                S.SetOutcome(TKSItemOutcome::Done, "");
                FItemFailure.clear();
                FItemSystemReason.clear();
                bool confirm = true;
                DoOnConfirmProcessFile(ItemName, Operation, confirm);
                if (!confirm) {
                    S.SetOutcome(TKSItemOutcome::Skipped, "not confirmed");
                } else {
                    if (FCurrentDir.empty())
                        FCurrentDir = KSGetCurrentDir();
                    const TKSString Path = GetSlashedDir(FBaseDir, FCurrentDir);
                    if (S.FParallel)
                        S.FParallel->Advance(i, Path);
                    DoOnFileProgress(d->Name, 0, Operation, ppStart, FProgressCancel);
                    if (FProgressCancel) {
                        stop = true;
                        break;
                    }
                    if (Operation == poTest)
                        TestTaggedFile(i);
                    else
                        ExtractTaggedFile(i, ItemName, Path);
                    if (FProgressCancel && S.FOutcome == TKSItemOutcome::Done)
                        S.SetOutcome(TKSItemOutcome::Cancelled,
                                     FItemSystemReason.empty() ? "cancelled" : "disk full");
                    const bool remembered = FProgressCancel;
                    DoOnFileProgress(d->Name, 100, Operation, ppEnd, FProgressCancel);
                    FProgressCancel = remembered || FProgressCancel;
                    if (report) {
                        report->Outcome = S.FOutcome;
                        report->Reason = S.FReason;
                        report->SystemReason = FItemSystemReason;
                    }
                    if (FProgressCancel) {
                        stop = true;
                        break;
                    }
                    ++FProcessedFileNo;
                }
                if (report && !confirm) {
                    report->Outcome = S.FOutcome;
                    report->Reason = S.FReason;
                }
            } catch (const EKSException& e) {
                if (report) {
                    report->Outcome = TKSItemOutcome::Failed;
                    report->NativeError = e.NativeError;
                    report->ErrorCode = e.ErrorCode;
                    report->Message = e.Message;
                    report->Reason = FItemFailure;
                    report->SystemReason = e.SystemReason.empty() ? FItemSystemReason : e.SystemReason;
                }
                DoOnProcessFileFailure(ItemName, Operation, e.NativeError, e.ErrorCode, Utf8ToWide(e.Message),
                                       action);
            }
        } while (action == fxaRetry);
        if (action == fxaAbort) {
            S.FReport.Aborted = true;
            stop = true;
        }
        if (FProgressCancel)
            stop = true;
    }

    // Work decoded ahead for items the run did not reach is gone before the run's end event.
    S.FParallel.reset();
    const bool remembered = FProgressCancel;
    DoOnOverallProgress(100, Operation, ppEnd, FProgressCancel);
    FProgressCancel = remembered || FProgressCancel;
    S.FReport.Cancelled = FProgressCancel;
}

void TKSBaseArchiver::ExtractTaggedFile(int32_t ItemNo, const TKSString& FileName, const TKSString& Path) {
    TKSExtractState& S = State(*this);
    TDirItem* d = DMHandle->CDir.GetItemPtr(ItemNo);
    TKSOutputTarget target(*this, S.FOutput, *d);
    if (!target.Prepare(FileName, Path))
        return; // a folder item: its folder is there
    DMHandle->Extents.CheckOverlap(*this, ItemNo);
    if (const char* reason = target.Decide()) {
        S.SetOutcome(TKSItemOutcome::Skipped, reason);
        return;
    }
    if (Options()->RestoreLinks() && KSIsLinkItem(*d)) {
        ExtractLinkItem(ItemNo, target);
        return;
    }

    std::unique_ptr<TKSOutputFile> ready;
    if (S.FParallel)
        ready = S.FParallel->TakeOutput(ItemNo, [&target](const TKSString& Dest, const TKSString& Folder) {
            return target.Matches(Dest, Folder);
        });
    TStream& out = target.Open(std::move(ready));
    std::exception_ptr failure;
    try {
        ExtractItem(ItemNo, &out);
    } catch (...) {
        failure = std::current_exception();
    }
    // A failed, skipped or cancelled item leaves the target as it was; a kept one (sound, or
    // corrupted with ExtractCorruptedFiles) replaces it.
    const bool keep = !(FSkipFile || FProgressCancel || failure);
    if (FSkipFile && !failure)
        S.SetOutcome(TKSItemOutcome::Skipped, "no password given");
    try {
        target.Finish(keep);
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}

// A link item's data is its target: read into memory (a target longer than any system's path
// limit is refused unread; decompression never writes past the declared size), then made a link
// by the output side.
void TKSBaseArchiver::ExtractLinkItem(int32_t ItemNo, TKSOutputTarget& Target) {
    constexpr uint64_t KSLinkTargetMax = 4095;
    TKSExtractState& S = State(*this);
    if (!TKSOutputDir::LinksSupported()) {
        S.SetOutcome(TKSItemOutcome::Skipped, "symbolic link, not restored on this system");
        return;
    }
    TDirItem* d = DMHandle->CDir.GetItemPtr(ItemNo);
    if (d->EffUnCompSize() > KSLinkTargetMax) {
        FItemFailure = "link refused: its target is too long";
        throw EKSException(KSNE_ExtractCreateFile, {Target.DestFileName()}, this);
    }
    TMemoryStream data;
    ExtractItem(ItemNo, &data);
    if (FSkipFile) {
        S.SetOutcome(TKSItemOutcome::Skipped, "no password given");
        return;
    }
    if (FProgressCancel || S.FOutcome == TKSItemOutcome::Corrupted) {
        // A target that failed its checks is never made a link, kept or not.
        if (S.FOutcome == TKSItemOutcome::Corrupted)
            S.SetOutcome(TKSItemOutcome::Corrupted, "failed its checks, link not made");
        return;
    }
    Target.RestoreLink(AnsiString(data.Bytes().begin(), data.Bytes().end()));
}

void TKSBaseArchiver::TestTaggedFile(int32_t ItemNo) {
    TKSExtractState& S = State(*this);
    TDirItem* d = DMHandle->CDir.GetItemPtr(ItemNo);
    if (KSIsFolderItem(*d) && TKSItemExtents::CompSizeOf(*d) == 0)
        return;
    TKSNullStream sink;
    S.FTestSink = &sink;
    struct TEndSink {
        const TStream*& Sink;
        ~TEndSink() { Sink = nullptr; }
    } endSink{S.FTestSink};
    ExtractItem(ItemNo, &sink);
    if (FSkipFile)
        S.SetOutcome(TKSItemOutcome::Skipped, "no password given");
}

void TKSBaseArchiver::ExtractItem(int32_t ItemNo, TStream* DestStream) {
    if (!DMHandle || ItemNo < 0 || ItemNo >= DMHandle->CDir.Count())
        throw EKSException(KSNE_ExtractItemIndex, this);
    TDirItem* d = DMHandle->CDir.GetItemPtr(ItemNo);
    DMHandle->Extents.CheckOverlap(*this, ItemNo);
    const TKSItemExtent& extent = DMHandle->Extents.Locate(*this, ItemNo);

    TKSVolumeNumberInfo volume;
    volume.SetLastVolumeNumber(TKSItemExtents::LastVolumeOf(*this));
    volume.SetVolumeNumber(extent.Volume);
    OpenVolume(volume);
    if (!FCompressedStream)
        throw EKSException(KSNE_OpenVolume, this);

    if (extent.Header > static_cast<uint64_t>(INT64_MAX))
        throw EKSException(KSNE_ExtractItemCheck, this);
    FCompressedStream->SetPosition(static_cast<int64_t>(extent.Header));
    TKSExtractState& S = State(*this);
    bool ok = false;
    if (S.FParallel && S.FParallel->Replay(ItemNo, DestStream, DestStream == S.FTestSink, ok))
        ++S.FReport.DecodedAhead;
    else
        ok = InternalDecompressFile(FCompressedStream, DestStream, d);
    if (!ok && !FProgressCancel && !FSkipFile) {
        if (!FExtractCorruptedFiles)
            throw EKSException(KSNE_ExtractItemCheck, this);
        S.SetOutcome(TKSItemOutcome::Corrupted, "failed its checks, kept");
    }
}

} // namespace ks
