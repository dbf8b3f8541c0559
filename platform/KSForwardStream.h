// KSForwardStream.h -- the base of streams that only go forward.
#pragma once

#include <cstdint>

#include "platform/KSException.h"
#include "platform/KSStreams.h"

namespace ks {

// A stream that only goes forward (standard output, bytes read in order): it tells its position,
// the count of bytes that went through, and nothing more; any other seek and any change of size
// raise EStreamError with the texts the stream was made with.
class TKSForwardStream : public TStream {
public:
    TKSForwardStream(const char* SeekError, const char* SizeError)
        : FSeekError(SeekError), FSizeError(SizeError) {}

    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override {
        if (Offset != 0 || Origin != TSeekOrigin::soCurrent)
            throw EStreamError(FSeekError);
        return FPosition;
    }
    int64_t Size() override { return FPosition; }
    void SetSize(int64_t) override { throw EStreamError(FSizeError); }

protected:
    int64_t FPosition = 0; // the bytes that went through

private:
    const char* FSeekError;
    const char* FSizeError;
};

} // namespace ks
