#include "console/Console.h"

#include <algorithm>
#include <cstddef>

namespace kel {

namespace {

constexpr int NewLine = 13;
constexpr int Backspace = 8;
constexpr int Bell = 7;
constexpr Whole LastRow = ScreenRows - 1;
constexpr Whole LastColumn = ScreenColumns - 1;

void BlankRow(Console& console, Whole row) {
    for (Whole column = 0; column < ScreenColumns; ++column) {
        PutCell(console, row, column, 0);
    }
}

// Row `from` moves to row `to`, marking only the cells whose character actually changes,
// as PutCell would; done in place, as a game that scrolls line after line (a long journal
// replayed) spends most of its time here.
void MoveRow(Console& console, Whole from, Whole to) {
    const auto& source = console.ScreenBuffer[static_cast<std::size_t>(from)];
    auto& target = console.ScreenBuffer[static_cast<std::size_t>(to)];
    // Without a branch, so that the compiler can do a row at a time.
    Whole changed = 0;
    for (std::size_t column = 0; column < source.size(); ++column) {
        const auto differs = static_cast<Whole>(target[column].code != source[column].code);
        target[column].code = source[column].code;
        target[column].dirty = static_cast<Whole>(target[column].dirty | differs);
        changed = static_cast<Whole>(changed | differs);
    }
    if (changed != 0) {
        console.RowDirty[static_cast<std::size_t>(to)] = 1;
    }
}

void ScrollUp(Console& console) {
    --console.cursorRow;
    if (console.drawingHeld) { // nothing drawn, nothing to mark: the rows just move
        std::copy(console.ScreenBuffer.begin() + 1, console.ScreenBuffer.end(),
                  console.ScreenBuffer.begin());
        console.ScreenBuffer[static_cast<std::size_t>(LastRow)].fill(ScreenCell{});
        return;
    }
    for (Whole row = 1; row < ScreenRows; ++row) {
        MoveRow(console, row, static_cast<Whole>(row - 1));
    }
    BlankRow(console, LastRow);
}

void ScrollDown(Console& console) {
    ++console.cursorRow;
    for (Whole row = LastRow - 1; row >= 0; --row) {
        MoveRow(console, row, static_cast<Whole>(row + 1));
    }
    BlankRow(console, 0);
}

void ScrollIntoScreen(Console& console) {
    while (console.cursorRow > LastRow) {
        ScrollUp(console);
    }
}

void StepBack(Console& console) {
    console.cursorColumn = static_cast<Whole>((console.cursorColumn + LastColumn) % ScreenColumns);
    if (console.cursorColumn == LastColumn) {
        --console.cursorRow;
    }
    if (console.cursorRow == -1) {
        ScrollDown(console);
    }
    PutCell(console, console.cursorRow, console.cursorColumn, 0);
}

// The wrap is immediate: after column 79 the cursor already stands on the next row.
void PutPrintable(Console& console, int code) {
    PutCell(console, console.cursorRow, console.cursorColumn, static_cast<Whole>(code - 32));
    console.cursorColumn = static_cast<Whole>((console.cursorColumn + 1) % ScreenColumns);
    if (console.cursorColumn == 0) {
        ++console.cursorRow;
    }
    ScrollIntoScreen(console);
}

} // namespace

void PutChar(Console& console, int code) {
    if (code == NewLine) {
        console.cursorColumn = 0;
        ++console.cursorRow;
        ScrollIntoScreen(console);
    } else if (code == Backspace) {
        StepBack(console);
    } else if (code >= 32 && code <= 126) {
        PutPrintable(console, code);
    } else if (code == Bell) {
        // The beep comes with the screen it belongs to.
        RefreshScreen(console);
        Beep(console);
    }
}

void PrintText(Console& console, const std::string& text) {
    for (const char character : text) {
        PutChar(console, static_cast<unsigned char>(character));
    }
}

void PrintLine(Console& console, const std::string& text) {
    PrintText(console, text);
    PutChar(console, NewLine);
}

void TabTo(Console& console, Whole column) {
    if (console.cursorColumn >= column) {
        PrintLine(console, "");
    }
    if (column > 1) {
        PrintText(console,
                  std::string(static_cast<std::size_t>(column - console.cursorColumn), ' '));
    }
}

// Zones start in columns 15, 29, 43, 57 and 71; from column 71 on the blanks wrap to column 5
// of the next row.
void NextZone(Console& console) {
    const int target = ((console.cursorColumn - 1) / 14 + 1) * 14 + 1;
    PrintText(console, std::string(static_cast<std::size_t>(target - console.cursorColumn), ' '));
}

void ClearScreen(Console& console) {
    // A pending change of display mode comes first, so that the right display is cleared.
    RefreshScreen(console);
    if (console.graphicsActive == 1) {
        console.platform.graphics.Clear(0);
        console.platform.graphics.Present();
    } else {
        console.platform.text.SetColours(console.foregroundColour, 0);
        console.platform.text.Clear();
        console.platform.text.Present(0);
    }
    console.cursorRow = 0;
    console.cursorColumn = 0;
    console.cursorShown = 0;
    // The cleared display shows no cursor; a stale record of one would keep the next
    // refresh from drawing the cursor where it stood before.
    console.drawnCursorRow = 0;
    console.drawnCursorColumn = 0;
    console.drawnCursorShown = 0;
    for (auto& row : console.ScreenBuffer) {
        row.fill(ScreenCell{});
    }
    console.RowDirty.fill(0);
}

void Beep(Console& console) {
    console.platform.speaker.Tone(640, 2);
}

} // namespace kel
