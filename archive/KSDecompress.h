// KSDecompress.h -- the seam between the item reader and the decryption of encrypted items.
//
// The reader (KSDecompress.cpp) runs the password loop and the block loop; what an encrypted item
// adds to them -- the bytes in front of and behind the data, the password check, the in-place
// decryption of every block and the final verdict -- comes from one TKSEntryDecrypter per item.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "archive/KSItemExtent.h"
#include "archive/ZipRecords.h"
#include "platform/KSTypes.h"

namespace ks {

class TStream;
class TKSBaseArchiver;
struct TDirItem;

// Input block size of the reader, and the chunk size of stored data.
inline constexpr int32_t DefaultMaxBlockSize = 1048576;
inline constexpr int32_t KSStoredChunkSize = 65535;

class TKSEntryDecrypter {
public:
    virtual ~TKSEntryDecrypter() = default;

    // Stored bytes that are not compressed data (header, salt and verifier, authentication code).
    virtual int64_t Overhead() const = 0;
    // Reads the header that starts at the stream's position and checks Password against it. The
    // stream stands just after the header afterwards, whatever the outcome.
    virtual bool CheckPassword(TStream& Stream, const AnsiString& Password) = 0;
    // The password event gave a new password (and the item is not skipped).
    virtual void PasswordChanged(const AnsiString& Password) = 0;
    // Decrypts Count bytes in place, in data order.
    virtual void DecryptBuffer(uint8_t* Buffer, int64_t Count) = 0;
    // True when this item's verdict is its authentication code rather than its CRC-32.
    virtual bool HasAuthenticationCode() const = 0;
    // Reads what follows the data and gives the verdict; Crc32 is the computed (final) CRC-32.
    virtual bool IsSound(TStream& Stream, uint32_t Crc32) = 0;
};

// The decrypter of one item, or null when the item's scheme cannot be read by this build: such
// an item gives a false result (reported as an unsupported format). LocalHeader is the item's
// local header as read.
std::unique_ptr<TKSEntryDecrypter> KSCreateEntryDecrypter(TKSBaseArchiver& Arc, const TDirItem& Item,
                                                          const TKSZipFileHeader& LocalHeader);
// The same with the password given rather than read from the component.
std::unique_ptr<TKSEntryDecrypter>
KSCreateEntryDecrypter(const TDirItem& Item, const TKSZipFileHeader& LocalHeader, const AnsiString& Password);

// Decoding one item away from the calling thread: the reader raises no event and touches no
// field of the component. What it would have raised is recorded instead, so that the calling
// thread can raise it later, in order.
struct TKSDetachedWork {
    TKSItemExtent Extent;                    // the item's located extent (its local header read)
    AnsiString Password;                     // the password to check encrypted data with
    const std::atomic<bool>* Stop = nullptr; // set: give up as soon as possible
    int64_t ProgressMax = 0;                 // what the reader sets FProgressMax to
    std::vector<int64_t> Points;             // FProgress at every progress step, in order
    AnsiString Failure;                      // what the reader would have set FItemFailure to
    bool NeedsCaller = false;                // an event was due (password prompt, disk full),
                                             // or an exception: only a run on the calling
                                             // thread gives the item's true course
};

// InternalDecompressFile's work on rfs (positioned at the item's local header) into wfs, for a
// single-file archive. Arc is only read. The result is InternalDecompressFile's, valid when
// Work.NeedsCaller is clear and Work.Stop was never set. Never raises.
bool KSDecompressDetached(TKSBaseArchiver& Arc, TStream* rfs, TStream* wfs, const TDirItem& d,
                          TKSDetachedWork& Work) noexcept;

// Gives back the buffers and decoders the item readers of the calling thread keep from one item
// to the next (up to 2 MiB and a decoder of each kind); the next item takes new ones.
void KSReleaseReaderScratch();

// One progress step as the reader raises it: OnFileProgress for the item at Arc's FProgress and
// FProgressMax, then (not cancelled) OnOverallProgress. True when the run is cancelled afterwards.
bool KSRaiseProgressStep(TKSBaseArchiver& Arc, const TDirItem& Item);

} // namespace ks
