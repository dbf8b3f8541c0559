// KSInflater.cpp -- the two deflate decoders of the item reader (see KSInflater.h).
#include "archive/KSInflater.h"

#include <zlib.h>

#include <atomic>
#include <new>

#include "archive/KSInflateStep.h"

#include "archive/KSHaveIsal.h"
#if KS_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace ks {

namespace {

std::atomic<TKSInflater> DefaultInflater{ifZlib};

// zlib: raw deflate without a wrapper (window bits -15, a 32 KiB window), so that the decoder
// reports the end of the stream at the end of the final deflate block, as ISA-L does. (With the
// zlib wrapper in front, the end would only be reported after four trailer bytes the item does
// not carry, and an item whose deflate stream never ends could not be told from a sound one.)
class TZlibInflate final : public TKSInflateStream {
public:
    TZlibInflate() = default;
    ~TZlibInflate() override {
        if (FInit)
            inflateEnd(&FStrm);
    }
    TZlibInflate(const TZlibInflate&) = delete;
    TZlibInflate& operator=(const TZlibInflate&) = delete;

    bool Init() {
        FInit = inflateInit2_(&FStrm, -MAX_WBITS, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))) == Z_OK;
        return FInit;
    }

    void SetInput(const uint8_t* Data, uint32_t Count) override {
        FStrm.next_in = const_cast<Bytef*>(Data);
        FStrm.avail_in = static_cast<uInt>(Count);
    }
    uint32_t InputLeft() const override { return static_cast<uint32_t>(FStrm.avail_in); }

    bool Reset() override {
        FStrm.next_in = nullptr;
        FStrm.avail_in = 0;
        return FInit && inflateReset(&FStrm) == Z_OK;
    }

    TKSInflateStatus Inflate(uint8_t* Out, uint32_t Room, int64_t& Produced) override {
        const int r = KSInflateStep(FStrm, Out, Room, Produced);
        switch (r) {
        case Z_OK:
            return TKSInflateStatus::Ok;
        case Z_STREAM_END:
            return TKSInflateStatus::StreamEnd;
        case Z_BUF_ERROR:
            return TKSInflateStatus::Stalled;
        default: // data, stream and memory errors; a dictionary request cannot be met either
            return TKSInflateStatus::DataError;
        }
    }

private:
    z_stream FStrm{};
    bool FInit = false;
};

#if KS_HAVE_ISAL
// ISA-L: raw deflate without a wrapper and with a 32 KiB window, decoded by isal_inflate, which
// reports the end of the stream at the end of the final deflate block.
class TIsalInflate final : public TKSInflateStream {
public:
    TIsalInflate() { Reset(); }

    bool Reset() override {
        isal_inflate_init(&FState);
        FState.crc_flag = ISAL_DEFLATE;
        FState.hist_bits = 0; // the whole 32 KiB window of deflate
        return true;
    }

    void SetInput(const uint8_t* Data, uint32_t Count) override {
        FState.next_in = const_cast<uint8_t*>(Data);
        FState.avail_in = Count;
    }
    uint32_t InputLeft() const override { return FState.avail_in; }

    TKSInflateStatus Inflate(uint8_t* Out, uint32_t Room, int64_t& Produced) override {
        if (FState.block_state == ISAL_BLOCK_FINISH)
            return TKSInflateStatus::StreamEnd;
        FState.next_out = Out;
        FState.avail_out = Room;
        const uint32_t inBefore = FState.avail_in;
        const int r = isal_inflate(&FState);
        const uint32_t made = Room - FState.avail_out;
        Produced += made;
        // Anything but a plain return is a fault of the data (a dictionary cannot be asked for
        // without a wrapper, so that request cannot be met either).
        if (r != ISAL_DECOMP_OK && r != ISAL_END_INPUT && r != ISAL_OUT_OVERFLOW)
            return TKSInflateStatus::DataError;
        if (FState.block_state == ISAL_BLOCK_FINISH)
            return TKSInflateStatus::StreamEnd;
        if (made == 0 && FState.avail_in == inBefore)
            return TKSInflateStatus::Stalled;
        return TKSInflateStatus::Ok;
    }

private:
    // Left uninitialised: isal_inflate_init sets every field the decoder reads before writing,
    // and zeroing the 85 KiB of tables and window for each item showed in extraction profiles.
    inflate_state FState;
};
#endif

} // namespace

bool KSInflaterAvailable(TKSInflater Which) {
    switch (Which) {
    case ifZlib:
        return true;
    case ifIsal:
        return KS_HAVE_ISAL != 0;
    }
    return false;
}

const char* KSInflaterName(TKSInflater Which) {
    return Which == ifIsal ? "ISA-L" : "zlib";
}

TKSInflater KSFastestInflater() {
    return KSInflaterAvailable(ifIsal) ? ifIsal : ifZlib;
}

bool KSSetDefaultInflater(TKSInflater Which) {
    if (!KSInflaterAvailable(Which))
        return false;
    DefaultInflater.store(Which);
    return true;
}

TKSInflater KSDefaultInflater() {
    return DefaultInflater.load();
}

std::unique_ptr<TKSInflateStream> KSCreateInflateStream(TKSInflater Which) {
#if KS_HAVE_ISAL
    if (Which == ifIsal) {
        // The decoder state holds its tables and a window buffer: tens of KiB, off the stack.
        std::unique_ptr<TIsalInflate> s(new (std::nothrow) TIsalInflate());
        return s;
    }
#endif
    if (Which != ifZlib)
        return nullptr;
    std::unique_ptr<TZlibInflate> s(new (std::nothrow) TZlibInflate());
    if (!s || !s->Init())
        return nullptr;
    return s;
}

} // namespace ks
