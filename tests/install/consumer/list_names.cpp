// list_names.cpp -- prints the stored names of the archive given, one a line, through the
// installed engine's headers and library.
#include <cstdio>
#include <exception>

#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/Kestrel.h"
#include "platform/KSStrings.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    try {
        ks::TKestrel Arc;
        Arc.SetFileName(ks::Utf8ToWide(argv[1]));
        Arc.OpenArchive(ks::KSOpenModeReadOnly);
        ks::TKSDirArray& Dir = Arc.DMHandle->CDir;
        for (int32_t i = 0; i < Dir.Count(); ++i)
            std::printf("%s\n", ks::KSWideToUtf8(Dir.GetItemPtr(i)->Name).c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "%s\n", E.what());
        return 1;
    }
    return 0;
}
