// KSOutputFile.cpp -- the system-independent half of the output folder and its temporary file:
// the position and the stream calls built on the backend's positional reads and writes.
#include <algorithm>

#include "platform/KSOutputDir.h"

namespace ks {

bool TKSOutputDir::IsOpen() const {
    return F != nullptr;
}

void TKSOutputDir::Close() {
    F.reset();
    FName.clear();
}

const TKSString& TKSOutputDir::Name() const {
    static const TKSString None;
    return F ? FName : None;
}

int64_t TKSOutputFile::Read(void* Buffer, int64_t Count) {
    if (Count <= 0)
        return 0;
    const int64_t N = ReadAt(FPos, Buffer, Count);
    if (N <= 0)
        return 0;
    FPos += N;
    return N;
}

// A short write is retried from where it stopped; a call that moves nothing ends the loop, and
// the caller sees the count that did reach the file.
int64_t TKSOutputFile::Write(const void* Buffer, int64_t Count) {
    int64_t Done = 0;
    while (Done < Count) {
        const int64_t N = WriteAt(FPos + Done, static_cast<const char*>(Buffer) + Done, Count - Done);
        if (N <= 0)
            break;
        Done += N;
    }
    FPos += Done;
    return Done;
}

int64_t TKSOutputFile::Seek(int64_t Offset, TSeekOrigin Origin) {
    if (!KSSeekPosition(
            FPos, Offset, Origin, [this] { return Size(); }, FPos))
        throw EStreamError("Cannot seek in a temporary output file");
    return FPos;
}

void TKSOutputFile::SetSize(int64_t NewSize) {
    if (NewSize < 0 || !Truncate(NewSize))
        throw EWriteError("Cannot set the size of a temporary output file");
    FPos = std::min(FPos, NewSize);
}

} // namespace ks
