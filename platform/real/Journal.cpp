#include "platform/real/Journal.h"

#include "platform/KeyFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kel {

namespace {

constexpr mode_t FolderMode = 0700; // the names the players type are theirs
constexpr mode_t FileMode = 0600;
constexpr int MostClashes = 1000; // games ended in the same second

std::string Why(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

void CloseFile(int& descriptor) {
    if (descriptor >= 0) {
        close(descriptor);
        descriptor = -1;
    }
}

// Each folder of the path that is missing is made private; existing ones are left alone.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        struct stat status {};
        if (stat(part.c_str(), &status) != 0 && mkdir(part.c_str(), FolderMode) != 0) {
            return false;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return false;
    }
    if (!S_ISDIR(status.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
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
// is taken: a hard link never replaces a file, so nothing is ever overwritten.
bool MoveIntoGames(const std::string& folder, const std::string& from, const std::string& stamp,
                   const std::string& suffix) {
    const std::string games = folder + "/games";
    if (!MakeFolders(games)) {
        return false;
    }
    for (int clash = 1; clash <= MostClashes; ++clash) {
        const std::string again = clash == 1 ? "" : "-" + std::to_string(clash);
        const std::string to = games + "/" + stamp + suffix + again + ".keys";
        if (link(from.c_str(), to.c_str()) == 0) {
            unlink(from.c_str());
            SyncFolder(games);
            SyncFolder(folder);
            return true;
        }
        if (errno != EEXIST) {
            return false;
        }
    }
    return false;
}

void Fail(Journal& journal, std::string why) {
    journal.failure = std::move(why);
    CloseFile(journal.file);
}

std::string SeatsPath(const Journal& journal) {
    return journal.folder + "/unfinished.seats";
}

// Written before the game's file is made, so that no journal is ever without its seats; a
// seats file left without a journal is replaced by the next game's.
bool WriteSeats(Journal& journal) {
    const std::string path = SeatsPath(journal);
    // A file of its own, private whatever the old one was.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        Fail(journal, Why("cannot remove", path));
        return false;
    }
    if (journal.seats.empty()) {
        return true;
    }
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
    const bool written =
        descriptor >= 0 && WriteAll(descriptor, journal.seats + "\n") && fsync(descriptor) == 0;
    if (descriptor >= 0) {
        close(descriptor);
    }
    if (!written) {
        Fail(journal, Why("cannot write", path));
    }
    return written;
}

// The first key of a game: an unfinished game that is still there goes into games/ under
// the time it was last written, and the new game gets a file of its own.
bool StartFile(Journal& journal) {
    const std::string path = UnfinishedPath(journal);
    struct stat old {};
    if (stat(path.c_str(), &old) == 0 &&
        !MoveIntoGames(journal.folder, path, GameStamp(old.st_mtime), "-unfinished")) {
        Fail(journal, Why("cannot move the unfinished game aside from", path));
        return false;
    }
    if (!WriteSeats(journal)) {
        return false;
    }
    journal.file = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, FileMode);
    if (journal.file < 0) {
        Fail(journal, Why("cannot make", path));
        return false;
    }
    SyncFolder(journal.folder);
    return true;
}

} // namespace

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
    if (!MakeFolders(folder)) {
        journal.failure = Why("cannot make the folder", folder);
        return journal;
    }
    const std::string lockPath = folder + "/lock";
    journal.lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, FileMode);
    if (journal.lock < 0) {
        journal.failure = Why("cannot write in", folder);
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

namespace {

std::optional<std::string> ReadWhole(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        return std::nullopt;
    }
    std::string content;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(descriptor, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    close(descriptor);
    return content;
}

} // namespace

std::optional<std::string> ReadUnfinished(const std::string& folder) {
    if (folder.empty()) {
        return std::nullopt;
    }
    return ReadWhole(folder + "/unfinished.keys");
}

std::string ReadUnfinishedSeats(const std::string& folder) {
    const std::string text =
        folder.empty() ? "" : ReadWhole(folder + "/unfinished.seats").value_or("");
    return text.substr(0, text.find('\n'));
}

void ContinueJournal(Journal& journal, std::size_t kept) {
    if (!journal.failure.empty()) {
        return;
    }
    const std::string path = UnfinishedPath(journal);
    journal.file = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (journal.file < 0) {
        Fail(journal, Why("cannot write", path));
        return;
    }
    if (ftruncate(journal.file, static_cast<off_t>(kept)) != 0 || fsync(journal.file) != 0) {
        Fail(journal, Why("cannot write", path));
    }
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
        Fail(journal, Why("cannot write", UnfinishedPath(journal)));
    }
}

void KeepFinishedGame(Journal& journal, std::time_t end) {
    if (!journal.failure.empty() || journal.file < 0) {
        return;
    }
    CloseFile(journal.file);
    const std::string path = UnfinishedPath(journal);
    if (!MoveIntoGames(journal.folder, path, GameStamp(end), "")) {
        journal.failure = Why("cannot keep the finished game from", path);
        return;
    }
    // The finished game's keys hold its seats.
    unlink(SeatsPath(journal).c_str());
}

std::string JournalKeyboard::PollKey() {
    std::string key = inner.PollKey();
    if (key.empty()) {
        return key;
    }
    // Esc as the very first key is a game of nothing: it starts no journal, and it leaves
    // an unfinished game where it is.
    if (readAny || !IsBreakKey(key)) {
        RecordKey(kept, key);
    }
    readAny = true;
    lastWasBreak = IsBreakKey(key);
    return key;
}

} // namespace kel
