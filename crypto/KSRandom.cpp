// KSRandom.cpp -- the default random source and uniform draws from the current one.
#include "crypto/KSRandom.h"

#include <chrono>
#include <mutex>
#include <random>
#include <utility>

namespace ks {

namespace {

// Safe to call from several threads at once: key derivation for different items may run on
// worker threads of one extraction.
std::uint32_t DefaultSource() {
    static std::mutex lock;
    static std::mt19937 engine = [] {
        std::random_device device;
        const auto now =
            static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
        std::seed_seq seq{device(),
                          device(),
                          device(),
                          device(),
                          static_cast<std::uint32_t>(now),
                          static_cast<std::uint32_t>(now >> 32)};
        return std::mt19937(seq);
    }();
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<std::uint32_t>(engine());
}

TKSRandomSource& Current() {
    static TKSRandomSource source = &DefaultSource;
    return source;
}

} // namespace

TKSRandomSource SetRandomSource(TKSRandomSource Source) {
    TKSRandomSource previous = std::move(Current());
    Current() = Source ? std::move(Source) : TKSRandomSource(&DefaultSource);
    return previous;
}

std::uint32_t RandomBelow(std::uint32_t Range) {
    if (Range <= 1)
        return 0;
    // Draws above the largest multiple of Range are redrawn, so every value is equally likely.
    // A source stuck above it (only a broken or scripted one) ends the redraws after a few tries.
    const std::uint64_t limit = (std::uint64_t(1) << 32) / Range * Range - 1;
    std::uint32_t r = Current()();
    for (int tries = 0; r > limit && tries < 64; ++tries)
        r = Current()();
    return r % Range;
}

} // namespace ks
