#include "game/TurnCycle.h"

#include "game/Displays.h"
#include "game/Market.h"
#include "game/Moves.h"

namespace kel {

namespace {

void AdvanceToNextPlayer(GameState& game) {
    ++game.currentPlayer;
    if (game.currentPlayer == game.playerCount + 1) {
        game.currentPlayer = 1;
    }
}

// A counter, once raised by an oversold order, goes on counting at the start of each of
// the player's turns whatever he does, until it passes the limit.
void CheckForFraud(GameState& game, Console& console) {
    Single& counter = game.FraudCounter[static_cast<std::size_t>(game.currentPlayer)];
    if (counter == 0) {
        return;
    }
    counter = StoreSingle(static_cast<Extended>(counter) + 1);
    FraudOdds& seen = game.FraudSeen[static_cast<std::size_t>(game.currentPlayer)];
    SeeCountUp(seen);
    if (counter > FraudLimit) {
        ExposeFraud(game, console, game.currentPlayer);
    } else {
        SeeNoExposure(seen);
    }
}

} // namespace

void PlayTurns(GameState& game, Console& console) {
    for (game.turnNumber = 1; game.turnNumber <= MoveLimit;
         game.turnNumber = StoreSingle(static_cast<Extended>(game.turnNumber) + 1)) {
        AdvanceToNextPlayer(game);
        CheckForFraud(game, console);
        // Only after the removal of the player in the last slot.
        if (game.currentPlayer == game.playerCount + 1) {
            game.currentPlayer = 1;
        }
        if (!OfferLegalMoves(game, console)) {
            return; // no space can be played: the game is over
        }
        ReadMove(game, console);
        ResolveMove(game, console);
        PayDividends(game);
        BuyShares(game, console);
    }
}

void ExposeFraud(GameState& game, Console& console, Whole player) {
    const std::string name = game.PlayerName[static_cast<std::size_t>(player)];
    ClearScreen(console);
    ShowAnnouncement(console);
    PrintLine(console, "The Galactic Securities and Exchange Commission has foiled an insidious plot");
    PrintLine(console, "to cheat shareholders galaxy-wide. Trading irregularities and an anonymous");
    PrintLine(console, "tip-off led investigators to the criminal behind this devious scheme.");
    PrintLine(console, "");
    PrintLine(console, name + " has been imprisoned after a fair and speedy trial.");
    PrintLine(console, "");
    PrintLine(console, name + "'s assets have been liquidated to pay fines.");
    PrintLine(console, "");
    RemovePlayer(game, player);
    if (game.playerCount == 0) {
        PrintLine(console, "No honest players remain, so the game is over.");
        PrintLine(console, "");
        ReadLine(console, "Press return to exit");
        ShutDown(console);
    }
    WaitForReturn(console);
}

// The player of the last slot takes the exposed player's slot; the exposed player's
// shares and cash leave the game with him, and no company changes.
void RemovePlayer(GameState& game, Whole player) {
    const auto p = static_cast<std::size_t>(player);
    const auto last = static_cast<std::size_t>(game.playerCount);
    game.Holdings[p] = game.Holdings[last];
    game.PlayerName[p] = game.PlayerName[last];
    game.Cash[p] = game.Cash[last];
    game.FraudCounter[p] = game.FraudCounter[last];
    game.FraudSeen[p] = game.FraudSeen[last];
    --game.playerCount;
}

} // namespace kel
