#include "online/RoomClient.h"
#include "app/Program.h"
#include "journal/KeyFile.h"
#include "online/RoomCode.h"
#include "platform/online/SeatKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <numeric>
#include <thread>

namespace kel {
namespace {

const std::string Version = "1.0.0";

// The server's part, in memory: one ordered log of every subject (a room's keys and digests
// among them), and publishing with the expected last sequence of a subject as JetStream does it.
struct MemoryServer {
    std::vector<std::pair<std::string, RoomMessage>> log; // subject, message
    // What another client publishes between a client's last read and its publishing.
    std::function<void()> meanwhile;
    void BeforePublishing() {
        if (auto other = std::exchange(meanwhile, nullptr)) {
            other();
            meanwhile = std::move(other);
        }
    }
    std::uint64_t LastOf(const std::string& subject) const {
        std::uint64_t last = 0;
        for (const auto& [on, message] : log) {
            if (on == subject) {
                last = message.sequence;
            }
        }
        return last;
    }
};

// One client's connection: it reads the room's two subjects from the log's start, as one
// consumer filtered on both.
class MemoryLink final : public RoomLink {
  public:
    MemoryLink(MemoryServer& shared, std::string followed)
        : server(shared), subject(std::move(followed)) {}
    std::deque<RoomMessage> Take() override {
        std::deque<RoomMessage> lines;
        for (; read < server.log.size(); ++read) {
            const auto& [on, message] = server.log[read];
            if (const LinesSubject lines_ = RoomOfLines(on); lines_.room == subject) {
                lines.push_back(message);
                lines.back().digest = lines_.digests;
            }
        }
        return lines;
    }
    void WaitForLine(double) override {}
    bool LineWaiting() const override {
        for (std::size_t at = read; at < server.log.size(); ++at) {
            if (RoomOfLines(server.log[at].first).room == subject) {
                return true;
            }
        }
        return false;
    }
    // As the server's gate does: only a message with the room's write key goes in.
    Published Publish(const std::string& on, const std::string& line, std::uint64_t expected,
                      std::uint64_t& sequence) override {
        const auto sealed = PassedByGate(SodiumSeal(), GateSubject(RoomOfLines(on).room), line);
        if (!sealed) {
            return Published::Failed;
        }
        server.BeforePublishing();
        if (server.LastOf(on) != expected) {
            return Published::Refused;
        }
        sequence = server.log.size() + 1;
        server.log.push_back({on, RoomMessage{sequence, *sealed}});
        return Published::Done;
    }
    Published PublishAnyway(const std::string& on, const std::string& line) override {
        const auto sealed = PassedByGate(SodiumSeal(), GateSubject(RoomOfLines(on).room), line);
        if (!sealed) {
            return Published::Failed;
        }
        server.BeforePublishing();
        server.log.push_back({on, RoomMessage{server.log.size() + 1, *sealed}});
        return Published::Done;
    }
    Published Send(const std::string& on, const std::string& line) override {
        return PublishAnyway(on, line);
    }
    bool Connected() const override { return true; }

  private:
    MemoryServer& server;
    std::string subject;
    std::size_t read = 0;
};

SeatIdentity IdentityFrom(char seed) {
    return IdentityOf(*SeatKeyFromSeed(std::string(32, seed)));
}

struct Seat {
    Seat(MemoryServer& server, const std::string& code, char seed)
        : link(server, DeriveRoomSecret(SodiumSeal(), code).subject), identity(IdentityFrom(seed)) {
        client.server = &link;
        client.verify = Verifier();
        client.box = SodiumSeal();
        EnterRoom(client, code, Version);
    }
    NewSeatIdentity Identity() {
        return [this](const std::string&) { return identity; };
    }
    MemoryLink link;
    SeatIdentity identity;
    RoomClient client;
};

struct RoomFixture : testing::Test {
    MemoryServer server;
    std::string code;
    std::unique_ptr<Seat> maker;

