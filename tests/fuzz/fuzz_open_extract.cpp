// fuzz_open_extract.cpp -- arbitrary bytes as an archive file: open it and extract every item into
// a scratch folder, once without a password and once through the password path (per item a wrong
// password first, then "seed", the seed corpus's password, then giving up); then empty the folder.
//
// Failed items are ignored so that every item is tried. The engine may reject an input or an item
// with its own exceptions (and the stream layer's); anything else, a crash, a hang, a sanitizer
// report or a file written outside the scratch folder, is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "archive/KSOptions.h"
#include "archive/Kestrel.h"
#include "platform/KSException.h"
#include "tests/fuzz/FuzzInputFile.h"

namespace {

namespace fs = std::filesystem;

// A folder of this process's own, emptied after every input.
const fs::path& ScratchFolder() {
    static const fs::path Path = [] {
        std::random_device Random;
        return fs::temp_directory_path() /
               ("kestrel-fuzz-out-" + std::to_string(Random()) + "-" + std::to_string(Random()));
    }();
    static struct TRemoveAtExit {
        ~TRemoveAtExit() {
            std::error_code Ignored;
            fs::remove_all(Path, Ignored);
        }
    } RemoveAtExit;
    return Path;
}

void OpenAndExtract(bool WithPasswords) {
    const fs::path& Out = ScratchFolder();
    fs::create_directories(Out / "target");
    ks::TKestrel Arc;
    Arc.SetFileName(ks::test::FuzzInputFile().u16string());
    Arc.SetBaseDir((Out / "target").u16string());
    Arc.Options()->SetOverwriteMode(ks::omAlways);
    Arc.FOnProcessFileFailure = [](ks::TComponent*, const ks::TKSString&, ks::TKSProcessOperation, int32_t,
                                   int32_t, const ks::TKSString&,
                                   ks::TKSAction& Action) { Action = ks::fxaIgnore; };
    int Asked = 0;
    Arc.FOnPassword = [&](ks::TComponent*, const ks::TKSString&, ks::AnsiString& Password, bool& Skip) {
        // Per item: a wrong password, the usual one, then skip.
        Skip = !WithPasswords || Asked % 3 == 2;
        Password = Asked % 3 == 0 ? "wrong" : "seed";
        ++Asked;
    };
    if (WithPasswords)
        Arc.SetPassword("seed");
    try {
        Arc.OpenArchive(ks::KSOpenModeReadOnly);
        Arc.ExtractFiles(u"*.*", 0x28BF, u"");
    } catch (const ks::Exception&) {
        // A refused archive, or a read error that ends the run, is a valid outcome.
    }
    Arc.CloseArchive();
    // Nothing may land beside the target folder.
    for (const auto& Entry : fs::directory_iterator(Out))
        if (Entry.path().filename() != "target")
            std::abort();
    std::error_code Ignored;
    fs::remove_all(Out, Ignored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    ks::test::WriteFuzzInput(Data, Size);
    OpenAndExtract(false);
    OpenAndExtract(true);
    return 0;
}
