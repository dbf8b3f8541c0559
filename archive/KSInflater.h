// KSInflater.h -- the deflate decoder of the item reader, behind one small interface.
//
// Two decoders implement it: zlib (the default, present in every build) and ISA-L (POSIX x86-64
// and arm64 builds that found the library). Both take the item's raw deflate data in the order it
// is stored, in as many input blocks as the reader reads, and produce the same bytes and the same
// verdict: a decoder reports the end of the deflate stream where the stream ends, whatever input
// is left, and rejects data that is not valid deflate data. A decoder may hold back input it has
// taken until it can judge it (ISA-L reads a block header only when enough bits are there), so
// only a stream that ended is known to be valid.
#pragma once

#include <cstdint>
#include <memory>

namespace ks {

enum TKSInflater : uint8_t { ifZlib = 0, ifIsal = 1 };

// True when this build has the decoder (zlib always).
bool KSInflaterAvailable(TKSInflater Which);

// The decoder's name as a user reads it: "zlib", "ISA-L".
const char* KSInflaterName(TKSInflater Which);

// The fastest decoder of this build: ISA-L where present, else zlib.
TKSInflater KSFastestInflater();

// The decoder that option objects made from now on start with: zlib until changed. A decoder
// this build lacks is refused (the default stays) and false returned. Meant for programs and
// test harnesses that want every component of the process on one decoder; not synchronised.
bool KSSetDefaultInflater(TKSInflater Which);
TKSInflater KSDefaultInflater();

enum class TKSInflateStatus : uint8_t {
    Ok,        // the call made progress; more may follow
    StreamEnd, // the deflate stream has ended (input may be left over; it is not deflate data)
    Stalled,   // nothing could be done with the input and room given
    DataError, // the data is not valid deflate data
};

// One item's decoder state.
class TKSInflateStream {
public:
    virtual ~TKSInflateStream() = default;
    // The next input block (raw deflate data, continuing the previous block). The block stays the
    // caller's and must stay valid while InputLeft() is above 0.
    virtual void SetInput(const uint8_t* Data, uint32_t Count) = 0;
    // Bytes of the current block not yet taken by the decoder.
    virtual uint32_t InputLeft() const = 0;
    // Decodes into Out[0, Room) and adds the bytes produced to Produced (counted per call, in 64
    // bits). A decoder may hold decoded output back when the room is used up; it delivers it to
    // the next call, before decoding further input.
    virtual TKSInflateStatus Inflate(uint8_t* Out, uint32_t Room, int64_t& Produced) = 0;
    // Ready for another item's first block, as a new decoder is; false when it cannot be.
    virtual bool Reset() = 0;
};

// A new decoder of the given kind, ready for an item's first block; null when the decoder could
// not be set up (out of memory) or is not in this build.
std::unique_ptr<TKSInflateStream> KSCreateInflateStream(TKSInflater Which);

} // namespace ks
