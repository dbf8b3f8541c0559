// KSParallelRun.cpp -- the workers of a threaded extraction or test run (see KSParallelRun.h).
#include "archive/KSParallelRun.h"

#include <algorithm>
#include <atomic>

#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDecompress.h"
#include "archive/KSDirArray.h"
#include "archive/KSDirManager.h"
#include "archive/KSItemExtent.h"
#include "archive/KSItemKind.h"
#include "archive/KSOptions.h"
#include "archive/KSOutputTarget.h"
#include "archive/KSPieceStream.h"
#include "platform/KSFiles.h"
#include "platform/KSStreams.h"

namespace ks {

namespace {

// What a test run decodes into: nothing is kept.
class TKSDiscardStream final : public TStream {
public:
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void*, int64_t Count) override { return Count > 0 ? Count : 0; }
    int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
    int64_t Size() override { return 0; }
    void SetSize(int64_t) override {}
};

// How far the workers may run ahead of the loop. A test run keeps nothing for an item decoded
// ahead but its progress points, so its window is wide: a large item handed out early decodes
// while the other workers go on with the many small ones around it, instead of holding up the
// loop at its turn. An extraction holds one open temporary per item ahead; its window stays well
// below the slots the interrupt cleanup has for temporaries.
size_t WindowFor(TKSProcessOperation Operation, int32_t Threads) {
    const size_t threads = static_cast<size_t>(Threads);
    return Operation == poTest ? threads * 512 : std::min<size_t>(threads * 16, 40);
}

bool IsEncrypted(const TDirItem& D) {
    return (D.CentralDir.genPurposeFlag & KSFlagEncrypted) != 0;
}

} // namespace

struct TKSParallelRun::TJob {
    int32_t ItemNo = 0;
    const TDirItem* Item = nullptr;
    int64_t Offset = 0;

    // Extraction: the temporary the data goes to, and the target it was made for. Folder is
    // walked to from Base by the worker when the loop has not opened it already.
    std::shared_ptr<const TKSOutputDir> Base;
    TKSString FolderRel;
    uint32_t Rights = 0;
    TKSOutputDir Folder;
    TKSString DestFileName;
    std::unique_ptr<TKSOutputFile> Temp;
    TKSDiscardStream Discard;
    TStream* Out = nullptr;

    std::atomic<bool> Stop{false};
    TKSDetachedWork Work;
    bool Ok = false;
    bool Done = false;    // guarded by FLock
    bool Adopted = false; // TakeOutput gave the temporary to the item's target
};

TKSParallelRun::TKSParallelRun(TKSBaseArchiver& Arc, TKSProcessOperation Operation, int32_t Threads,
                               TEligible Eligible)
    : FArc(Arc), FOperation(Operation), FThreads(std::max(1, Threads)), FEligible(std::move(Eligible)),
      FWindow(WindowFor(Operation, FThreads)) {}

TKSParallelRun::~TKSParallelRun() {
    {
        std::lock_guard<std::mutex> g(FLock);
        FQuit = true;
        for (auto& job : FJobs)
            job->Stop.store(true);
    }
    FWake.notify_all();
    for (std::thread& t : FWorkers)
        t.join();
    // The jobs' temporaries are removed with them.
}

bool TKSParallelRun::Start() {
    if (FThreads < 2 || FArc.FSpanningMode != smNone || FArc.IsCustomStream || FArc.FInMemory ||
        FArc.FFileName.empty() || !FArc.DMHandle || (FOperation != poExtract && FOperation != poTest))
        return false;
    // A byte-split set is read as one archive through its pieces: FFileName names only the first.
    if (dynamic_cast<const TKSPieceStream*>(FArc.FCompressedStream))
        return false;
    // The loop decodes items ahead too while it waits (WaitDone): Threads - 1 workers beside it.
    try {
        for (int32_t k = 1; k < FThreads; ++k)
            FStreams.push_back(std::make_unique<TKSFileStream>(FArc.FFileName, fmOpenRead | fmShareDenyNone));
        FOwnStream = std::make_unique<TKSFileStream>(FArc.FFileName, fmOpenRead | fmShareDenyNone);
    } catch (const std::exception&) {
        FStreams.clear();
        FOwnStream.reset();
        return false;
    }
    for (auto& s : FStreams)
        FWorkers.emplace_back([this, in = s.get()] { Work(in); });
    return true;
}

