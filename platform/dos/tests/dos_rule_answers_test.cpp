// What the DOS services answer, and what they leave, when the host answers what a real
// directory gives only under fault injection or not at all: a lost answer (after the server
// acted, or before), a stale handle, a refusal the kernel would not make here, a file system
// without links or without a rename that refuses to replace, and a file server whose client
// shows an older look than the server holds. Over the in-memory stand-in of the host interface
// (stand_in/host_files_stand_in.h): drive C is a local directory, drive N one at a file server.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "host_files_stand_in.h"
#include "platform/dos/dos_machine.h"
#include "platform/dos/dos_machine_state.h"
#include "platform/dos/dos_services.h"
#include "platform/dos/dos_stale_claims.h"
#include "platform/hostpath/hostpath_lost_answers.h"

namespace dos {
namespace {

using stand_in::Call;
using stand_in::Scripted;
using Names = std::vector<std::string>;
using std::chrono::milliseconds;

constexpr std::uint8_t kRead = kAccessRead | kShareDenyNone;
constexpr std::uint8_t kReadWrite = kAccessReadWrite | kShareDenyNone;

// Every answer of a call from now on.
Scripted Always(HostError error) { return Scripted{error, false, 0, 0}; }
// The next call's answer, after the call did what it was asked: the answer lost on its way.
Scripted ActedThen(HostError error) { return Scripted{error, true}; }
// The next call's answer, the call not made.
Scripted Refused(HostError error) { return Scripted{error, false}; }

class OverStandIn : public ::testing::Test {
protected:
    FindRecord record{};
    std::string local, remote;  // the host directories of drives C and N
    stand_in::Host& host = FreshMachine();

    // A fresh machine over a fresh host, its disk transfer area the record. The drives' host
    // directories are new each time: the layer remembers what it learnt of a directory (that
    // it makes no unnamed file, for one) for as long as the process runs.
    stand_in::Host& FreshMachine() {
        static int machines = 0;
        ++machines;
        local = "/c" + std::to_string(machines);
        remote = "/n" + std::to_string(machines);
        MachineConfig config;
        config.drives = {{'C', local}, {'N', remote}};
        ConfigureMachine(config);  // the last machine's handles are closed before the host goes
        SetDiskTransferArea(&record);
        stand_in::Host& fresh = stand_in::FreshHost();
        fresh.MakeDirectory(local);
        fresh.MakeDirectory(remote, true);
        return fresh;
    }

