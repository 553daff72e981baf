#pragma once

// The terminal the program was started from, as the 80 x 25 text display, through curses.
// Curses is started only when the terminal is first really used and is left whenever the
// window takes over, so that the terminal is left alone while the game plays in its window.
// When the program ends the final screen is printed on the terminal's normal screen, where
// it stays readable above the shell's prompt.

#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <utility>
#include <vector>

struct screen; // curses' SCREEN

namespace kel {

inline constexpr int TerminalRows = 25;
inline constexpr int TerminalColumns = 80;
// A terminal of one row fewer still plays: it shows the 24 rows around the cursor.
inline constexpr int FewestTerminalRows = 24;

// The terminal colour closest to a PC colour (0-15), for a terminal of `colourCount`
// colours (8, 16, 256 or more). Prefers the exact entries of the 256-colour cube.
int TerminalColour(int pcColour, int colourCount);

bool TerminalFits(int rows, int columns);

// What a signal that ends the program writes on standard error once the terminal is given
// back (with its line end); the empty text for nothing.
void SetSignalFarewell(const std::string& line);

// Gives the terminal back and says the farewell, as a signal would, then ends the program
// with `status`: for an end that leaves no way back into the program (a lost display).
[[noreturn]] void EndWithFarewell(int status);

// The row of the buffer shown on the terminal's first row: 0, or 1 on a 24-row terminal
// while the console cursor is on the last row.
int FirstVisibleRow(int terminalRows, int cursorRow);

// What a too small terminal shows, cut to its width.
std::string TooSmallNotice(int rows, int columns);

class Terminal {
  public:
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Standard input and output are a terminal that curses knows.
    bool Exists() const { return exists; }
    // Its rows now, whether or not curses has it (0 where it does not say).
    int Rows() const;
    // Lines shown below the game's 25 rows where the terminal has room for them; where it has
    // none, the first is the terminal's title.
    void SetStatus(const std::vector<std::string>& lines);

    void Clear();
    void SetColours(int foreground, int background);
    void PutCharAt(int row, int column, char character);
    void PlaceCursor(int row, int column);
    // Shows the cells on the terminal, if the terminal is in use.
    void Present(int cursorRow);

    // Takes the terminal over (starting curses the first time) and shows the cells. With
    // `discardTypedAhead`, what was typed at the terminal while it was left alone is dropped.
    void Activate(bool discardTypedAhead);
    // Gives the terminal back to the shell's normal state, for the window to take over.
    void Suspend();
    bool Active() const { return active; }

    // Waits up to `seconds` for input and reads it; with `untilKey`, returns as soon as a
    // key is waiting (at once when one already is). `wake`, when there is one, is a
    // descriptor whose input ends the wait too.
    void WaitForInput(double seconds, bool untilKey, int wake = -1);
    bool HasKey() const { return !keys.empty(); }
    // Esc or Ctrl-C (or the window's close) waits among the keys not yet taken.
    bool HasBreakKey() const {
        return std::any_of(keys.begin(), keys.end(),
                           [](const std::string& key) { return key == "\x1b" || key == "\x03"; });
    }
    std::string TakeKey();

    // The terminal bell, where there is a terminal.
    void Bell();

    // Gives the terminal back and prints the final screen on it.
    void Finish();

  private:
    struct Cell {
        char character = ' ';
        int foreground = 7;
        int background = 0;
    };

    bool Start();
    void Draw();
    void DrawStatus();
    void ReadInput();
    int Attributes(int foreground, int background);

    std::vector<std::string> status;
    std::string titleShown;
    bool exists = false;
    bool active = false;
    bool finished = false;
    bool drewSomething = false; // a character was written: there is a final screen to print
    bool tooSmall = false;
    screen* session = nullptr;
    int colourCount = 0;
    int foreground = 7;
    int background = 0;
    int cursorRow = 0;
    int finalCursorRow = -1; // the last row the final screen prints, at least
    std::array<std::array<Cell, TerminalColumns>, TerminalRows> cells{};
    std::vector<std::pair<int, int>> colourPairs; // pair n + 1 is entry n
    std::deque<int> codes;                        // read from curses, not yet made keys
    std::deque<std::string> keys;
};

} // namespace kel
