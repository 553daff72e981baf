#include "platform/real/Journal.h"

#include "journal/GameEnd.h"
#include "journal/KeyFile.h"
#include "seats/ComputerSeat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kel {

namespace {

constexpr mode_t FolderMode = 0700; // the names the players type are theirs
constexpr mode_t FileMode = 0600;
constexpr int MostClashes = 1000; // games ended in the same second
constexpr const char* DisplaySuffix = ".display";
constexpr const char* SeatsSuffix = ".seats";
// The small files beside a stopped game's journal, which go where it goes.
constexpr std::array<const char*, 2> MarkSuffixes = {DisplaySuffix, SeatsSuffix};
constexpr std::string_view StartedInTextMark = "text\n";
constexpr std::string_view StartedInWindowMark = "window\n";
constexpr std::size_t LargestMark = 64;

std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Someone else's link in the player's folder could make the game read or write any file:
// the journal never follows one, and says which it found.
std::string LinkRefused(const std::string& path) {
    return path + " is a symbolic link, which the journal never follows";
}

// Why an open with O_NOFOLLOW failed, naming the link when it was one.
std::string OpenWhy(const std::string& what, const std::string& path) {
    return errno == ELOOP ? LinkRefused(path) : Why(what, path);
}

// The journal's own folders: real folders, not links, and the player's own.
std::string CheckFolder(const std::string& path) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        return Why("cannot make the folder", path);
    }
    if (S_ISLNK(status.st_mode)) {
        return LinkRefused(path);
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return Why("cannot make the folder", path);
    }
    if (status.st_uid != geteuid()) {
        return path + " belongs to another user";
    }
    return {};
}

// A whole game's journal is a few kilobytes and a mark a few bytes: a file far beyond what the
// game can write (a sparse one of many gigabytes, say) is refused before it is read, rather
// than taking the machine's memory. A FIFO or a device is no file of the game's either, and
// is not waited on.
UnfinishedGame ReadBounded(const std::string& path, std::size_t largest, const char* toBe,
                           bool followLink) {
    UnfinishedGame game;
    const int descriptor =
        open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW));
    if (descriptor < 0) {
        if (errno != ENOENT) {
            game.error = OpenWhy("cannot read", path);
        }
        return game;
    }
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        game.error = path + " is not a file";
        close(descriptor);
        return game;
    }
    const auto tooLarge = [&](std::uintmax_t size) {
        return path + ": too large to be " + toBe + " (" + std::to_string(size) + " bytes)";
    };
    if (static_cast<std::uintmax_t>(status.st_size) > largest) {
        game.error = tooLarge(static_cast<std::uintmax_t>(status.st_size));
        close(descriptor);
        return game;
    }
    std::string content;
    content.reserve(static_cast<std::size_t>(status.st_size));
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            game.error = Why("cannot read", path);
            break;
        }
        if (got == 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
        if (content.size() > largest) { // it grew while it was read
            game.error = tooLarge(content.size());
            break;
        }
    }
    close(descriptor);
    if (game.error.empty()) {
        game.content = std::move(content);
    }
    return game;
}

void CloseFile(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// So that a file made or moved in the folder survives a power cut too.
void SyncFolder(const std::string& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        fsync(descriptor);
        close(descriptor);
    }
}

bool WriteAll(int descriptor, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t written = write(descriptor, text.data() + done, text.size() - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Moves `from` to games/STAMP SUFFIX.keys, with -2, -3 ... after the stamp while that name
// is taken: a hard link never replaces a file, so nothing is ever overwritten. Returns the
// new path, or sets `why`.
std::string MoveIntoGames(const std::string& folder, const std::string& from,
                          const std::string& stamp, const std::string& suffix, std::string& why) {
    const std::string games = folder + "/games";
    if (why = MakePrivateFolders(games); !why.empty()) {
        return {};
    }
    for (int clash = 1; clash <= MostClashes; ++clash) {
        const std::string again = clash == 1 ? "" : "-" + std::to_string(clash);
        const std::string to = games + "/" + stamp + suffix + again + ".keys";
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            // A stopped game's marks go with it, to be resumed; a finished one needs none.
            for (const char* mark : MarkSuffixes) {
                const std::string beside = from + mark;
                if (suffix.empty() || link(beside.c_str(), (to + mark).c_str()) == 0) {
                    unlink(beside.c_str());
                }
            }
            SyncFolder(games);
            SyncFolder(folder);
            return to;
        }
        if (errno != EEXIST) {
            break;
        }
    }
    why = Why("cannot move " + from + " into", games);
    return {};
}

void Fail(Journal& journal, std::string why) {
    journal.failure = std::move(why);
    // A game of which not a byte could be written (a disk full from the start) leaves no
    // empty file behind to be taken for a game.
    if (journal.file >= 0 && journal.written == 0 && !journal.finished) {
        unlink(UnfinishedPath(journal).c_str());
    }
    CloseFile(journal.file);
}

} // namespace