    Handle Opened(const char* name, std::uint8_t mode) {
        Handle handle = 0;
        EXPECT_EQ(OpenFile(name, mode, handle), kSuccess) << name;
        return handle;
    }
};

// Each answer of the host, at each kind of place a service meets it, as the DOS error the
// service answers: at the look through the handle that an open takes (the entry itself), at
// the create of a new file (its directory), and at a read and a write.
TEST_F(OverStandIn, EachHostErrorIsTheDosErrorOfWhereTheServiceMetIt) {
    struct Case {
        HostError error;
        ErrorCode open, create, read, write;
    };
    // Where nothing of the DOS error set says it, a read fault (30) or write fault (29) at a
    // read or write, else access denied (5).
    const std::vector<Case> cases = {
        // A missing entry: the file at the entry, the path at its directory.
        {HostError::noEntry, kFileNotFound, kPathNotFound, kFileNotFound, kFileNotFound},
        {HostError::notADirectory, kPathNotFound, kPathNotFound, kPathNotFound, kPathNotFound},
        {HostError::nameTooLong, kPathNotFound, kPathNotFound, kPathNotFound, kPathNotFound},
        // A link on the way of the open is followed beneath the drive instead: the open is made.
        {HostError::linkOnTheWay, kSuccess, kPathNotFound, kPathNotFound, kPathNotFound},
        {HostError::leadsOut, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::denied, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
        {HostError::notPermitted, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
        {HostError::isADirectory, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
        {HostError::readOnlyFileSystem, kAccessDenied, kAccessDenied, kAccessDenied,
         kAccessDenied},
        {HostError::busy, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
        {HostError::noReader, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
        {HostError::wouldBlock, kAccessDenied, kAccessDenied, kAccessDenied, kAccessDenied},
        {HostError::tooManyOpen, kTooManyOpenFiles, kTooManyOpenFiles, kTooManyOpenFiles,
         kTooManyOpenFiles},
        {HostError::diskFull, kDiskFull, kDiskFull, kDiskFull, kDiskFull},
        // A create told that the name is taken opens the file there; there is none, at every
        // create tried again: the name counts as taken by a file that cannot be had.
        {HostError::nameTaken, kFileExists, kAccessDenied, kFileExists, kFileExists},
        {HostError::badHandle, kInvalidHandle, kInvalidHandle, kInvalidHandle, kInvalidHandle},
        {HostError::interrupted, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::staleAtServer, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::invalid, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::crossDevice, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::notImplemented, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::notSupported, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::tooManyLinks, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::answerLost, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
        {HostError::other, kAccessDenied, kAccessDenied, kReadFault, kWriteFault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(stand_in::NameOf(c.error));
        {
            FreshMachine();
            host.MakeFile(local + "/FILE.TXT", "content");
            host.Answer(Call::openHandle, Always(c.error));
            Handle handle = 0;
            EXPECT_EQ(OpenFile("C:\\FILE.TXT", kRead, handle), c.open) << "open";
        }
        {
            FreshMachine();
            host.Answer(Call::createNewFile, Always(c.error));
            Handle handle = 0;
            EXPECT_EQ(CreateFile("C:\\NEW.TXT", 0, handle), c.create) << "create";
            EXPECT_EQ(host.NamesIn(local), Names{}) << "create";
        }
        {
            FreshMachine();
            host.MakeFile(local + "/FILE.TXT", "content");
            const Handle handle = Opened("C:\\FILE.TXT", kRead);
            host.Answer(Call::readHost, Always(c.error));
            char buffer[8];
            std::uint16_t done = 99;
            EXPECT_EQ(ReadFile(handle, buffer, sizeof buffer, done), c.read) << "read";
            EXPECT_EQ(done, 99) << "read: a failed read leaves its count";
        }
        {
            FreshMachine();
            host.MakeFile(local + "/FILE.TXT", "content");
            const Handle handle = Opened("C:\\FILE.TXT", kReadWrite);
            host.Answer(Call::writeHost, Always(c.error));
            std::uint16_t done = 99;
            EXPECT_EQ(WriteFile(handle, "new", 3, done), c.write) << "write";
            EXPECT_EQ(host.At(local + "/FILE.TXT")->content, "content") << "write";
        }
    }
}

// A write that the disk cuts short keeps what it wrote, as a short count; one that writes
// nothing is a full disk. A close that fails still closes: its answer is the write's.
TEST_F(OverStandIn, AShortWriteStandsAndAFailedCloseStillCloses) {
    host.MakeFile(local + "/FILE.TXT");
    Handle handle = Opened("C:\\FILE.TXT", kReadWrite);
    host.room = 3;
    std::uint16_t done = 0;
    EXPECT_EQ(WriteFile(handle, "abcdef", 6, done), kSuccess);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(WriteFile(handle, "def", 3, done), kDiskFull);
    EXPECT_EQ(host.At(local + "/FILE.TXT")->content, "abc");
    EXPECT_EQ(CloseFile(handle), kSuccess);
    host.room = UINT64_MAX;

    struct Case {
        HostError error;
        ErrorCode close;
    };
    for (const Case& c : {Case{HostError::answerLost, kWriteFault},
                          Case{HostError::diskFull, kDiskFull},
                          Case{HostError::interrupted, kSuccess}}) {
        SCOPED_TRACE(stand_in::NameOf(c.error));
        handle = Opened("C:\\FILE.TXT", kReadWrite);
        EXPECT_EQ(WriteFile(handle, "x", 1, done), kSuccess) << "made a descriptor for use";
        host.Answer(Call::close, Refused(c.error));
        EXPECT_EQ(CloseFile(handle), c.close);
        EXPECT_EQ(CloseFile(handle), kInvalidHandle) << "closed all the same";
        EXPECT_EQ(host.OpenDescriptors(), 0u);
    }
}

// 5701h through a handle kept from the open's look: what each answer of the stamp leads to.
TEST_F(OverStandIn, AStampAnswersByWhatTheHostSaidAndWhatTheHandleIsLeftAs) {
    constexpr std::uint16_t kTime = 0x4125, kDate = 0x5AC7;  // 2025-06-07 08:09:10
    constexpr std::int64_t kStamped = 1749283750;
    struct Case {
        const char* what;
        HostError error;
        ErrorCode answer;
        std::int64_t modified;  // the file's stamp after
        int reopens;            // handles opened for use
    };
    const std::vector<Case> cases = {
        {"stamped", HostError::none, kSuccess, kStamped, 0},
        // No stamp through a handle here: the file is opened for use and stamped through it.
        {"not through a handle", HostError::invalid, kSuccess, kStamped, 1},
        // Gone at the server: file not found, and the handle opened for use, which lets the
        // host forget the entry.
        {"stale at the server", HostError::staleAtServer, kFileNotFound, 1000, 1},
        {"gone", HostError::noEntry, kFileNotFound, 1000, 1},
        {"answer lost", HostError::answerLost, kWriteFault, 1000, 0},
        {"denied", HostError::denied, kAccessDenied, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        host.MakeFile(local + "/FILE.TXT", {}, 1000);
        const Handle handle = Opened("C:\\FILE.TXT", kReadWrite);
        const int reopens = host.Count(Call::reopenHandle);
        if (c.error != HostError::none) {
            host.Answer(Call::stampThroughHandle, Refused(c.error));
        }
        EXPECT_EQ(SetFileDateTime(handle, kTime, kDate), c.answer);
        EXPECT_EQ(host.At(local + "/FILE.TXT")->modified.seconds, c.modified);
        EXPECT_EQ(host.Count(Call::reopenHandle) - reopens, c.reopens);
    }
}

// A stamp refused as on a read-only file system makes the next open for writing on the same
// device ask about its mount again, which a writable mount otherwise answers once.
TEST_F(OverStandIn, AStampRefusedAsReadOnlyForgetsTheWritableMount) {
    host.MakeFile(local + "/A.TXT");
    host.MakeFile(local + "/B.TXT");
    Handle a = Opened("C:\\A.TXT", kReadWrite);
    EXPECT_EQ(CloseFile(Opened("C:\\B.TXT", kReadWrite)), kSuccess);
    EXPECT_EQ(host.Count(Call::mountOf), 1) << "a writable mount is asked about once";
    host.Answer(Call::stampThroughHandle, Refused(HostError::readOnlyFileSystem));
    EXPECT_EQ(SetFileDateTime(a, 0x4125, 0x5AC7), kAccessDenied);
    EXPECT_EQ(CloseFile(Opened("C:\\B.TXT", kReadWrite)), kSuccess);
    EXPECT_EQ(host.Count(Call::mountOf), 2);
}

// An open at a file server is made at once, so that the server decides it: a file another
// machine deleted, which the client still shows, is file not found.
TEST_F(OverStandIn, AnOpenAtAFileServerAsksTheServerAtOnce) {
    host.MakeFile(remote + "/FILE.TXT");
    host.Answer(Call::reopenHandle, Refused(HostError::noEntry));
    Handle handle = 0;
    EXPECT_EQ(OpenFile("N:\\FILE.TXT", kReadWrite, handle), kFileNotFound);
    EXPECT_EQ(host.OpenDescriptors(), 0u);
    EXPECT_EQ(OpenFile("N:\\FILE.TXT", kReadWrite, handle), kSuccess);
    EXPECT_EQ(host.Count(Call::reopenHandle), 2) << "opened for use by the open itself";
}

// Find First and Next skip an entry whose look fails between the listing and the record,
// whatever the look answers, and report the rest.
TEST_F(OverStandIn, FindSkipsAnEntryWhoseLookFailsAndReportsTheRest) {
    for (const HostError error :
         {HostError::noEntry, HostError::staleAtServer, HostError::answerLost}) {
        SCOPED_TRACE(stand_in::NameOf(error));
        FreshMachine();
        for (const char* name : {"/A.NOW", "/B.NOW", "/C.NOW"}) host.MakeFile(remote + name);
        host.Answer(Call::openHandleIn, Scripted{error, false, 1});
        Names found;
        for (ErrorCode e = FindFirst("N:\\*.NOW", 0).Code(); e == kSuccess;
             e = FindNext().Code()) {
            found.emplace_back(record.name);
        }
        EXPECT_EQ(found, (Names{"A.NOW", "C.NOW"}));
    }
}

// The find of a plain name beneath a host directory at a file server asks the server again
// and hands what it showed to the delete that follows, which deletes exactly that file: the
// record carries the server's stamp where the client's cache shows an older one, a file
// stamped anew since the find is put back, and a claim whose answer is lost deletes nothing.
TEST_F(OverStandIn, TheDeleteAfterAFindAtAFileServerDeletesOnlyTheFileTheServerShowed) {
    constexpr std::int64_t kAtServer = 1704164646;  // 2024-01-02 03:04:06
    struct Case {
        const char* what;
        std::optional<stand_in::CachedLook> cached;  // what the client shows meanwhile
        std::optional<Scripted> openAtServer, lookAtServer, claim;
        bool stampedBetween;  // by another machine, after the find
        ErrorCode find, remove;
        Names left;  // in the directory after the delete
    };
    const std::vector<Case> cases = {
        {"the file the server showed", stand_in::CachedLook{{kAtServer - 3600, 0}, 7},
         std::nullopt, std::nullopt, std::nullopt, false, kSuccess, kSuccess, {}},
        {"stamped anew since", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
         kSuccess, kFileNotFound, {"NODRIX.NOW"}},
        {"gone at the server, shown by the client", std::nullopt,
         Refused(HostError::noEntry), std::nullopt, std::nullopt, false, kNoMoreFiles, kSuccess,
         {}},
        // A handle that went stale at the server between its open and the look through it
        // held a file gone there; the name, asked about again, still holds the file.
        {"stale at the server", std::nullopt, std::nullopt, Refused(HostError::staleAtServer),
         std::nullopt, false, kSuccess, kSuccess, {}},
        {"stale at every ask", std::nullopt, std::nullopt, Always(HostError::staleAtServer),
         std::nullopt, false, kNoMoreFiles, kSuccess, {}},
        {"the open at the server stale", std::nullopt, Refused(HostError::staleAtServer),
         std::nullopt, std::nullopt, false, kSuccess, kSuccess, {}},
        {"the server's answer lost", std::nullopt, std::nullopt, Refused(HostError::answerLost),
         std::nullopt, false, kAccessDenied, kSuccess, {}},
        // Settled by asking the server again: the claim is not there, so it is made again.
        {"the claim's answer lost, not made", std::nullopt, std::nullopt, std::nullopt,
         Refused(HostError::answerLost), false, kSuccess, kSuccess, {}},
        {"the claim refused", std::nullopt, std::nullopt, std::nullopt,
         Refused(HostError::denied), false, kSuccess, kAccessDenied, {"NODRIX.NOW"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        host.MakeFile(remote + "/NODRIX.NOW", {}, kAtServer);
        if (c.cached) host.ShowCachedLook(remote + "/NODRIX.NOW", *c.cached);
        if (c.openAtServer) host.Answer(Call::openForLookAtServer, *c.openAtServer);
        if (c.lookAtServer) host.Answer(Call::lookAtServer, *c.lookAtServer);
        if (c.claim) host.Answer(Call::renameIn, *c.claim);

        record = FindRecord{};
        ASSERT_EQ(FindFirstUnder(remote, remote + "/NODRIX.NOW", 0), c.find);
        if (c.find == kSuccess) {
            EXPECT_STREQ(record.name, "NODRIX.NOW");
            // The record is packed: its fields are compared by value, never bound to a reference.
            EXPECT_EQ(std::uint16_t{record.date}, 0x5822);
            EXPECT_EQ(std::uint16_t{record.time}, 0x1883);
            EXPECT_EQ(std::uint32_t{record.size}, 0u);
        }
        if (c.stampedBetween) host.Stamp(remote + "/NODRIX.NOW", kAtServer + 2);
        EXPECT_EQ(DeleteFileUnder(remote, remote + "/NODRIX.NOW"), c.remove);
        EXPECT_EQ(host.NamesIn(remote), c.left);
        EXPECT_EQ(host.OpenDescriptors(), 0u);
    }
}

// A claim the server made whose answer was lost: settled by asking the server again (the
// claim, this node's own name, is there), the file is deleted once and nothing is left for
// the host's sweep; the next find sees no file.
TEST_F(OverStandIn, AClaimMadeWhoseAnswerIsLostIsSettledAndTheFileDeletedOnce) {
    host.MakeFile(remote + "/NODRIX.NOW");
    ASSERT_EQ(FindFirstUnder(remote, remote + "/NODRIX.NOW", 0), kSuccess);
    host.Answer(Call::renameIn, ActedThen(HostError::answerLost));
    EXPECT_EQ(DeleteFileUnder(remote, remote + "/NODRIX.NOW"), kSuccess);
    EXPECT_EQ(host.Count(Call::renameIn), 1) << "the claim made once";
    EXPECT_EQ(host.NamesIn(remote), Names{});
    EXPECT_EQ(PutBackStaleClaimsUnder(remote), std::vector<std::string>{});
    EXPECT_EQ(PutBackStaleClaimsUnder(remote), std::vector<std::string>{});
    EXPECT_EQ(host.NamesIn(remote), Names{});
    EXPECT_EQ(FindFirstUnder(remote, remote + "/NODRIX.NOW", 0), kNoMoreFiles);
}

// A look at the server that goes stale (the file the open reached deleted there) while another
// machine puts a new file in its place: the name, asked about again, is that new file, found
// with its stamp and deleted by the judged delete; the next find finds nothing.
TEST_F(OverStandIn, AFindWhoseLookGoesStaleFindsTheFilePutInItsPlace) {
    constexpr std::int64_t kNew = 1704164646;  // 2024-01-02 03:04:06
    host.MakeFile(remote + "/NODRIX.NOW", "old", kNew - 3600);
    host.Answer(Call::lookAtServer, Refused(HostError::staleAtServer));
    host.Meanwhile(Call::lookAtServer, [&] { host.MakeFile(remote + "/NODRIX.NOW", {}, kNew); });
    record = FindRecord{};
    ASSERT_EQ(FindFirstUnder(remote, remote + "/NODRIX.NOW", 0), kSuccess);
    EXPECT_EQ(std::uint16_t{record.date}, 0x5822);
    EXPECT_EQ(std::uint16_t{record.time}, 0x1883);
    EXPECT_EQ(std::uint32_t{record.size}, 0u);
    EXPECT_EQ(host.Count(Call::openForLookAtServer), 2) << "asked about the name again";
    EXPECT_EQ(DeleteFileUnder(remote, remote + "/NODRIX.NOW"), kSuccess);
    EXPECT_EQ(host.NamesIn(remote), Names{});
    EXPECT_EQ(host.OpenDescriptors(), 0u);
    EXPECT_EQ(FindFirstUnder(remote, remote + "/NODRIX.NOW", 0), kNoMoreFiles);
}

// The find's judgement is for the one delete that follows it, of the name it judged; a find on
// a local directory judges nothing. Every delete without a judgement is a plain one: no claim.
TEST_F(OverStandIn, OnlyTheDeleteRightAfterTheFindOfItsNameTakesTheJudgement) {
    for (const std::string& name : {remote + "/A.NOW", remote + "/B.NOW", local + "/A.NOW"}) host.MakeFile(name);

    ASSERT_EQ(FindFirstUnder(remote, remote + "/A.NOW", 0), kSuccess);
    EXPECT_EQ(DeleteFileUnder(remote, remote + "/B.NOW"), kSuccess) << "another name";
    EXPECT_EQ(DeleteFileUnder(remote, remote + "/A.NOW"), kSuccess) << "the judgement taken already";
    EXPECT_EQ(host.Count(Call::renameIn), 0);

    const int asked = host.Count(Call::openForLookAtServer);
    ASSERT_EQ(FindFirstUnder(local, local + "/A.NOW", 0), kSuccess);
    EXPECT_EQ(DeleteFileUnder(local, local + "/A.NOW"), kSuccess);
    EXPECT_EQ(host.Count(Call::renameIn), 0);
    EXPECT_EQ(host.Count(Call::openForLookAtServer), asked) << "a local file is not asked again";
    EXPECT_EQ(host.NamesIn(remote), Names{});
    EXPECT_EQ(host.NamesIn(local), Names{});

    host.MakeFile(remote + "/A.NOW");
    ASSERT_EQ(FindFirstUnder(remote, remote + "/A.NOW", 0), kSuccess);
    EXPECT_EQ(DeleteFileUnder(remote, remote + "/A.NOW"), kSuccess);
    EXPECT_EQ(host.Count(Call::renameIn), 1) << "the judged delete claims the file";
}

// 56h where the host answers what this machine's kernel would not: a target taken that is not
// there, no rename that refuses to replace (placed by a link and the old name's removal), and
// that link refused, unsupported, or its answer lost after or before the server made it.
TEST_F(OverStandIn, ARenameAnswersByWhatTheRenameAndItsLinkSaid) {
    const Scripted noNoReplace = Refused(HostError::invalid);
    struct Case {
        const char* what;
        Scripted rename;
        std::optional<Scripted> link;
        ErrorCode answer;
        Names left;
    };
    const std::vector<Case> cases = {
        {"taken at the server", Refused(HostError::nameTaken), std::nullopt, kAccessDenied,
         {"OLD.TXT"}},
        {"across file systems", Refused(HostError::crossDevice), std::nullopt, kNotSameDevice,
         {"OLD.TXT"}},
        {"the rename's answer lost", Refused(HostError::answerLost), std::nullopt, kAccessDenied,
         {"OLD.TXT"}},
        // Settled by asking the server again: the old name gone, the new one the same file.
        {"the rename made, its answer lost", ActedThen(HostError::answerLost), std::nullopt,
         kSuccess, {"NEW.TXT"}},
        {"placed by a link", noNoReplace, std::nullopt, kSuccess, {"NEW.TXT"}},
        {"the link taken at the server", noNoReplace, Refused(HostError::nameTaken),
         kAccessDenied, {"OLD.TXT"}},
        {"no links", noNoReplace, Refused(HostError::notSupported), kInvalidFunction,
         {"OLD.TXT"}},
        {"the link refused", noNoReplace, Refused(HostError::denied), kAccessDenied,
         {"OLD.TXT"}},
        {"the link made, its answer lost", noNoReplace, ActedThen(HostError::answerLost),
         kSuccess, {"NEW.TXT"}},
        {"the link not made, its answer lost", noNoReplace, Refused(HostError::answerLost),
         kGeneralFailure, {"OLD.TXT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        host.MakeFile(local + "/OLD.TXT", "old");
        host.Answer(Call::renameWithoutReplacing, c.rename);
        if (c.link) host.Answer(Call::linkWithoutReplacing, *c.link);
        EXPECT_EQ(RenameFile("C:\\OLD.TXT", "C:\\NEW.TXT"), c.answer);
        EXPECT_EQ(host.NamesIn(local), c.left);
        EXPECT_EQ(host.OpenDescriptors(), 0u);
    }
}

// 56h whose rename's answer is lost, settled by asking the server again (on an injected clock,
// within the bound): the old name there is not renamed; the old name gone and the new one the
// same file is renamed, and the directory cache hears of it; the old name gone and the new one
// missing or another file (a node acted on it at once), or no answer within the bound, cannot
// be told: a general failure, never a refusal that a caller would place the file again after.
TEST_F(OverStandIn, ARenameWhoseAnswerIsLostIsSettledByAskingTheServerAgain) {
    milliseconds waited{0};
    std::optional<milliseconds> upAfter;
    std::chrono::steady_clock::time_point now{};
    hostpath::SetSettleBound(milliseconds(4000));
    hostpath::SetSettleClock({[&] { return now; }, [&](milliseconds d) {
                                  now += d;
                                  waited += d;
                                  if (upAfter && waited >= *upAfter) host.down = false;
                              }});
    const auto silent = [](bool acts) { return Scripted{HostError::answerLost, acts, 0, 1, true}; };
    const Scripted lost = ActedThen(HostError::answerLost);
    struct Case {
        const char* what;
        Scripted rename;
        std::function<void()> meanwhile;  // another machine, while the rename is in flight
        std::optional<milliseconds> upAfter;  // the server silent after the rename until then
        ErrorCode answer;
        Names left;
        const char* content;  // of NEW.TXT, when it is left
    };
    const std::vector<Case> cases = {
        {"made, the server silent for 1.5 s", silent(true), {}, milliseconds(1500), kSuccess,
         {"NEW.TXT"}, "old"},
        {"not made, the server silent for 1.5 s", silent(false), {}, milliseconds(1500),
         kAccessDenied, {"OLD.TXT"}, ""},
        {"made, the server silent past the bound", silent(true), {}, std::nullopt,
         kGeneralFailure, {"NEW.TXT"}, "old"},
        {"made, the new name deleted at once", lost, [&] { host.Remove(local + "/NEW.TXT"); },
         std::nullopt, kGeneralFailure, {}, ""},
        {"made, another file under the new name at once", lost,
         [&] { host.MakeFile(local + "/NEW.TXT", "another"); }, std::nullopt, kGeneralFailure,
         {"NEW.TXT"}, "another"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        waited = milliseconds(0);
        upAfter = c.upAfter;
        host.MakeFile(local + "/OLD.TXT", "old");
        host.Answer(Call::renameWithoutReplacing, c.rename);
        if (c.meanwhile) host.Meanwhile(Call::renameWithoutReplacing, c.meanwhile);
        EXPECT_EQ(RenameFile("C:\\OLD.TXT", "C:\\NEW.TXT"), c.answer);
        EXPECT_LE(waited, milliseconds(4000));
        host.down = false;
        EXPECT_EQ(host.NamesIn(local), c.left);
        if (const stand_in::File* made = host.At(local + "/NEW.TXT")) {
            EXPECT_EQ(made->content, c.content);
        }
        EXPECT_EQ(host.OpenDescriptors(), 0u);
    }
    hostpath::SetSettleClock({});

    // The cache told: a name in another case, which only the listing (read before the rename,
    // not read again while its clock stands still) can give, is found at once.
    FreshMachine();
    MachineConfig pinned;
    pinned.drives = {{'C', local}, {'N', remote}};
    pinned.cacheClock = [] { return std::chrono::steady_clock::time_point{}; };
    ConfigureMachine(pinned);
    host.MakeFile(local + "/OLD.TXT", "old");
    std::uint16_t attributes = 0;
    EXPECT_EQ(GetAttributes("C:\\MISSING.TXT", attributes), kFileNotFound) << "the listing read";
    host.Answer(Call::renameWithoutReplacing, ActedThen(HostError::answerLost));
    ASSERT_EQ(RenameFile("C:\\OLD.TXT", "C:\\new.txt"), kSuccess);
    EXPECT_EQ(host.NamesIn(local), Names{"new.txt"});
    EXPECT_EQ(GetAttributes("C:\\NEW.TXT", attributes), kSuccess);
    EXPECT_EQ(GetAttributes("C:\\OLD.TXT", attributes), kFileNotFound);
}

// 3Ch whose create-new finds the name taken and whose open then finds no file there (deleted
// in between, on a file server): the create is made again, up to three more times; a name
// taken at every try but never there is refused (5), never "not found". Nothing is left open.
TEST_F(OverStandIn, ACreateThatFindsTheNameTakenButGoneCreatesAgain) {
    const Scripted taken = Refused(HostError::nameTaken);
    struct Case {
        const char* what;
        Scripted create;
        ErrorCode answer;
        int creates;
        Names left;
    };
    const std::vector<Case> cases = {
        {"taken once", taken, kSuccess, 2, {"NEW.TXT"}},
        {"taken three times", Scripted{HostError::nameTaken, false, 0, 3}, kSuccess, 4,
         {"NEW.TXT"}},
        {"taken at every try", Always(HostError::nameTaken), kAccessDenied, 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        host.Answer(Call::createNewFile, c.create);
        Handle handle = 0;
        EXPECT_EQ(CreateFile("C:\\NEW.TXT", 0, handle), c.answer);
        EXPECT_EQ(host.Count(Call::createNewFile), c.creates);
        if (c.answer == kSuccess) {
            std::uint16_t done = 0;
            EXPECT_EQ(WriteFile(handle, "new", 3, done), kSuccess);
            EXPECT_EQ(CloseFile(handle), kSuccess);
            EXPECT_EQ(host.At(local + "/NEW.TXT")->content, "new");
        }
        EXPECT_EQ(host.NamesIn(local), c.left);
        EXPECT_EQ(host.OpenDescriptors(), 0u);
    }
    // A name taken by a file that is there is opened as it is, its content kept.
    FreshMachine();
    host.MakeFile(local + "/NEW.TXT", "kept");
    Handle handle = 0;
    ASSERT_EQ(CreateFile("C:\\NEW.TXT", 0, handle), kSuccess);
    EXPECT_EQ(host.Count(Call::createNewFile), 1);
    EXPECT_EQ(CloseFile(handle), kSuccess);
    EXPECT_EQ(host.At(local + "/NEW.TXT")->content, "kept");
}

// A file made without a name where the host answers what this machine's kernel would not: the
// file system makes none or links none (then the machine stops asking there), the name taken
// at the link, and a link whose answer is lost, settled by the file's own link count.
TEST_F(OverStandIn, AnUnnamedFileIsPlacedOrRefusedByWhatItsLinkSaid) {
    struct Case {
        const char* what;
        std::optional<Scripted> create, link, count;
        ErrorCode made, placed;
        Names left;
        bool asksAgain;  // a second file for a name in the same directory is tried
    };
    const std::vector<Case> cases = {
        {"placed", std::nullopt, std::nullopt, std::nullopt, kSuccess, kSuccess, {"NEW.TXT"},
         true},
        {"none made here", Refused(HostError::notSupported), std::nullopt, std::nullopt,
         kInvalidFunction, kInvalidHandle, {}, false},
        {"none linked here", std::nullopt, Refused(HostError::notSupported), std::nullopt,
         kSuccess, kInvalidFunction, {}, false},
        {"the name taken", std::nullopt, Refused(HostError::nameTaken), std::nullopt, kSuccess,
         kFileExists, {}, true},
        {"linked, the answer lost", std::nullopt, ActedThen(HostError::answerLost), std::nullopt,
         kSuccess, kSuccess, {"NEW.TXT"}, true},
        {"not linked, the answer lost", std::nullopt, Refused(HostError::answerLost),
         std::nullopt, kSuccess, kAccessDenied, {}, true},
        {"the link count lost too", std::nullopt, Refused(HostError::answerLost),
         Refused(HostError::answerLost), kSuccess, kGeneralFailure, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine();
        if (c.create) host.Answer(Call::createUnnamedFileIn, *c.create);
        if (c.link) host.Answer(Call::linkUnnamedFile, *c.link);
        if (c.count) host.Answer(Call::linkCountOf, *c.count);
        Handle handle = 0;
        ASSERT_EQ(CreateUnnamedFileFor("C:\\NEW.TXT", 0, handle), c.made);
        EXPECT_EQ(PlaceUnnamedFile(handle), c.placed);
        if (c.made == kSuccess) {
            EXPECT_EQ(CloseFile(handle), kSuccess);
        }
        EXPECT_EQ(host.NamesIn(local), c.left);
        // Nothing left open but the directory, held for the next name where one is tried.
        EXPECT_EQ(host.OpenDescriptors(), c.asksAgain ? 1u : 0u);

        const int tries = host.Count(Call::createUnnamedFileIn);
        const ErrorCode again = CreateUnnamedFileFor("C:\\OTHER.TXT", 0, handle).Code();
        EXPECT_EQ(host.Count(Call::createUnnamedFileIn) - tries, c.asksAgain ? 1 : 0);
        EXPECT_EQ(again, c.asksAgain ? kSuccess : kInvalidFunction);
        if (again == kSuccess) {
            EXPECT_EQ(CloseFile(handle), kSuccess);
        }
    }
}

// What vok does for a name that is missing: a find of it, its attributes, a file made without a
// name, stamped, linked under the name and closed. The answer, and the host calls it made.
struct MadeName {
    ErrorCode found, looked, made, stamped, placed;
    std::vector<Call> calls;
};

MadeName MakeMissingName(stand_in::Host& host, const char* name) {
    constexpr std::uint16_t kNoon = 12 << 11;
    constexpr std::uint16_t kFirstOfDecember = ((2026 - 1980) << 9) | (12 << 5) | 1;
    const std::size_t before = host.calls.size();
    MadeName out{};
    std::uint16_t attributes = 0;
    Handle handle = 0;
    out.found = FindFirst(name, 0).Code();
    out.looked = GetAttributes(name, attributes).Code();
    out.made = CreateUnnamedFileFor(name, 0, handle).Code();
    out.stamped = SetFileDateTime(handle, kNoon, kFirstOfDecember).Code();
    out.placed = PlaceUnnamedFile(handle).Code();
    EXPECT_EQ(CloseFile(handle), kSuccess);
    out.calls.assign(host.calls.begin() + static_cast<std::ptrdiff_t>(before), host.calls.end());
    return out;
}

// A run of new names in one directory: after the first (which reads the listing and opens the
// directory held for the run) each costs six host calls, the find's look at the name and the
// four that make it, with the look through the new descriptor that tells the handle table its
// file. The attributes that follow the find are its answer, and the directory is not looked at
// after each link.
TEST_F(OverStandIn, ARunOfNewNamesInOneDirectoryCostsSixCallsEach) {
    // The listing's once-a-second check is not what this counts: the cache's clock stands still.
    const auto pinned = std::chrono::steady_clock::now();
    TheMachine().cache.SetClock([pinned] { return pinned; });
    const std::vector<Call> each = {Call::openHandle,      Call::createUnnamedFileIn,
                                    Call::lookThrough,     Call::stampOpenFile,
                                    Call::linkUnnamedFile, Call::close};
    for (int i = 0; i < 20; ++i) {
        const std::string name = "C:\\N" + std::to_string(1000 + i) + ".TXT";
        SCOPED_TRACE(name);
        const MadeName made = MakeMissingName(host, name.c_str());
        EXPECT_EQ(made.found, kNoMoreFiles);
        EXPECT_EQ(made.looked, kFileNotFound);
        EXPECT_EQ(made.made, kSuccess);
        EXPECT_EQ(made.stamped, kSuccess);
        EXPECT_EQ(made.placed, kSuccess);
        if (i > 0) {
            EXPECT_EQ(made.calls, each);
        }
        const stand_in::File* file = host.At(local + "/N" + std::to_string(1000 + i) + ".TXT");
        ASSERT_NE(file, nullptr);
        EXPECT_NE(file->modified, (HostTime{1'000'000'000, 0})) << "stamped before the link";
    }
    EXPECT_EQ(host.NamesIn(local).size(), 20u);
}

// The find's answer stands for the attributes of that name only, right after it: a file that
// another process makes meanwhile is not replaced (the link refuses, its content stays), and
// any other name, or the same name after another lookup, is looked at on the host.
TEST_F(OverStandIn, TheFindsMissAnswersOnlyTheAttributesOfItsNameRightAfterIt) {
    std::uint16_t attributes = 0;
    ASSERT_EQ(FindFirst("C:\\RACE.TXT", 0), kNoMoreFiles);
    host.MakeFile(local + "/RACE.TXT", "theirs");
    EXPECT_EQ(GetAttributes("C:\\RACE.TXT", attributes), kFileNotFound) << "a moment earlier";
    Handle handle = 0;
    ASSERT_EQ(CreateUnnamedFileFor("C:\\RACE.TXT", 0, handle), kSuccess);
    EXPECT_EQ(PlaceUnnamedFile(handle), kFileExists);
    EXPECT_EQ(CloseFile(handle), kSuccess);
    EXPECT_EQ(host.At(local + "/RACE.TXT")->content, "theirs");
    EXPECT_EQ(GetAttributes("C:\\RACE.TXT", attributes), kSuccess) << "the hold has ended";

    ASSERT_EQ(FindFirst("C:\\ONE.TXT", 0), kNoMoreFiles);
    host.MakeFile(local + "/ONE.TXT");
    host.MakeFile(local + "/TWO.TXT");
    EXPECT_EQ(GetAttributes("C:\\TWO.TXT", attributes), kSuccess);
    EXPECT_EQ(GetAttributes("C:\\ONE.TXT", attributes), kSuccess);

    ASSERT_EQ(FindFirst("C:\\THREE.TXT", 0), kNoMoreFiles);
    host.MakeFile(local + "/THREE.TXT");
    EXPECT_EQ(GetAttributes("C:\\three.txt", attributes), kSuccess) << "another spelling";
}

// At a file server no unnamed file is used: the placement's answers need the server's
// judgement, which the temporary file's private name carries. Nothing is left behind, nor
// held open.
TEST_F(OverStandIn, NoUnnamedFileIsUsedAtAFileServer) {
    Handle handle = 0;
    EXPECT_EQ(CreateUnnamedFileFor("N:\\NEW.TXT", 0, handle), kInvalidFunction);
    EXPECT_EQ(host.NamesIn(remote), Names{});
    EXPECT_EQ(host.OpenDescriptors(), 0u);
}

}  // namespace
}  // namespace dos