void TKSParallelRun::Work(TStream* In) {
    std::unique_lock<std::mutex> g(FLock);
    for (;;) {
        if (FQueue.empty() && !FQuit) {
            ++FIdle;
            FWake.wait(g, [this] { return FQuit || !FQueue.empty(); });
            --FIdle;
        }
        if (FQuit)
            return;
        TJob* job = FQueue.front();
        FQueue.pop_front();
        g.unlock();
        Run(*job, In);
        g.lock();
        job->Done = true;
        // Only the loop ever waits for a job, and only for the one whose turn it is: waking it
        // for every other job would cost a switch per item.
        if (FAwaited == job)
            FDone.notify_one();
    }
}

void TKSParallelRun::Run(TJob& Job, TStream* In) {
    if (!Job.Stop.load() && FOperation == poExtract) {
        // No folder or no temporary: the job ends without output, and the loop decodes the item
        // itself at its turn.
        try {
            if (!Job.Folder.IsOpen() && Job.Base)
                Job.Base->Walk(Job.FolderRel, false, Job.Folder);
            if (Job.Folder.IsOpen())
                Job.Temp = Job.Folder.CreateTemporary(Job.Rights);
        } catch (...) {
            Job.Temp.reset();
        }
        Job.Out = Job.Temp.get();
    }
    if (!Job.Stop.load() && Job.Out) {
        try {
            In->SetPosition(Job.Offset);
            Job.Ok = KSDecompressDetached(FArc, In, Job.Out, *Job.Item, Job.Work);
        } catch (...) {
            Job.Work.NeedsCaller = true;
        }
    }
}

TKSParallelRun::TJob* TKSParallelRun::Find(int32_t ItemNo) {
    for (auto& job : FJobs)
        if (job->ItemNo == ItemNo)
            return job.get();
    return nullptr;
}

void TKSParallelRun::WaitDone(TJob& Job) {
    std::unique_lock<std::mutex> g(FLock);
    // While the job is not done the loop is one of the workers: it takes the job itself when no
    // worker has started it yet, else the first job still queued, so that it never idles while
    // there is work and the workers are not woken for every item.
    while (!Job.Done) {
        if (FQueue.empty()) {
            FAwaited = &Job;
            FDone.wait(g, [&Job] { return Job.Done; });
            FAwaited = nullptr;
            break;
        }
        auto queued = std::find(FQueue.begin(), FQueue.end(), &Job);
        TJob* next = queued != FQueue.end() ? &Job : FQueue.front();
        FQueue.erase(queued != FQueue.end() ? queued : FQueue.begin());
        g.unlock();
        Run(*next, FOwnStream.get());
        g.lock();
        next->Done = true;
    }
}

// Stops the job and removes it with its temporary.
void TKSParallelRun::Drop(TJob& Job) {
    Job.Stop.store(true);
    WaitDone(Job);
    auto it = std::find_if(FJobs.begin(), FJobs.end(), [&Job](const auto& j) { return j.get() == &Job; });
    if (it != FJobs.end())
        FJobs.erase(it);
}

TKSParallelRun::TDispatch TKSParallelRun::Dispatch(int32_t ItemNo) {
    TDirItem* d = FArc.DMHandle->CDir.GetItemPtr(ItemNo);
    // A link item being restored is read by the loop into memory, never into a temporary.
    if ((FOperation == poExtract && FArc.Options()->RestoreLinks() && KSIsLinkItem(*d)) || !FEligible(ItemNo))
        return TDispatch::Never;
    // Eligible located the item; one whose local header could not be read is the loop's to fail.
    const TKSItemExtent* extent = FArc.DMHandle->Extents.Find(FArc.DMHandle->CDir, d);
    if (!extent || !extent->HeaderRead || extent->Header > static_cast<uint64_t>(INT64_MAX))
        return TDispatch::Never;
    auto job = std::make_unique<TJob>();
    job->ItemNo = ItemNo;
    job->Item = d;
    job->Offset = static_cast<int64_t>(extent->Header);
    job->Work.Extent = *extent;
    job->Work.Password = FArc.FPassword;
    job->Work.Stop = &job->Stop;
    if (FOperation == poExtract) {
        if (!FBase)
            return TDispatch::Later; // the output folder itself is made at the first item's turn
        TKSString name;
        if (!TKSOutputTarget::PlanAhead(FArc, *d, name, job->Rights))
            return TDispatch::Never;
        job->DestFileName = FBasePath + name;
        job->FolderRel = KSExtractFilePath(name);
        if (!FKnownFolders.count(job->FolderRel)) {
            // Most often the item's folder is still to be made by an earlier item: tried again
            // at the next turn. Once found, the folder's later items are walked to by workers.
            // A folder found missing in this turn (or below one) is not walked again in it.
            const TKSString& rel = job->FolderRel;
            for (const TKSString& missing : FMissing)
                if (rel.compare(0, missing.size(), missing) == 0)
                    return TDispatch::Later;
            if (FBase->Walk(rel, false, job->Folder) != TKSWalkResult::Ok) {
                FMissing.push_back(rel);
                return TDispatch::Later;
            }
            FKnownFolders.insert(rel);
        }
        job->Base = FBase;
    } else {
        if (KSIsFolderItem(*d) && TKSItemExtents::CompSizeOf(*d) == 0)
            return TDispatch::Never;
        job->Out = &job->Discard;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> g(FLock);
        FQueue.push_back(job.get());
        FJobs.push_back(std::move(job));
        wake = FIdle > 0;
    }
    if (wake)
        FWake.notify_one();
    return TDispatch::Queued;
}

