// KSByteCursor.h -- the little-endian byte order of every on-disk value, read and written.
//
// Everything that turns ZIP bytes into numbers or numbers into ZIP bytes -- the engine's record
// decoding, the ZIP writer of the tests and tools -- goes through these helpers. The reader never
// touches a byte outside its span: a read that does not fit returns false and leaves the cursor
// where it was, so a short or hostile buffer fails cleanly. Values are assembled byte by byte,
// which makes the result independent of the host's byte order and alignment.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace ks {

// The value stored at At, little-endian, in sizeof(T) bytes.
template <std::unsigned_integral T> constexpr T KSGetLE(const uint8_t* At) noexcept {
    T Value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        Value = static_cast<T>(Value | (static_cast<T>(At[i]) << (8 * i)));
    return Value;
}
constexpr uint16_t KSGetLE16(const uint8_t* At) noexcept {
    return KSGetLE<uint16_t>(At);
}
constexpr uint32_t KSGetLE32(const uint8_t* At) noexcept {
    return KSGetLE<uint32_t>(At);
}
constexpr uint64_t KSGetLE64(const uint8_t* At) noexcept {
    return KSGetLE<uint64_t>(At);
}

// Stores Values one after the other from At, each little-endian in its own width; returns the
// number of bytes stored. The caller provides the room.
template <std::unsigned_integral... T> constexpr size_t KSPutLEValues(uint8_t* At, T... Values) noexcept {
    size_t Pos = 0;
    const auto PutOne = [&](auto Value) {
        for (size_t i = 0; i < sizeof(Value); ++i)
            At[Pos++] = static_cast<uint8_t>(Value >> (8 * i));
    };
    (PutOne(Values), ...);
    return Pos;
}

class TKSByteReader {
public:
    constexpr TKSByteReader() noexcept = default;
    constexpr explicit TKSByteReader(std::span<const uint8_t> Data) noexcept : FData(Data) {}

    constexpr size_t Size() const noexcept { return FData.size(); }
    constexpr size_t Position() const noexcept { return FPos; }
    constexpr size_t Remaining() const noexcept { return FData.size() - FPos; }
    constexpr bool CanRead(size_t Count) const noexcept { return Count <= Remaining(); }

    // Moves to an absolute position; false (and no move) beyond the end.
    constexpr bool Seek(size_t Position) noexcept {
        if (Position > FData.size())
            return false;
        FPos = Position;
        return true;
    }
    [[nodiscard]] constexpr bool Skip(size_t Count) noexcept {
        if (!CanRead(Count))
            return false;
        FPos += Count;
        return true;
    }

    // One value of its own width; false (value and cursor unchanged) when fewer bytes remain.
    template <std::unsigned_integral T> [[nodiscard]] constexpr bool Read(T& Value) noexcept {
        if (!CanRead(sizeof(T)))
            return false;
        Value = KSGetLE<T>(FData.data() + FPos);
        FPos += sizeof(T);
        return true;
    }

    // A view of the next Count bytes (no copy); false when fewer remain.
    [[nodiscard]] constexpr bool ReadBytes(size_t Count, std::span<const uint8_t>& Out) noexcept {
        if (!CanRead(Count))
            return false;
        Out = FData.subspan(FPos, Count);
        FPos += Count;
        return true;
    }

    // The bytes not read yet.
    constexpr std::span<const uint8_t> Rest() const noexcept { return FData.subspan(FPos); }

private:
    std::span<const uint8_t> FData;
    size_t FPos = 0;
};

// Appends little-endian values to a byte vector.
class TKSByteWriter {
public:
    explicit TKSByteWriter(std::vector<uint8_t>& Out) noexcept : FOut(Out) {}

    // Each value in its own width, in order.
    template <std::unsigned_integral... T> void Put(T... Values) {
        const size_t At = FOut.size();
        FOut.resize(At + (sizeof(T) + ... + 0));
        KSPutLEValues(FOut.data() + At, Values...);
    }
    void Bytes(std::span<const uint8_t> Data) { FOut.insert(FOut.end(), Data.begin(), Data.end()); }

    std::vector<uint8_t>& Buffer() noexcept { return FOut; }

private:
    std::vector<uint8_t>& FOut;
};

} // namespace ks
