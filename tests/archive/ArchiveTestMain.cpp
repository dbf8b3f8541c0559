// ArchiveTestMain.cpp -- the engine tests' main: KESTREL_TEST_INFLATER ("zlib" or "isa-l") sets the
// deflate decoder every component of the run starts with, so that the same tests run with each.
// A decoder this build lacks fails the run instead of quietly testing the other one twice.
// KESTREL_TEST_THREADS sets the decoding threads every option set starts with, so that the same
// tests run serially and threaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "archive/KSInflater.h"
#include "archive/KSOptions.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (const char* Wanted = std::getenv("KESTREL_TEST_INFLATER")) {
        const std::string_view W(Wanted);
        const ks::TKSInflater Which = W == "isa-l" ? ks::ifIsal : ks::ifZlib;
        if ((W != "zlib" && W != "isa-l") || !ks::KSSetDefaultInflater(Which)) {
            std::fprintf(stderr, "KESTREL_TEST_INFLATER=%s: not a decoder of this build\n", Wanted);
            return 2;
        }
    }
    if (const char* Threads = std::getenv("KESTREL_TEST_THREADS"))
        ks::KSSetDefaultThreads(std::atoi(Threads));
    std::printf("deflate decoder: %s\n", ks::KSInflaterName(ks::KSDefaultInflater()));
    return RUN_ALL_TESTS();
}
