/*
 * Passes the game to the real platform as a callback; the result becomes the exit status.
 */
#include "app/Program.h"
#include "platform/real/RealMain.h"

int main(int argc, char** argv) {
    return kel::RunOnRealPlatform(argc, argv, kel::RunObservedProgram);
}
