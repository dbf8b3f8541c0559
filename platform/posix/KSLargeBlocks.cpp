// KSLargeBlocks.cpp (POSIX) -- large blocks as mappings of their own, on large pages where the
// kernel has them for the asking (transparent huge pages in "madvise" mode, or "always").
#include "platform/KSLargeBlocks.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace ks {

namespace {

// Large pages are 2 MiB on x86-64 and on arm64 with 4 KiB base pages; a mapping gets them only
// for the whole, aligned 2 MiB stretches inside it.
constexpr std::size_t kLargePage = std::size_t{2} << 20;

std::size_t Rounded(std::size_t Bytes) {
    return (Bytes + kLargePage - 1) & ~(kLargePage - 1);
}

} // namespace

void* KSAllocateLarge(std::size_t Bytes) {
    if (Bytes < KSLargeBlockMin)
        return ::operator new(Bytes);
    const std::size_t Size = Rounded(Bytes);
    if (Size < Bytes || Size + kLargePage < Size)
        throw std::bad_alloc();
    // Mapped one large page longer, then cut to a start on a large-page boundary.
    void* Mapped =
        mmap(nullptr, Size + kLargePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto Start = reinterpret_cast<std::uintptr_t>(Mapped);
    const std::uintptr_t Aligned = (Start + kLargePage - 1) & ~(std::uintptr_t{kLargePage} - 1);
    if (Aligned > Start)
        munmap(Mapped, Aligned - Start);
    const std::uintptr_t End = Start + Size + kLargePage;
    if (End > Aligned + Size)
        munmap(reinterpret_cast<void*>(Aligned + Size), End - (Aligned + Size));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(Aligned), Size, MADV_HUGEPAGE); // a hint: refused, small pages serve
#endif
    return reinterpret_cast<void*>(Aligned);
}

void KSFreeLarge(void* Block, std::size_t Bytes) noexcept {
    if (!Block)
        return;
    if (Bytes < KSLargeBlockMin) {
        ::operator delete(Block);
        return;
    }
    munmap(Block, Rounded(Bytes));
}

} // namespace ks