    void SetUp() override {
        ASSERT_TRUE(StartSodium());
        // The maker's link follows the room only once it is made, so it is made here first.
        RoomClient making;
        MemoryLink any(server, "");
        making.server = &any;
        making.box = SodiumSeal();
        const char* codes[] = {"ACE34MNPRT", "ACE34MNPRW"};
        int drawn = 0;
        const NewSeatIdentity none = [](const std::string&) { return IdentityFrom('a'); };
        ASSERT_EQ(
            MakeRoom(
                making, Version, [&] { return std::optional<std::string>(codes[drawn++]); }, none),
            "");
        code = making.room.code;
        maker = std::make_unique<Seat>(server, code, 'a');
        ASSERT_EQ(TakeSeat(maker->client, 1, maker->Identity()), "");
    }
};

TEST_F(RoomFixture, ACodeInUseIsDrawnAgain) {
    RoomClient again;
    MemoryLink any(server, "");
    again.server = &any;
    again.box = SodiumSeal();
    const char* codes[] = {"ACE34MNPRT", "ACE34MNPRW"};
    int drawn = 0;
    EXPECT_EQ(MakeRoom(
                  again, Version, [&] { return std::optional<std::string>(codes[drawn++]); },
                  [](const std::string&) { return IdentityFrom('x'); }),
              "");
    EXPECT_EQ(again.room.code, "ACE34MNPRW");
    EXPECT_EQ(drawn, 2);
}

// All read the room when seat 2 was free and all claim it: the later claims are refused by the
// server, read again, and find the seat taken; one that asked for any seat takes the next.
TEST_F(RoomFixture, ClaimsOfOneSeatGiveItToTheFirst) {
    Seat bob(server, code, 'b');
    Seat cy(server, code, 'c');
    Seat di(server, code, 'd');
    for (Seat* seat : {&bob, &cy, &di}) {
        ReadNewLines(seat->client);
    }
    EXPECT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    EXPECT_EQ(TakeSeat(cy.client, 2, cy.Identity()), "seat 2 is taken");
    EXPECT_EQ(TakeSeat(di.client, 0, di.Identity()), "");
    EXPECT_EQ(bob.client.seat, 2);
    EXPECT_EQ(cy.client.seat, 0);
    EXPECT_EQ(di.client.seat, 3);
    int claims = 0;
    for (const auto& [subject, message] : server.log) {
        const auto line = OpenLine(bob.client.box, bob.client.secret, message.bytes);
        claims += line && line->rfind("CLAIM ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(claims, 3) << "a refused claim is not in the log";
}

TEST_F(RoomFixture, AFullRoomSaysSo) {
    for (char seed : {'b', 'c', 'd'}) {
        Seat friendly(server, code, seed);
        ASSERT_EQ(TakeSeat(friendly.client, 0, friendly.Identity()), "");
    }
    Seat late(server, code, 'e');
    EXPECT_NE(TakeSeat(late.client, 0, late.Identity()).find("the room is full"),
              std::string::npos);
}

// The keys of the golden game's first lines, published as their seats type them, are what a
// client joining later replays, up to the prompt whose line has not come.
TEST_F(RoomFixture, CatchingUpPlaysTheLogToTheFirstLineMissing) {
    Seat bob(server, code, 'b');
    ASSERT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    const std::vector<std::string> lines = {"123", "2", "n", "Ann", "Bob"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        Seat& typing = i < 4 ? *maker : bob;
        server.log.push_back(
            {KeysSubject(typing.client.subject),
             RoomMessage{
                 server.log.size() + 1,
                 SealLine(typing.client.box, typing.client.secret,
                          KeysLine(code, typing.client.seat, static_cast<std::int64_t>(i),
                                   ParseKeyFile(lines[i] + "\\-"), typing.identity.sign))}});
    }
    Seat watcher(server, code, 'w');
    ReadNewLines(watcher.client);
    const std::vector<std::string> keys = CatchUp(watcher.client, RunObservedProgram);
    std::string expected;
    for (const std::string& line : lines) {
        expected += line + "\r";
    }
    EXPECT_EQ(std::accumulate(keys.begin(), keys.end(), std::string()), expected);
    EXPECT_EQ(watcher.client.room.taken, 5);
    EXPECT_EQ(watcher.client.room.problem, "");
    EXPECT_FALSE(watcher.client.catchingUp);
}

// The golden game's first lines say it has two players: a friend who joins once the game has
// read them finds no seat, and one who had claimed seat 3 before watches.
TEST_F(RoomFixture, SeatsFollowTheNumberOfPlayers) {
    Seat early(server, code, 'c');
    ASSERT_EQ(TakeSeat(early.client, 3, early.Identity()), "");
    Seat bob(server, code, 'b');
    ASSERT_EQ(TakeSeat(bob.client, 0, bob.Identity()), "");
    ASSERT_EQ(bob.client.seat, 2);
    const std::vector<std::string> lines = {"123", "2", "n"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        server.log.push_back({KeysSubject(maker->client.subject),
                              RoomMessage{server.log.size() + 1,
                                          SealLine(maker->client.box, maker->client.secret,
                                                   KeysLine(code, 1, static_cast<std::int64_t>(i),
                                                            ParseKeyFile(lines[i] + "\\-"),
                                                            maker->identity.sign))}});
    }
    Seat late(server, code, 'd');
    ReadNewLines(late.client);
    CatchUp(late.client, RunObservedProgram);
    EXPECT_EQ(late.client.room.players, 2);
    EXPECT_EQ(TakeSeat(late.client, 0, late.Identity()), RoomIsFull);
    EXPECT_NE(TakeSeat(late.client, 4, late.Identity()), "");
    EXPECT_EQ(late.client.seat, 0);
    ReadNewLines(early.client);
    CatchUp(early.client, RunObservedProgram);
    EXPECT_EQ(early.client.seat, 0);
    EXPECT_NE(early.client.room.notice.find("the game has 2 players"), std::string::npos);
}

// A slow link: each wait lets one more of the room's lines through, as a page that checks each
// line's signature in JavaScript reads them.
class TricklingLink final : public RoomLink {
  public:
    TricklingLink(const MemoryServer& server, const std::string& subject, bool flowing)
        : keepsComing(flowing) {
        for (const auto& [on, message] : server.log) {
            if (RoomOfLines(on).room == subject) {
                log.push_back(message);
            }
        }
    }
    std::deque<RoomMessage> Take() override {
        std::deque<RoomMessage> lines;
        if (allowed > 0 && !log.empty()) {
            lines.push_back(log.front());
            log.pop_front();
            --allowed;
        }
        return lines;
    }
    void WaitForLine(double) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        allowed = keepsComing ? 1 : 0;
    }
    Published Publish(const std::string&, const std::string&, std::uint64_t,
                      std::uint64_t&) override {
        return Published::Failed;
    }
    Published PublishAnyway(const std::string&, const std::string&) override {
        return Published::Failed;
    }
    Published Send(const std::string&, const std::string&) override { return Published::Failed; }
    bool LineWaiting() const override { return allowed > 0 && !log.empty(); }
    bool Connected() const override { return true; }

  private:
    std::deque<RoomMessage> log;
    bool keepsComing;
    int allowed = 1;
};

// Reading a long log takes longer than the wait for a quiet room: the catch-up goes on while
// lines come and says how far it has come, and gives up only once none comes.
TEST_F(RoomFixture, ACatchUpGoesOnWhileLinesCome) {
    for (int junk = 0; junk < 20; ++junk) {
        server.log.push_back(
            {KeysSubject(maker->client.subject), RoomMessage{server.log.size() + 1, "junk"}});
    }
    const std::uint64_t last = server.LastOf(KeysSubject(maker->client.subject));
    for (const bool flowing : {true, false}) {
        SCOPED_TRACE(flowing ? "lines keep coming" : "the lines stop");
        TricklingLink slow(server, maker->client.subject, flowing);
        RoomClient reader;
        reader.server = &slow;
        reader.verify = Verifier();
        reader.box = SodiumSeal();
        EnterRoom(reader, code, Version);
        std::vector<std::uint64_t> told;
        reader.progress = [&](std::uint64_t read, std::uint64_t upTo) {
            EXPECT_EQ(upTo, last);
            told.push_back(read);
        };
        // 20 lines at 40 ms each take 0.8 s, well past the 0.3 s of quiet allowed.
        EXPECT_EQ(ReadUpTo(reader, last, 0.3), flowing);
        EXPECT_EQ(reader.lastSequence == last, flowing);
        ASSERT_FALSE(told.empty());
        EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
        EXPECT_EQ(told.back(), flowing ? last - 1 : reader.lastSequence);
    }
}

// Another client's line lands between the mover's last read and each of its tries at
// publishing: a seat's digest, as digests do when every seat publishes one at every prompt on a
// busy server, or a late claim. A digest is on a subject of its own and cannot refuse the
// mover's line, which goes in at its first try; a claim, on the keys subject, refuses it once,
// and it goes after the claim at the next poll. Either way it goes in once: a line that another
// could refuse at every try would be tried again for ever.
TEST_F(RoomFixture, LinesPublishedMeanwhileDoNotHoldTheMoversLine) {
    Seat bob(server, code, 'b');
    ASSERT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    Seat late(server, code, 'l');
    ReadNewLines(maker->client);
    std::int64_t digests = 0;
    struct Sneaking {
        std::string what;
        bool digest;
        std::function<std::string()> line;
        int times; // before as many of the mover's tries
        int polls; // after the Enter, until the game is given it
    };
    const std::vector<Sneaking> sneaking = {
        {"another seat's digest", true,
         [&] { return DigestLine(code, 2, 0, 0x1234 + digests++, bob.identity.sign); }, 5, 1},
        {"a claim of a free seat", false,
         [&] { return ClaimLine(code, 3, late.identity.publicKey, late.identity.sign); }, 1, 3},
    };
    for (const Sneaking& row : sneaking) {
        SCOPED_TRACE(row.what);
        int sneaked = 0;
        server.meanwhile = [&] {
            if (sneaked++ >= row.times) {
                return;
            }
            server.log.push_back(
                {row.digest ? DigestsSubject(bob.client.subject) : KeysSubject(bob.client.subject),
                 RoomMessage{server.log.size() + 1,
                             SealLine(bob.client.box, bob.client.secret, row.line())}});
        };
        RoomClient& mover = maker->client;
        const std::int64_t index = mover.room.taken;
        for (const char* key : {"1", "2"}) {
            EXPECT_EQ(TypedKey(mover, key), key);
        }
        std::string entered = TypedKey(mover, "\r");
        int polls = 0;
        for (; polls < 5 && entered.empty(); ++polls) {
            entered = TypedKey(mover, {});
        }
        server.meanwhile = nullptr;
        EXPECT_EQ(entered, "\r") << "the mover's line never came";
        EXPECT_LE(polls, row.polls);
        int copies = 0;
        for (const auto& [subject, message] : server.log) {
            const auto opened = OpenLine(mover.box, mover.secret, message.bytes);
            const auto signedLine = opened ? ParseSignedLine(*opened) : std::nullopt;
            copies += signedLine && signedLine->kind == "KEYS" && signedLine->index == index;
        }
        EXPECT_EQ(copies, 1);
        EXPECT_EQ(mover.room.problem, "");
    }
}

// Each line goes on its own subject: a seat's keys on the digests subject (where no expected
// sequence keeps their order) and a digest on the keys subject count for nothing, though
// signed by the seat's own key.
TEST_F(RoomFixture, ALineOnTheOtherSubjectCountsForNothing) {
    Seat bob(server, code, 'b');
    ASSERT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    ReadNewLines(maker->client);
    const std::int64_t index = maker->client.room.taken;
    const std::int64_t ignored = maker->client.room.ignored;
    const auto misplace = [&](const std::string& on, const std::string& line) {
        server.log.push_back({on, RoomMessage{server.log.size() + 1,
                                              SealLine(bob.client.box, bob.client.secret, line)}});
    };
    misplace(KeysSubject(bob.client.subject), DigestLine(code, 2, index, 0x77, bob.identity.sign));
    misplace(DigestsSubject(bob.client.subject),
             KeysLine(code, 1, index, ParseKeyFile("9\\-"), maker->identity.sign));
    ReadNewLines(maker->client);
    EXPECT_EQ(maker->client.room.ignored, ignored + 2);
    EXPECT_FALSE(TakeKeyLine(maker->client.room, 1)) << "keys taken from the digests subject";
    EXPECT_EQ(maker->client.room.digests.count(index), 0u) << "a digest read from the keys subject";
    // The keys subject's last line, whatever it holds, is the one a keys line goes after.
    EXPECT_EQ(maker->client.lastKeySequence, server.LastOf(KeysSubject(bob.client.subject)));
    EXPECT_LT(maker->client.lastKeySequence, maker->client.lastSequence);
}

// Seats publish a digest every DigestEvery prompts, and answer another seat's that differs
// from theirs: a lone digest signed by a seat's owner at a prompt where nobody else said
// anything meets the others' answers, and stops nobody.
TEST_F(RoomFixture, ALoneDigestIsAnsweredAndStopsNobody) {
    Seat bob(server, code, 'b');
    Seat cy(server, code, 'c');
    ASSERT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    ASSERT_EQ(TakeSeat(cy.client, 3, cy.Identity()), "");
    const GameState game{};
    constexpr std::int64_t Forged = 1;
    for (std::int64_t index = 0; index < 2 * DigestEvery; ++index) {
        for (Seat* seat : {maker.get(), &bob, &cy}) {
            ReadNewLines(seat->client);
            NotePrompt(seat->client, game, index);
        }
        if (index == Forged) {
            server.log.push_back(
                {DigestsSubject(cy.client.subject),
                 RoomMessage{server.log.size() + 1,
                             SealLine(cy.client.box, cy.client.secret,
                                      DigestLine(code, 3, Forged, 0xbad, cy.identity.sign))}});
        }
    }
    std::map<std::int64_t, int> digests; // by index
    for (const auto& [subject, message] : server.log) {
        const auto opened = OpenLine(maker->client.box, maker->client.secret, message.bytes);
        const auto line = opened ? ParseSignedLine(*opened) : std::nullopt;
        if (line && line->kind == "DIGEST") {
            ++digests[line->index];
        }
    }
    const std::map<std::int64_t, int> expected = {{0, 3}, {Forged, 3}, {DigestEvery, 3}};
    EXPECT_EQ(digests, expected) << "every DigestEvery prompts, and Ann's and Bob's answers";
    for (Seat* seat : {maker.get(), &bob, &cy}) {
        ReadNewLines(seat->client);
        EXPECT_EQ(seat->client.room.problem, "") << seat->client.seat;
    }
}

// Each of a room's subjects is followed by a consumer of its own, and the digests' may run
// ahead of the keys': here every digest comes before the room's first line and the claims.
class DigestsAheadLink final : public RoomLink {
  public:
    DigestsAheadLink(const MemoryServer& server, const std::string& room) {
        for (const bool digests : {true, false}) {
            for (const auto& [on, message] : server.log) {
                if (const LinesSubject lines = RoomOfLines(on);
                    lines.room == room && lines.digests == digests) {
                    log.push_back(message);
                    log.back().digest = digests;
                }
            }
        }
    }
    std::deque<RoomMessage> Take() override { return std::exchange(log, {}); }
    void WaitForLine(double) override {}
    bool LineWaiting() const override { return !log.empty(); }
    Published Publish(const std::string&, const std::string&, std::uint64_t,
                      std::uint64_t&) override {
        return Published::Failed;
    }
    Published PublishAnyway(const std::string&, const std::string&) override {
        return Published::Failed;
    }
    Published Send(const std::string&, const std::string&) override { return Published::Failed; }
    bool Connected() const override { return true; }

  private:
    std::deque<RoomMessage> log;
};

// Digests read ahead of the room's first line or of their seat's claim wait for them: the room
// is made, and the digests count as they would in the log's order.
TEST_F(RoomFixture, DigestsAheadOfTheKeysWaitForThem) {
    Seat bob(server, code, 'b');
    ASSERT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    const GameState game{};
    for (Seat* seat : {maker.get(), &bob}) {
        ReadNewLines(seat->client);
        NotePrompt(seat->client, game, 0);
    }
    DigestsAheadLink ahead(server, maker->client.subject);
    RoomClient watcher;
    watcher.server = &ahead;
    watcher.verify = Verifier();
    watcher.box = SodiumSeal();
    EnterRoom(watcher, code, Version);
    ReadNewLines(watcher);
    EXPECT_EQ(watcher.room.problem, "");
    EXPECT_TRUE(watcher.room.made);
    EXPECT_EQ(watcher.room.ignored, 0);
    ASSERT_EQ(watcher.room.digests.count(0), 1u);
    EXPECT_TRUE(watcher.room.digests[0][1] && watcher.room.digests[0][2]);
    EXPECT_TRUE(watcher.heldDigests.empty());
}

// Counts the waits asked of the keyboard and adds them up on a clock of its own: the wakes of
// a client with nothing to do, without waiting for them.
class CountingKeyboard final : public Keyboard {
  public:
    std::string PollKey() override { return {}; }
    void WaitForKey(double maxSeconds) override {
        ++wakes;
        last = maxSeconds;
        seconds += maxSeconds;
    }
    int wakes = 0;
    double last = 0;
    double seconds = 0;
};

// A client whose room is quiet sleeps until a line, a key or its own next due time: its waits
// are long (not a poll of the network every few milliseconds), none while a line waits to be
// read, and none past what is due.
TEST_F(RoomFixture, AnIdleClientSleepsUntilSomethingComes) {
    Seat bob(server, code, 'b');
    ASSERT_EQ(TakeSeat(bob.client, 2, bob.Identity()), "");
    ReadNewLines(bob.client);
    CountingKeyboard keys;
    RoomKeyboard people(bob.client, keys);
    // At our own prompt, the console waiting a minute for a key (its cursor blinked elsewhere).
    while (keys.seconds < 10) {
        people.WaitForKey(60);
    }
    EXPECT_LE(keys.wakes, 2) << "in 10 seconds of a quiet room";
    // At another seat's prompt, the router waiting as long as the seat allows.
    const auto seats = RoomSeatPlan(bob.client)(3);
    const SeatSource& remote = seats[0].source;
    keys = CountingKeyboard();
    while (keys.seconds < 10) {
        keys.WaitForKey(std::min(60.0, remote.untilNext()));
    }
    EXPECT_LE(keys.wakes, 2) << "in 10 seconds at another seat's prompt";
    // Something due sooner is not slept past.
    bob.client.untilDue = [] { return 0.25; };
    people.WaitForKey(60);
    EXPECT_EQ(keys.last, 0.25);
    EXPECT_EQ(remote.untilNext(), 0.25);
    // A line come and not read yet is read before any sleep, at a prompt that reads nothing
    // of the room too (the last screen): else every wait would return at once, for ever.
    for (const bool atTheSeat : {false, true}) {
        server.log.push_back(
            {KeysSubject(bob.client.subject), RoomMessage{server.log.size() + 1, "junk"}});
        if (atTheSeat) {
            remote.untilNext();
        } else {
            people.WaitForKey(60);
        }
        EXPECT_EQ(bob.client.lastSequence, server.log.size()) << atTheSeat;
    }
}

} // namespace
} // namespace kel
