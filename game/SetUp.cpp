#include "game/SetUp.h"

#include "game/Galaxy.h"
#include "game/Instructions.h"

namespace kel {

namespace {

const std::string TitleLine = "              **********   Kelvaranthos   **********";
const std::string SeedPrompt = "Type a 3 digit number  ";
const std::string PlayersPrompt = "How many players  (2-4)  ";
const std::string InstructionsPrompt = "Does any player need instructions  ";
const std::string NamePrompt = " what is your name  ";

void LoadConstantData(GameState& game, Console& console) {
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        game.CompanyName[k] = CompanyNames[k];
    }
    LoadGlyphFont(console);
}

void GiveInitialValues(GameState& game) {
    for (std::size_t k = 1; k <= CompanyCount; ++k) {
        game.SharePrice[k] = InitialSharePrice;
        game.CompanySize[k] = 0;
    }
    for (std::size_t p = 1; p <= MaxPlayers; ++p) {
        game.Cash[p] = StartingCash;
        game.StockValue[p] = 0;
        for (std::size_t k = 1; k <= CompanyCount; ++k) {
            game.Holdings[p][k] = 0;
        }
    }
    game.columnLetters = "ABCDEFGHIJKL";
}

// Refusing every text with a point or a minus sign, besides the range, leaves only whole
// seeds from 1 to 999: no fraction can be written without one of them.
bool IsAcceptableSeed(const std::string& text, Extended value) {
    return value > 0 && value < 1000 && text.find('.') == std::string::npos &&
           text.find('-') == std::string::npos;
}

Extended ReadSeedNumber(Console& console) {
    for (;;) {
        const std::string text = ReadLine(console, SeedPrompt);
        const Extended value = NumericValue(text);
        if (IsAcceptableSeed(text, value)) {
            return value;
        }
    }
}

Whole ReadPlayerCount(Console& console) {
    for (;;) {
        const Whole count = ReadNumber(console, PlayersPrompt);
        if (count >= MinPlayers && count <= MaxPlayers) {
            return count;
        }
    }
}

// Only the first character counts, and only a y of either case: " y" is a no.
void OfferInstructions(Console& console) {
    PrintEmptyLines(console, 2);
    const std::string answer = ReadLine(console, InstructionsPrompt);
    if (!answer.empty() && (answer[0] == 'Y' || answer[0] == 'y')) {
        ShowInstructions(console);
    }
}

// Names are compared exactly, letter case and blanks included, so Ann and ann are two players.
bool IsNameTaken(const GameState& game, Whole player, const std::string& name) {
    for (std::size_t earlier = 1; earlier < static_cast<std::size_t>(player); ++earlier) {
        if (game.PlayerName[earlier] == name) {
            return true;
        }
    }
    return false;
}

std::string ReadPlayerName(const GameState& game, Console& console, Whole player) {
    for (;;) {
        PrintText(console, "Player");
        NextZone(console);
        PrintText(console, NumberText(static_cast<Single>(player)));
        NextZone(console);
        const std::string name = ReadLine(console, NamePrompt);
        if (!name.empty() && !IsNameTaken(game, player, name)) {
            return name;
        }
    }
}

void ReadPlayerNames(GameState& game, Console& console) {
    ClearScreen(console);
    for (Whole p = 1; p <= game.playerCount; ++p) {
        game.PlayerName[static_cast<std::size_t>(p)] = ReadPlayerName(game, console, p);
    }
}

Whole DrawFirstPlayer(GameState& game) {
    const Extended v = game.random.draw(game.drawArgument);
    return static_cast<Whole>(Floor(v * game.playerCount + 1));
}

void AnnounceFirstPlayer(GameState& game, Console& console) {
    ClearScreen(console);
    TabTo(console, 10);
    NextZone(console);
    PrintLine(console, "...Now I will decide who goes first...");
    PrintEmptyLines(console, 7);
    const Whole first = DrawFirstPlayer(game);
    // The name starts a new line itself, which puts it on row 9.
    PrintNameOnNewLine(game, console, first);
    PrintLine(console, " is the first player to move.");
    Pause(console, 2000);
    // The turn cycle advances to the next slot before the first move.
    game.currentPlayer = static_cast<Whole>(first - 1);
}

} // namespace

void SeedRandomSource(GameState& game, Extended seedNumber) {
    game.drawArgument = game.random.reseed(StoreSingle(-seedNumber / 1000));
}

void SetUpGame(GameState& game, Console& console) {
    LoadConstantData(game, console);
    StartConsole(console);
    GiveInitialValues(game);
    PrintLine(console, TitleLine);
    PrintEmptyLines(console, 3);
    SeedRandomSource(game, ReadSeedNumber(console));
    GenerateGalaxy(game);
    ClearScreen(console);
    game.playerCount = ReadPlayerCount(console);
    OfferInstructions(console);
    ReadPlayerNames(game, console);
    AnnounceFirstPlayer(game, console);
}

} // namespace kel
