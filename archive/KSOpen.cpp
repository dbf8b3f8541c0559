// KSOpen.cpp -- opening and closing an archive: the open-mode decision, the create, non-SFX and
// SFX paths, closing (with the end record of a new, empty archive) and in-memory switching.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "archive/DirStreamIO.h"
#include "archive/KSBaseArchiver.h"
#include "archive/KSConst.h"
#include "archive/KSDirManager.h"
#include "archive/KSExcept.h"
#include "archive/KSPieceStream.h"
#include "archive/KSVolumeNumberInfo.h"
#include "platform/KSFiles.h"
#include "platform/KSStreams.h"
#include "platform/KSStrings.h"

namespace ks {

namespace {

// Restores OpenCorruptedArchives when an open path ends, however it ends.
class TOpenCorruptedGuard {
public:
    explicit TOpenCorruptedGuard(TKSBaseArchiver& Arc) : FArc(Arc), FSaved(Arc.FOpenCorruptedArchives) {}
    ~TOpenCorruptedGuard() { FArc.FOpenCorruptedArchives = FSaved; }
    TOpenCorruptedGuard(const TOpenCorruptedGuard&) = delete;
    TOpenCorruptedGuard& operator=(const TOpenCorruptedGuard&) = delete;

private:
    TKSBaseArchiver& FArc;
    bool FSaved;
};

bool HasFileNamePart(const TKSString& FileName) {
    return !KSExtractFileName(FileName).empty();
}

// The number of disks of the set whose end record ends the file LastName (1 for a single
// archive); 0 when it holds no end record or cannot be read.
int64_t LastVolumeDisks(const TKSString& LastName) {
    try {
        TKSFileStream Stream(LastName, fmOpenRead | fmShareDenyNone);
        TKSDirManager Probe(&Stream, nullptr, false);
        TKSZipCentralDirEnd End;
        int64_t Position = -1;
        if (!Probe.GetCentralDirEnd(End, Position, ZipCentralDirEndSignature))
            return 0;
        if (End.diskNumber != KSZip64Marker16)
            return int64_t{End.diskNumber} + 1;
        // The disk count of a Zip64 archive is in the locator right before the end record.
        std::array<uint8_t, KSZip64CentralDirEndLocatorSize> Bytes{};
        TKSZip64CentralDirEndLocator Locator;
        if (Position < static_cast<int64_t>(Bytes.size()) ||
            !KSReadAt(&Stream, Position - static_cast<int64_t>(Bytes.size()), Bytes.data(), Bytes.size()) ||
            !HasSignature(Bytes, Zip64CentralDirEndLocatorSignature) || !DecodeRecord(Bytes, Locator))
            return 0;
        return Locator.totalNumberOfDisks;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

void TKSBaseArchiver::OpenArchive() {
    if (!FInMemory && !HasFileNamePart(FFileName))
        throw EKSException(KSNE_OpenArchiveNoName, this);
    uint16_t Mode;
    if (FInMemory || !KSFileExists(FFileName)) {
        Mode = KSOpenModeCreate;
    } else {
        // Read-write when nobody else holds the file for writing and we may write it; otherwise
        // read-only, which lets others do anything.
        try {
            TKSFileStream Probe(FFileName, KSOpenModeReadWrite);
            Mode = KSOpenModeReadWrite;
        } catch (const EStreamError&) {
            Mode = KSOpenModeReadOnly;
        }
    }
    OpenArchive(Mode);
}

void TKSBaseArchiver::OpenArchive(uint16_t Mode) {
    if (!FInMemory && !HasFileNamePart(FFileName))
        throw EKSException(KSNE_OpenArchiveModeNoName, this);
    if (Mode != KSOpenModeCreate && !KSFileExists(FFileName) && FSpanningMode != smSpanning &&
        !IsRemovableDrive(FFileName))
        throw EKSException(KSNE_OpenArchiveNotFound, {FFileName}, this);
    if (Mode != KSOpenModeCreate && FInMemory)
        throw EKSException(KSNE_OpenArchiveInMemory, {FFileName}, this);
    CloseArchive();
    // What extraction derived from the previous directory does not hold for the next one.
    ResetExtractState();
    FMissingVolumeName.clear();
    IsCustomStream = false;
    FileOpenMode = Mode;
    try {
        InternalOpenArchive();
    } catch (...) {
        // A failed open leaves the component closed and holds no file open.
        FActive = false;
        ReleaseStreamAndDir();
        throw;
    }
}

void TKSBaseArchiver::InternalOpenArchive() {
    if (FileOpenMode == KSOpenModeCreate || FInMemory) {
        InternalCreateArchive();
    } else {
        FSpanningMode = smNone; // detection decides it from here on
        FVolumeNumberInfo->Init();
        if (IsSFXArchive(FFileName))
            InternalOpenSFXArchive();
        else
            InternalOpenNonSFXArchive();
        if (!DMHandle->HasCentralDirEnd() && !FOpenCorruptedArchives) {
            ReleaseStreamAndDir();
            throw EKSException(KSNE_InternalOpenArchive, this);
        }
        DMHandle->LoadDir();
    }
    FActive = true;
    DoAfterOpen();
}

void TKSBaseArchiver::InternalCreateArchive() {
    TKSVolumeNumberInfo Volume;
    if (FInMemory) {
        FCompressedStream = new TMemoryStream();
    } else {
        Volume.SetFirstVolume(true);
        // A stub that cannot fit the first volume fails before the volume is asked for or
        // created, so no empty volume file is left behind and an existing file of that name is
        // not truncated.
        if (FSpanningMode != smNone && !FSFXStub.empty()) {
            const int64_t Limit = FSpanningOptions->GetVolumeSize(Volume);
            if (Limit > 0 && TKSFileStream(FSFXStub, fmOpenRead | fmShareDenyNone).Size() > Limit)
                throw EKSException(KSNE_SaveSFXStub, this);
        }
        OpenVolume(Volume);
    }
    DMHandle = new TKSDirManager(FCompressedStream, this, true);
}

void TKSBaseArchiver::InternalOpenNonSFXArchive() {
    TOpenCorruptedGuard Guard(*this);
    FOpenCorruptedArchives = false; // so that HasCentralDirEnd tells the truth during detection
    delete DMHandle;
    DMHandle = nullptr;
    OpenSetByAnyVolume();
    ProbeLastVolume();
    // The end record of a byte-split archive lies in its last piece: without it, pieces are
    // missing after the last one found.
    if (const auto* Pieces = dynamic_cast<const TKSPieceStream*>(FCompressedStream);
        Pieces && !DMHandle->HasCentralDirEnd()) {
        FMissingVolumeName = KSNextByteSplitPiece(Pieces->Pieces());
        throw EKSException(KSNE_OpenVolume, this);
    }
    // A first piece with no piece after it and no end record of its own: the next piece is the
    // one to name when it cannot be read on its own.
    if (FMissingVolumeName.empty() && !dynamic_cast<const TKSPieceStream*>(FCompressedStream) &&
        FFileName.ends_with(u".001") && !DMHandle->HasCentralDirEnd())
        FMissingVolumeName = KSNextByteSplitPiece({FFileName});
}

void TKSBaseArchiver::InternalOpenSFXArchive() {
    TOpenCorruptedGuard Guard(*this);
    TKSVolumeNumberInfo Volume;
    Volume.SetLastVolume(true);
    OpenVolume(Volume);
    delete DMHandle;
    DMHandle = new TKSDirManager(FCompressedStream, this, false);
    FOpenCorruptedArchives = false;
    if (DMHandle->HasCentralDirEnd()) {
        DetectSpanning();
        return;
    }
    // The stub may be the first volume of a split set whose last volume lies beside it.
    delete DMHandle;
    DMHandle = nullptr;
    FSpanningMode = smSplitting;
    TKSString Test = FFileName;
    MakeDefaultVolumeName(Test, -1, false);
    if (KSFileExists(Test)) {
        FVolumeNumberInfo->Init();
        Volume.SetLastVolume(true);
        OpenVolume(Volume);
    }
    FSpanningMode = smNone;
    ProbeLastVolume();
}

void TKSBaseArchiver::ProbeLastVolume() {
    TKSVolumeNumberInfo Volume;
    bool Found;
    do {
        delete DMHandle;
        DMHandle = nullptr;
        FVolumeNumberInfo->Init();
        Volume.SetLastVolume(true);
        if (!KSFileExists(FFileName) && IsRemovableDrive(FFileName))
            FSpanningMode = smSpanning;
        OpenVolume(Volume);
        DMHandle = new TKSDirManager(FCompressedStream, this, false);
        Found = DMHandle->HasCentralDirEnd();
        DetectSpanning();
    } while (!Found && FSpanningMode != smNone);
}

void TKSBaseArchiver::OpenSetByAnyVolume() {
    const TKSString Path = KSExtractFilePath(FFileName);
    const TKSString Ext = KSExtractFileExt(FFileName);
    TKSString Name = KSExtractFileName(FFileName);
    Name.resize(Name.size() - Ext.size());
    const auto Digits = [](const TKSString& S, size_t From) {
        return From < S.size() && std::all_of(S.begin() + static_cast<std::ptrdiff_t>(From), S.end(),
                                              [](TKSChar C) { return C >= u'0' && C <= u'9'; });
    };
    const auto Number = [](const TKSString& S, size_t From) {
        int64_t N = 0;
        for (size_t i = From; i < S.size() && N < INT32_MAX; ++i)
            N = N * 10 + (S[i] - u'0');
        return N;
    };
    TKSString Last;
    int64_t Volume = 0; // the named volume's number, counted from 1
    bool SplitExt = false;
    if (Ext.size() >= 4 && (Ext[1] == u'z' || Ext[1] == u'Z') && Digits(Ext, 2)) {
        Last = Path + Name + (Ext[1] == u'z' ? u".zip" : u".ZIP"); // name.z01 ... name.zip
        Volume = Number(Ext, 2);
        SplitExt = true;
    } else if (Name.size() > 4 && Name[Name.size() - 4] == u'_' && Digits(Name, Name.size() - 3)) {
        Last = Path + Name.substr(0, Name.size() - 4) + Ext; // name_001.zip ... name.zip
        Volume = Number(Name, Name.size() - 3);
    }
    if (Last.empty())
        return;
    const TKSString Found = KSFindVolumeFile(Last);
    if (Found == FFileName)
        return;
    {
        // A file that ends in its own end record is an archive of its own, whatever its name.
        TKSFileStream Named(FFileName, fmOpenRead | fmShareDenyNone);
        TKSDirManager Probe(&Named, this, false);
        if (Probe.HasCentralDirEnd())
            return;
    }
    // A volume without the set's last one: that is the volume to name when the named file cannot
    // be read on its own. (Names like x_001.zip are common for single archives too: only the
    // .z01 form names a missing volume.)
    if (Found.empty()) {
        if (SplitExt)
            FMissingVolumeName = Last;
        return;
    }
    Last = Found;
    // The file of the set's name is its last volume only when its end record says it ends a set
    // of more disks than the named volume's number: a single archive that merely shares the name
    // (report.zip beside a broken report_001.zip) is another archive, and the named file is then
    // opened on its own.
    if (LastVolumeDisks(Last) <= Volume)
        return;
    FFileName = Last;
}

void TKSBaseArchiver::ReleaseStreamAndDir() noexcept {
    if (!IsCustomStream)
        delete FCompressedStream;
    FCompressedStream = nullptr;
    delete DMHandle;
    DMHandle = nullptr;
}

void TKSBaseArchiver::CloseArchive() noexcept {
    if (!FActive) {
        ReleaseStreamAndDir();
        return;
    }
    try {
        // A new archive that is still empty (nothing but its SFX stub, if it has one) gets the end
        // record of an empty archive, so that the file it leaves can be opened again.
        if (NeedsEmptyDirectory())
            DMHandle->SaveDir(true, nullptr);
    } catch (...) {
        // Closing never fails: an error while writing the empty directory is dropped.
    }
    FActive = false;
    ReleaseStreamAndDir();
}

bool TKSBaseArchiver::NeedsEmptyDirectory() {
    if (!FCompressedStream || !DMHandle)
        return false;
    const int64_t Size = FCompressedStream->Size();
    return Size == 0 || (DMHandle->FCreate && DMHandle->CDir.Count() == 0 && Size == DMHandle->StubSize);
}

void TKSBaseArchiver::CheckInactive() const {
    if (!FActive)
        throw EKSException(KSNE_CheckInactive, this);
}

void TKSBaseArchiver::SetInMemory(bool Value) {
    if (Value == FInMemory)
        return;
    if (FActive && FInMemory) {
        // To a file: write the archive as closing would leave it, then reopen it from the file.
        if (FFileName.empty())
            throw EKSException(KSNE_SetInMemory, this);
        if (NeedsEmptyDirectory())
            DMHandle->SaveDir(true, nullptr);
        {
            TKSFileStream Out(FFileName, KSOpenModeCreate);
            FCompressedStream->SetPosition(0);
            Out.CopyFrom(*FCompressedStream, 0);
        }
        CloseArchive();
        FInMemory = false;
        OpenArchive();
    } else if (FActive) {
        // To memory: the result is a new, empty in-memory archive; the file is not read.
        CloseArchive();
        FInMemory = true;
        OpenArchive();
    }
    FInMemory = Value;
}

} // namespace ks
