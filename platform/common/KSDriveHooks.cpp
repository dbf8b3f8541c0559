// KSDriveHooks.cpp -- the declaration objects of the drive test hooks: the only code that adds to
// the registry of declared folders. Only tests refer to it, so programs link none of it.
#include "platform/KSDriveHooks.h"

#include "platform/common/KSDeclaredDrives.h"

namespace ks {

namespace {

uint64_t Declare(declared::TDeclaration D) {
    declared::TRegistry& R = declared::Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    D.Id = R.NextId++;
    R.Items.push_back(std::move(D));
    return R.Items.back().Id;
}

void Withdraw(uint64_t Id) {
    declared::TRegistry& R = declared::Registry();
    std::lock_guard<std::mutex> Guard(R.Lock);
    for (auto It = R.Items.begin(); It != R.Items.end(); ++It)
        if (It->Id == Id) {
            R.Items.erase(It);
            return;
        }
}

} // namespace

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
