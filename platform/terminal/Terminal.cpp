/*
 * Keeps the 80 x 25 text screen as an array of cells and copies it to the terminal through curses
 * whenever the terminal is in use. Drawing calls change only the cells; Present and Activate bring
 * them to the screen through Draw. Activate and Suspend switch between curses and the shell's
 * modes, and Finish suspends for good and prints the cells as plain text. Input runs the other
 * way: ReadInput moves curses codes into one queue, turns them into keys in a second, and TakeKey
 * hands those out. Beside this, a global record holds what a signal handler needs to restore the
 * terminal.
 */
#include "platform/terminal/Terminal.h"

#include "platform/terminal/TerminalKeys.h"

#include <curses.h>
#include <poll.h>
#include <term.h>
// term.h names its capabilities as macros; these two would clash with ordinary words.
#undef lines
#undef columns
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace kel {

namespace {

// How long curses waits after an Esc byte for the rest of a key's sequence; a lone Esc reaches the
// key queue only after this delay.
constexpr int EscapeDelayMilliseconds = 50;

struct Rgb {
    int red, green, blue;
};

constexpr std::array<Rgb, 16> PcPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The PC numbers blue 1 and red 4 the other way round from the terminal's colours.
constexpr std::array<int, 8> TerminalOrder{COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                           COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The six strengths each of red, green and blue can take in the 256-colour cube; the steps are
// uneven, so the nearest is searched for, not calculated.
constexpr std::array<int, 6> CubeLevels{0, 95, 135, 175, 215, 255};

// On a tie the lower level stays, since only a strictly smaller difference replaces it.
int NearestCubeLevel(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i) {
        if (std::abs(CubeLevels[static_cast<std::size_t>(i)] - value) <
            std::abs(CubeLevels[static_cast<std::size_t>(best)] - value)) {
            best = i;
        }
    }
    return best;
}

// The squared distance orders colours as the true one would, without a square root.
int Distance(const Rgb& a, const Rgb& b) {
    return (a.red - b.red) * (a.red - b.red) + (a.green - b.green) * (a.green - b.green) +
           (a.blue - b.blue) * (a.blue - b.blue);
}

// The grey ramp of entries 232-255 is nearer for the greys.
int Nearest256(const Rgb& colour) {
    const int r = NearestCubeLevel(colour.red);
    const int g = NearestCubeLevel(colour.green);
    const int b = NearestCubeLevel(colour.blue);
    const Rgb cube{CubeLevels[static_cast<std::size_t>(r)], CubeLevels[static_cast<std::size_t>(g)],
                   CubeLevels[static_cast<std::size_t>(b)]};
    // Cube entries start at 16, with red counting in 36s and green in 6s. PC brown (170, 85, 0)
    // gets levels 3, 1 and 0, so entry 16 + 108 + 6 = 130.
    int best = 16 + 36 * r + 6 * g + b;
    int bestDistance = Distance(colour, cube);
    for (int i = 0; i < 24; ++i) {
        const int level = 8 + 10 * i;
        const int distance = Distance(colour, Rgb{level, level, level});
        // A grey must be strictly nearer to win. For (85, 85, 85) the cube offers 95 at distance
        // 300, but grey 8 is level 88 at distance 27, so the result is 240. White stays with the
        // cube's exact 255, as the ramp ends at 238.
        if (distance < bestDistance) {
            best = 232 + i;
            bestDistance = distance;
        }
    }
    return best;
}

// What a signal must undo when it ends the program while curses holds the terminal. A signal
// handler can reach nothing but a global, so this one record is global; it is filled before
// the handlers may use it and only plain system calls touch it there.
struct TerminalRescue {
    // 1 only while curses holds the terminal; at 0 the handler leaves the terminal's modes alone
    // and writes just the farewell.
    volatile std::sig_atomic_t armed = 0;
    termios shellModes{};
    std::array<char, 256> reset{};
    std::size_t resetLength = 0;
    std::array<char, 1024> farewell{}; // room for a long folder in the saved line
    volatile std::sig_atomic_t farewellLength = 0;
};

TerminalRescue rescue;

// Runs inside signal handlers, so it may not allocate, use stdio or call curses. The terminal is
// restored first, so that the farewell lands on the normal screen.
void GiveBackAndSayFarewell() {
    if (rescue.armed != 0) {
        [[maybe_unused]] const ssize_t written =
            write(STDOUT_FILENO, rescue.reset.data(), rescue.resetLength);
        // TCSAFLUSH also drops unread input, so keys meant for the game do not reach the shell.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &rescue.shellModes);
    }
    if (rescue.farewellLength > 0) {
        [[maybe_unused]] const ssize_t written = write(
            STDERR_FILENO, rescue.farewell.data(), static_cast<std::size_t>(rescue.farewellLength));
    }
}

extern "C" void RescueTerminal(int signalNumber) {
    GiveBackAndSayFarewell();
    // The signal is blocked while its handler runs, so the raised one takes effect on return, with
    // the default action. The parent process then sees the program ended by that signal.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

// Installed before curses starts, so that curses leaves these signals to us.
void InstallRescueHandlers() {
    struct sigaction action {};
    action.sa_handler = RescueTerminal;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber :
         {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
        sigaction(signalNumber, &action, nullptr);
    }
}

void AppendCapability(const char* name) {
    const char* text = tigetstr(name);
    // tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a
    // string capability.
    if (text == nullptr || text == reinterpret_cast<const char*>(-1)) {
        return;
    }
    const std::size_t length = std::strlen(text);
    // A capability that does not fit is left out whole, because half an escape sequence would
    // garble the terminal.
    if (rescue.resetLength + length > rescue.reset.size()) {
        return;
    }
    std::memcpy(rescue.reset.data() + rescue.resetLength, text, length);
    rescue.resetLength += length;
}

// Leaving the keypad mode, the alternate screen and the attributes, showing the cursor.
void PrepareRescue() {
    // Must run after newterm, as tigetstr reads the terminal curses has set up, and before `armed`
    // is set.
    rescue.resetLength = 0;
    for (const char* name : {"rmkx", "sgr0", "cnorm", "rmcup"}) {
        AppendCapability(name);
    }
}

bool IsBreakKey(const std::string& key) {
    return key == "\x03" || key == "\x1b";
}

} // namespace

// Out-of-range colours are clamped to 0-15. Bright red, 12, becomes 1 + 8 = 9 with 16 colours but
// plain 1 with 8, where Attributes adds bold for a foreground.
int TerminalColour(int pcColour, int colourCount) {
    const int pc = std::clamp(pcColour, 0, 15);
    if (colourCount >= 256) {
        return Nearest256(PcPalette[static_cast<std::size_t>(pc)]);
    }
    const int base = TerminalOrder[static_cast<std::size_t>(pc % 8)];
    return colourCount >= 16 && pc >= 8 ? base + 8 : base;
}

void EndWithFarewell(int status) {
    GiveBackAndSayFarewell();
    // Skips destructors and exit handlers, so Finish does not run and the final screen is not
    // printed.
    _exit(status);
}

void SetSignalFarewell(const std::string& line) {
    // The length is 0 during the copy, so that a signal arriving then does not write a
    // half-replaced line. Text beyond the buffer's 1024 bytes is cut.
    rescue.farewellLength = 0;
    const std::size_t length = std::min(line.size(), rescue.farewell.size());
    std::memcpy(rescue.farewell.data(), line.data(), length);
    rescue.farewellLength = static_cast<std::sig_atomic_t>(length);
    InstallRescueHandlers();
}

bool TerminalFits(int rows, int width) {
    return rows >= FewestTerminalRows && width >= TerminalColumns;
}

// With 24 rows and the cursor on row 24, rows 1-24 are shown; with the cursor on row 23 or above,
// rows 0-23.
int FirstVisibleRow(int terminalRows, int cursorRow) {
    return terminalRows < TerminalRows && cursorRow >= TerminalRows - 1 ? 1 : 0;
}

std::string TooSmallNotice(int rows, int width) {
    std::string notice = "Please make the terminal at least 80 x 24 (it is " +
                         std::to_string(width) + " x " + std::to_string(rows) + ")";
    // The smaller of the two sizes is used, so the text is only ever shortened: a width of 10
    // leaves "Please mak". A negative width counts as 0.
    notice.resize(std::min(notice.size(), static_cast<std::size_t>(std::max(width, 0))));
    return notice;
}

Terminal::Terminal() {
    if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
        return;
    }
    int error = 0;
    // With an error pointer given, setupterm reports an unknown terminal by its result; without
    // one it would end the program.
    if (setupterm(nullptr, STDOUT_FILENO, &error) != OK) {
        return;
    }
    // This was only a test; newterm sets up its own terminal data later.
    del_curterm(cur_term);
    exists = true;
    // Taken before curses changes any mode, so these are the shell's own settings.
    tcgetattr(STDIN_FILENO, &rescue.shellModes);
    InstallRescueHandlers();
}

Terminal::~Terminal() {
    Finish();
}

// Asks the system, not curses, whose LINES is of use only once a session has been started.
int Terminal::Rows() const {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

// Does not count as drawing: a screen that was only cleared prints nothing in Finish.
void Terminal::Clear() {
    for (auto& row : cells) {
        row.fill(Cell{' ', foreground, background});
    }
}

void Terminal::SetColours(int foregroundColour, int backgroundColour) {
    foreground = foregroundColour;
    background = backgroundColour;
}

// Positions outside the screen are ignored. The cell keeps the colours set at this moment, so a
// later SetColours does not alter it.
void Terminal::PutCharAt(int row, int column, char character) {
    if (row < 0 || row >= TerminalRows || column < 0 || column >= TerminalColumns) {
        return;
    }
    cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] =
        Cell{character, foreground, background};
    drewSomething = true;
}

// The final screen is printed after curses has given the terminal back; printing it down
// to the cursor's row puts the shell's prompt where the program left its cursor, on a line
// of its own.
void Terminal::PlaceCursor(int row, int column) {
    // With the cursor at row 10, column 0, rows 0-9 are printed and the prompt takes row 10; at
    // column 5, row 10 is printed too and the prompt follows it.
    finalCursorRow = column > 0 ? row : row - 1;
}

// The row is stored even while the terminal is suspended, so the next Activate shows the right
// part.
void Terminal::Present(int row) {
    cursorRow = row;
    if (active) {
        Draw();
    }
}

// The session outlives Suspend, so a second start only restores curses' modes. A failed newterm
// clears `exists`, which keeps Activate from trying again.
bool Terminal::Start() {
    if (session != nullptr) {
        reset_prog_mode();
        return true;
    }
    session = newterm(nullptr, stdout, stdin);
    if (session == nullptr) {
        exists = false;
        return false;
    }
    set_escdelay(EscapeDelayMilliseconds);
    raw(); // Ctrl-C is a key (3), not a signal
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    // getch then returns ERR at once when nothing is waiting; ReadInput's loop relies on this to
    // end.
    nodelay(stdscr, TRUE);
    if (has_colors()) {
        start_color();
        colourCount = COLORS;
    }
    PrepareRescue();
    return true;
}

void Terminal::Activate(bool discardTypedAhead) {
    if (!exists || finished) {
        return;
    }
    if (!active) {
        if (!Start()) {
            return;
        }
        active = true;
        // Set only after Start has filled the reset text the handler writes.
        rescue.armed = 1;
        curs_set(0); // the console's inverted cell is the cursor
        // Forces a full repaint, since the screen may have changed while curses was away.
        clearok(curscr, TRUE);
        if (discardTypedAhead) {
            flushinp();
        }
    }
    Draw();
}

void Terminal::Suspend() {
    if (!active) {
        return;
    }
    endwin();
    active = false;
    // Cleared after endwin, so a signal arriving in between still restores the terminal.
    rescue.armed = 0;
}

// Pairs are made on first use and kept, found again by their place in `colourPairs`.
int Terminal::Attributes(int foregroundColour, int backgroundColour) {
    if (colourCount == 0) {
        // Without colours the cursor cell (dark on light) is shown in reverse.
        return foregroundColour < backgroundColour ? A_REVERSE : A_NORMAL;
    }
    const std::pair<int, int> wanted{foregroundColour, backgroundColour};
    auto found = std::find(colourPairs.begin(), colourPairs.end(), wanted);
    if (found == colourPairs.end()) {
        // Pair 0 is the terminal's default and cannot be used: with 8 pairs, seven combinations
        // fit and further ones appear in the default colours.
        if (static_cast<int>(colourPairs.size()) + 1 >= COLOR_PAIRS) {
            return A_NORMAL;
        }
        colourPairs.push_back(wanted);
        found = colourPairs.end() - 1;
        init_pair(static_cast<short>(colourPairs.size()),
                  static_cast<short>(TerminalColour(foregroundColour, colourCount)),
                  static_cast<short>(TerminalColour(backgroundColour, colourCount)));
    }
    const int pair = static_cast<int>(found - colourPairs.begin()) + 1;
    // With only 8 colours the bright half is the normal colour in bold.
    const bool bright = colourCount < 16 && foregroundColour >= 8;
    return COLOR_PAIR(pair) | (bright ? A_BOLD : A_NORMAL);
}

// Also decides `tooSmall`, which ReadInput and SetStatus go by until the next draw.
void Terminal::Draw() {
    tooSmall = !TerminalFits(LINES, COLS);
    if (tooSmall) {
        attrset(A_NORMAL);
        erase();
        mvaddstr(0, 0, TooSmallNotice(LINES, COLS).c_str());
        refresh();
        return;
    }
    const int first = FirstVisibleRow(LINES, cursorRow);
    const int shown = std::min(LINES, TerminalRows);
    for (int row = 0; row < shown; ++row) {
        const auto& line = cells[static_cast<std::size_t>(row + first)];
        for (int column = 0; column < TerminalColumns; ++column) {
            const Cell& cell = line[static_cast<std::size_t>(column)];
            attrset(static_cast<attr_t>(Attributes(cell.foreground, cell.background)));
            // Without the unsigned step a byte above 127 would be sign-extended and set attribute
            // bits.
            mvaddch(row, column, static_cast<chtype>(static_cast<unsigned char>(cell.character)));
        }
    }
    DrawStatus();
    refresh();
}

void Terminal::SetStatus(const std::vector<std::string>& lines) {
    if (lines == status) {
        return;
    }
    status = lines;
    if (active && !tooSmall) {
        DrawStatus();
        refresh();
    }
}

void Terminal::DrawStatus() {
    if (status.empty()) {
        return;
    }
    if (LINES <= TerminalRows) {
        // No row to spare: the title, as terminals and tmux take it (OSC 2).
        if (status.front() != titleShown) {
            titleShown = status.front();
            std::fputs(("\033]2;" + titleShown + "\007").c_str(), stdout);
            std::fflush(stdout);
        }
        return;
    }
    attrset(A_NORMAL);
    // With 27 terminal rows, the first two lines go on rows 25 and 26 and the rest are left out.
    for (std::size_t i = 0; i < status.size() && TerminalRows + static_cast<int>(i) < LINES; ++i) {
        mvaddnstr(TerminalRows + static_cast<int>(i), 0, status[i].c_str(), COLS);
        clrtoeol();
    }
}

void Terminal::ReadInput() {
    bool resized = false;
    for (int code = getch(); code != ERR; code = getch()) {
        if (code == KEY_RESIZE) {
            resized = true;
        } else {
            codes.push_back(code);
        }
    }
    // Redrawn before the codes become keys, so that the filter below uses `tooSmall` for the new
    // size.
    if (resized) {
        clearok(curscr, TRUE);
        Draw();
    }
    while (!codes.empty()) {
        // Takes at least one code each time, so the loop ends; an empty result is a skipped
        // sequence or a key without a meaning here.
        std::string key = TakeTerminalKey(codes);
        // While the terminal is too small the game cannot be seen: only the break keys count.
        if (!key.empty() && (!tooSmall || IsBreakKey(key))) {
            keys.push_back(std::move(key));
        }
    }
}

void Terminal::WaitForInput(double seconds, bool untilKey, int wake) {
    if (!active) {
        return;
    }
    // Input curses has already read is invisible to poll, so it is collected first.
    ReadInput();
    if (untilKey && !keys.empty()) {
        return;
    }
    pollfd input[2] = {{STDIN_FILENO, POLLIN, 0}, {wake, POLLIN, 0}};
    // Rounded up, so that 0.4 ms waits 1 ms and does not become a busy loop of zero waits.
    const int milliseconds = static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000));
    // A resize interrupts the wait with its signal; either way the input is read again.
    poll(input, wake >= 0 ? 2 : 1, milliseconds);
    ReadInput();
}

