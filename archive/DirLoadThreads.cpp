// DirLoadThreads.cpp -- a large central directory read on several threads.
//
// The calling thread reads the directory a window at a time and finds where each central header of
// the window starts (three lengths per header); then every thread, the calling one included, takes
// batches of the window's headers and decodes them into their items, names included. The name
// index takes the window's names in one step, in index order.
//
// The result, errors included, is the one ReadItem called for each item in turn gives: a header that
// runs past the end of the stream fails where ReadItem would have failed, of several failures the
// one of the lowest item wins, and two items named alike fail as SetItemName would have.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "archive/KSByteCursor.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "platform/KSLargeBlocks.h"

namespace ks {

namespace {

// Bytes of the directory held at once (the first window's memory serves every later one; 100,000
// items take some 7 MB), and always room for the largest header (46 bytes and three 16-bit
// lengths).
constexpr size_t kWindow = size_t{4} << 20;
static_assert(kWindow >= KSZipCentralDirSize + 3 * 0xFFFFu);

// Items are handed out this many at a time: a thread that is slowed down (by page faults, or by
// another process) leaves more of the window to the others.
constexpr int32_t kBatch = 256;

// Offsets of the three lengths in a central header.
constexpr size_t kNameLengthAt = 28, kExtraLengthAt = 30, kCommentLengthAt = 32;

// Helper threads that run one job a round beside the calling thread. A helper that cannot be
// started is done without.
class TCrew {
public:
    using TJob = std::function<void(int32_t)>;

    explicit TCrew(int32_t Helpers) {
        for (int32_t k = 1; k <= Helpers; ++k) {
            try {
                FThreads.emplace_back([this, k] { Work(k); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    ~TCrew() {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FQuit = true;
        }
        FWake.notify_all();
        for (std::thread& T : FThreads)
            T.join();
    }
    TCrew(const TCrew&) = delete;
    TCrew& operator=(const TCrew&) = delete;

    int32_t Threads() const { return static_cast<int32_t>(FThreads.size()) + 1; }

    // Runs Job(k) for every helper k and Job(0) on the calling thread; returns when all are done.
    // Job must not throw.
    void Round(const TJob& Job) {
        {
            std::lock_guard<std::mutex> Lock(FMutex);
            FJob = &Job;
            FBusy = static_cast<int32_t>(FThreads.size());
            ++FRound;
        }
        FWake.notify_all();
        Job(0);
        std::unique_lock<std::mutex> Lock(FMutex);
        FDone.wait(Lock, [this] { return FBusy == 0; });
    }

private:
    std::mutex FMutex;
    std::condition_variable FWake, FDone;
    std::vector<std::thread> FThreads;
    const TJob* FJob = nullptr;
    uint64_t FRound = 0;
    int32_t FBusy = 0;
    bool FQuit = false;

    void Work(int32_t k) {
        uint64_t Seen = 0;
        for (;;) {
            const TJob* Job;
            {
                std::unique_lock<std::mutex> Lock(FMutex);
                FWake.wait(Lock, [&] { return FQuit || FRound != Seen; });
                if (FQuit)
                    return;
                Seen = FRound;
                Job = FJob;
            }
            (*Job)(k);
            std::lock_guard<std::mutex> Lock(FMutex);
            if (--FBusy == 0)
                FDone.notify_one();
        }
    }
};

// A window buffer from KSAllocateLarge (no clearing of bytes that are read over anyway).
struct TWindowBuffer {
    explicit TWindowBuffer(size_t Bytes) : Data(static_cast<uint8_t*>(KSAllocateLarge(Bytes))), Size(Bytes) {}
    ~TWindowBuffer() { KSFreeLarge(Data, Size); }
    TWindowBuffer(const TWindowBuffer&) = delete;
    TWindowBuffer& operator=(const TWindowBuffer&) = delete;
    uint8_t* Data;
    size_t Size;
};

} // namespace

int64_t TKSDirManager::ReadItemsThreaded(int32_t Count, int64_t DirStart, int32_t Threads,
                                         TKSLowestOffset& Lowest) {
    const int64_t StreamSize = FCompressedStream->Size();
    TWindowBuffer Window(
        static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kWindow), StreamSize - DirStart)));
    TCrew Crew(std::min(Threads, std::max(1, Count / (KSThreadedLoadMin / 2))) - 1);

    // What one batch of a window came to.
    struct TBatch {
        int32_t FirstEmpty = -1; // the first item whose name is empty
        int32_t Failed = -1;     // the item whose decoding raised Error; the batch stops there
        std::exception_ptr Error;
        TKSLowestOffset Lowest;
    };
    std::vector<TBatch> Batches;
    std::vector<uint32_t> Starts; // of the window's headers, in the window
    static_assert(kWindow <= UINT32_MAX);
    int64_t Position = DirStart;
    int32_t Read = 0;
    size_t At = 0;         // bytes of the window taken by whole headers
    bool CutShort = false; // the stream ends inside the header after them

