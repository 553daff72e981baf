/*
 * Works out which programs still play or watch a room from short sealed beats that they send.
 * KeepPresence makes one round: it takes the messages that have come, notes the beats in the
 * shared Presence, judges the seats and sends this program's own beat when it is due. SayPresence
 * then reads that state and puts it into words. Silence counts against the others only while this
 * program hears its own beats come back, as otherwise its own link may be the silent one. The
 * times passed as `now` must come from one clock.
 */
#include "online/Presence.h"

#include "online/RoomCode.h"

#include <algorithm>

namespace kel {

namespace {

// Programs not heard for this long are forgotten, and at most this many are remembered: a
// code holder who sends beats of ever new programs fills nothing.
constexpr double ForgottenSeconds = 60;
constexpr std::size_t MostPrograms = 64;
constexpr std::size_t ProgramNameLength = 11; // 8 random bytes in base64url

// Two spaces together give an empty word rather than being skipped, so ReadBeat refuses a beat
// with a gap in it. The words are views into `text`.
std::vector<std::string_view> Words(std::string_view text) {
    std::vector<std::string_view> words;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        words.push_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    return words;
}

// Seats are single digits at the even places with dots between, in rising order, so none can be
// named twice: "1.2" gives 1 and 2, while "2.1", "1.1" and "12" are refused. "-" gives an empty
// list, which is a valid answer; a bad word gives nothing. RoomSeats must stay below 10 for this
// form.
std::optional<std::vector<int>> SeatsOfWord(std::string_view word) {
    std::vector<int> seats;
    if (word == "-") {
        return seats;
    }
    for (std::size_t at = 0; at < word.size(); at += 2) {
        const int seat = word[at] - '0';
        const bool joined = at + 1 == word.size() || word[at + 1] == '.';
        if (seat < 1 || seat > RoomSeats || !joined || (!seats.empty() && seat <= seats.back())) {
            return std::nullopt;
        }
        seats.push_back(seat);
    }
    return seats.empty() ? std::nullopt : std::optional(seats);
}

bool Plays(const std::vector<int>& seats, int seat) {
    return std::find(seats.begin(), seats.end(), seat) != seats.end();
}

bool HeardNow(const HeardProgram& program, double now) {
    return !program.leaving && now - program.last <= SilentSeconds;
}

// Whether two programs have played one seat at once: each was heard after the other's first
// beat. A program killed and started again is not, for the new one begins after the old ends.
bool AtOnce(const HeardProgram& a, const HeardProgram& b) {
    // With a heard from 0 to 50 and b from 40 to 90, both 50 > 40 and 90 > 0 hold. Had b begun at
    // 55, 50 > 55 would fail.
    return a.last > b.first && b.last > a.first;
}

// Age goes first, then the count: above the limit, the program heard longest ago is dropped. A
// reference into `programs` may be dead after this call.
void Forget(Presence& presence, double now) {
    std::erase_if(presence.programs,
                  [&](const auto& heard) { return now - heard.second.last > ForgottenSeconds; });
    while (presence.programs.size() > MostPrograms) {
        auto oldest = std::min_element(
            presence.programs.begin(), presence.programs.end(),
            [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
        presence.programs.erase(oldest);
    }
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    }
    return text;
}

std::string WayBack(ProgramKind kind) {
    return kind == ProgramKind::Page ? "the room's link" : "the same --join";
}

// `seats` must name at least one seat, as the wording and front() depend on it. Once the game is
// over the way back is left out. If pages and terminals are both among the gone, both ways back
// are named.
std::string GoneText(const Presence& presence, const std::vector<int>& seats, bool over,
                     const std::function<std::string(int)>& nameOf) {
    std::vector<std::string> names;
    bool pages = false;
    bool terminals = false;
    for (const int seat : seats) {
        names.push_back(nameOf(seat));
        const bool page = presence.seats[static_cast<std::size_t>(seat)].kind == ProgramKind::Page;
        pages = pages || page;
        terminals = terminals || !page;
    }
    std::string text = Joined(names) + (names.size() == 1 ? " has" : " have") + " left the room";
    if (over) {
        return text;
    }
    if (names.size() == 1) {
        return text + "; " + names.front() + " comes back with " +
               WayBack(presence.seats[static_cast<std::size_t>(seats.front())].kind);
    }
    return text + "; each comes back with " +
           (pages && terminals ? "the same --join or the room's link"
                               : WayBack(pages ? ProgramKind::Page : ProgramKind::Terminal));
}

// The programs other than this one heard now for `seat`, and whether two of them (or one and
// this program) play it at once.
bool PlayedTwice(const Presence& presence, int seat, double now) {
    std::vector<const HeardProgram*> playing;
    for (const auto& [name, program] : presence.programs) {
        if (Plays(program.seats, seat) && HeardNow(program, now)) {
            playing.push_back(&program);
        }
    }
    // Each pair is compared, since one program may follow another without overlap while a third
    // overlaps either of them.
    for (std::size_t i = 0; i < playing.size(); ++i) {
        for (std::size_t j = i + 1; j < playing.size(); ++j) {
            if (AtOnce(*playing[i], *playing[j])) {
                return true;
            }
        }
    }
    return false;
}

void Add(std::string& news, const std::string& text) {
    if (!text.empty()) {
        news += (news.empty() ? "" : "; ") + text;
    }
}

} // namespace

std::string BeatText(const Beat& beat) {
    std::string seats;
    for (const int seat : beat.seats) {
        seats += (seats.empty() ? "" : ".") + std::to_string(seat);
    }
    std::string text = "HERE " + beat.program + " " + static_cast<char>(beat.kind) + " " +
                       (seats.empty() ? "-" : seats) + (beat.leaving ? " gone" : " here");
    // Spaces fill the text to one length, which ReadBeat demands and BeatPassedByGate counts on.
    // The max keeps a longer text whole instead of cutting it; ReadBeat then refuses it.
    text.resize(std::max(text.size(), BeatTextBytes), ' ');
    return text;
}

std::optional<Beat> ReadBeat(std::string_view text) {
    if (text.size() != BeatTextBytes) {
        return std::nullopt;
    }
    // For a text of spaces alone, npos + 1 wraps to 0, which leaves an empty text with no words,
    // and so no beat.
    text = text.substr(0, text.find_last_not_of(' ') + 1);
    const std::vector<std::string_view> words = Words(text);
    if (words.size() != 5 || words[0] != "HERE" || words[1].size() != ProgramNameLength ||
        !FromBase64Url(words[1]) || words[2].size() != 1 ||
        (words[2][0] != 'T' && words[2][0] != 'P') || (words[4] != "here" && words[4] != "gone")) {
        return std::nullopt;
    }
    std::optional<std::vector<int>> seats = SeatsOfWord(words[3]);
    if (!seats) {
        return std::nullopt;
    }
    return Beat{std::string(words[1]), static_cast<ProgramKind>(words[2][0]), std::move(*seats),
                words[4] == "gone"};
}

// The same room digits as in the gate's subject, under another prefix. An empty result means that
// GateSubject gave none.
std::string PresenceSubject(std::string_view roomSubject) {
    const std::string gate = GateSubject(roomSubject);
    return gate.empty() ? std::string()
                        : std::string(PresenceSubjectPrefix) + gate.substr(RoomGatePrefix.size());
}

std::string PresenceGateSubject(std::string_view roomSubject) {
    const std::string gate = GateSubject(roomSubject);
    return gate.empty() ? std::string()
                        : std::string(PresenceGatePrefix) + gate.substr(RoomGatePrefix.size());
}

std::optional<PassedBeat> BeatPassedByGate(const SealPrimitives& box, std::string_view gateSubject,
                                           std::string_view message) {
    if (!gateSubject.starts_with(PresenceGatePrefix)) {
        return std::nullopt;
    }
    const std::string digits(gateSubject.substr(PresenceGatePrefix.size()));
    // PassedByGate is asked about the room's own gate with the same digits, so a beat is held to
    // the same check as the room's other messages.
    const std::optional<std::string> sealed =
        PassedByGate(box, std::string(RoomGatePrefix) + digits, message);
    // Every beat is sealed into one length: anything else is no beat, and goes nowhere.
    const std::size_t beatBytes = ((SealNonceBytes + SealMacBytes + BeatTextBytes) * 4 + 2) / 3;
    // The length is that of base64url without padding, 4 characters for 3 bytes, rounded up: 8
    // bytes would give (8 * 4 + 2) / 3 = 11.
    if (!sealed || sealed->size() != beatBytes) {
        return std::nullopt;
    }
    return PassedBeat{std::string(PresenceSubjectPrefix) + digits, *sealed};
}

Presence NewPresence(std::string_view program, ProgramKind kind) {
    Presence presence;
    // `program` must hold at least 8 bytes: they become the 11 characters that ReadBeat requires
    // of a name, and a shorter one would have its beats refused.
    presence.self.program = Base64Url(program.substr(0, 8));
    presence.self.kind = kind;
    return presence;
}

void HearBeat(Presence& presence, const Beat& beat, double now) {
    if (beat.program == presence.self.program) {
        // After a gap in its own beats this program may have missed those of others too, so the
        // time of listening starts anew.
        if (!presence.ownHeardAt || now - *presence.ownHeardAt > SilentSeconds) {
            presence.hearingSince = now;
        }
        presence.ownHeardAt = now;
        return;
    }
    auto [heard, added] = presence.programs.try_emplace(beat.program);
    HeardProgram& program = heard->second;
    if (added) {
        // Set for a new entry only, since AtOnce needs the first beat. A program that was
        // forgotten and is heard again counts as new.
        program.first = now;
    }
    program.kind = beat.kind;
    program.seats = beat.seats;
    program.last = now;
    program.leaving = beat.leaving;
    Forget(presence, now);
}

// Marks a seat as gone or back from what has been heard. Where neither can be said, as when this
// program's own beats do not return, the earlier verdict stands.
void JudgeSeats(Presence& presence, const RoomState& room, double now) {
    const bool hearing = presence.ownHeardAt && now - *presence.ownHeardAt <= SilentSeconds;
    if (!hearing) {
        presence.hearingSince.reset();
    }
    // Others are judged by their silence only after listening for SilentSeconds without a gap;
    // before that, a program may simply not have had time to be heard.
    const bool judging =
        hearing && presence.hearingSince && now - *presence.hearingSince >= SilentSeconds;
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        SeatPresence& state = presence.seats[static_cast<std::size_t>(seat)];
        if (room.owner[static_cast<std::size_t>(seat)].empty() || !SeatInGame(room, seat) ||
            Plays(presence.self.seats, seat)) {
            // Free seats, seats out of the game and this program's own start afresh, so that no
            // old absence or return is told of them later.
            state = {};
            continue;
        }
        bool present = false;
        bool saidLeaving = false;
        double latest = -1;
        for (const auto& [name, program] : presence.programs) {
            if (!Plays(program.seats, seat)) {
                continue;
            }
            present = present || HeardNow(program, now);
            // The program heard last speaks for the seat. If all of its programs have been
            // forgotten, `kind` keeps its last value, so GoneText can still name the way back.
            if (program.last > latest) {
                latest = program.last;
                state.kind = program.kind;
                saidLeaving = program.leaving;
            }
        }
        if (present && state.gone) {
            state.gone = false;
            state.backAt = now;
        } else if (!present && (judging || (hearing && saidLeaving))) {
            // A beat that says "gone" needs no wait for silence, but it counts only if no other
            // program is heard for the seat.
            state.gone = true;
            state.backAt = -1;
        }
    }
}

void KeepPresence(Presence& presence, const PresenceLink& link, const SealPrimitives& box,
                  const RoomSecret& secret, const RoomState& room, const std::vector<int>& seats,
                  double now) {
    for (const std::string& message : link.take()) {
        const std::optional<std::string> text = OpenLine(box, secret, message);
        if (const std::optional<Beat> beat = text ? ReadBeat(*text) : std::nullopt) {
            HearBeat(presence, *beat, now);
        }
    }
    // Compared before the new seats are stored: a change sends a beat at once, so that the others
    // need not wait for the next one. JudgeSeats needs the new seats, as it passes over this
    // program's own.
    const bool moved = seats != presence.self.seats;
    presence.self.seats = seats;
    JudgeSeats(presence, room, now);
    if (moved || !presence.sentAt || now - *presence.sentAt >= BeatSeconds) {
        presence.sentAt = now;
        link.send(PresenceGateSubject(secret.subject),
                  GateMessage(box, secret, BeatText(presence.self)));
    }
}

// Gives 0 when no beat has been sent yet or one is overdue. A change of seats does not show here;
// KeepPresence finds it when it is called.
double SecondsUntilBeat(const Presence& presence, double now) {
    return presence.sentAt ? std::max(0.0, *presence.sentAt + BeatSeconds - now) : 0.0;
}

void LeavePresence(Presence& presence, const PresenceLink& link, const SealPrimitives& box,
                   const RoomSecret& secret) {
    // This stays set, so a later KeepPresence would go on sending "gone": call this last.
    presence.self.leaving = true;
    link.send(PresenceGateSubject(secret.subject),
              GateMessage(box, secret, BeatText(presence.self)));
}

PresenceSaid SayPresence(const Presence& presence, const RoomState& room, int promptSeat, bool over,
                         const std::function<std::string(int)>& nameOf, double now) {
    PresenceSaid said;
    std::vector<int> gone;
    std::vector<int> back;
    std::string twice;
    for (int seat = 1; seat <= RoomSeats; ++seat) {
        const SeatPresence& state = presence.seats[static_cast<std::size_t>(seat)];
        said.gone[static_cast<std::size_t>(seat)] = state.gone;
        // The absence of the player whose turn it is goes into `turn` and not into `news`, so it
        // is not said twice. When the game is over it joins the others in `news`.
        if (state.gone && seat == promptSeat && !over) {
            said.turn = GoneText(presence, {seat}, over, nameOf);
        } else if (state.gone) {
            gone.push_back(seat);
        } else if (state.backAt >= 0 && now - state.backAt < BackSeconds) {
            back.push_back(seat);
        }
        if (room.owner[static_cast<std::size_t>(seat)].empty() || !SeatInGame(room, seat)) {
            continue;
        }
        // This program counts as playing since ever, so the other's last beat is always late
        // enough and only its first matters: first heard at 100, it is reported at 101, as 101 >
        // 100.
        if (Plays(presence.self.seats, seat)) {
            // Said to both: the other program hears this one's beats as this one hears its.
            HeardProgram self{presence.self.kind, presence.self.seats, -1e300, now, false};
            for (const auto& [name, program] : presence.programs) {
                if (Plays(program.seats, seat) && HeardNow(program, now) && AtOnce(self, program)) {
                    twice = "this seat is played from another machine too: only one of them may "
                            "type for it";
                }
            }
        } else if (PlayedTwice(presence, seat, now) && twice.empty()) {
            // Only the first such seat is told of, and the sentence about this program's own seat
            // replaces it whichever comes first.
            twice = nameOf(seat) + "'s seat is played from two machines at once";
        }
    }
    Add(said.news, twice);
    if (!gone.empty()) {
        Add(said.news, GoneText(presence, gone, over, nameOf));
    }
    if (!back.empty()) {
        std::vector<std::string> names;
        for (const int seat : back) {
            names.push_back(nameOf(seat));
        }
        Add(said.news, Joined(names) + (names.size() == 1 ? " is back" : " are back"));
    }
    // This program does not find itself in `programs`, since HearBeat keeps its own beats out, so
    // it is counted here when it has no seat.
    said.watching = presence.self.seats.empty() ? 1 : 0;
    for (const auto& [name, program] : presence.programs) {
        said.watching += program.seats.empty() && HeardNow(program, now) ? 1 : 0;
    }
    return said;
}

std::string WatchingText(int watching) {
    return watching > 0 ? std::to_string(watching) + " watching" : std::string();
}

} // namespace kel
