#include "online/RoomLog.h"
#include "journal/KeyFile.h"
#include "online/RecordDigest.h"
#include "online/RoomCode.h"
#include "online/RoomSeal.h"
#include "platform/online/SeatKey.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>

namespace kel {
namespace {

// The lines built here are signed over this code together with their contents, so one signed for
// another code must fail in this room even though its key is right.
const std::string Code = "ACE34MNPRT";
const std::string Version = "1.0.0";

// The seed is one letter repeated 32 times, so a letter gives the same key pair on each run and
// the logs below can name their owners. The result is dereferenced unchecked: the seed has to be
// exactly the length a key takes.
SeatKey KeyOf(char who) {
    return *SeatKeyFromSeed(std::string(32, who));
}

const SeatKey Ann = KeyOf('a');
const SeatKey Bob = KeyOf('b');
const SeatKey Cy = KeyOf('c');
const SeatKey Di = KeyOf('d');

// The code is a parameter so that a case can sign a claim for another room and still put it in
// this one's log.
std::string Claim(const SeatKey& key, int seat, const std::string& code = Code) {
    return ClaimLine(code, seat, key.publicKey, Signer(key));
}

// The text is in the key file's notation and is dereferenced unchecked, so it must be readable.
// Cases that need unreadable keys, such as "\q", go through Signed, which takes the payload as it
// is.
std::string Keys(const SeatKey& key, int seat, std::int64_t index, const std::string& text) {
    return KeysLine(Code, seat, index, *KeysOfLineText(text), Signer(key));
}

// Sets the digest as a number and leaves its text form to DigestLine; a malformed digest text has
// to be made with Signed.
std::string Digest(const SeatKey& key, int seat, std::int64_t index, std::uint64_t digest) {
    return DigestLine(Code, seat, index, digest, Signer(key));
}

// A well-formed line of `kind` signed by `key` for `seat`.
std::string Signed(const SeatKey& key, const std::string& kind, int seat, std::int64_t index,
                   const std::string& payload) {
    // The signature starts empty because it is made from the line's other fields and filled in
    // after. The signed text cannot depend on it, since a reader builds the same text from a line
    // that already carries one.
    SignedLine line{kind, seat, index, {}, payload};
    line.signature = Sign(key, SignedText(Code, line));
    return EncodeSignedLine(line);
}

// The same line with `index` in place of its own, under the old signature.
std::string Reindexed(const std::string& encoded, std::int64_t index) {
    // The index is part of what was signed, so the changed line still parses but no longer
    // verifies. This is how a true line copied to a later prompt looks to a reader.
    SignedLine line = *ParseSignedLine(encoded);
    line.index = index;
    return EncodeSignedLine(line);
}

// Joins the keys in journal notation, so a taken line can be compared with the plain text in a
// case's `taken`.
std::string KeyText(const KeyLine& line) {
    std::string text;
    for (const std::string& key : line.keys) {
        text += JournalText(key);
    }
    return text;
}

// One log and what must come of it. The defaulted fields at the end let most cases leave them out;
// the initialisers are positional, so a new field belongs at the end, with a default.
struct LogCase {
    std::string name;
    std::vector<std::string> log;
    std::vector<int> prompts;            // the seat of each prompt the game reaches, in order
    std::vector<std::string> taken;      // the key text the game reads at them
    // Indexed by the seat's own number, so element 0 is unused. A null pointer means nobody holds
    // the seat, which the test compares as an empty public key.
    std::array<const SeatKey*, 5> owner; // by seat
    std::string problem;                 // part of the reason the client stops; empty: none
    int self = 0;                        // the seat this client plays; 0: it watches
    std::string notice = {};             // what the players hear of the room; empty: nothing
    int players = 0;                     // the game's number of players, once it knows it
    std::size_t playersFrom = 0;         // the line of the log from which it knows them
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure, instead of
// dumping the bytes of the struct.
void PrintTo(const LogCase& c, std::ostream* out) {
    *out << c.name;
}

// Each case holds its own complete log, so they can run in any order. Where a problem or notice is
// given, it is a part of the expected text, not the whole of it.
std::vector<LogCase> LogCases() {
    const std::string made = RoomMadeLine(Version);
    return {
        {"ClaimsThenLinesOfEachSeat",
         {made, Claim(Ann, 1), Claim(Bob, 2), Keys(Ann, 1, 0, "123"), Keys(Ann, 1, 1, "2"),
          Keys(Bob, 2, 2, "Bob"), Keys(Ann, 1, 3, "7L")},
         {1, 1, 2, 1},
         {"123", "2", "Bob", "7L"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         ""},
        {"FirstClaimOfASeatWins",
         {made, Claim(Ann, 1), Claim(Bob, 2), Claim(Cy, 2), Keys(Cy, 2, 0, "Cy"),
          Keys(Bob, 2, 0, "Bob")},
         {2},
         {"Bob"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         ""},
        {"ClaimSignedByAnotherKeyOrForAnotherRoomCountsForNothing",
         {made,
          [] {
              // The payload names Ann's key while Cy signs: a claim has to be signed by the very
              // key it claims the seat for, or anyone could seat somebody else. Seat 1 must then
              // still be free for Bob's later claim.
              SignedLine line{"CLAIM", 1, 0, {}, Base64Url(Ann.publicKey)};
              line.signature = Sign(Cy, SignedText(Code, line));
              return EncodeSignedLine(line);
          }(),
          Claim(Cy, 1, "ACE34MNPRW"), Claim(Bob, 1)},
         {},
         {},
         {nullptr, &Bob, nullptr, nullptr, nullptr},
         ""},
        {"ForgedLineIsIgnored",
         {made, Claim(Ann, 1), Claim(Bob, 2), Signed(Cy, "KEYS", 2, 0, "Mallory"),
          Keys(Bob, 2, 0, "Bob")},
         {2},
         {"Bob"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         ""},
        {"LineOfAnUnclaimedSeatIsIgnored",
         {made, Claim(Ann, 1), Signed(Cy, "KEYS", 3, 0, "Cy"), Keys(Ann, 1, 0, "1")},
         {1},
         {"1"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         ""},
        {"LineForTheWrongSeatIsPassedOver",
         {made, Claim(Ann, 1), Claim(Bob, 2), Keys(Bob, 2, 0, "early"), Keys(Ann, 1, 0, "1"),
          Keys(Bob, 2, 1, "Bob")},
         {1, 2},
         {"1", "Bob"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         ""},
        {"SignedLineMovedToAnotherPlaceIsIgnored",
         {made, Claim(Ann, 1), Keys(Ann, 1, 0, "1"), Reindexed(Keys(Ann, 1, 0, "1"), 1),
          Keys(Ann, 1, 1, "2")},
         {1, 1},
         {"1", "2"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         ""},
        {"OldLineSentAgainIsPassedOver",
         {made, Claim(Ann, 1), Keys(Ann, 1, 0, "1"), Keys(Ann, 1, 0, "1"), Keys(Ann, 1, 1, "2")},
         {1, 1},
         {"1", "2"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         ""},
        {"JunkBytesAreIgnored",
         {made, Claim(Ann, 1), std::string("\0\xff\x80 KEYS", 8), "", "ROOM 1.0.0",
          "KEYS 1 0 short 1", "KEYS 5 0 " + std::string(86, 'A') + " 1",
          "KEYS 1 00 " + std::string(86, 'A') + " 1", std::string(5000, 'K'),
          "CLAIM 1 0 " + std::string(86, '*') + " x", Keys(Ann, 1, 0, "1")},
         {1},
         {"1"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         ""},
        {"RoomOfAnotherVersion",
         {RoomMadeLine("0.9.0"), Claim(Ann, 1), Keys(Ann, 1, 0, "1")},
         {1},
         {},
         {},
         "version 0.9.0"},
        {"RoomWithoutItsBeginning",
         {Claim(Ann, 1), Keys(Ann, 1, 0, "1")},
         {1},
         {},
         {},
         "no beginning"},
        // Lines that a seat's own program never writes: ignored, and said.
        {"OwnersLineOfAnUnknownKind",
         {made, Claim(Ann, 1), Claim(Bob, 2), Signed(Bob, "NEWS", 2, 0, "hello"),
          Keys(Ann, 1, 0, "1")},
         {1},
         {"1"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         "",
         0,
         "seat 2 sent a line this program cannot read; ignored"},
        {"UnknownKindFromNobodyIsIgnored",
         {made, Claim(Ann, 1), Signed(Cy, "CHAT", 1, 0, "hello"), Keys(Ann, 1, 0, "1")},
         {1},
         {"1"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         ""},
        {"OwnersKeysThatCannotBeRead",
         {made, Claim(Ann, 1), Signed(Ann, "KEYS", 1, 0, "\\q"), Keys(Ann, 1, 0, "1")},
         {1},
         {"1"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         "",
         0,
         "seat 1 sent a line"},
        {"OwnersKeysHoldingAnEnterOrABreak",
         {made, Claim(Ann, 1), Signed(Ann, "KEYS", 1, 0, "12\\x0D3"),
          Signed(Ann, "KEYS", 1, 0, "12\\e"), Keys(Ann, 1, 0, "1")},
         {1},
         {"1"},
         {nullptr, &Ann, nullptr, nullptr, nullptr},
         "",
         0,
         "seat 1 sent a line"},
        {"OwnersDigestThatCannotBeRead",
         {made, Claim(Ann, 1), Claim(Bob, 2), Keys(Ann, 1, 0, "1"),
          Signed(Bob, "DIGEST", 2, 1, "bad"), Signed(Bob, "DIGEST", 2, 1, "000000000000065G"),
          Keys(Ann, 1, 1, "2")},
         {1, 1},
         {"1", "2"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         "",
         1,
         "seat 2 sent a line"},
        // A seat claimed beyond the game's players, by anyone: whatever it signs counts for
        // nothing, even a digest that no game has while the game's own other seat is silent.
        {"SeatsTheGameDoesNotHaveCountForNothing",
         {made, Claim(Ann, 1), Claim(Bob, 2), Claim(Cy, 3), Keys(Ann, 1, 0, "1"),
          Digest(Cy, 3, 1, 0xbad), Signed(Cy, "NEWS", 3, 1, "x"), Keys(Cy, 3, 1, "9"),
          Keys(Ann, 1, 1, "2"), Keys(Ann, 1, 2, "3"), Keys(Ann, 1, 3, "4"), Keys(Ann, 1, 4, "5")},
         {1, 1, 1, 1, 1},
         {"1", "2", "3", "4", "5"},
         {nullptr, &Ann, &Bob, &Cy, nullptr},
         "",
         1,
         "",
         2,
         4},
        // Once the game knows it has two players, nobody can claim seat 3.
        {"AClaimBeyondThePlayersCountsForNothing",
         {made, Claim(Ann, 1), Claim(Bob, 2), Claim(Cy, 3), Claim(Di, 4)},
         {},
         {},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         "",
         1,
         "",
         2},
        // Of two games that part, neither can tell which is right: both stop.
        {"DigestOfTheOnlyOtherSeatDiffers",
         {made, Claim(Ann, 1), Claim(Bob, 2), Keys(Ann, 1, 0, "1"), Digest(Bob, 2, 1, 0xbad)},
         {1},
         {"1"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         "differs from seat 2",
         1},
        {"DigestOfOneSeatDiffersFromTwoThatAgree",
         {made, Claim(Ann, 1), Claim(Bob, 2), Claim(Cy, 3), Keys(Ann, 1, 0, "1"),
          Digest(Bob, 2, 1, 0xbad), Digest(Cy, 3, 1, 101)},
         {1},
         {"1"},
         {nullptr, &Ann, &Bob, &Cy, nullptr},
         "",
         1},
        {"OnlyThisGameDiffers",
         {made, Claim(Ann, 1), Claim(Bob, 2), Claim(Cy, 3), Keys(Ann, 1, 0, "1"),
          Digest(Bob, 2, 1, 0xbad), Digest(Cy, 3, 1, 0xbad)},
         {1},
         {"1"},
         {nullptr, &Ann, &Bob, &Cy, nullptr},
         "differs from seat 2",
         1},
        // A seat that never says waits three lines, then counts for nothing.
        {"DifferingDigestWithASilentSeat",
         {made, Claim(Ann, 1), Claim(Bob, 2), Claim(Cy, 3), Keys(Ann, 1, 0, "1"),
          Digest(Bob, 2, 1, 0xbad), Keys(Ann, 1, 1, "2"), Keys(Ann, 1, 2, "3"),
          Keys(Ann, 1, 3, "4")},
         {1, 1, 1, 1},
         {"1", "2", "3", "4"},
         {nullptr, &Ann, &Bob, &Cy, nullptr},
         "differs from seat 2",
         1},
        {"ForgedDigestIsIgnored",
         {made, Claim(Ann, 1), Claim(Bob, 2), Keys(Ann, 1, 0, "1"),
          Signed(Cy, "DIGEST", 2, 1, "0000000000000bad")},
         {1},
         {"1"},
         {nullptr, &Ann, &Bob, nullptr, nullptr},
         ""},
    };
}

// Carries no state of its own; it only binds the table's type to the test, and each case starts
// from a new RoomState.
class RoomLogCase : public testing::TestWithParam<LogCase> {};

// The game here stands for every client: at the prompt after N lines its record's digest is
// 100 + N, so a digest of 0xbad differs from it.
TEST_P(RoomLogCase, GameReadsTheLinesThatCount) {
    const LogCase& c = GetParam();
    RoomState room = NewRoomState(Code, Version);
    room.self = c.self;
    // The whole log is read before the first prompt, as for a client that joins late. Lines for
    // later prompts must therefore be kept until the game gets to them, and not be judged only
    // against the prompt now open.
    for (std::size_t read = 0; read < c.log.size(); ++read) {
        // Set before the line at this index is read, so that line is already judged by the number
        // of players. With the default 0 it holds from the opening line on, and claims of seats 3
        // and 4 are refused in a game of two.
        if (read == c.playersFrom) {
            room.players = c.players;
        }
        ReadRoomLine(room, c.log[read], Verifier());
    }
    std::vector<std::string> taken;
    for (const int seat : c.prompts) {
        // The digest is noted before the line is taken, because it describes the record at the
        // prompt with index `taken`. At the first prompt that is 100 for index 0; once one line is
        // taken it is 101 for index 1, which is what an agreeing seat sends in the cases.
        NoteOwnDigest(room, room.taken, 100u + static_cast<std::uint64_t>(room.taken));
        // A room with a problem gives the game no more lines, so `taken` in such a case ends at
        // the prompt where the problem shows.
        if (!room.problem.empty()) {
            break;
        }
        // An empty result means the line for this prompt has not come. The whole log has been read
        // by now, so waiting would be endless and the walk ends here.
        const auto line = TakeKeyLine(room, seat);
        if (!line) {
            break;
        }
        taken.push_back(KeyText(*line));
    }
    // The prompt after the last line taken needs its digest too. In
    // DigestOfTheOnlyOtherSeatDiffers the game has one prompt, and Bob's digest is for index 1:
    // without this call the game's own 101 would never be compared with his 0xbad. With a silent
    // seat, the digest at index 1 is settled only when four lines have been taken.
    NoteOwnDigest(room, room.taken, 100u + static_cast<std::uint64_t>(room.taken));
    EXPECT_EQ(taken, c.taken);
    // No problem is checked as an exact empty string, since searching for an empty text would
    // succeed whatever the room said. The notice below is treated the same way.
    if (c.problem.empty()) {
        EXPECT_EQ(room.problem, "");
    } else {
        EXPECT_NE(room.problem.find(c.problem), std::string::npos) << room.problem;
    }
    if (c.notice.empty()) {
        EXPECT_EQ(room.notice, "");
    } else {
        EXPECT_NE(room.notice.find(c.notice), std::string::npos) << room.notice;
    }
    // Owners are checked for all seats, so a claim wrongly accepted for a seat that the case does
    // not otherwise use fails as well.
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        const SeatKey* owner = c.owner[static_cast<std::size_t>(seat)];
        EXPECT_EQ(room.owner[static_cast<std::size_t>(seat)], owner ? owner->publicKey : "")
            << "seat " << seat;
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, RoomLogCase, testing::ValuesIn(LogCases()),
                         [](const testing::TestParamInfo<LogCase>& param) {
                             // The name becomes part of the test's name, so it must be unique in
                             // the table and made of letters and digits, without spaces or dashes.
                             return param.param.name;
                         });

TEST(RoomLog, LineNotYetCameLeavesTheGameWaiting) {
    RoomState room = NewRoomState(Code, Version);
    for (const std::string& line : {RoomMadeLine(Version), Claim(Ann, 1), Claim(Bob, 2)}) {
        ReadRoomLine(room, line, Verifier());
    }
    // Asking too early must change nothing: Bob's line for index 0, read next, is still the one
    // that the same prompt takes, and `taken` becomes 1, not 2.
    EXPECT_FALSE(TakeKeyLine(room, 2));
    ReadRoomLine(room, Keys(Bob, 2, 0, "Bob"), Verifier());
    ASSERT_TRUE(TakeKeyLine(room, 2));
    EXPECT_EQ(room.taken, 1);
    // Seats 1 and 2 are claimed, so 3 is the lowest left. Both this and SeatOf use 0 for "no
    // seat", which works because seats count from 1.
    EXPECT_EQ(FirstFreeSeat(room), 3);
    EXPECT_EQ(SeatOf(room, Bob.publicKey), 2);
    EXPECT_EQ(SeatOf(room, Cy.publicKey), 0);
    room.players = 2;
    EXPECT_EQ(FirstFreeSeat(room), 0) << "a game of two has no seat 3";
}

// Whatever arrives on the subject, reading it neither crashes nor stops the room.
TEST(RoomLog, RandomBytesNeverStopTheRoom) {
    // A fixed seed makes the same 20000 inputs on each run, so a failure can be repeated.
    std::mt19937 random(19);
    RoomState room = NewRoomState(Code, Version);
    ReadRoomLine(room, RoomMadeLine(Version), Verifier());
    ReadRoomLine(room, Claim(Ann, 1), Verifier());
    // Starting from a valid line for the open prompt gets the damaged ones further into the reader
    // than pure noise would, past the kind and the seat to the signature.
    const std::string good = Keys(Ann, 1, 0, "1");
    for (int i = 0; i < 20000; ++i) {
        std::string bytes = good;
        // The length runs from 0 to seven bytes more than the good line; a longer one is filled up
        // with zero bytes.
        bytes.resize(random() % (good.size() + 8));
        // The test is `>= 0`, so a draw of 0 to 3 replaces one to four bytes, and at least one is
        // written unless the text is empty.
        for (int flips = static_cast<int>(random() % 4); flips >= 0; --flips) {
            if (!bytes.empty()) {
                bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
            }
        }
        ReadRoomLine(room, bytes, Verifier());
    }
    EXPECT_EQ(room.problem, "");
    // Ann does hold seat 1, so a damaged line that passed for hers would be kept here for the
    // prompt with index 0.
    EXPECT_TRUE(room.waiting.empty());
}

TEST(RoomLog, LinesSurviveTheirEncoding) {
    // These are keys that could break a line's text: a space, which separates the fields, the
    // backslash that starts an escape, a control character and a two-byte key beginning with a
    // zero byte. That last one needs its length given, or the string would end at the zero.
    const std::vector<std::string> keys = {"a", " ", "\\", "\b", std::string("\0\x48", 2), "~"};
    const std::string encoded = KeysLine(Code, 3, 41, keys, Signer(Cy));
    const auto line = ParseSignedLine(encoded);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->kind, "KEYS");
    EXPECT_EQ(line->seat, 3);
    EXPECT_EQ(line->index, 41);
    EXPECT_EQ(KeysOfLineText(line->payload), keys);
    // The reader rebuilds the signed text from the parsed line and the code it knows. The code is
    // not written in the line, yet the same line fails under another room's code.
    EXPECT_TRUE(VerifyEd25519(Cy.publicKey, SignedText(Code, *line), line->signature));
    EXPECT_FALSE(VerifyEd25519(Cy.publicKey, SignedText("ACE34MNPRW", *line), line->signature));
    // Encoding the parsed line gives the same bytes again, so parsing drops nothing and a line has
    // one spelling.
    EXPECT_EQ(EncodeSignedLine(*line), encoded);
}

TEST(RoomLog, Base64UrlHasOneTextForEachByteString) {
    // The lengths 0 to 4 cover each remainder of a division by three, which decides how many
    // symbols the last group has.
    for (const std::string bytes : {"", "f", "fo", "foo", "\xff\xfe\xfd\xfc"}) {
        EXPECT_EQ(FromBase64Url(Base64Url(bytes)), bytes);
    }
    // The bits 11111011 11111111 split into 62, 63 and, with two zero bits added, 60: the symbols
    // "-", "_" and "8". No "=" follows.
    EXPECT_EQ(Base64Url("\xfb\xff"), "-_8");
    // "Zh" would decode to "f" like "Zg", but its unused low bits are not zero; accepting it would
    // give one byte string two texts. A lone "Z" has six bits, too few for a byte. The others hold
    // padding, symbols of the ordinary Base64 alphabet, or a space.
    for (const char* text : {"Zh", "Zm9=", "Z", "Zm+v", "Zm/v", "Zm9v Zg"}) {
        EXPECT_EQ(FromBase64Url(text), std::nullopt) << text;
    }
}

TEST(RoomCode, TypedCodesAreReadStrictly) {
    // Small letters are accepted, and one dash or space exactly between the halves of five.
    // Anything else is refused rather than repaired, a space at the end included.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"ACE34MNPRT", "ACE34MNPRT"},   {"ace34-mnprt", "ACE34MNPRT"},
        {"ACE34 MNPRT", "ACE34MNPRT"},  {"ACE3-4MNPRT", std::nullopt},
        {"ACE34--MNPRT", std::nullopt}, {"ACE34MNPR", std::nullopt},
        {"ACE34MNPRTA", std::nullopt},  {"ACE34MNPRO", std::nullopt}, // O looks like 0
        {"ACE34MNPR1", std::nullopt},   {"ACE34MNPR*", std::nullopt},
        {"ACE34MNPR>", std::nullopt},   {"ACE34.NPRT", std::nullopt},
        {"ACE34MNPRT ", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& [typed, code] : cases) {
        EXPECT_EQ(ParseRoomCode(typed), code) << typed;
    }
    // The dash stands where ParseRoomCode allows one, so a code can be typed back just as it is
    // shown.
    EXPECT_EQ(ShownRoomCode("ACE34MNPRT"), "ACE34-MNPRT");
}

TEST(RoomCode, AMistypedCodeSaysWhatIsWrong) {
    // The expected texts are beginnings of the message. In "ABCDE-12345" the letters A, C and E
    // and the digits 3 and 4 are valid, so the message names just the other five, in the order
    // typed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ace34-mnprt", ""},
        {"ABCDE-12345", "it holds B, D, 1, 2 and 5, which are not among a code's symbols (3 4 6"},
        {"ACE34-MNPR", "it has 9 symbols where a code has 10"},
        {"ACE34MNPRTA", "it has 11 symbols where a code has 10"},
        {" ACE34-MNPRT ", "it has spaces around it"},
        {"ACE34MNPRO", "it holds O, which is not among"},
        {"ACE3-4MNPRT", "only one dash or space may stand between its two halves of five"},
        {"", "there is no code"},
    };
    for (const auto& [typed, problem] : cases) {
        const std::string said = RoomCodeProblem(typed);
        // An accepted code must give exactly an empty message. The prefix check below could not
        // tell, as an empty prefix matches any text.
        if (problem.empty()) {
            EXPECT_EQ(said, "") << typed;
        } else {
            // `rfind` with position 0 looks at the start only, so this asks whether the message
            // begins with the expected text.
            EXPECT_EQ(said.rfind(problem, 0), 0U) << typed << ": " << said;
        }
    }
}

// What a stranger who lists every subject and reads every message sees of a room: a subject
// that is a digest of its code, and lines that open with its key only.
TEST(RoomSeal, SubjectAndLinesSayNothingOfTheCode) {
    const SealPrimitives box = SodiumSeal();
    const RoomSecret room = DeriveRoomSecret(box, "ACE34MNPRT");
    const RoomSecret other = DeriveRoomSecret(box, "ACE34MNPRW");
    // Deriving twice from one code gives the same subject, which is how players who share nothing
    // but the code meet in one room.
    EXPECT_EQ(DeriveRoomSecret(box, "ACE34MNPRT").subject, room.subject);
    // "kelvaranthos.room.D.DIGITS", D the first of the digits again (its stream's token).
    ASSERT_EQ(room.subject.size(), std::string("kelvaranthos.room.").size() + 2 + 32);
    // The fixed prefix is 18 characters long: the stream's token is at 18, its dot at 19, and the
    // 32 digits start at 20.
    EXPECT_EQ(room.subject.substr(18, 2), room.subject.substr(20, 1) + ".");
    EXPECT_EQ(room.subject.find_first_not_of("0123456789abcdef", 20), std::string::npos);
    EXPECT_EQ(room.subject.find("ACE34"), std::string::npos);
    EXPECT_NE(room.subject, other.subject);
    EXPECT_NE(room.key, other.key);
    const std::string line = Claim(Ann, 1);
    const std::string sealed = SealLine(box, room, line);
    EXPECT_EQ(sealed.find("CLAIM"), std::string::npos);
    EXPECT_NE(sealed, SealLine(box, room, line)); // a nonce of its own each time
    EXPECT_EQ(OpenLine(box, room, sealed), line);
    EXPECT_EQ(OpenLine(box, other, sealed), std::nullopt);
    std::string tampered = sealed;
    // The choice between the two letters makes sure the symbol really changes, whatever was there;
    // writing a fixed one could leave the line intact.
    tampered[40] = tampered[40] == 'A' ? 'B' : 'A';
    EXPECT_EQ(OpenLine(box, room, tampered), std::nullopt);
    // The plain line is among the junk: a signed line that was never sealed must not be read as if
    // it had been.
    for (const std::string& junk : {std::string(), line, std::string(40, 'A'),
                                    std::string("\0\xff", 2), std::string(4000, 'A')}) {
        EXPECT_EQ(OpenLine(box, room, junk), std::nullopt) << junk.size();
    }
    // Ties the two limits together: the longest line allowed must seal to exactly the longest
    // sealed size, or a reader's limit would turn away lines that a writer may send.
    const std::string longest = SealLine(box, room, std::string(MaxRoomLineBytes, 'K'));
    EXPECT_EQ(longest.size(), MaxSealedLineBytes());
}

// Each room is in the stream of its subject's first digit, which every subject of the room
// (its lines', its gate's) leads back to; a subject whose stream token is not its first digit
// is no room's, so no message goes to a stream that does not keep its room.
TEST(RoomSeal, EveryRoomIsInTheStreamOfItsFirstDigit) {
    const SealPrimitives box = SodiumSeal();
    const RoomSecret room = DeriveRoomSecret(box, "ACE34MNPRT");
    const std::vector<RoomStream> streams = RoomStreams();
    ASSERT_EQ(streams.size(), static_cast<std::size_t>(RoomStreamCount));
    const std::string digits = room.subject.substr(20);
    const std::string stream = RoomStreamOf(room.subject);
    // Stream names have the digit as a capital where subjects have it small. The cast to unsigned
    // char is needed because `toupper` is undefined for negative values.
    EXPECT_EQ(stream, std::string("KELVARANTHOS_ROOMS_") +
                          static_cast<char>(std::toupper(static_cast<unsigned char>(digits[0]))));
    for (const std::string& subject : {KeysSubject(room.subject), DigestsSubject(room.subject),
                                       LinesSubjectOfGate(GateSubject(room.subject), true)}) {
        EXPECT_EQ(RoomStreamOf(subject), stream) << subject;
        EXPECT_EQ(RoomOfLines(subject).room, room.subject) << subject;
    }
    EXPECT_EQ(GateSubject(room.subject), "kelvaranthos.gate." + digits);
    EXPECT_EQ(RoomSubjectOfGate(GateSubject(room.subject)), room.subject);
    // Every first digit has one stream, whose subjects hold that digit's rooms and no other's.
    for (const char digit : std::string("0123456789abcdef")) {
        // The other 31 digits differ from the first, so a stream chosen by any digit but the first
        // would be the wrong one. For 0 they are ones, otherwise zeros.
        const std::string subject = "kelvaranthos.room." + std::string(1, digit) + "." + digit +
                                    std::string(31, digit == '0' ? '1' : '0');
        const std::string name = RoomStreamOf(subject);
        const auto kept = std::find_if(streams.begin(), streams.end(),
                                       [&](const RoomStream& s) { return s.name == name; });
        ASSERT_NE(kept, streams.end()) << subject;
        // In a NATS subject each `*` stands for exactly one token: here the room's digits and one
        // token after them.
        EXPECT_EQ(kept->subjects, "kelvaranthos.room." + std::string(1, digit) + ".*.*");
        // JetStream does not let two streams hold overlapping subjects, so no second entry may
        // have the same ones.
        EXPECT_EQ(std::count_if(streams.begin(), streams.end(),
                                [&](const RoomStream& s) { return s.subjects == kept->subjects; }),
                  1);
        EXPECT_FALSE(GateSubject(subject).empty()) << subject;
    }
    // Any digit other than the room's own will do, so "f" is used unless the room already starts
    // with it.
    const std::string other = digits[0] == 'f' ? "e" : "f";
    for (const std::string& subject : {
             "kelvaranthos.room." + other + "." + digits, // another digit's stream token
             "kelvaranthos.room." + digits,               // no stream token
             "kelvaranthos.room." + digits.substr(0, 1) + "." + digits + "0",
             "kelvaranthos.room.A." + digits, // capitals are no subject's digits
             std::string("kelvaranthos.room.*.*"),
         }) {
        EXPECT_EQ(GateSubject(subject), "") << subject;
        EXPECT_EQ(RoomOfLines(KeysSubject(subject)).room, "") << subject;
        // The subject with one digit too many has the right stream token, so what RoomStreamOf
        // says of it is left open here; it must still have no gate and no room. The others lack
        // that token and must have no stream.
        if (subject.substr(18, 2) != digits.substr(0, 1) + ".") {
            EXPECT_EQ(RoomStreamOf(subject), "") << subject;
        }
    }
}

TEST(RoomCode, EverySymbolIsEquallyLikely) {
    // Bytes of 240 and over would favour the first symbols, so they are skipped.
    const std::vector<std::uint8_t> bytes = {240, 255, 0, 19, 20, 239, 1, 2, 3, 4, 5, 6, 7};
    // There are 20 symbols and a byte picks one by its remainder. 240 and 255 are skipped; 0, 19,
    // 20 and 239 give 3, Y, 3, Y; 1 to 6 give 4, 6, 7, 9, A, C. The tenth symbol ends the code,
    // and the 7 is left over.
    EXPECT_EQ(RoomCodeFromBytes(bytes), "3Y3Y4679AC");
    // Nine usable bytes make nine symbols at most, so there is no code rather than a short one.
    EXPECT_EQ(RoomCodeFromBytes(std::vector<std::uint8_t>(9, 0)), std::nullopt);
    std::mt19937 random(7);
    std::vector<std::uint8_t> many(200000);
    for (auto& byte : many) {
        byte = static_cast<std::uint8_t>(random());
    }
    std::array<int, 256> seen{};
    // Each code gets 32 bytes of its own for its ten symbols, which leaves ample room for skipped
    // ones. That makes 6250 codes and 62500 symbols, or 3125 for each of the 20.
    for (std::size_t start = 0; start + 32 <= many.size(); start += 32) {
        const auto code = RoomCodeFromBytes(std::span(many).subspan(start, 32));
        ASSERT_TRUE(code);
        // A drawn code must also be one that a player can type, so the drawing and the reading
        // have to agree on the symbols.
        EXPECT_EQ(ParseRoomCode(*code), code);
        for (const char symbol : *code) {
            ++seen[static_cast<unsigned char>(symbol)];
        }
    }
    for (const char symbol : RoomCodeSymbols) {
        // About 3125 each; a symbol favoured by the skipped bytes would have 3600.
        EXPECT_NEAR(seen[static_cast<unsigned char>(symbol)], 3125, 300) << symbol;
    }
}

TEST(RecordDigest, EveryPartOfTheRecordCounts) {
    const GameState start;
    const std::uint64_t digest = RecordDigest(start);
    // Each change touches one part of the record, some at the far end of an array, so a digest
    // that left out a field or stopped short of the last element would come out unchanged.
    const std::vector<std::function<void(GameState&)>> changes = {
        [](GameState& g) { g.Galaxy[5][6] = Star; },
        [](GameState& g) { g.CompanyName[2] = "x"; },
        [](GameState& g) { g.SharePrice[1] = 100.5f; },
        [](GameState& g) { g.PlayerName[1] = "Ann"; },
        [](GameState& g) { g.Cash[4] = 1; },
        [](GameState& g) { g.Holdings[2][3] = 1; },
        [](GameState& g) { g.currentPlayer = 2; },
        [](GameState& g) { g.turnNumber = 1; },
        [](GameState& g) { g.OfferColumn[5] = 1; },
        [](GameState& g) { g.columnLetters = "A"; },
        [](GameState& g) { g.random.state = 1; },
        [](GameState& g) {
            g.PlayerName[1] = "AB";
            g.PlayerName[2] = "C";
        },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A new record for each change, so that an earlier change cannot hide one that the digest
        // misses.
        GameState changed;
        changes[i](changed);
        EXPECT_NE(RecordDigest(changed), digest) << "change " << i;
    }
    // Both records have the names "ABC" when run together. The digests differ only if the digest
    // also takes in where each string ends.
    GameState split;
    split.PlayerName[1] = "A";
    split.PlayerName[2] = "BC";
    GameState joined;
    joined.PlayerName[1] = "AB";
    joined.PlayerName[2] = "C";
    EXPECT_NE(RecordDigest(split), RecordDigest(joined));
    // Two records built alike must agree, since clients compare digests of records they each built
    // themselves; nothing such as an address in memory may enter.
    EXPECT_EQ(RecordDigest(GameState{}), digest);
}

} // namespace
} // namespace kel
