// Draws the program's 32 x 32 icon from the built-in font: a "K" and a star, each glyph
// doubled, green on black, and writes it as a PNG file.

#include "console/Console.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Size = 32;

std::uint32_t Crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0) {
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

void PutChunk(std::vector<std::uint8_t>& out, const char* type,
              const std::vector<std::uint8_t>& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBigEndian(out, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks: small enough for an icon, no library needed.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    const std::size_t length = raw.size(); // below 65535 for this icon: one block
    out.push_back(1);
    out.push_back(static_cast<std::uint8_t>(length & 0xFF));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
    out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
    out.insert(out.end(), raw.begin(), raw.end());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

// True where the glyph of `character`, doubled, has ink at (x, y) of its 16 x 32 square.
bool Ink(const kel::GlyphTable& font, char character, int x, int y) {
    const kel::Glyph& glyph = font[static_cast<std::size_t>(character - 32)];
    const int row = y / 2;
    const unsigned word = glyph[static_cast<std::size_t>(row / 2)];
    const unsigned bits = row % 2 == 0 ? word >> 8 : word & 0xFFu;
    return ((bits >> (7 - x / 2)) & 1u) != 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: kelvaranthos-icon OUTPUT.png\n", stderr);
        return 2;
    }
    const kel::GlyphTable& font = kel::BuiltInGlyphTable();
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < Size; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < Size; ++x) {
            const char character = x < Size / 2 ? 'K' : '*';
            const bool ink = Ink(font, character, x % (Size / 2), y);
            raw.push_back(0x00);
            raw.push_back(ink ? 0xAA : 0x00);
            raw.push_back(0x00);
        }
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, Size);
    PutBigEndian(header, Size);
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8-bit RGB
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    std::FILE* file = std::fopen(argv[1], "wb");
    if (file == nullptr || std::fwrite(png.data(), 1, png.size(), file) != png.size()) {
        std::perror(argv[1]);
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
