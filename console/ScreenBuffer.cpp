#include "console/Console.h"
#include "console/Renderers.h"

#include <cstddef>

namespace kel {

namespace {

ScreenCell& CellAt(Console& console, Whole row, Whole column) {
    return console.ScreenBuffer[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

void MarkCell(Console& console, Whole row, Whole column) {
    CellAt(console, row, column).dirty = 1;
    console.RowDirty[static_cast<std::size_t>(row)] = 1;
}

// After the display was cleared only the cells holding a character need drawing again.
void MarkEveryCharacter(Console& console) {
    for (Whole row = 0; row < ScreenRows; ++row) {
        console.RowDirty[static_cast<std::size_t>(row)] = 1;
        for (ScreenCell& cell : console.ScreenBuffer[static_cast<std::size_t>(row)]) {
            if (cell.code != 0) {
                cell.dirty = 1;
            }
        }
    }
}

void EnterTextMode(Console& console) {
    TextDisplay& text = console.platform.text;
    text.SetTextMode();
    text.SetColours(console.foregroundColour, console.backgroundColour);
    text.Clear();
}

// Returns true when a mode was set, which the display has to be shown for.
bool ApplyDisplayMode(Console& console) {
    if (console.graphicsWanted == console.graphicsActive) {
        return false;
    }
    if (console.graphicsWanted == 1) {
        if (console.platform.graphics.SetGraphicsMode()) {
            console.platform.graphics.Clear(0);
        } else {
            console.graphicsWanted = 0;
            EnterTextMode(console);
        }
    } else {
        EnterTextMode(console);
    }
    console.graphicsActive = console.graphicsWanted;
    // Also after a failed switch: the text display was just cleared and must show everything.
    MarkEveryCharacter(console);
    return true;
}

void ApplyCapitalsView(Console& console) {
    if (console.capitalsView == console.capitalsViewDrawn) {
        return;
    }
    console.capitalsViewDrawn = console.capitalsView;
    MarkEveryCharacter(console);
}

// The cell that held the cursor is redrawn plain and the one that holds it now inverted.
void MoveDrawnCursor(Console& console) {
    if (console.drawnCursorRow == console.cursorRow &&
        console.drawnCursorColumn == console.cursorColumn &&
        console.drawnCursorShown == console.cursorShown) {
        return;
    }
    MarkCell(console, console.drawnCursorRow, console.drawnCursorColumn);
    MarkCell(console, console.cursorRow, console.cursorColumn);
    console.drawnCursorRow = console.cursorRow;
    console.drawnCursorColumn = console.cursorColumn;
    console.drawnCursorShown = console.cursorShown;
}

Whole DisplayedCode(const Console& console, Whole code) {
    const bool lowerCaseLetter = code >= 65 && code <= 90;
    return console.capitalsView == 1 && lowerCaseLetter ? static_cast<Whole>(code - 32) : code;
}

void DrawCell(Console& console, Whole row, Whole column) {
    const Whole code = DisplayedCode(console, CellAt(console, row, column).code);
    const bool cursorHere =
        console.cursorShown == 1 && row == console.cursorRow && column == console.cursorColumn;
    const int ink = cursorHere ? console.backgroundColour : console.foregroundColour;
    const int paper = cursorHere ? console.foregroundColour : console.backgroundColour;
    if (console.graphicsActive == 1) {
        DrawCellInGraphics(console, row, column, code, ink, paper);
    } else {
        DrawCellInText(console, row, column, code, ink, paper);
    }
}

// Returns true when at least one cell was drawn.
bool DrawDirtyCells(Console& console) {
    bool drewSomething = false;
    for (Whole row = 0; row < ScreenRows; ++row) {
        Whole& rowDirty = console.RowDirty[static_cast<std::size_t>(row)];
        if (rowDirty == 0) {
            continue;
        }
        rowDirty = 0;
        for (Whole column = 0; column < ScreenColumns; ++column) {
            ScreenCell& cell = CellAt(console, row, column);
            if (cell.dirty != 0) {
                cell.dirty = 0;
                DrawCell(console, row, column);
                drewSomething = true;
            }
        }
    }
    return drewSomething;
}

} // namespace

void PutCell(Console& console, Whole row, Whole column, Whole code) {
    ScreenCell& cell = CellAt(console, row, column);
    if (cell.code == code) {
        return;
    }
    cell.code = code;
    MarkCell(console, row, column);
}

void RefreshScreen(Console& console) {
    const bool modeSet = ApplyDisplayMode(console);
    if (console.drawingHeld) {
        return;
    }
    ApplyCapitalsView(console);
    MoveDrawnCursor(console);
    const bool drewSomething = DrawDirtyCells(console);
    if (!modeSet && !drewSomething) {
        return;
    }
    if (console.graphicsActive == 1) {
        console.platform.graphics.Present();
    } else {
        console.platform.text.Present(console.cursorRow);
    }
}

void RedrawEverything(Console& console) {
    // What was marked for the old displays is void: the mode set anew marks every character.
    for (auto& row : console.ScreenBuffer) {
        for (ScreenCell& cell : row) {
            cell.dirty = 0;
        }
    }
    console.RowDirty.fill(0);
    console.drawnCursorRow = console.cursorRow;
    console.drawnCursorColumn = console.cursorColumn;
    console.graphicsActive = -1;
    console.capitalsViewDrawn = -1;
    console.drawnCursorShown = -1;
}

void StartConsole(Console& console) {
    console.foregroundColour = 2;
    console.backgroundColour = 0;
    console.graphicsWanted = 0;
    console.graphicsActive = -1;
    console.capitalsView = 0;
    console.capitalsViewDrawn = -1;
    ClearScreen(console);
    RefreshScreen(console);
    // Graphics is set by the next refresh, as a rule the first wait for input, so that the
    // switch draws everything printed up to then in one go.
    console.graphicsWanted = 1;
}

void ShutDown(Console& console) {
    console.cursorShown = 0;
    console.graphicsWanted = 0;
    RefreshScreen(console);
    TextDisplay& text = console.platform.text;
    text.PlaceCursor(console.cursorRow, console.cursorColumn);
    text.SetColours(7, 0);
    text.Present(console.cursorRow);
    throw ProgramEnded{0};
}

} // namespace kel
