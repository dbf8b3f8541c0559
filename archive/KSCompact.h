// KSCompact.h -- a byte string and an array that take one pointer in the object that holds them.
//
// A directory item keeps its comment and its extra blocks; most items have no comment, many have
// no extra block, and a directory of many items is mostly the items themselves: the 32 bytes of a
// string and the 24 of a vector became 8 each. Both read like their standard counterparts for
// what the engine does with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/KSTypes.h"

namespace ks {

// Bytes (an AnsiString) held behind a pointer that is null while they are empty.
class TKSCompactBytes {
public:
    TKSCompactBytes() = default;
    TKSCompactBytes(const TKSCompactBytes& Other) { *this = Other; }
    TKSCompactBytes(TKSCompactBytes&&) noexcept = default;
    TKSCompactBytes& operator=(const TKSCompactBytes& Other) {
        if (this != &Other)
            assign(Other.data(), Other.size());
        return *this;
    }
    TKSCompactBytes& operator=(TKSCompactBytes&&) noexcept = default;
    TKSCompactBytes& operator=(std::string_view Bytes) {
        assign(Bytes.data(), Bytes.size());
        return *this;
    }

    void assign(const char* Bytes, size_t Count) {
        if (Count == 0)
            FBytes.reset();
        else if (FBytes)
            FBytes->assign(Bytes, Count);
        else
            FBytes = std::make_unique<AnsiString>(Bytes, Count);
    }
    void clear() noexcept { FBytes.reset(); }
    bool empty() const noexcept { return !FBytes || FBytes->empty(); }
    size_t size() const noexcept { return FBytes ? FBytes->size() : 0; }
    const char* data() const noexcept { return FBytes ? FBytes->data() : ""; }
    const AnsiString& str() const {
        static const AnsiString Empty;
        return FBytes ? *FBytes : Empty;
    }
    operator const AnsiString&() const { return str(); }
    operator std::string_view() const noexcept { return {data(), size()}; }

    friend bool operator==(const TKSCompactBytes& A, const TKSCompactBytes& B) {
        return std::string_view(A) == std::string_view(B);
    }
    friend bool operator==(const TKSCompactBytes& A, std::string_view B) { return std::string_view(A) == B; }
    friend std::ostream& operator<<(std::ostream& Out, const TKSCompactBytes& B) {
        return Out << std::string_view(B);
    }

private:
    std::unique_ptr<AnsiString> FBytes;
};

// A growable array whose length, capacity and elements live in one heap block (none while it is
// empty), like std::vector's one allocation, behind a single pointer.
template <typename T> class TKSCompactArray {
public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    TKSCompactArray() = default;
    TKSCompactArray(const TKSCompactArray& Other) { *this = Other; }
    TKSCompactArray(TKSCompactArray&& Other) noexcept : FBlock(std::exchange(Other.FBlock, nullptr)) {}
    ~TKSCompactArray() { Release(); }
    TKSCompactArray& operator=(const TKSCompactArray& Other) {
        if (this == &Other)
            return *this;
        TKSCompactArray Copy;
        Copy.Reserve(Other.size());
        for (const T& Item : Other)
            Copy.push_back(Item);
        return *this = std::move(Copy);
    }
    TKSCompactArray& operator=(TKSCompactArray&& Other) noexcept {
        if (this != &Other) {
            Release();
            FBlock = std::exchange(Other.FBlock, nullptr);
        }
        return *this;
    }

    size_t size() const noexcept { return FBlock ? FBlock->Size : 0; }
    bool empty() const noexcept { return size() == 0; }
    T* begin() noexcept { return FBlock ? FBlock->Items() : nullptr; }
    T* end() noexcept { return begin() + size(); }
    const T* begin() const noexcept { return FBlock ? FBlock->Items() : nullptr; }
    const T* end() const noexcept { return begin() + size(); }
    T& operator[](size_t Index) noexcept { return begin()[Index]; }
    const T& operator[](size_t Index) const noexcept { return begin()[Index]; }

    void push_back(const T& Item) { emplace_back(Item); }
    void push_back(T&& Item) { emplace_back(std::move(Item)); }
    template <typename... TArgs> T& emplace_back(TArgs&&... Args) {
        T* Slot;
        if (size() == (FBlock ? FBlock->Capacity : 0)) {
            // Made before the block moves: Args may refer to an element of this array.
            T Item(std::forward<TArgs>(Args)...);
            Reserve(size() < 2 ? 2 : size() * 2);
            Slot = new (FBlock->Items() + FBlock->Size) T(std::move(Item));
        } else {
            Slot = new (FBlock->Items() + FBlock->Size) T(std::forward<TArgs>(Args)...);
        }
        ++FBlock->Size;
        return *Slot;
    }
    // Destroys every element and gives the block back.
    void clear() noexcept { Release(); }
    void shrink_to_fit() noexcept {
        if (empty())
            Release();
    }

    friend bool operator==(const TKSCompactArray& A, const TKSCompactArray& B) {
        if (A.size() != B.size())
            return false;
        for (size_t i = 0; i < A.size(); ++i)
            if (!(A[i] == B[i]))
                return false;
        return true;
    }

private:
    struct TBlock {
        size_t Size;
        size_t Capacity;
        T* Items() noexcept { return reinterpret_cast<T*>(this + 1); }
    };
    static_assert(alignof(T) <= alignof(TBlock), "the elements follow the block's header");
    TBlock* FBlock = nullptr;

    void Reserve(size_t Capacity) {
        if (Capacity <= (FBlock ? FBlock->Capacity : 0))
            return;
        auto* Grown = static_cast<TBlock*>(::operator new(sizeof(TBlock) + Capacity * sizeof(T)));
        Grown->Size = 0;
        Grown->Capacity = Capacity;
        // Moving an element must not fail half-way: the elements here move without throwing.
        static_assert(std::is_nothrow_move_constructible_v<T>);
        for (size_t i = 0; i < size(); ++i) {
            new (Grown->Items() + i) T(std::move(FBlock->Items()[i]));
            ++Grown->Size;
        }
        Release();
        FBlock = Grown;
    }
    void Release() noexcept {
        if (!FBlock)
            return;
        for (size_t i = 0; i < FBlock->Size; ++i)
            FBlock->Items()[i].~T();
        ::operator delete(FBlock);
        FBlock = nullptr;
    }
};

} // namespace ks