std::string MakePrivateFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat status {};
        if (lstat(part.c_str(), &status) != 0 && mkdir(part.c_str(), FolderMode) != 0) {
            return Why("cannot make the folder", path);
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return CheckFolder(path);
}

namespace {

// The stopped game of unfinished.keys goes into games/ under `stamp` (the time it was last
// written when empty), as a finished game or set aside; `to` is where. True also when there
// is no game to move (an empty file is no game: it goes).
bool MoveStopped(Journal& journal, const std::string& stamp, bool finished, std::string& to) {
    if (!journal.failure.empty() || journal.lock < 0) {
        return false;
    }
    const std::string path = UnfinishedPath(journal);
    struct stat old {};
    if (lstat(path.c_str(), &old) != 0) {
        return true;
    }
    if (S_ISLNK(old.st_mode)) {
        Fail(journal, LinkRefused(path));
        return false;
    }
    if (!S_ISREG(old.st_mode)) {
        Fail(journal, path + " is not a file");
        return false;
    }
    if (old.st_size == 0) {
        unlink(path.c_str());
        return true;
    }
    std::string why;
    to = MoveIntoGames(journal.folder, path, stamp.empty() ? GameStamp(old.st_mtime) : stamp,
                       finished ? "" : "-unfinished", why);
    if (to.empty()) {
        Fail(journal, why);
        return false;
    }
    return true;
}

} // namespace

bool MoveUnfinishedAside(Journal& journal) {
    return MoveStopped(journal, {}, false, journal.movedAside);
}

std::string MoveStoredGame(Journal& journal, const std::string& stamp, bool finished) {
    std::string to;
    MoveStopped(journal, stamp, finished, finished ? to : journal.movedAside);
    return finished ? to : journal.movedAside;
}

namespace {

// The first key of a game: an unfinished game that is still there goes into games/ under
// the time it was last written, and the new game gets a file of its own.
// A small file beside the journal, private whatever an old one was.
bool WriteMark(const std::string& path, const std::string& text) {
    const int mark =
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, FileMode);
    const bool written = mark >= 0 && WriteAll(mark, text) && fsync(mark) == 0;
    if (mark >= 0) {
        close(mark);
    }
    return written;
}

bool StartFile(Journal& journal) {
    const std::string path = UnfinishedPath(journal);
    if (!MoveUnfinishedAside(journal)) {
        return false;
    }
    if (std::string why = MarkInTheWay(path); !why.empty()) {
        Fail(journal, why);
        return false;
    }
    for (const char* mark : MarkSuffixes) {
        unlink((path + mark).c_str()); // marks left by a game that is gone
    }
    // The seats are written before the game's file is made, so that no journal is ever
    // without them; seats left without a journal are replaced by the next game's.
    if (!journal.seats.empty() && !WriteMark(path + SeatsSuffix, journal.seats + "\n")) {
        Fail(journal, OpenWhy("cannot write", path + SeatsSuffix));
        return false;
    }
    journal.file = open(path.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (journal.file < 0) {
        Fail(journal, OpenWhy("cannot make", path));
        return false;
    }
    // Without this mark a resumed game begins on the window, as a journal made by hand does.
    WriteMark(path + DisplaySuffix,
              std::string(journal.startedInText ? StartedInTextMark : StartedInWindowMark));
    SyncFolder(journal.folder);
    return true;
}

} // namespace

JournalMarks ReadMarks(const std::string& journalPath) {
    JournalMarks marks;
    const std::string displayPath = journalPath + DisplaySuffix;
    const UnfinishedGame display = ReadBounded(displayPath, LargestMark, "a journal's mark", false);
    const std::string said = display.content.value_or("");
    if (!display.error.empty()) {
        marks.error = display.error;
        return marks;
    }
    if (said == StartedInTextMark || said == StartedInWindowMark) {
        marks.startedInText = said == StartedInTextMark;
    } else if (!said.empty()) { // empty: the game stopped between making the mark and writing it
        marks.error = displayPath + ": this is not the display a game began on";
        return marks;
    }
    const std::string seatsPath = journalPath + SeatsSuffix;
    const UnfinishedGame seats = ReadBounded(seatsPath, LargestMark, "a journal's mark", false);
    if (!seats.error.empty()) {
        marks.error = seats.error;
        return marks;
    }
    if (!seats.content) {
        return marks;
    }
    // The seats are written whole before the journal is made: anything else was not the game's.
    const std::string& text = *seats.content;
    const std::string line = text.substr(0, text.find('\n'));
    if (text != line + "\n" || !ComputerSeatsNamed(line)) {
        marks.error = seatsPath + ":1: this is not a list of the computer's seats";
        return marks;
    }
    marks.seats = line;
    return marks;
}

