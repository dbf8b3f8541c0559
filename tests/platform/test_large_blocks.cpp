// Large blocks: the memory under a big directory. A block at or above the mapping size must be
// as usable as heap memory (aligned, every byte writable and kept, the whole length) and go back
// without harm, at the sizes around the rounding to large pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/KSLargeBlocks.h"

namespace ks {
namespace {

class LargeBlocks : public ::testing::TestWithParam<std::size_t> {};

TEST_P(LargeBlocks, HoldEveryByteOfTheirLength) {
    const std::size_t Bytes = GetParam();
    auto* P = static_cast<uint8_t*>(KSAllocateLarge(Bytes));
    ASSERT_NE(P, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(P) % alignof(std::max_align_t), 0u);
    for (std::size_t I = 0; I < Bytes; I += 4093)
        P[I] = static_cast<uint8_t>(I * 7);
    P[Bytes - 1] = 0xA5;
    for (std::size_t I = 0; I < Bytes; I += 4093)
        ASSERT_EQ(P[I], static_cast<uint8_t>(I * 7)) << I;
    EXPECT_EQ(P[Bytes - 1], 0xA5);
    KSFreeLarge(P, Bytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeBlocks,
                         ::testing::Values(std::size_t{100}, KSLargeBlockMin - 1, KSLargeBlockMin,
                                           KSLargeBlockMin + 1, (std::size_t{6} << 20) + 12345));

TEST(LargeBlockAllocator, VectorGrowsAcrossTheMappingSizeAndKeepsItsElements) {
    std::vector<uint64_t, TKSLargeAllocator<uint64_t>> V;
    const std::size_t Count = (KSLargeBlockMin / sizeof(uint64_t)) * 2 + 3;
    for (std::size_t I = 0; I < Count; ++I)
        V.push_back(I * 2654435761u);
    for (std::size_t I = 0; I < Count; I += 997)
        ASSERT_EQ(V[I], I * 2654435761u);
    V.clear();
    V.shrink_to_fit();
    EXPECT_EQ(V.capacity(), 0u);
}

} // namespace
} // namespace ks
