// KSParallelRun.h -- decoding the items of an extraction or test run ahead of their turn, on
// worker threads, while the run itself stays on the calling thread.
//
// The batch loop does not change: it walks the tagged items in directory order and raises every
// event, asks every question and applies every answer as it does with one thread. What moves to
// the workers is only the data work of the items that follow the current one, up to a window
// (wide for a test run, a few dozen items for an extraction, whose items ahead each hold an open
// temporary): read, decrypt, inflate, CRC-32, and for extraction the write into the item's
// temporary file. A worker raises nothing; it records the progress points the item would have raised and its
// verdict. When the item's turn comes the loop takes that record (Open's temporary, then Replay) and raises
// the recorded progress in order, or, when the record cannot stand for the item's course, decodes the item
// itself as it would with one thread:
//  - the worker met something that needs the calling thread: a password that fails its check
//    (the password event), a short write (the disk-full event), an exception;
//  - the password changed since the work was handed out (encrypted items);
//  - a handler changed the item's output name or attributes, or its folder did not exist yet;
//  - the item is attempted again after a failure (retry).
// Work handed out but not taken -- a cancelled or aborted run, an item left out -- is stopped and
// its temporary removed.
//
// Threads - 1 workers run beside the loop, and the loop itself takes queued work while it waits
// for an item, so Threads threads decode. Memory: at most Threads items decode at once, each with
// the reader's one input and one output buffer; finished items ahead of the loop hold only their
// progress points (and, extracting, their temporary). A worker wakes the loop only for the item
// whose turn it is, and the loop wakes a worker only when one is idle, so that handing over an
// item costs no switch while the workers are busy. Each thread reads the archive through its own
// read-only stream of the archive file.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

#include "archive/KSEnums.h"
#include "platform/KSOutputDir.h"
#include "platform/KSTypes.h"

namespace ks {

class TKSBaseArchiver;
class TStream;

class TKSParallelRun {
public:
    // Eligible tells, on the calling thread, whether an item's data may be decoded ahead (the
    // loop's own checks that come before any data is read, such as the overlap guard).
    using TEligible = std::function<bool(int32_t ItemNo)>;

    TKSParallelRun(TKSBaseArchiver& Arc, TKSProcessOperation Operation, int32_t Threads, TEligible Eligible);
    ~TKSParallelRun();
    TKSParallelRun(const TKSParallelRun&) = delete;
    TKSParallelRun& operator=(const TKSParallelRun&) = delete;

    // True when this run can use workers: a single-file archive read from one file (not the
    // pieces of a byte-split set), more than one
    // thread, and the workers' streams open. Otherwise every item is decoded by the loop.
    bool Start();

    // Called at the turn of item ItemNo, once its output folder Path (with a trailing separator)
    // is known: work of earlier items that was not taken is dropped, and the tagged items from
    // ItemNo on are handed out up to the window.
    void Advance(int32_t ItemNo, const TKSString& Path);

    // Extraction, after the target is decided: the temporary holding the item's data when
    // Matches(DestFileName, FolderName) says it was made for exactly this target, else nullptr
    // (and the work is dropped).
    using TMatches = std::function<bool(const TKSString& DestFileName, const TKSString& FolderName)>;
    std::unique_ptr<TKSOutputFile> TakeOutput(int32_t ItemNo, const TMatches& Matches);

    // Instead of decoding item ItemNo into Dest: raises the recorded progress and gives the
    // verdict in Ok. Dest must be the temporary TakeOutput gave (extraction) or, for a test run,
    // TestSink must be set. False when the loop must decode the item itself (Dest is then empty
    // again).
    bool Replay(int32_t ItemNo, TStream* Dest, bool TestSink, bool& Ok);

private:
    struct TJob;
    void Work(TStream* In);
    void Run(TJob& Job, TStream* In);
    TJob* Find(int32_t ItemNo);
    void WaitDone(TJob& Job);
    void Drop(TJob& Job);
    enum class TDispatch { Queued, Never, Later };
    TDispatch Dispatch(int32_t ItemNo);

    TKSBaseArchiver& FArc;
    TKSProcessOperation FOperation;
    int32_t FThreads;
    TEligible FEligible;
    size_t FWindow;
    int32_t FNextScan = 0;       // the first item not yet looked at for handing out
    std::vector<int32_t> FLater; // items before FNextScan to hand out once their folder exists

    // Extraction: the run's output folder, opened once (shared with the jobs, which walk from it
    // on the workers), and the folders below it that a walk found: an item in one of those is
    // walked to and given its temporary by its worker, any other by the loop at dispatch.
    std::shared_ptr<const TKSOutputDir> FBase;
    TKSString FBasePath;
    std::unordered_set<TKSString> FKnownFolders;
    std::vector<TKSString> FMissing; // folders a walk of this turn did not find
    bool FFolderMayBeNew = true;     // the last turn may have made a folder (see Advance)

    std::vector<std::unique_ptr<TStream>> FStreams; // the workers'
    std::unique_ptr<TStream> FOwnStream;            // the loop's, for the jobs it runs itself
    std::vector<std::thread> FWorkers;
    std::deque<std::unique_ptr<TJob>> FJobs; // handed out, in directory order
    std::deque<TJob*> FQueue;                // not yet started
    std::mutex FLock;
    std::condition_variable FWake; // a job is queued, or the workers are to end
    std::condition_variable FDone; // the job the loop waits for is done
    TJob* FAwaited = nullptr;      // the job the loop waits for, if any
    int32_t FIdle = 0;             // workers waiting for a job
    bool FQuit = false;
};

} // namespace ks