std::string MarkInTheWay(const std::string& journalPath) {
    for (const char* mark : MarkSuffixes) {
        const std::string path = journalPath + mark;
        struct stat status {};
        if (lstat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISLNK(status.st_mode)) {
            return path + " is not a file, and a new game's mark cannot be written there";
        }
    }
    return {};
}

std::optional<bool> StartedInText(const std::string& journalPath) {
    return ReadMarks(journalPath).startedInText;
}

std::string JournalSeats(const std::string& journalPath) {
    return ReadMarks(journalPath).seats;
}

std::string JournalFolder(const char* stateHome, const char* home) {
    if (stateHome != nullptr && stateHome[0] == '/') {
        return std::string(stateHome) + "/kelvaranthos";
    }
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.local/state/kelvaranthos";
    }
    return {};
}

std::string GameStamp(std::time_t when) {
    tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

Journal::Journal(Journal&& other) noexcept
    : folder(std::move(other.folder)), lock(std::exchange(other.lock, -1)),
      file(std::exchange(other.file, -1)), failure(std::move(other.failure)),
      seats(std::move(other.seats)) {}

Journal& Journal::operator=(Journal&& other) noexcept {
    if (this != &other) {
        CloseFile(file);
        CloseFile(lock);
        folder = std::move(other.folder);
        lock = std::exchange(other.lock, -1);
        file = std::exchange(other.file, -1);
        failure = std::move(other.failure);
        seats = std::move(other.seats);
    }
    return *this;
}

Journal::~Journal() {
    CloseFile(file);
    CloseFile(lock);
}

std::string UnfinishedPath(const Journal& journal) {
    return journal.folder + "/unfinished.keys";
}

Journal OpenJournal(const std::string& folder) {
    // A file size limit is a write error like a full disk, not the end of the program.
    std::signal(SIGXFSZ, SIG_IGN);
    Journal journal;
    journal.folder = folder;
    if (folder.empty()) {
        journal.failure = "neither XDG_STATE_HOME nor HOME is set";
        return journal;
    }
    if (std::string why = MakePrivateFolders(folder); !why.empty()) {
        journal.failure = std::move(why);
        return journal;
    }
    const std::string lockPath = folder + "/lock";
    journal.lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, FileMode);
    if (journal.lock < 0) {
        journal.failure = errno == ELOOP ? LinkRefused(lockPath) : Why("cannot write in", folder);
        return journal;
    }
    if (flock(journal.lock, LOCK_EX | LOCK_NB) != 0) {
        journal.failure = errno == EWOULDBLOCK
                              ? "another game is being played and saved in " + folder
                              : Why("cannot lock", lockPath);
        CloseFile(journal.lock);
    }
    return journal;
}

std::string NoFolderReason(const char* stateHome, const char* home) {
    const auto set = [](const char* value) { return value != nullptr && value[0] != '\0'; };
    if (!set(stateHome) && !set(home)) {
        return "neither XDG_STATE_HOME nor HOME is set";
    }
    return "neither XDG_STATE_HOME nor HOME is an absolute path";
}

UnfinishedGame ReadUnfinished(const std::string& folder) {
    UnfinishedGame game;
    if (folder.empty()) {
        return game;
    }
    struct stat status {};
    if (lstat(folder.c_str(), &status) != 0) {
        return game;
    }
    if (game.error = CheckFolder(folder); !game.error.empty()) {
        return game;
    }
    return ReadJournalFile(folder + "/unfinished.keys");
}

UnfinishedGame ReadJournalFile(const std::string& path) {
    return ReadBounded(path, LargestJournal, "a game's journal", false);
}

UnfinishedGame ReadKeyFile(const std::string& path) {
    return ReadBounded(path, LargestJournal, "a game's journal", true);
}