void TKSParallelRun::Advance(int32_t ItemNo, const TKSString& Path) {
    FMissing.clear();
    while (!FJobs.empty() && FJobs.front()->ItemNo < ItemNo)
        Drop(*FJobs.front());
    if (FOperation == poExtract && (!FBase || FBasePath != Path)) {
        // The folder is opened as it stands, never created here: the loop creates it at its
        // item's turn.
        FBase.reset();
        FKnownFolders.clear();
        FBasePath = Path;
        auto base = std::make_shared<TKSOutputDir>();
        if (base->Open(Path))
            FBase = std::move(base);
    }
    // Items within the window that could not be handed out before, in order, then new ones. The
    // first that still has no folder ends the retries for this turn: its followers mostly share
    // that folder, and each try costs a walk. Only the loop makes folders, at the turn of an item
    // whose folder was not known to exist (an item handed out had its folder already), so after
    // such a turn alone is a retry tried. (A handler that moves a handed-out item elsewhere may
    // make a folder too; the items waiting for it are then handed out a turn later, or decoded by
    // the loop: only speed depends on this.)
    std::vector<int32_t> later;
    bool blocked = !FFolderMayBeNew;
    FFolderMayBeNew = true;
    for (const int32_t i : FLater) {
        if (i < ItemNo)
            continue;
        if (blocked || FJobs.size() >= FWindow) {
            later.push_back(i);
        } else if (Dispatch(i) == TDispatch::Later) {
            later.push_back(i);
            blocked = true;
        }
    }
    FLater = std::move(later);
    const int32_t count = FArc.DMHandle ? FArc.DMHandle->CDir.Count() : 0;
    FNextScan = std::max(FNextScan, ItemNo);
    while (FNextScan < count && FJobs.size() + FLater.size() < FWindow) {
        const int32_t i = FNextScan++;
        if (FArc.DMHandle->CDir.GetItemPtr(i)->Tagged && Dispatch(i) == TDispatch::Later)
            FLater.push_back(i);
    }
}

std::unique_ptr<TKSOutputFile> TKSParallelRun::TakeOutput(int32_t ItemNo, const TMatches& Matches) {
    TJob* job = Find(ItemNo);
    if (!job)
        return nullptr;
    FFolderMayBeNew = false; // its folder was there when it was handed out
    if (job->Adopted) {
        // A second attempt at the item (its temporary went with the first): it is decoded by
        // the loop, into a temporary of its own.
        Drop(*job);
        return nullptr;
    }
    WaitDone(*job);
    if (!job->Temp || !Matches(job->DestFileName, job->Folder.Name())) {
        Drop(*job);
        return nullptr;
    }
    job->Adopted = true;
    return std::move(job->Temp);
}

bool TKSParallelRun::Replay(int32_t ItemNo, TStream* Dest, bool TestSink, bool& Ok) {
    TJob* job = Find(ItemNo);
    if (!job)
        return false;
    const bool ours = FOperation == poExtract ? job->Adopted && Dest == job->Out : TestSink;
    if (!ours)
        return false;
    WaitDone(*job);
    const bool usable = !job->Work.NeedsCaller && !job->Stop.load() &&
                        !(IsEncrypted(*job->Item) && job->Work.Password != FArc.FPassword);
    if (!usable) {
        // The loop decodes the item itself, from an empty output.
        Drop(*job);
        if (FOperation == poExtract) {
            Dest->SetSize(0);
            Dest->SetPosition(0);
        }
        return false;
    }
    const TDirItem& item = *job->Item;
    const std::vector<int64_t> points = std::move(job->Work.Points);
    FArc.FProgressMax = job->Work.ProgressMax;
    FArc.FProgress = 0;
    FArc.FSkipFile = false;
    FArc.FItemFailure = job->Work.Failure;
    Ok = job->Ok;
    Drop(*job);
    for (const int64_t p : points) {
        FArc.FProgress = p;
        if (KSRaiseProgressStep(FArc, item)) {
            // Cancelled here: the item goes no further, whatever the rest of its data held.
            Ok = false;
            break;
        }
    }
    return true;
}

} // namespace ks
