// Race-free output: walking folders from an open folder without following links, temporaries
// that never open what stands at their name, the replace, and the interrupt cleanup's registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "PlatformTestUtil.h"
#include "platform/KSOutputDir.h"
#include "platform/KSStreams.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

class OutputDir : public test::ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        fs::create_directories(Dir / "out");
        fs::create_directories(Dir / "outside");
        ASSERT_TRUE(Base.Open(Wide("out")));
    }
    // True when this system lets the test make symbolic links (Windows needs a privilege).
    bool CanMakeLinks() {
        std::error_code Ec;
        fs::create_directory_symlink(Dir / "outside", Dir / "probe", Ec);
        fs::remove(Dir / "probe");
        return !Ec;
    }
    // The names in the folder that are temporaries.
    std::vector<std::string> Temporaries(const fs::path& Folder) const {
        std::vector<std::string> Found;
        for (const auto& E : fs::directory_iterator(Folder))
            if (E.path().filename().string().rfind(".kstmp-", 0) == 0)
                Found.push_back(E.path().filename().string());
        return Found;
    }
    void Put(TKSOutputFile& F, const std::string& Text) {
        ASSERT_EQ(F.Write(Text.data(), static_cast<int64_t>(Text.size())), static_cast<int64_t>(Text.size()));
    }

    TKSOutputDir Base;
};

TEST_F(OutputDir, WalkCreatesFoldersAndRefusesOddSteps) {
    TKSOutputDir Sub;
    EXPECT_EQ(Base.Walk(u"a\\b/c", false, Sub), TKSWalkResult::Failed);
    EXPECT_FALSE(fs::exists(Dir / "out" / "a"));
    ASSERT_EQ(Base.Walk(u"a\\b/c\\", true, Sub), TKSWalkResult::Ok);
    EXPECT_TRUE(fs::is_directory(Dir / "out" / "a" / "b" / "c"));
    for (const char16_t* Odd : {u"a\\..\\..\\outside", u"a\\.\\b", u"a\\\\b"})
        EXPECT_EQ(Base.Walk(Odd, true, Sub), TKSWalkResult::Refused) << WideToUtf8(Odd);
    // A file on the way is no folder: a failure, not a link.
    WriteFile("out/file", "x");
    EXPECT_EQ(Base.Walk(u"file\\sub", true, Sub), TKSWalkResult::Failed);
}

TEST_F(OutputDir, LinkAtAnyStepIsRefused) {
    if (!CanMakeLinks())
        GTEST_SKIP() << "symbolic links cannot be made here";
    // The link at the first, a middle and the last step of the walk.
    for (const std::string Linked : {"l1", "a/l2", "a/b/l3"}) {
        fs::create_directories((Dir / "out" / Linked).parent_path());
        fs::create_directory_symlink(Dir / "outside", Dir / "out" / Linked);
        TKSOutputDir Sub;
        EXPECT_EQ(Base.Walk(Utf8ToWide(Linked + "/x/y"), true, Sub), TKSWalkResult::Refused) << Linked;
        EXPECT_EQ(Base.Walk(Utf8ToWide(Linked), false, Sub), TKSWalkResult::Refused) << Linked;
    }
    EXPECT_TRUE(fs::is_empty(Dir / "outside"));
}

TEST_F(OutputDir, FolderSwappedForALinkAfterAWalkIsRefusedOnTheNext) {
    if (!CanMakeLinks())
        GTEST_SKIP() << "symbolic links cannot be made here";
    TKSOutputDir First;
    ASSERT_EQ(Base.Walk(u"d\\e", true, First), TKSWalkResult::Ok);
    First.Close();
    fs::rename(Dir / "out" / "d", Dir / "moved");
    fs::create_directory_symlink(Dir / "outside", Dir / "out" / "d");
    fs::create_directories(Dir / "outside" / "e");
    TKSOutputDir Second;
    EXPECT_EQ(Base.Walk(u"d\\e", true, Second), TKSWalkResult::Refused);
}

