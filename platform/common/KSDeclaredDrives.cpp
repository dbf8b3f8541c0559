// KSDeclaredDrives.cpp -- the registry behind the drive test hooks, shared by both backends.
#include "platform/common/KSDeclaredDrives.h"

#include <mutex>
#include <vector>

#include "platform/KSDriveHooks.h"

namespace ks {

namespace {

struct TDeclaration {
    uint64_t Id;
    std::string Folder; // comparison key
    std::string Root;   // free space only: the root key it also answers for, or ""
    bool Removable;     // false: a free-space declaration
    int64_t Bytes;
};

struct TRegistry {
    std::mutex Lock;
    std::vector<TDeclaration> Items; // in order of declaration
    uint64_t NextId = 1;
};

// Never destroyed: a declaration held by a static object may be withdrawn during static destruction.
TRegistry& Registry() {
    static auto* R = new TRegistry;
    return *R;
}

bool IsAtOrBelow(const std::string& Path, const std::string& Folder) {
    if (Folder.empty() || Path.compare(0, Folder.size(), Folder) != 0)
        return false;
    return Path.size() == Folder.size() || Folder.back() == '/' || Path[Folder.size()] == '/';
}

bool AnyDeclared() {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    return !R.Items.empty();
}

uint64_t Declare(TDeclaration D) {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    D.Id = R.NextId++;
    R.Items.push_back(std::move(D));
    return R.Items.back().Id;
}

void Withdraw(uint64_t Id) {
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    for (auto It = R.Items.begin(); It != R.Items.end(); ++It)
        if (It->Id == Id) {
            R.Items.erase(It);
            return;
        }
}

} // namespace

namespace declared {

bool IsRemovable(const TKSString& Path) {
    // Shipped programs declare nothing: they skip the key, which costs a system call on Windows.
    if (!AnyDeclared())
        return false;
    const std::string Key = ComparisonKey(Path);
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    for (const auto& D : R.Items)
        if (D.Removable && IsAtOrBelow(Key, D.Folder))
            return true;
    return false;
}

bool FreeSpace(const TKSString& Path, int64_t& Bytes) {
    if (!AnyDeclared())
        return false;
    const std::string Key = ComparisonKey(Path);
    TRegistry& R = Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    for (auto It = R.Items.rbegin(); It != R.Items.rend(); ++It)
        if (!It->Removable && (IsAtOrBelow(Key, It->Folder) || (!It->Root.empty() && Key == It->Root))) {
            Bytes = It->Bytes;
            return true;
        }
    return false;
}

} // namespace declared

TKSRemovableFolderDeclaration::TKSRemovableFolderDeclaration(const TKSString& Folder)
    : FId(Declare({0, declared::ComparisonKey(Folder), std::string(), true, 0})) {}

TKSRemovableFolderDeclaration::~TKSRemovableFolderDeclaration() {
    Withdraw(FId);
}

TKSFreeSpaceDeclaration::TKSFreeSpaceDeclaration(const TKSString& Folder, int64_t Bytes)
    : FId(Declare({0, declared::ComparisonKey(Folder), declared::FreeSpaceRootKey(Folder), false, Bytes})) {}

TKSFreeSpaceDeclaration::~TKSFreeSpaceDeclaration() {
    Withdraw(FId);
}

} // namespace ks
