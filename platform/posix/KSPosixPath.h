// KSPosixPath.h -- internal helpers of the POSIX backend for native (UTF-8) paths.
#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "platform/KSTypes.h"

namespace ks::posix {

// The pieces of a "/" separated path in order: an empty one for a leading or repeated "/"; a
// trailing "/" adds none.
std::vector<std::string> Components(const std::string& Native);

// The absolute form of a native path: relative names start at the current folder; "." and ".."
// are resolved lexically; repeated and trailing "/" are dropped ("/" stays "/").
std::string AbsoluteLexical(const std::string& Native);

// The longest leading part of an absolute path that exists ("/" at worst).
std::string NearestExisting(const std::string& Absolute);

// True when another open file description announces an open of the file that Fd refers to, by
// the share-mode locks of TKSFileStream: an exclusive open (every create) would fail.
bool OpenedByOthers(int Fd);

// The access and modification times for futimens/utimensat that leave the access time alone and
// set the last-write time to Seconds since 1970 UTC and the nanoseconds within that second. False
// when time_t cannot hold it or Nanoseconds is out of range.
bool ModTimeOnly(int64_t Seconds, uint32_t Nanoseconds, struct timespec (&Times)[2]);

// Sets the last-write time of the open file Fd (access time unchanged): Seconds since 1970 UTC
// and the nanoseconds within that second. False when time_t cannot hold it or the call fails.
bool SetModTime(int Fd, int64_t Seconds, uint32_t Nanoseconds);
// The same from a DOS date-time taken as local time.
bool SetDosModTime(int Fd, int32_t DosDateTime);

// The process umask, read without changing it where the system allows.
unsigned CurrentUmask();

} // namespace ks::posix