std::string Terminal::TakeKey() {
    if (keys.empty()) {
        return {};
    }
    std::string key = std::move(keys.front());
    keys.pop_front();
    return key;
}

void Terminal::Bell() {
    if (active) {
        beep();
    } else if (exists) {
        [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, "\a", 1);
    }
}

// Runs once; the destructor calls it again without effect, and Activate refuses afterwards.
// Suspend comes first so that the text lands on the normal screen.
void Terminal::Finish() {
    if (finished) {
        return;
    }
    Suspend();
    finished = true;
    if (session != nullptr) {
        delscreen(session);
        session = nullptr;
    }
    if (!exists || !drewSomething) {
        return;
    }
    // The cursor's row is the least that is printed; text below it raises the limit in the loop.
    int lastRow = std::min(finalCursorRow, TerminalRows - 1);
    std::array<std::string, TerminalRows> rowTexts;
    for (int row = 0; row < TerminalRows; ++row) {
        std::string& line = rowTexts[static_cast<std::size_t>(row)];
        for (const Cell& cell : cells[static_cast<std::size_t>(row)]) {
            line += cell.character;
        }
        // For a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
        line.erase(line.find_last_not_of(' ') + 1);
        if (!line.empty()) {
            lastRow = std::max(lastRow, row);
        }
    }
    for (int row = 0; row <= lastRow; ++row) {
        std::fputs(rowTexts[static_cast<std::size_t>(row)].c_str(), stdout);
        std::fputc('\n', stdout);
    }
    std::fflush(stdout);
}

} // namespace kel
