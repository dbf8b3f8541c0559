// KSLargeBlocks.h -- memory for large arrays that live as long as an open archive (the directory
// of an archive of many items: 100,000 items are some 25 MB).
//
// A block of KSLargeBlockMin bytes or more is mapped on its own and, where the system offers it,
// backed by large pages: the first touch of each 4 KiB page of such an array is a page fault of its
// own, and for a big directory those faults took longer than reading it. Smaller blocks come from
// the ordinary heap. The memory is not initialised (the container does that).
#pragma once

#include <cstddef>
#include <new>

namespace ks {

inline constexpr std::size_t KSLargeBlockMin = std::size_t{4} << 20;

// Bytes of memory, aligned for any object; throws std::bad_alloc. KSFreeLarge takes it back with
// the same byte count.
void* KSAllocateLarge(std::size_t Bytes);
void KSFreeLarge(void* Block, std::size_t Bytes) noexcept;

// An allocator for standard containers that takes large blocks from KSAllocateLarge.
template <typename T> struct TKSLargeAllocator {
    using value_type = T;
    TKSLargeAllocator() noexcept = default;
    template <typename U> TKSLargeAllocator(const TKSLargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t N) {
        if (N > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(KSAllocateLarge(N * sizeof(T)));
    }
    void deallocate(T* P, std::size_t N) noexcept { KSFreeLarge(P, N * sizeof(T)); }

    template <typename U> bool operator==(const TKSLargeAllocator<U>&) const noexcept { return true; }
};

} // namespace ks