#ifdef _WIN32
// Windows: the folders of a walk stay open without delete sharing, so none of them can be renamed
// (and a junction put in its place) while the walked folder is in use.
TEST_F(OutputDir, WalkedFoldersCannotBeRenamedWhileInUse) {
    TKSOutputDir Sub;
    ASSERT_EQ(Base.Walk(u"d\\e", true, Sub), TKSWalkResult::Ok);
    std::error_code Ec;
    fs::rename(Dir / "out" / "d", Dir / "moved", Ec);
    EXPECT_TRUE(Ec);
    fs::rename(Dir / "out" / "d" / "e", Dir / "moved", Ec);
    EXPECT_TRUE(Ec);
    Sub.Close();
    fs::rename(Dir / "out" / "d", Dir / "moved", Ec);
    EXPECT_FALSE(Ec) << Ec.message();
}
#endif

// Deeper than the classic 260-character path limit: the walk and the files below it still work.
TEST_F(OutputDir, DeepFoldersPastTheClassicPathLimit) {
    TKSString Rel;
    for (int i = 0; i < 300; ++i)
        Rel += u"dd\\";
    TKSOutputDir Deep;
    ASSERT_EQ(Base.Walk(Rel, true, Deep), TKSWalkResult::Ok);
    auto T = Deep.CreateTemporary(0644);
    ASSERT_TRUE(T);
    Put(*T, "deep");
    ASSERT_TRUE(T->Commit(u"x.txt"));
    TKSOutputDir Again;
    ASSERT_EQ(Base.Walk(Rel, false, Again), TKSWalkResult::Ok);
    EXPECT_EQ(Again.Entry(u"x.txt").Kind, TKSEntryKind::File);
}

TEST_F(OutputDir, EntryReportsWithoutFollowing) {
    WriteFile("out/f.txt", "x");
    fs::create_directories(Dir / "out" / "sub");
    EXPECT_EQ(Base.Entry(u"f.txt").Kind, TKSEntryKind::File);
    EXPECT_GT(Base.Entry(u"f.txt").Age, 0);
    EXPECT_EQ(Base.Entry(u"sub").Kind, TKSEntryKind::Folder);
    EXPECT_EQ(Base.Entry(u"none").Kind, TKSEntryKind::Absent);
    if (CanMakeLinks()) {
        fs::create_symlink(Dir / "outside" / "gone", Dir / "out" / "dangling");
        EXPECT_EQ(Base.Entry(u"dangling").Kind, TKSEntryKind::Link);
    }
}

TEST_F(OutputDir, CommitReplacesAndDiscardRemoves) {
    WriteFile("out/target.txt", "old");
    {
        auto T = Base.CreateTemporary(0644);
        ASSERT_TRUE(T);
        Put(*T, "discarded");
        EXPECT_EQ(Temporaries(Dir / "out").size(), 1u);
        T->Discard();
    }
    EXPECT_TRUE(Temporaries(Dir / "out").empty());
    EXPECT_EQ(ReadFile("out/target.txt"), "old");
    {
        auto T = Base.CreateTemporary(0644);
        ASSERT_TRUE(T);
        Put(*T, "dropped by the destructor");
    }
    EXPECT_TRUE(Temporaries(Dir / "out").empty());
    auto T = Base.CreateTemporary(0644);
    ASSERT_TRUE(T);
    Put(*T, "new");
    ASSERT_TRUE(T->Commit(u"target.txt"));
    EXPECT_EQ(ReadFile("out/target.txt"), "new");
    EXPECT_TRUE(Temporaries(Dir / "out").empty());
}

