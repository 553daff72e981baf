#include "online/Presence.h"
#include "online/RoomCode.h"
#include "platform/online/SeatKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kel {
namespace {

const std::string Code = "ACE34MNPRT";

const RoomSecret& Secret() {
    static const RoomSecret secret = DeriveRoomSecret(SodiumSeal(), Code);
    return secret;
}

// The server and its gate, in memory: what the gate lets through goes to every program that
// listens on the subject, as a plain NATS subject does (nothing kept for who comes later).
struct MemoryPresenceServer {
    bool carries = true; // false: a gate that carries no beats, or a link that is down
    std::vector<std::vector<std::string>*> listening;
    void Send(const std::string& subject, const std::string& message) {
        const auto passed = BeatPassedByGate(SodiumSeal(), subject, message);
        if (!carries || !passed || passed->subject != PresenceSubject(Secret().subject)) {
            return;
        }
        for (std::vector<std::string>* heard : listening) {
            heard->push_back(passed->sealed);
        }
    }
};

// One program in the room: its presence, the seats it plays, and what it has heard.
struct Program {
    Program(MemoryPresenceServer& server, char name, std::vector<int> played,
            ProgramKind kind = ProgramKind::Terminal)
        : presence(NewPresence(std::string(8, name), kind)), seats(std::move(played)) {
        link.send = [&server](const std::string& subject, const std::string& message) {
            server.Send(subject, message);
        };
        link.take = [this] { return std::exchange(inbox, {}); };
        server.listening.push_back(&inbox);
    }
    Presence presence;
    std::vector<int> seats;
    std::vector<std::string> inbox;
    PresenceLink link;
    bool alive = true;
};

// A game of three: a program that starts claims its seats.
RoomState Room() {
    RoomState room = NewRoomState(Code, "1.0.0");
    room.players = 3;
    return room;
}

std::string NameOf(int seat) {
    return std::array<std::string, 5>{"", "Ann", "Eve", "Cy",
                                      "Dee"}[static_cast<std::size_t>(seat)];
}

// The programs of a room on a fake clock, each looking at the room every `step` seconds.
struct PresenceRoom {
    MemoryPresenceServer server;
    RoomState room = Room();
    std::vector<std::unique_ptr<Program>> programs;
    double now = 1000;