    // The window at Position: its whole headers (up to Count) into Starts. A header cut short by
    // the end of the stream is where the directory fails; one cut short by the window's end
    // starts the next window.
    const auto ReadWindow = [&] {
        const size_t Length =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(Window.Size), StreamSize - Position));
        if (!KSReadAt(FCompressedStream, Position, Window.Data, Length))
            throw EReadError("Stream read error");
        const bool StreamEnds = Position + static_cast<int64_t>(Length) == StreamSize;
        Starts.clear();
        Starts.reserve(std::min(static_cast<size_t>(Count - Read), Length / KSZipCentralDirSize));
        At = 0;
        CutShort = false;
        while (Read + static_cast<int32_t>(Starts.size()) < Count) {
            if (Length - At < KSZipCentralDirSize) {
                CutShort = StreamEnds;
                break;
            }
            const uint8_t* Header = Window.Data + At;
            const size_t Variable = size_t{KSGetLE16(Header + kNameLengthAt)} +
                                    KSGetLE16(Header + kExtraLengthAt) + KSGetLE16(Header + kCommentLengthAt);
            if (Length - At - KSZipCentralDirSize < Variable) {
                CutShort = StreamEnds;
                break;
            }
            Starts.push_back(static_cast<uint32_t>(At));
            At += KSZipCentralDirSize + Variable;
        }
        if (Starts.empty())
            CutShort = true; // only at the end of the stream: a window holds the largest header
    };

    // The blank items take long to make for a large directory (their memory is new to the
    // process). A helper makes the first half while the calling thread reads the first window;
    // then the calling thread makes the second half while the helper decodes into the first.
    CDir.Reserve(Count);
    const int32_t Half = Crew.Threads() > 1 ? Count / 2 : Count;
    std::exception_ptr MakeError, ReadError;
    Crew.Round([&](int32_t k) {
        if (k == 1 || Crew.Threads() == 1) {
            try {
                CDir.SetCount(Half);
            } catch (...) {
                MakeError = std::current_exception();
            }
        }
        if (k == 0) {
            try {
                ReadWindow();
            } catch (...) {
                ReadError = std::current_exception();
            }
        }
    });
    if (MakeError)
        std::rethrow_exception(MakeError);
    if (ReadError)
        std::rethrow_exception(ReadError);
    // Items stay in place while the count grows (Reserve), so this address holds for all of them.
    TDirItem* const AllItems = CDir.GetItemPtr(0);
    std::atomic<bool> AllMade{Half == Count};

    for (;;) {
        const auto Framed = static_cast<int32_t>(Starts.size());
        Batches.assign(static_cast<size_t>((Framed + kBatch - 1) / kBatch), TBatch{});
        std::atomic<size_t> Next{0};
        Crew.Round([&](int32_t k) {
            if (k == 0 && !AllMade.load(std::memory_order_relaxed)) {
                try {
                    CDir.SetCount(Count);
                } catch (...) {
                    MakeError = std::current_exception();
                }
                AllMade.store(true, std::memory_order_release);
                AllMade.notify_all();
            }
            for (size_t b = Next++; b < Batches.size(); b = Next++) {
                TBatch& B = Batches[b];
                const int32_t First = static_cast<int32_t>(b) * kBatch;
                const int32_t Last = std::min(Framed, First + kBatch);
                // Items of the second half wait until they are made (or could not be).
                if (Read + Last > Half) {
                    AllMade.wait(false, std::memory_order_acquire);
                    if (MakeError)
                        return;
                }
                for (int32_t j = First; j < Last; ++j) {
                    try {
                        TDirItem& Item = AllItems[Read + j];
                        const uint8_t* Header = Window.Data + Starts[static_cast<size_t>(j)];
                        (void)DecodeRecord(std::span<const uint8_t>(Header, KSZipCentralDirSize),
                                           Item.CentralDir);
                        Item.Name = FillItem(Item, Header + KSZipCentralDirSize);
                        if (Item.Name.empty() && B.FirstEmpty < 0)
                            B.FirstEmpty = Read + j;
                        B.Lowest.Note(Read + j, Item.EffRelOffsetLH());
                    } catch (...) {
                        B.Failed = Read + j;
                        B.Error = std::current_exception();
                        break;
                    }
                }
            }
        });
        if (MakeError)
            std::rethrow_exception(MakeError);

        // The batches in index order, up to the first failure.
        int32_t Done = Read + Framed, FirstEmpty = -1;
        std::exception_ptr Error;
        for (const TBatch& B : Batches) {
            if (FirstEmpty < 0)
                FirstEmpty = B.FirstEmpty;
            if (B.Failed >= 0) {
                Done = B.Failed;
                Error = B.Error;
                break;
            }
            if (B.Lowest.Item >= 0)
                Lowest.Note(B.Lowest.Item, B.Lowest.Offset);
        }
        if (!Error && CutShort)
            Error = std::make_exception_ptr(EReadError("Stream read error"));
        const int32_t Clash = CDir.AdoptNames(Read, Done, FirstEmpty);
        if (Clash >= 0) {
            CDir.SetCount(Clash);
            throw EKSException(KSNE_SetItemName, nullptr);
        }
        if (Error) {
            CDir.SetCount(Done);
            std::rethrow_exception(Error);
        }
        Read += Framed;
        Position += static_cast<int64_t>(At);
        if (Read == Count)
            return Position;
        ReadWindow();
    }
}

} // namespace ks
