// KSDeclaredDrives.cpp -- the registry behind the drive test hooks and the questions the backends
// ask it; the declarations themselves are made in KSDriveHooks.cpp.
#include "platform/common/KSDeclaredDrives.h"

namespace ks::declared {

TRegistry& Registry() {
    static auto* R = new TRegistry;
    return *R;
}

namespace {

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

} // namespace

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

} // namespace ks::declared
