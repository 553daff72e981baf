#include "online/RoomCode.h"

namespace kel {

std::optional<std::string> RoomCodeFromBytes(std::span<const std::uint8_t> bytes) {
    constexpr unsigned Fair = 240; // the largest multiple of 20 a byte holds
    std::string code;
    for (const std::uint8_t byte : bytes) {
        if (byte < Fair) {
            code += RoomCodeSymbols[byte % RoomCodeSymbols.size()];
            if (code.size() == RoomCodeLength) {
                return code;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> ParseRoomCode(std::string_view typed) {
    constexpr std::size_t Half = RoomCodeLength / 2;
    std::string code;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        char symbol = typed[i];
        if ((symbol == '-' || symbol == ' ') && code.size() == Half && i == Half) {
            continue;
        }
        if (symbol >= 'a' && symbol <= 'z') {
            symbol = static_cast<char>(symbol - 'a' + 'A');
        }
        if (RoomCodeSymbols.find(symbol) == std::string_view::npos ||
            code.size() == RoomCodeLength) {
            return std::nullopt;
        }
        code += symbol;
    }
    if (code.size() != RoomCodeLength) {
        return std::nullopt;
    }
    return code;
}

std::string ShownRoomCode(const std::string& code) {
    return code.substr(0, RoomCodeLength / 2) + "-" + code.substr(RoomCodeLength / 2);
}

} // namespace kel
