// LinuxOsServices.cpp -- the installer's operating-system services on Linux.
#include "installer/qt/LinuxOsServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "installer/core/PathRules.h"
#include "platform/KSException.h"
#include "platform/KSFiles.h"

// The program's 32 x 32 icon is carried in the face's resources, which a static library must
// register itself.
static void InitIconResource() {
    Q_INIT_RESOURCE(installer);
}

namespace ks {

namespace fs = std::filesystem;

namespace {
QString Q(const AnsiString& S) {
    return QString::fromStdString(S);
}
AnsiString A(const QString& S) {
    return S.toStdString();
}
fs::path P(const AnsiString& S) {
    return fs::path(S); // UTF-8 is the native encoding of Linux file names here
}

// Quoting of an Exec argument: inside double quotes, '"', '`', '$' and '\' are escaped.
AnsiString QuoteExecArg(const AnsiString& S) {
    AnsiString Out = "\"";
    for (char C : S) {
        if (C == '"' || C == '`' || C == '$' || C == '\\')
            Out += '\\';
        Out += C;
    }
    return Out + "\"";
}
} // namespace

std::optional<AnsiString> TLinuxOsServices::ReadAppPath(const AnsiString& AppKey) {
    QSettings S(QStringLiteral("Larkspur"), Q(AppKey));
    if (S.allKeys().isEmpty())
        return std::nullopt;
    return A(S.value(QStringLiteral("AppPath")).toString());
}

std::optional<AnsiString> TLinuxOsServices::DocumentsFolder() {
    const QString D = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (D.isEmpty() || !QFileInfo(D).isDir())
        return std::nullopt;
    return A(QDir::cleanPath(D));
}

AnsiString TLinuxOsServices::DefaultFolder() {
    return A(QDir::cleanPath(QDir::homePath()));
}

AnsiString TLinuxOsServices::DesktopFolder() {
    return A(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
}

AnsiString TLinuxOsServices::MountPointOf(const AnsiString& Path) {
    const QStorageInfo Info(Q(Path));
    return Info.isValid() ? A(Info.rootPath()) : AnsiString("/");
}

bool TLinuxOsServices::FileExists(const AnsiString& Path) {
    std::error_code Ec;
    return fs::is_regular_file(P(Path), Ec);
}

bool TLinuxOsServices::DirectoryExists(const AnsiString& Path) {
    std::error_code Ec;
    return fs::is_directory(P(Path), Ec);
}

bool TLinuxOsServices::ForceDirectories(const AnsiString& Path) {
    std::error_code Ec;
    fs::create_directories(P(Path), Ec);
    return fs::is_directory(P(Path), Ec);
}

void TLinuxOsServices::WriteNewFile(const AnsiString& Path, std::span<const uint8_t> Data) {
    int Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (Fd < 0 && errno == ENOENT) {
        // The folder is missing: the reason worth telling is why it cannot be made.
        std::error_code Ec;
        fs::create_directories(P(Path).parent_path(), Ec);
        if (Ec)
            throw EFCreateError(Ec.message());
        Fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    }
    if (Fd < 0)
        throw EFCreateError(std::strerror(errno));
    size_t Done = 0;
    while (Done < Data.size()) {
        const ssize_t N = ::write(Fd, Data.data() + Done, Data.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0) {
            const int Err = N < 0 ? errno : ENOSPC; // a write that takes nothing: the disk is full
            ::close(Fd);
            throw EWriteError(std::strerror(Err));
        }
        Done += static_cast<size_t>(N);
    }
    // Delayed allocation may report a full disk only here.
    if (::fsync(Fd) != 0 && errno != EINVAL) {
        const int Err = errno;
        ::close(Fd);
        throw EWriteError(std::strerror(Err));
    }
    if (::close(Fd) != 0)
        throw EWriteError(std::strerror(errno));
}

bool TLinuxOsServices::MoveFile(const AnsiString& From, const AnsiString& To) {
    std::error_code Ec;
    if (fs::exists(P(To), Ec))
        return false; // a rename never replaces an existing file
    fs::rename(P(From), P(To), Ec);
    return !Ec;
}

bool TLinuxOsServices::DeleteFile(const AnsiString& Path) {
    std::error_code Ec;
    if (!fs::is_regular_file(fs::symlink_status(P(Path), Ec)) &&
        !fs::is_symlink(fs::symlink_status(P(Path), Ec)))
        return false;
    return fs::remove(P(Path), Ec);
}

bool TLinuxOsServices::CopyFile(const AnsiString& From, const AnsiString& To) {
    std::error_code Ec;
    return fs::copy_file(P(From), P(To), fs::copy_options::overwrite_existing, Ec) && !Ec;
}

bool TLinuxOsServices::SetFileAttributes(const AnsiString& Path, uint32_t Attr) {
    return KSSetFileAttr(Q(Path).toStdU16String(), Attr);
}

AnsiString DesktopEntryText(const AnsiString& Name, const AnsiString& Target, const AnsiString& WorkDir,
                            const AnsiString& Icon) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=" +
           Name + "\nExec=" + QuoteExecArg(Target) + "\nPath=" + WorkDir + "\nIcon=" + Icon +
           "\nTerminal=false\n";
}

namespace {
// Writes a desktop entry file, executable by its owner (desktops refuse to start others).
bool WriteDesktopEntry(const AnsiString& File, const AnsiString& Text) {
    {
        std::ofstream Out(P(File), std::ios::binary | std::ios::trunc);
        if (!Out)
            return false;
        Out << Text;
        if (!Out)
            return false;
    }
    std::error_code Ec;
    fs::permissions(P(File),
                    fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                        fs::perms::others_read | fs::perms::others_exec,
                    Ec);
    return !Ec;
}
} // namespace

AnsiString TLinuxOsServices::UserDataFolder() {
    return A(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
}

bool TLinuxOsServices::CreateShortcut(const AnsiString& Target, const AnsiString& WorkDir,
                                      const AnsiString& LinkName) {
    const AnsiString Name = KSBaseName(LinkName);
    AnsiString Icon = Name;
    for (char& C : Icon)
        if (C >= 'A' && C <= 'Z')
            C = static_cast<char>(C - 'A' + 'a');
    // The icon in the user's hicolor theme, where menus and desktops look it up by name.
    InitIconResource();
    const AnsiString IconDir = UserDataFolder() + "/icons/hicolor/32x32/apps";
    if (ForceDirectories(IconDir)) {
        const QString IconFile = Q(IconDir + "/" + Icon + ".png");
        QFile::remove(IconFile);
        QFile::copy(QStringLiteral(":/ferrovan/icon32.png"), IconFile);
        QFile::setPermissions(IconFile,
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    const AnsiString Text = DesktopEntryText(Name, Target, WorkDir, Icon);
    const AnsiString MenuDir = UserDataFolder() + "/applications";
    const bool Menu =
        ForceDirectories(MenuDir) && WriteDesktopEntry(MenuDir + "/" + KSExtractFileName(LinkName), Text);
    // A desktop entry only where there is a desktop: making the folder would invent one.
    if (DirectoryExists(inst::ExtractDirPart(LinkName)))
        WriteDesktopEntry(LinkName, Text);
    return Menu;
}

AnsiString TLinuxOsServices::UserFontFolder() {
    return A(QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                             QStringLiteral("/fonts")));
}

int TLinuxOsServices::AddFontResource(const AnsiString& Path) {
    const AnsiString Dir = UserFontFolder();
    const AnsiString Dest = Dir + "/" + KSExtractFileName(Path);
    if (!ForceDirectories(Dir) || !CopyFile(Path, Dest))
        return 0;
    FcFontSet* Set = FcFontSetCreate();
    if (!Set)
        return 0;
    int Faces = 0;
    if (FcFileScan(Set, nullptr, nullptr, nullptr, reinterpret_cast<const FcChar8*>(Dest.c_str()), FcTrue))
        Faces = Set->nfont;
    FcFontSetDestroy(Set);
    if (Faces == 0)
        DeleteFile(Dest); // not a font: do not leave it among the user's fonts
    return Faces;
}

void TLinuxOsServices::BroadcastFontChange() {
    // Detached: fc-cache waits for the folder's time stamp to move on (a second or two), and
    // nothing in the run depends on the refreshed cache; programs that read the folder before it
    // finishes rescan it themselves.
    QProcess::startDetached(QStringLiteral("fc-cache"), {QStringLiteral("-f"), Q(UserFontFolder())});
}

bool TLinuxOsServices::IsProgramRunning(const AnsiString& Path) {
    std::error_code Ec;
    const fs::path Want = fs::weakly_canonical(P(Path), Ec);
    struct stat Ws {};
    const bool HaveInode = ::stat(Path.c_str(), &Ws) == 0;
    for (const fs::directory_entry& E : fs::directory_iterator("/proc", Ec)) {
        const std::string Pid = E.path().filename().string();
        if (Pid.empty() || Pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::string Exe = E.path().string() + "/exe";
        // The same file (through any link to it), or its path when it has been replaced since.
        struct stat Ps {};
        if (HaveInode && ::stat(Exe.c_str(), &Ps) == 0 && Ps.st_dev == Ws.st_dev && Ps.st_ino == Ws.st_ino)
            return true;
        char Buf[4096];
        const ssize_t N = ::readlink(Exe.c_str(), Buf, sizeof Buf - 1);
        if (N <= 0)
            continue;
        std::string Link(Buf, static_cast<size_t>(N));
        const std::string Deleted = " (deleted)";
        if (Link.size() > Deleted.size() &&
            Link.compare(Link.size() - Deleted.size(), Deleted.size(), Deleted) == 0)
            Link.resize(Link.size() - Deleted.size());
        if (!Want.empty() && Link == Want.string())
            return true;
    }
    return false;
}

void TLinuxOsServices::Launch(const AnsiString& File, const AnsiString& Param, const AnsiString& WorkDir) {
    QProcess::startDetached(Q(File), {Q(Param)}, Q(WorkDir));
}

} // namespace ks