// A commit that must not replace moves the temporary only onto a free name: a file (or a link)
// that another process put at the name meanwhile stays as it is, and the temporary goes.
TEST_F(OutputDir, CommitWithoutReplaceKeepsWhatStandsAtTheName) {
    WriteFile("out/taken.txt", "the user's file");
    const auto CommitNew = [&](const TKSString& Name) {
        auto T = Base.CreateTemporary(0644);
        EXPECT_TRUE(T);
        Put(*T, "item");
        return T && T->Commit(Name, false);
    };
    EXPECT_FALSE(CommitNew(u"taken.txt"));
    EXPECT_EQ(ReadFile("out/taken.txt"), "the user's file");
    if (CanMakeLinks()) {
        fs::create_symlink(Dir / "outside" / "gone", Dir / "out" / "link");
        EXPECT_FALSE(CommitNew(u"link"));
        EXPECT_TRUE(fs::is_symlink(Dir / "out" / "link"));
        // A restored link is moved into place the same way.
        EXPECT_FALSE(Base.CreateLink(u"taken.txt", "elsewhere", 0, 1000000000u, false));
        EXPECT_EQ(ReadFile("out/taken.txt"), "the user's file");
        ASSERT_TRUE(Base.CreateLink(u"new-link", "elsewhere", 0, 1000000000u, false));
        EXPECT_EQ(fs::read_symlink(Dir / "out" / "new-link"), "elsewhere");
    }
    ASSERT_TRUE(CommitNew(u"free.txt"));
    EXPECT_EQ(ReadFile("out/free.txt"), "item");
    EXPECT_TRUE(Temporaries(Dir / "out").empty());
}

// The name grows by each walk, "\" separated, also when a folder walks on into itself; a closed
// or moved-from folder has none.
TEST_F(OutputDir, WalkedFoldersAreNamedByTheirSteps) {
    const TKSString Root = Wide("out");
    EXPECT_EQ(Base.Name(), Root);
    TKSOutputDir Sub;
    ASSERT_EQ(Base.Walk(u"a/b", true, Sub), TKSWalkResult::Ok);
    EXPECT_EQ(Sub.Name(), Root + u"\\a/b");
    ASSERT_EQ(Sub.Walk(u"c", true, Sub), TKSWalkResult::Ok);
    EXPECT_EQ(Sub.Name(), Root + u"\\a/b\\c");
    EXPECT_TRUE(fs::is_directory(Dir / "out" / "a" / "b" / "c"));
    ASSERT_EQ(Sub.Walk(u"", false, Sub), TKSWalkResult::Ok);
    EXPECT_EQ(Sub.Name(), Root + u"\\a/b\\c");
    auto T = Sub.CreateTemporary(0644); // the walked folder is still the one it names
    ASSERT_TRUE(T);
    EXPECT_TRUE(fs::exists(Dir / "out" / "a" / "b" / "c" / WideToUtf8(T->TempName())));
    T->Discard();

    TKSOutputDir Moved(std::move(Sub));
    EXPECT_TRUE(Moved.IsOpen());
    EXPECT_EQ(Moved.Name(), Root + u"\\a/b\\c");
    EXPECT_FALSE(Sub.IsOpen());
    EXPECT_EQ(Sub.Name(), u"");
    Moved.Close();
    EXPECT_FALSE(Moved.IsOpen());
    EXPECT_EQ(Moved.Name(), u"");
    EXPECT_EQ(Moved.Walk(u"a", false, Sub), TKSWalkResult::Failed);
}

