/*
 * Folds the whole game record into one running hash: numbers, texts and arrays all end in Byte, so
 * the order of the calls counts as much as the values.
 */
#include "online/RecordDigest.h"

#include <cstring>

namespace kel {

namespace {

struct Fnv {
    std::uint64_t hash = 14695981039346656037ull;

    void Byte(std::uint8_t byte) {
        hash ^= byte;
        // The product wraps modulo 2^64, which unsigned arithmetic defines.
        hash *= 1099511628211ull;
    }
    void Bits(std::uint32_t bits) {
        // Lowest byte first by shifting, whatever the machine's own order: 0x01020304 goes in as
        // 04, 03, 02, 01.
        for (int shift = 0; shift < 32; shift += 8) {
            Byte(static_cast<std::uint8_t>(bits >> shift));
        }
    }
    // Through 16 unsigned bits, so a negative number is not sign-extended: -1 goes in as FF FF 00
    // 00.
    void Number(Whole value) { Bits(static_cast<std::uint16_t>(value)); }
    // memcpy rather than std::bit_cast, which the page's compiler lacks.
    void Number(Single value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        Bits(bits);
    }
    // Length first, so that "AB","C" and "A","BC" differ.
    void Text(const std::string& text) {
        Bits(static_cast<std::uint32_t>(text.size()));
        for (const char ch : text) {
            Byte(static_cast<std::uint8_t>(ch));
        }
    }
    // No length goes in, as N is fixed by the type.
    template <typename T, std::size_t N>
    void All(const std::array<T, N>& values) {
        for (const T& value : values) {
            Number(value);
        }
    }
};

} // namespace

// A field added to the record must be added here too, or clients differing only there still agree.
std::uint64_t RecordDigest(const GameState& game) {
    Fnv fnv;
    for (const auto& row : game.Galaxy) {
        fnv.All(row);
    }
    for (const std::string& name : game.CompanyName) {
        fnv.Text(name);
    }
    fnv.All(game.SharePrice);
    fnv.All(game.CompanySize);
    for (const std::string& name : game.PlayerName) {
        fnv.Text(name);
    }
    fnv.All(game.Cash);
    for (const auto& holdings : game.Holdings) {
        fnv.All(holdings);
    }
    fnv.All(game.StockValue);
    fnv.All(game.FraudCounter);
    fnv.Number(game.playerCount);
    fnv.Number(game.currentPlayer);
    fnv.Number(game.turnNumber);
    fnv.All(game.OfferRow);
    fnv.All(game.OfferColumn);
    fnv.Number(game.offersMade);
    fnv.Number(game.moveRow);
    fnv.Number(game.moveColumn);
    fnv.Number(game.neighbourAbove);
    fnv.Number(game.neighbourBelow);
    fnv.Number(game.neighbourRight);
    fnv.Number(game.neighbourLeft);
    fnv.Text(game.columnLetters);
    // Equal boards with unequal generator states would part at a later draw.
    fnv.Bits(game.random.state);
    return fnv.hash;
}

} // namespace kel
