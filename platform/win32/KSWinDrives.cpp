// KSWinDrives.cpp -- drive type, removable storage, free space and volume labels on Win32.
#include <string>
#include <vector>

#include "platform/KSFiles.h"
#include "platform/KSStrings.h"
#include "platform/common/KSDeclaredDrives.h"
#include "platform/win32/KSWinInternal.h"

namespace ks {

namespace {

bool IsSeparator(wchar_t C) {
    return C == L'\\' || C == L'/';
}

// The absolute form ("." and ".." resolved lexically, "\" separators, no trailing separator
// except on a drive root). A relative name starts at the current folder; "" is the current folder.
std::wstring Absolute(const TKSString& Path) {
    const std::wstring In = Path.empty() ? std::wstring(L".") : win::WinPath(Path);
    const DWORD Need = GetFullPathNameW(In.c_str(), 0, nullptr, nullptr);
    if (Need == 0)
        return In;
    std::vector<wchar_t> Buf(Need + 1);
    const DWORD Got = GetFullPathNameW(In.c_str(), static_cast<DWORD>(Buf.size()), Buf.data(), nullptr);
    std::wstring R = (Got == 0 || Got >= Buf.size()) ? In : std::wstring(Buf.data(), Got);
    while (R.size() > 3 && IsSeparator(R.back()))
        R.pop_back();
    return R;
}

// The root of the volume that holds an absolute path ("C:\", "\\server\share\", a mount folder).
std::wstring VolumeRoot(const std::wstring& Abs) {
    std::vector<wchar_t> Buf(Abs.size() + MAX_PATH + 2);
    if (GetVolumePathNameW(Abs.c_str(), Buf.data(), static_cast<DWORD>(Buf.size())))
        return Buf.data();
    if (Abs.size() >= 2 && Abs[1] == L':')
        return Abs.substr(0, 2) + L"\\";
    return Abs;
}

// The longest leading part of an absolute path that is an existing folder.
std::wstring NearestExistingFolder(std::wstring Abs) {
    for (;;) {
        const DWORD A = GetFileAttributesW(Abs.c_str());
        if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY))
            return Abs;
        const std::size_t Sep = Abs.find_last_of(L"\\/");
        if (Sep == std::wstring::npos)
            return Abs;
        // Keep "C:\" whole; stop at the root.
        const std::wstring Up =
            Sep <= 2 && Abs.size() >= 2 && Abs[1] == L':' ? Abs.substr(0, 3) : Abs.substr(0, Sep);
        if (Up.empty() || Up == Abs)
            return Abs;
        Abs = Up;
    }
}

TKSDriveType FromSystem(UINT T) {
    switch (T) {
    case DRIVE_NO_ROOT_DIR:
        return TKSDriveType::dtNoRootDir;
    case DRIVE_REMOVABLE:
        return TKSDriveType::dtRemovable;
    case DRIVE_FIXED:
        return TKSDriveType::dtFixed;
    case DRIVE_REMOTE:
        return TKSDriveType::dtRemote;
    case DRIVE_CDROM:
        return TKSDriveType::dtCDROM;
    case DRIVE_RAMDISK:
        return TKSDriveType::dtRAMDisk;
    default:
        return TKSDriveType::dtUnknown;
    }
}

// The comparison form of an absolute path: Windows names compare without case, and "\" and "/"
// are the same separator.
std::string KeyOf(const std::wstring& Abs) {
    std::string K = WideToUtf8(KSUpperCase(win::FromW(Abs)));
    for (char& C : K)
        if (C == '\\')
            C = '/';
    return K;
}

} // namespace

namespace declared {

std::string ComparisonKey(const TKSString& Path) {
    return KeyOf(Absolute(Path));
}

// Free space belongs to a whole volume, and the engine asks for it by the drive part of a name
// ("C:\"): a declaration therefore also answers for the root of the volume that holds its folder.
std::string FreeSpaceRootKey(const TKSString& Folder) {
    return KeyOf(VolumeRoot(Absolute(Folder)));
}

} // namespace declared

TKSDriveType KSGetDriveType(const TKSString& Path) {
    if (declared::IsRemovable(Path))
        return TKSDriveType::dtRemovable;
    return FromSystem(GetDriveTypeW(VolumeRoot(Absolute(Path)).c_str()));
}

bool IsRemovableDrive(const TKSString& FileName) {
    return IsFloppyDrive(FileName) || KSGetDriveType(FileName) == TKSDriveType::dtRemovable;
}

int64_t KSGetFreeSpace(const TKSString& Path) {
    if (int64_t Declared = 0; declared::FreeSpace(Path, Declared))
        return Declared;
    ULARGE_INTEGER Avail, Total, Free;
    const std::wstring Folder = NearestExistingFolder(Absolute(Path));
    if (!GetDiskFreeSpaceExW(Folder.c_str(), &Avail, &Total, &Free))
        return -1;
    return Avail.QuadPart > static_cast<ULONGLONG>(INT64_MAX) ? INT64_MAX
                                                              : static_cast<int64_t>(Avail.QuadPart);
}

bool KSSetVolumeLabel(const TKSString& Path, const TKSString& Label) {
    const std::wstring Root = VolumeRoot(Absolute(Path));
    const std::wstring L = win::ToW(Label);
    return SetVolumeLabelW(Root.c_str(), L.c_str()) != 0;
}

} // namespace ks
