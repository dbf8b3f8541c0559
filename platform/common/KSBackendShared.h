// KSBackendShared.h -- pieces that the POSIX and Win32 backends share (not a public header).
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "platform/KSException.h"
#include "platform/KSTypes.h"

namespace ks::backend {

// A fixed table of entries that a signal or console handler may walk: no allocation, no lock. A
// slot is claimed (Free -> Busy), filled, then published (Busy -> Live); a walk reads Live slots
// only, so it never sees an entry half written.
template <class TEntry, std::size_t N = 64> class TKSLiveTable {
public:
    // The slot now holding Entry, or -1 when every slot is taken (that entry then goes unseen).
    int Add(const TEntry& Entry) noexcept {
        for (std::size_t i = 0; i < N; ++i) {
            int Expected = kFree;
            if (!FSlots[i].State.compare_exchange_strong(Expected, kBusy))
                continue;
            FSlots[i].Entry = Entry;
            FSlots[i].State.store(kLive);
            return static_cast<int>(i);
        }
        return -1;
    }

    // Frees the slot that Add returned; -1 is ignored.
    void Remove(int Slot) noexcept {
        if (Slot < 0)
            return;
        FSlots[Slot].State.store(kBusy);
        FSlots[Slot].Entry = TEntry{};
        FSlots[Slot].State.store(kFree);
    }

    // Calls Fn with every published entry. Async-signal-safe as long as Fn is.
    template <class TFn> void ForEachLive(TFn Fn) noexcept {
        for (TSlot& S : FSlots)
            if (S.State.load() == kLive)
                Fn(S.Entry);
    }

private:
    static constexpr int kFree = 0, kBusy = 1, kLive = 2;
    struct TSlot {
        std::atomic<int> State{kFree};
        TEntry Entry{};
    };
    TSlot FSlots[N];
};

// The name of the folder Rel below the folder named Base: joined with "\" unless Base is empty or
// already ends in a separator; Base itself for an empty Rel.
inline TKSString KSJoinWalked(const TKSString& Base, const TKSString& Rel) {
    TKSString Name = Base;
    if (!Rel.empty()) {
        if (!Name.empty() && Name.back() != u'\\' && Name.back() != u'/')
            Name += u'\\';
        Name += Rel;
    }
    return Name;
}

// Raises the failure of a file open: EFCreateError for a create, EFOpenError otherwise, both
// carrying Reason (the system's words) as their SystemReason.
[[noreturn]] inline void KSThrowOpenFailure(bool Create, const std::string& Message,
                                            const std::string& Reason) {
    if (Create) {
        EFCreateError E(Message);
        E.SystemReason = Reason;
        throw E;
    }
    EFOpenError E(Message);
    E.SystemReason = Reason;
    throw E;
}

} // namespace ks::backend