std::vector<std::string> KeptGameFiles(const std::string& folder, std::string* why) {
    std::vector<std::string> files;
    const std::string games = folder + "/games";
    struct stat found {};
    if (folder.empty() || lstat(games.c_str(), &found) != 0) {
        return files; // no game was kept yet
    }
    std::string fault = CheckFolder(folder);
    if (fault.empty()) {
        fault = CheckFolder(games);
    }
    if (!fault.empty()) {
        if (why != nullptr) {
            *why = std::move(fault);
        }
        return files;
    }
    DIR* listing = opendir(games.c_str());
    if (listing == nullptr) {
        return files;
    }
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        const std::string path = games + "/" + name;
        struct stat status {};
        if (name.size() > 5 && name.ends_with(".keys") && lstat(path.c_str(), &status) == 0 &&
            S_ISREG(status.st_mode)) {
            files.push_back(path);
        }
    }
    closedir(listing);
    // The names begin with their sortable stamp; -2, -3 ... of one second sort after it.
    std::sort(files.begin(), files.end(), std::greater<>());
    return files;
}

std::time_t LastWritten(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0 ? status.st_mtime : 0;
}

void ContinueJournal(Journal& journal, std::size_t kept) {
    if (!journal.failure.empty()) {
        return;
    }
    const std::string path = UnfinishedPath(journal);
    journal.file = open(path.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (journal.file < 0) {
        Fail(journal, OpenWhy("cannot write", path));
        return;
    }
    journal.written = kept;
    if (ftruncate(journal.file, static_cast<off_t>(kept)) != 0 || fsync(journal.file) != 0) {
        Fail(journal, Why("cannot write", path));
    }
}

void AdoptJournal(Journal& journal, const std::string& text, const std::string& from,
                  bool startedInText) {
    journal.startedInText = startedInText;
    journal.seats = JournalSeats(from);
    if (!journal.failure.empty() || journal.lock < 0 || !StartFile(journal)) {
        return;
    }
    if (!WriteAll(journal.file, text) || fsync(journal.file) != 0) {
        Fail(journal, Why("cannot write", UnfinishedPath(journal)));
        return;
    }
    journal.written = text.size();
    // Only a file of the folder's own is taken away; one elsewhere is the player's to keep.
    char* real = realpath(from.c_str(), nullptr);
    char* games = realpath((journal.folder + "/games").c_str(), nullptr);
    if (real != nullptr && games != nullptr &&
        std::string(real).rfind(std::string(games) + "/", 0) == 0) {
        unlink(real);
        for (const char* mark : MarkSuffixes) {
            unlink((std::string(real) + mark).c_str());
        }
        SyncFolder(games);
    }
    std::free(real);
    std::free(games);
}

void RecordKey(Journal& journal, const std::string& key) {
    if (!journal.failure.empty() || journal.lock < 0) {
        return;
    }
    if (journal.file < 0 && !StartFile(journal)) {
        return;
    }
    const std::string text = JournalText(key);
    if (!WriteAll(journal.file, text) || (text == "\n" && fsync(journal.file) != 0)) {
        Fail(journal,
             Why("cannot write", journal.finished ? journal.keptAs : UnfinishedPath(journal)));
        return;
    }
    journal.written += text.size();
}

void KeepFinishedGame(Journal& journal, std::time_t end) {
    if (!journal.failure.empty() || journal.file < 0 || journal.finished) {
        return;
    }
    std::string why;
    journal.keptAs =
        MoveIntoGames(journal.folder, UnfinishedPath(journal), GameStamp(end), "", why);
    if (journal.keptAs.empty()) {
        Fail(journal, why);
        return;
    }
    journal.finished = true;
}

std::string JournalKeyboard::PollKey() {
    // The console polls after each refresh, so its screen is up to date here: once the final
    // standings are on it, the game has ended by its rules, however it is stopped now.
    if (watched != nullptr && !kept.finished && ShowsTheEnd(*watched)) {
        KeepFinishedGame(kept, std::time(nullptr));
    }
    std::string key = inner.PollKey();
    if (key.empty()) {
        return key;
    }
    if (kept.finished && IsBreakKey(key)) {
        lastWasBreak = true;
        return key; // the kept game ends at its standings, to be watched again as it was
    }
    // Esc as the very first key is a game of nothing: it starts no journal, and it leaves
    // an unfinished game where it is.
    if (readAny || !IsBreakKey(key)) {
        if (kept.file < 0 && watched != nullptr) {
            kept.startedInText = watched->graphicsActive == 0;
        }
        RecordKey(kept, key);
    }
    readAny = true;
    lastWasBreak = IsBreakKey(key);
    return key;
}

} // namespace kel