    Program& Start(char name, std::vector<int> seats, ProgramKind kind = ProgramKind::Terminal) {
        for (const int seat : seats) {
            room.owner[static_cast<std::size_t>(seat)] = "key of seat " + std::to_string(seat);
        }
        programs.push_back(std::make_unique<Program>(server, name, std::move(seats), kind));
        return *programs.back();
    }
    void Run(double seconds, double step = 0.25) {
        for (const double end = now + seconds; now < end; now += step) {
            for (const auto& program : programs) {
                if (program->alive) {
                    KeepPresence(program->presence, program->link, SodiumSeal(), Secret(), room,
                                 program->seats, now);
                }
            }
        }
    }
    PresenceSaid Said(const Program& program, int promptSeat = 0, bool over = false) const {
        return SayPresence(program.presence, room, promptSeat, over, NameOf, now);
    }
    // Runs until `program` is told that Eve has left (the news, or the turn when it is hers);
    // the seconds it took, or -1 after `most`.
    double UntilGone(const Program& program, int seat, double most) {
        for (double waited = 0; waited <= most; waited += 0.25) {
            if (Said(program).gone[static_cast<std::size_t>(seat)]) {
                return waited;
            }
            Run(0.25);
        }
        return -1;
    }
};

TEST(Presence, AFriendKilledIsSaidGoneWithinTheBoundAndBackWhenSheComesAgain) {
    PresenceRoom room;
    Program& ann = room.Start('a', {1});
    Program& eve = room.Start('e', {2});
    room.Start('c', {3});
    room.Run(20);
    EXPECT_EQ(room.Said(ann).news, "");
    EXPECT_EQ(room.Said(ann, 2).turn, "");

    eve.alive = false; // kill -9: no last beat
    const double gone = room.UntilGone(ann, 2, 30);
    // Not before her beats have had the time to come, and well within the ten seconds.
    EXPECT_GE(gone, SilentSeconds - BeatSeconds);
    EXPECT_LE(gone, SilentSeconds + BeatSeconds);
    EXPECT_EQ(room.Said(ann).news, "Eve has left the room; Eve comes back with the same --join");
    // At her own prompt, in place of "waiting for Eve".
    EXPECT_EQ(room.Said(ann, 2).turn, "Eve has left the room; Eve comes back with the same --join");
    EXPECT_EQ(room.Said(ann, 2).news, "");
    // The game over, each leaves when he likes: nothing about coming back.
    EXPECT_EQ(room.Said(ann, -1, true).news, "Eve has left the room");

    Program& again = room.Start('E', {2}); // the same --join: a new run of the program
    room.Run(BeatSeconds);
    EXPECT_EQ(room.Said(ann).news, "Eve is back");
    EXPECT_FALSE(room.Said(ann).gone[2]);
    room.Run(BackSeconds);
    EXPECT_EQ(room.Said(ann).news, "");
    // Eve's program, come back, says nothing of a second machine: the first one had ended.
    EXPECT_EQ(room.Said(again).news, "");
}

// Programs that sleep until a beat comes or their own is due, as the waits for keys and lines
// do: each beats every BeatSeconds, wakes no more often than beats come, and nobody is said
// gone.
TEST(Presence, ProgramsAsleepUntilTheirBeatIsDueStayPresent) {
    PresenceRoom room;
    std::vector<Program*> awake = {&room.Start('a', {1}), &room.Start('e', {2})};
    std::vector<double> due(awake.size(), room.now);
    std::vector<std::vector<double>> beats(awake.size());
    for (int wake = 0; wake < 60; ++wake) {
        const auto next = std::min_element(due.begin(), due.end());
        const auto at = static_cast<std::size_t>(next - due.begin());
        room.now = *next;
        Program& program = *awake[at];
        const std::optional<double> before = program.presence.sentAt;
        KeepPresence(program.presence, program.link, SodiumSeal(), Secret(), room.room,
                     program.seats, room.now);
        if (program.presence.sentAt != before) {
            beats[at].push_back(room.now);
        }
        *next = room.now + SecondsUntilBeat(program.presence, room.now);
        EXPECT_GT(*next, room.now) << "a wait that never sleeps";
        EXPECT_FALSE(room.Said(*awake[0]).gone[2]) << "at " << room.now;
    }
    for (const std::vector<double>& sent : beats) {
        ASSERT_GE(sent.size(), 20u);
        for (std::size_t i = 1; i < sent.size(); ++i) {
            EXPECT_DOUBLE_EQ(sent[i] - sent[i - 1], BeatSeconds);
        }
    }
}

TEST(Presence, NobodyIsSaidGoneWhileThisProgramDoesNotHearItsOwnBeats) {
    PresenceRoom room;
    Program& ann = room.Start('a', {1});
    room.Start('e', {2});
    room.Start('c', {3});
    room.Run(20);
    // The server out of reach, or a gate that carries no beats: every program falls silent.
    room.server.carries = false;
    room.Run(60);
    EXPECT_FALSE(room.Said(ann).gone[2]);
    EXPECT_EQ(room.Said(ann).news, "");
    // Back: the others' beats come again within a beat, and nobody was gone meanwhile.
    room.server.carries = true;
    for (int look = 0; look < 40; ++look) {
        room.Run(0.25);
        ASSERT_EQ(room.Said(ann).news, "") << "after " << look * 0.25 << " s";
    }
}

TEST(Presence, AProgramComeInLateSaysWhoLeftBeforeItCameOnceItHasHeardLongEnough) {
    PresenceRoom room;
    room.Start('a', {1});
    room.Start('c', {3});
    room.room.owner[2] = "Eve's key"; // claimed, and no program of hers is there
    room.Run(20);
    Program& late = room.Start('w', {});
    room.Run(SilentSeconds - 1);
    EXPECT_FALSE(room.Said(late).gone[2]) << "said before Eve's beats had the time to come";
    room.Run(BeatSeconds + 1);
    EXPECT_TRUE(room.Said(late).gone[2]);
    EXPECT_FALSE(room.Said(late).gone[1]);
    EXPECT_FALSE(room.Said(late).gone[3]);
}

TEST(Presence, AProgramThatLeavesSaysSoAtOnce) {
    PresenceRoom room;
    Program& ann = room.Start('a', {1});
    Program& eve = room.Start('e', {2}, ProgramKind::Page);
    room.Run(20);
    LeavePresence(eve.presence, eve.link, SodiumSeal(), Secret());
    eve.alive = false;
    room.Run(0.5);
    EXPECT_EQ(room.Said(ann).news, "Eve has left the room; Eve comes back with the room's link");
}

TEST(Presence, WatchersAreCountedThisOneAmongThem) {
    PresenceRoom room;
    Program& ann = room.Start('a', {1, 3}); // the maker, and the computer's seat 3
    room.Start('e', {2});
    Program& watcher = room.Start('w', {});
    Program& other = room.Start('v', {});
    room.Run(10);
    EXPECT_EQ(room.Said(ann).watching, 2);
    EXPECT_EQ(room.Said(watcher).watching, 2);
    EXPECT_EQ(WatchingText(room.Said(ann).watching), "2 watching");
    EXPECT_FALSE(room.Said(watcher).gone[3]) << "the computer's seat is the maker's program's";
    other.alive = false;
    room.Run(SilentSeconds + 1);
    EXPECT_EQ(room.Said(ann).watching, 1);
    watcher.alive = false;
    room.Run(SilentSeconds + 1);
    EXPECT_EQ(room.Said(ann).watching, 0);
    EXPECT_EQ(WatchingText(0), "");
}

TEST(Presence, ASeatPlayedFromTwoMachinesAtOnceIsSaidToBoth) {
    PresenceRoom room;
    Program& ann = room.Start('a', {1});
    Program& eve = room.Start('e', {2});
    room.Run(10);
    Program& copy = room.Start('E', {2}); // the seat's key copied to a second machine
    room.Run(BeatSeconds + 1);
    const std::string toBoth =
        "this seat is played from another machine too: only one of them may type for it";
    EXPECT_EQ(room.Said(eve).news, toBoth);
    EXPECT_EQ(room.Said(copy).news, toBoth);
    EXPECT_EQ(room.Said(ann).news, "Eve's seat is played from two machines at once");
    // One of them ends: the other plays on alone, and nobody has left.
    copy.alive = false;
    room.Run(SilentSeconds + 1);
    EXPECT_EQ(room.Said(eve).news, "");
    EXPECT_EQ(room.Said(ann).news, "");
    // Killed and started again at once: one machine, whose old beats are still fresh.
    eve.alive = false;
    room.Run(0.5);
    Program& again = room.Start('F', {2});
    for (int look = 0; look < 40; ++look) {
        room.Run(0.25);
        ASSERT_EQ(room.Said(ann).news, "") << "after " << look * 0.25 << " s";
        ASSERT_EQ(room.Said(again).news, "");
    }
}

TEST(Presence, SeveralGoneAreSaidTogether) {
    struct Case {
        std::vector<ProgramKind> kinds; // of Eve (seat 2) and Cy (seat 3), who leave
        bool over;
        std::string news;
    };
    const Case cases[] = {
        {{ProgramKind::Terminal, ProgramKind::Terminal},
         false,
         "Eve and Cy have left the room; each comes back with the same --join"},
        {{ProgramKind::Page, ProgramKind::Page},
         false,
         "Eve and Cy have left the room; each comes back with the room's link"},
        {{ProgramKind::Terminal, ProgramKind::Page},
         false,
         "Eve and Cy have left the room; each comes back with the same --join or the room's link"},
        {{ProgramKind::Terminal, ProgramKind::Page}, true, "Eve and Cy have left the room"},
    };
    for (const Case& c : cases) {
        PresenceRoom room;
        Program& ann = room.Start('a', {1});
        Program& eve = room.Start('e', {2}, c.kinds[0]);
        Program& cy = room.Start('c', {3}, c.kinds[1]);
        room.Run(10);
        eve.alive = false;
        cy.alive = false;
        room.Run(SilentSeconds + BeatSeconds);
        EXPECT_EQ(room.Said(ann, c.over ? -1 : 0, c.over).news, c.news);
    }
}

TEST(Presence, TheGatePassesOnlyBeatsOfTheRoomsWriteKey) {
    const RoomSecret& room = Secret();
    const RoomSecret other = DeriveRoomSecret(SodiumSeal(), "ACE34MNPRW");
    const Beat beat{"AAAAAAAAAAA", ProgramKind::Terminal, {2}, false};
    const std::string gate = PresenceGateSubject(room.subject);
    const std::string good = GateMessage(SodiumSeal(), room, BeatText(beat));
    const auto passed = BeatPassedByGate(SodiumSeal(), gate, good);
    ASSERT_TRUE(passed);
    EXPECT_EQ(passed->subject, PresenceSubject(room.subject));
    EXPECT_EQ(OpenLine(SodiumSeal(), room, passed->sealed), BeatText(beat));
    const std::pair<std::string, std::string> refused[] = {
        {gate, GateMessage(SodiumSeal(), other, BeatText(beat))},      // another room's key
        {PresenceGateSubject(other.subject), good},                    // another room's subject
        {GateSubject(room.subject), good},                             // the lines' gate
        {gate, GateMessage(SodiumSeal(), room, BeatText(beat) + "x")}, // not a beat's length
        {gate, GateMessage(SodiumSeal(), room, std::string(900, 'x'))},
        {gate, good.substr(good.find(' ') + 1)}, // no write key
        {gate + ".x", good},
    };
    for (const auto& [subject, message] : refused) {
        EXPECT_FALSE(BeatPassedByGate(SodiumSeal(), subject, message)) << subject;
    }
    EXPECT_EQ(PresenceSubject("kelvaranthos.room.*"), "");
}

TEST(Presence, BeatsAreReadStrictly) {
    const Beat beats[] = {
        {"AAAAAAAAAAA", ProgramKind::Terminal, {}, false},
        {"b-_9AAAAAAA", ProgramKind::Page, {1, 3, 4}, true},
    };
    for (const Beat& beat : beats) {
        const std::string text = BeatText(beat);
        EXPECT_EQ(text.size(), BeatTextBytes);
        const auto read = ReadBeat(text);
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->program, beat.program);
        EXPECT_EQ(read->kind, beat.kind);
        EXPECT_EQ(read->seats, beat.seats);
        EXPECT_EQ(read->leaving, beat.leaving);
    }
    // Each padded to a beat's length, so that only what it says is refused.
    const std::string refused[] = {
        "HERE AAAAAAAAAAA X 2 here",   // no such kind
        "HERE AAAAAAAAAAA T 5 here",   // no such seat
        "HERE AAAAAAAAAAA T 3.1 here", // seats out of order
        "HERE AAAAAAAAAAA T 1.1 here", // a seat twice
        "HERE AAAAAAAAAAA T 12 here",  // seats not apart
        "HERE AAAAAAAAAAA T  here",    // no seats
        "HERE AAAAAAAA*AA T 1 here",   // not base64url
        "HERE AAAAAAAAAA T 1 here",    // a name too short
        "HERE AAAAAAAAAAA T 1 away",   // neither here nor gone
        "HERE AAAAAAAAAAA T 1 here x", // a word more
        "KEYS AAAAAAAAAAA T 1 here",
    };
    for (std::string text : refused) {
        text.resize(BeatTextBytes, ' ');
        EXPECT_FALSE(ReadBeat(text)) << '"' << text << '"';
    }
    EXPECT_FALSE(ReadBeat("HERE AAAAAAAAAAA T 2 here")) << "not padded";
}

} // namespace
} // namespace kel