// The temporary is an ordinary stream: reads and writes at the position, seeks from every origin,
// a size change that pulls the position back, and errors for what cannot be done.
TEST_F(OutputDir, TemporaryIsARandomAccessStream) {
    auto T = Base.CreateTemporary(0644);
    ASSERT_TRUE(T);
    Put(*T, "hello world");
    EXPECT_EQ(T->Position(), 11);
    EXPECT_EQ(T->Size(), 11);
    EXPECT_EQ(T->Seek(-5, TSeekOrigin::soEnd), 6);
    Put(*T, "W");
    EXPECT_EQ(T->Seek(-7, TSeekOrigin::soCurrent), 0);
    char Buf[16] = {};
    EXPECT_EQ(T->Read(Buf, sizeof Buf), 11);
    EXPECT_EQ(std::string(Buf, 11), "hello World");
    EXPECT_EQ(T->Read(Buf, sizeof Buf), 0); // at the end
    EXPECT_EQ(T->Position(), 11);
    T->SetSize(5);
    EXPECT_EQ(T->Position(), 5);
    EXPECT_EQ(T->Size(), 5);
    T->SetSize(8); // extends with zero bytes, the position stays
    EXPECT_EQ(T->Position(), 5);
    T->SetPosition(0);
    EXPECT_EQ(T->Read(Buf, sizeof Buf), 8);
    EXPECT_EQ(std::string(Buf, 8), std::string("hello\0\0\0", 8));
    EXPECT_THROW(T->Seek(-1, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_EQ(T->Position(), 8);
    EXPECT_THROW(T->SetSize(-1), EWriteError);
    ASSERT_TRUE(T->Commit(u"stream.txt"));
    EXPECT_EQ(ReadFile("out/stream.txt"), std::string("hello\0\0\0", 8));
    // Once committed the file is no longer the temporary's: nothing moves through it.
    EXPECT_EQ(T->Write("x", 1), 0);
    EXPECT_EQ(T->Read(Buf, 1), 0);
    EXPECT_THROW(T->SetSize(1), EWriteError);
    EXPECT_EQ(ReadFile("out/stream.txt"), std::string("hello\0\0\0", 8));
}

TEST_F(OutputDir, ReadOnlyResultAndReadOnlyTargetAreReplaced) {
    WriteFile("out/ro.txt", "old");
    ASSERT_TRUE(KSSetFileAttr(Wide("out/ro.txt"), faReadOnly));
    auto T = Base.CreateTemporary(0644);
    ASSERT_TRUE(T);
    Put(*T, "new");
    EXPECT_TRUE(T->ApplyAttributes(faReadOnly, 0, false));
    ASSERT_TRUE(T->Commit(u"ro.txt"));
    EXPECT_EQ(ReadFile("out/ro.txt"), "new");
    EXPECT_TRUE(KSGetFileAttr(Wide("out/ro.txt")) & faReadOnly);
}

TEST_F(OutputDir, LinksAtTheTemporaryAndTheTargetAreNeverFollowed) {
    if (!CanMakeLinks())
        GTEST_SKIP() << "symbolic links cannot be made here";
    WriteFile("outside/victim.txt", "original");
    // A link waiting at the name the next temporary would take, and one at the target.
    const std::string Planted = WideToUtf8(KSNextTemporaryName());
    fs::create_symlink(Dir / "outside" / "victim.txt", Dir / "out" / Planted);
    fs::create_symlink(Dir / "outside" / "victim.txt", Dir / "out" / "target.txt");
    auto T = Base.CreateTemporary(0644);
    ASSERT_TRUE(T);
    EXPECT_NE(WideToUtf8(T->TempName()), Planted);
    Put(*T, "new");
    ASSERT_TRUE(T->Commit(u"target.txt"));
    EXPECT_EQ(ReadFile("outside/victim.txt"), "original");
    EXPECT_TRUE(fs::is_symlink(Dir / "out" / Planted));
    EXPECT_FALSE(fs::is_symlink(Dir / "out" / "target.txt"));
    EXPECT_EQ(ReadFile("out/target.txt"), "new");
}

TEST_F(OutputDir, InterruptCleanupRemovesEveryLiveTemporary) {
    TKSOutputDir Sub;
    ASSERT_EQ(Base.Walk(u"deep\\er", true, Sub), TKSWalkResult::Ok);
    auto A = Base.CreateTemporary(0644);
    auto B = Sub.CreateTemporary(0644);
    ASSERT_TRUE(A && B);
    Put(*A, "a");
    Put(*B, "b");
    auto Done = Base.CreateTemporary(0644);
    ASSERT_TRUE(Done);
    ASSERT_TRUE(Done->Commit(u"kept.txt"));
    KSRemoveLiveTemporaries();
#ifdef _WIN32
    // Windows removes a file marked for deletion when its last handle closes.
    A.reset();
    B.reset();
#endif
    EXPECT_TRUE(Temporaries(Dir / "out").empty());
    EXPECT_TRUE(Temporaries(Dir / "out" / "deep" / "er").empty());
    EXPECT_TRUE(fs::exists(Dir / "out" / "kept.txt"));
}

TEST_F(OutputDir, TargetHeldByAnotherOpenIsInUse) {
    WriteFile("out/held.txt", "old");
    EXPECT_FALSE(Base.InUse(u"held.txt"));
    TKSFileStream Holder(Wide("out/held.txt"), fmOpenRead | fmShareDenyWrite);
    EXPECT_TRUE(Base.InUse(u"held.txt"));
}

} // namespace
} // namespace ks
