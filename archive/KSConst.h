// KSConst.h -- the engine's message table and the map from native error codes to messages.
//
// A native code names the exact place and cause of a failure (0 to 62); many native codes share
// one user-facing message, whose index is the error code (0 to 40). Raisers use the named native
// codes below and never compose texts themselves (see EKSException in KSExcept.h).
#pragma once

#include <array>
#include <cstdint>

namespace ks {

inline constexpr int KSErrorMessageCount = 41;
inline constexpr int KSNativeErrorCount = 63;

// Message texts, index = error code. Texts are UTF-8 and may hold printf-like %s and %d.
extern const std::array<const char*, KSErrorMessageCount> KSErrorMessages;

struct TKSNativeErrorPair {
    int32_t NativeError;
    int32_t ErrorCode;
};

// Searched front to back; the first pair whose native code matches gives the error code.
extern const std::array<TKSNativeErrorPair, KSNativeErrorCount> KSNativeToErrorCode;

// The error code (message index) of a native code; 0 ("Unknown error") when it is not in the table.
int32_t KSErrorCodeOf(int32_t NativeError) noexcept;

// Native codes raised by the engine, named after their raiser and cause. Raisers take this scoped
// type, so a bare number cannot be raised by mistake; the names are brought into the namespace so
// they read as before. What a failure reports (EKSException::NativeError, the failure event, the
// run report) stays a plain integer, and compares with these names directly.
enum class TKSNativeError : int32_t {
    KSNE_DirArrayGetItem = 2,        // index out of bounds (no component)
    KSNE_DirArrayGetItemPtr = 3,     // index out of bounds (no component)
    KSNE_SetCompressionMode = 5,     // mode not in 0..9
    KSNE_ExtractItemCheck = 8,       // bad size/CRC or unsupported format
    KSNE_OpenArchiveNoName = 9,      // OpenArchive(): blank file name
    KSNE_OpenArchiveModeNoName = 10, // OpenArchive(mode): blank file name
    KSNE_OpenArchiveNotFound = 12,   // OpenArchive(mode): file "%s" not found
    KSNE_CheckInactive = 13,         // archive is not open
    KSNE_ExtractItemIndex = 16,      // index out of bounds
    KSNE_ExtractCreateFile = 19,     // cannot create file "%s"
    KSNE_ExtractCreateDir = 20,      // cannot create directory "%s"
    KSNE_OpenArchiveInMemory = 28,   // in-memory archive can be created only
    KSNE_SetInMemory = 29,           // blank file name
    KSNE_BuildByLocalHeaders = 35,   // invalid archive file (no component)
    KSNE_LoadDirNoZip64End = 40,     // no Zip64 end record (no component)
    KSNE_TryToBuildCentralDir = 44,  // cannot rebuild a spanned archive (no component)
    KSNE_OpenVolume = 45,            // cannot open archive file
    KSNE_WriteBufferToStream = 46,   // write to stream error
    KSNE_SaveSFXStub = 47,           // volume too small for the stub
    KSNE_InternalOpenArchive = 48,   // archive is damaged
    KSNE_Deflate64 = 55,             // Deflate64 not supported (no component)
    KSNE_CentralDirInvalid = 57,     // archive is damaged (no component)
    KSNE_SetItemName = 59,           // hashed list of names invalid (no component)
};
using enum TKSNativeError;

// The integer a native code is reported as.
constexpr int32_t KSNativeCode(TKSNativeError Native) noexcept {
    return static_cast<int32_t>(Native);
}

// A reported native code (an integer) against a name.
constexpr bool operator==(int32_t Reported, TKSNativeError Native) noexcept {
    return Reported == KSNativeCode(Native);
}

} // namespace ks
