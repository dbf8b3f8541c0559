// KSPosixPath.cpp -- absolute paths, nearest existing parent, and the umask.
#include "platform/posix/KSPosixPath.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/KSDosTime.h"

namespace ks::posix {

std::vector<std::string> Components(const std::string& Native) {
    std::vector<std::string> Parts;
    std::size_t I = 0;
    while (I < Native.size()) {
        std::size_t J = Native.find('/', I);
        if (J == std::string::npos)
            J = Native.size();
        Parts.push_back(Native.substr(I, J - I));
        I = J + 1;
    }
    return Parts;
}

std::string AbsoluteLexical(const std::string& Native) {
    std::string Full;
    if (!Native.empty() && Native[0] == '/')
        Full = Native;
    else {
        std::vector<char> Buf(4096);
        // getcwd fails with ERANGE while the buffer is too small, so the buffer doubles from 4096
        // until the folder fits. Any other error leaves the path relative and returns it
        // unchanged.
        while (!getcwd(Buf.data(), Buf.size())) {
            if (errno != ERANGE)
                return Native; // no current folder to start from
            Buf.resize(Buf.size() * 2);
        }
        Full = std::string(Buf.data()) + "/" + Native;
    }
    std::vector<std::string> Parts;
    // A ".." at the top has nothing to pop and is dropped, so "/../a" becomes "/a". The empty
    // pieces from leading or repeated '/' are skipped along with ".".
    for (std::string& Part : Components(Full)) {
        if (Part == "..") {
            if (!Parts.empty())
                Parts.pop_back();
        } else if (!Part.empty() && Part != ".")
            Parts.push_back(std::move(Part));
    }
    std::string R;
    for (const auto& P : Parts)
        R += "/" + P;
    // No pieces left, as for "/" or "/..", gives the root.
    return R.empty() ? "/" : R;
}

std::string NearestExisting(const std::string& Absolute) {
    std::string P = Absolute;
    struct stat St;
    // Any failing stat climbs one level, not only a missing entry. With only /a existing, "/a/b/c"
    // goes to "/a/b", then to "/a". Size 1 means "/" and ends the loop.
    while (P.size() > 1 && stat(P.c_str(), &St) != 0) {
        const std::size_t Slash = P.rfind('/');
        // A '/' at index 0 means only one top-level name is left, so the next step is the root.
        P = (Slash == 0 || Slash == std::string::npos) ? "/" : P.substr(0, Slash);
    }
    return P;
}

unsigned CurrentUmask() {
    // Linux reports it in /proc; reading it there leaves the process state alone, which matters
    // when other threads create files meanwhile.
    if (FILE* F = std::fopen("/proc/self/status", "re")) {
        char Line[256];
        unsigned Mask = 0;
        bool Found = false;
        while (std::fgets(Line, sizeof Line, F))
            if (std::strncmp(Line, "Umask:", 6) == 0) {
                // The value after "Umask:" is octal, as in "0022". If it fails to parse, the
                // fallback below is used.
                Found = std::sscanf(Line + 6, "%o", &Mask) == 1;
                break;
            }
        std::fclose(F);
        if (Found)
            return Mask & 0777;
    }
    // umask only sets and returns the old mask, so it is read by setting 022 and then restoring
    // it. Between the two calls the mask is 022. The mutex only stops two callers of this function
    // from reading each other's 022.
    static std::mutex M;
    std::lock_guard<std::mutex> Lock(M);
    const mode_t Old = umask(022);
    umask(Old);
    return static_cast<unsigned>(Old) & 0777;
}

bool ModTimeOnly(int64_t Seconds, uint32_t Nanoseconds, struct timespec (&Times)[2]) {
    // The range is checked before the narrowing casts below, so an int64_t that a 32-bit time_t
    // cannot hold is refused rather than truncated.
    if (Nanoseconds > 999999999u || Seconds < std::numeric_limits<time_t>::min() ||
        Seconds > std::numeric_limits<time_t>::max())
        return false;
    Times[0].tv_sec = 0;
    // UTIME_OMIT in tv_nsec makes futimens leave the access time alone, and tv_sec is then
    // ignored.
    Times[0].tv_nsec = UTIME_OMIT;
    Times[1].tv_sec = static_cast<time_t>(Seconds);
    Times[1].tv_nsec = static_cast<long>(Nanoseconds);
    return true;
}

bool SetModTime(int Fd, int64_t Seconds, uint32_t Nanoseconds) {
    struct timespec Times[2];
    // The checks short-circuit, so a negative Fd or a refused time never reaches futimens.
    return Fd >= 0 && ModTimeOnly(Seconds, Nanoseconds, Times) && futimens(Fd, Times) == 0;
}

bool SetDosModTime(int Fd, int32_t DosDateTime) {
    int64_t T;
    // A DOS date-time has whole seconds only, hence 0 nanoseconds. A failed conversion returns
    // false without touching the file.
    return KSDosDateTimeToUnixTime(DosDateTime, T) && SetModTime(Fd, T, 0);
}

} // namespace ks::posix
