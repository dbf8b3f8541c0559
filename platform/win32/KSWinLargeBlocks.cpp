// KSWinLargeBlocks.cpp (Windows) -- large blocks from the heap: large pages on Windows need a
// privilege that ordinary accounts do not hold.
#include "platform/KSLargeBlocks.h"

namespace ks {

void* KSAllocateLarge(std::size_t Bytes) {
    return ::operator new(Bytes);
}

void KSFreeLarge(void* Block, std::size_t) noexcept {
    ::operator delete(Block);
}

} // namespace ks
