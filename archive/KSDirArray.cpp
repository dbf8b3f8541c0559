// KSDirArray.cpp -- the directory array and its name index.
#include "archive/KSDirArray.h"

#include <algorithm>

#include "archive/KSExcept.h"
#include "platform/KSStrings.h"

namespace ks {

void TDirItem::SetEffRelOffsetLH(uint64_t Value) {
    if (CentralDir.relOffsetLH == KSZip64Marker32)
        Zip64ExtInfo.relOffsetLH = Value;
    else
        CentralDir.relOffsetLH = static_cast<uint32_t>(Value);
}

void TDirItem::PresetZip64Values() {
    if (CentralDir.compSize == KSZip64Marker32)
        Zip64ExtInfo.compSize = KSZip64Marker32;
    if (CentralDir.unCompSize == KSZip64Marker32)
        Zip64ExtInfo.uncompSize = KSZip64Marker32;
    if (CentralDir.relOffsetLH == KSZip64Marker32)
        Zip64ExtInfo.relOffsetLH = KSZip64Marker32;
}

TKSDirArray::TKSDirArray() = default;

TKSDirArray::~TKSDirArray() {
    Clear();
}

void TKSDirArray::FreeExtraFields(TDirItem& Item) {
    Item.ExtraFields.clear();
    Item.ExtraFields.shrink_to_fit();
}

void TKSDirArray::MaterializeNames() const {
    if (FPendingNames == 0)
        return;
    const int32_t First = FItemNamesList.Count();
    const int32_t Last = First + FPendingNames;
    FPendingNames = 0;
    for (int32_t i = First; i < Last; ++i)
        FItemNamesList.Add(KSLowerCaseKey(FItems[static_cast<size_t>(i)].Name));
}

void TKSDirArray::Reserve(int32_t Value) {
    if (Value > AllocItemCount) {
        FItems.reserve(static_cast<size_t>(Value));
        AllocItemCount = Value;
    }
}

void TKSDirArray::SetCount(int32_t Value) {
    Value = std::max(Value, 0);
    // Implicit name entries refer to items; items about to be blanked hand theirs over first.
    if (Value < FItemNamesList.Count() + FPendingNames)
        MaterializeNames();
    if (Value > AllocItemCount) {
        AllocBy = std::min(AllocBy * 2, MaxAllocBy);
        const int64_t Grown = static_cast<int64_t>(AllocItemCount) + AllocBy;
        const int32_t NewCapacity = Grown > Value ? static_cast<int32_t>(Grown) : Value;
        FItems.reserve(static_cast<size_t>(NewCapacity));
        AllocItemCount = NewCapacity;
    } else if (Value == 0) {
        FItems.clear();
        FItems.shrink_to_fit();
        AllocItemCount = 0;
    } else if (Value < ItemCount) {
        // Slots leaving the directory are blanked now, so that they come back as blank items.
        std::fill(FItems.begin() + Value, FItems.begin() + ItemCount, TDirItem{});
    }
    // Slots are made (blank) when they first come into use, not when the storage is allocated.
    if (static_cast<size_t>(Value) > FItems.size())
        FItems.resize(static_cast<size_t>(Value));
    ItemCount = Value;
}

TDirItem TKSDirArray::GetItem(int32_t Index) const {
    if (Index < 0 || Index >= ItemCount)
        throw EKSException(KSNE_DirArrayGetItem, nullptr);
    return FItems[static_cast<size_t>(Index)];
}

PDirItem TKSDirArray::GetItemPtr(int32_t Index) {
    if (Index < 0 || Index >= ItemCount)
        throw EKSException(KSNE_DirArrayGetItemPtr, nullptr);
    return &FItems[static_cast<size_t>(Index)];
}

void TKSDirArray::Clear() {
    // Items in use are blanked, which frees their extra buffers (and their strings).
    std::fill(FItems.begin(), FItems.begin() + ItemCount, TDirItem{});
    ItemCount = 0;
    FItemNamesList.Clear();
    FPendingNames = 0;
    FLastEmptyName = -1;
}

void TKSDirArray::ClearTags() {
    for (int32_t i = 0; i < ItemCount; ++i)
        FItems[static_cast<size_t>(i)].Tagged = false;
}

void TKSDirArray::SetItemName(int32_t Index, TKSString Name) {
    PDirItem Item = GetItemPtr(Index);
    int Found = FLastEmptyName;
    if (!Item->Name.empty()) {
        MaterializeNames();
        Found = FItemNamesList.IndexOf(KSLowerCaseKey(Item->Name));
    }
    if (Found >= 0 && Found != Index)
        throw EKSException(KSNE_SetItemName, nullptr);
    if (Found < 0 && Index == FItemNamesList.Count() + FPendingNames) {
        // The usual case while a directory is read: the next item in order gets its first name.
        ++FPendingNames;
        if (Name.empty())
            FLastEmptyName = std::max(FLastEmptyName, Index);
        Item->Name = std::move(Name);
        return;
    }
    MaterializeNames();
    if (Found == Index) {
        const bool WasEmpty = FItemNamesList[Index].empty();
        FItemNamesList.Update(Index, KSLowerCaseKey(Name));
        if (Name.empty())
            FLastEmptyName = std::max(FLastEmptyName, Index);
        else if (WasEmpty && FLastEmptyName == Index) {
            FLastEmptyName = -1;
            for (int32_t i = Index - 1; i >= 0 && FLastEmptyName < 0; --i)
                if (FItemNamesList[i].empty())
                    FLastEmptyName = i;
        }
    } else {
        const int32_t Added = FItemNamesList.Add(KSLowerCaseKey(Name));
        if (Name.empty())
            FLastEmptyName = std::max(FLastEmptyName, Added);
    }
    Item->Name = std::move(Name);
}

int32_t TKSDirArray::AdoptNames(int32_t First, int32_t Last, int32_t FirstEmpty) {
    if (First != FItemNamesList.Count() + FPendingNames || Last > ItemCount)
        throw EKSException(KSNE_SetItemName, nullptr);
    if (First >= Last)
        return -1;
    // SetItemName of a blank item asks whether its (empty) name is indexed elsewhere: once an
    // item is named "", naming any later one fails.
    if (FLastEmptyName >= 0)
        return First;
    if (FirstEmpty >= 0 && FirstEmpty + 1 < Last) {
        FPendingNames += FirstEmpty + 1 - First;
        FLastEmptyName = FirstEmpty;
        return FirstEmpty + 1;
    }
    FPendingNames += Last - First;
    if (FirstEmpty >= 0)
        FLastEmptyName = FirstEmpty;
    return -1;
}

int32_t TKSDirArray::IndexOfName(const TKSString& Name) const {
    MaterializeNames();
    return FItemNamesList.IndexOf(KSLowerCaseKey(Name));
}

} // namespace ks
