// Draws the program's icon from the built-in font: a "K" and a star side by side, green on
// black, 16 x 16 font pixels. It writes the picture as a PNG of a whole multiple of that size,
// each font pixel a square block so that no size is blurred, or as an SVG of one rectangle
// for each run of ink, which stays as sharp at any size. A maskable icon (for the web page's
// manifest) is the same picture at the largest whole scale inside the circle that a launcher
// keeps of it, 40 % of its side from the centre, on black to the edges.

#include "console/Console.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int Side = 16; // the picture in font pixels: two 8 x 16 glyphs
constexpr const char* Green = "#00AA00";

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
// A stored block holds at most 65535 bytes; the last one carries the final flag.
std::vector<std::uint8_t> StoredZlib(const std::vector<std::uint8_t>& raw) {
    std::vector<std::uint8_t> out{0x78, 0x01};
    std::size_t start = 0;
    do {
        const std::size_t length = std::min<std::size_t>(raw.size() - start, 0xFFFF);
        const bool last = start + length == raw.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<std::uint8_t>(length & 0xFF));
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(~length & 0xFF));
        out.push_back(static_cast<std::uint8_t>((~length >> 8) & 0xFF));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(start),
                   raw.begin() + static_cast<std::ptrdiff_t>(start + length));
        start += length;
    } while (start < raw.size());
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    PutBigEndian(out, (b << 16) | a);
    return out;
}

// True where the picture has ink at font pixel (x, y): the "K" on the left, the star on the
// right.
bool Ink(const kel::GlyphTable& font, int x, int y) {
    const char character = x < Side / 2 ? 'K' : '*';
    const kel::Glyph& glyph = font[static_cast<std::size_t>(character - 32)];
    const unsigned word = glyph[static_cast<std::size_t>(y / 2)];
    const unsigned bits = y % 2 == 0 ? word >> 8 : word & 0xFFu;
    return ((bits >> (7 - x % (Side / 2))) & 1u) != 0;
}

// A PNG of two palette entries, black and green, one bit for each pixel: the picture at
// `scale` pixels per font pixel, `margin` pixels from each edge.
std::string Png(const kel::GlyphTable& font, int size, int scale, int margin) {
    const std::size_t rowBytes = static_cast<std::size_t>(size + 7) / 8;
    const auto inPicture = [&](int pixel) {
        return pixel >= margin && pixel < margin + Side * scale;
    };
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0); // no filter
        std::vector<std::uint8_t> row(rowBytes, 0);
        for (int x = 0; x < size; ++x) {
            if (inPicture(x) && inPicture(y) &&
                Ink(font, (x - margin) / scale, (y - margin) / scale)) {
                row[static_cast<std::size_t>(x / 8)] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(size));
    PutBigEndian(header, static_cast<std::uint32_t>(size));
    header.insert(header.end(), {1, 3, 0, 0, 0}); // 1-bit palette
    PutChunk(png, "IHDR", header);
    PutChunk(png, "PLTE", {0x00, 0x00, 0x00, 0x00, 0xAA, 0x00});
    PutChunk(png, "IDAT", StoredZlib(raw));
    PutChunk(png, "IEND", {});
    return {png.begin(), png.end()};
}

// The largest whole scale whose picture, a square of Side x scale, has its corners inside the
// circle of radius 0.4 x size: 2 (Side scale / 2)^2 <= (0.4 size)^2, that is 800 scale^2 <= size^2.
int MaskableScale(int size) {
    int scale = 1;
    while (800 * (scale + 1) * (scale + 1) <= size * size) {
        ++scale;
    }
    return scale;
}

std::string Svg(const kel::GlyphTable& font) {
    const std::string side = std::to_string(Side);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + side + "\" height=\"" +
                      side + "\" viewBox=\"0 0 " + side + " " + side +
                      "\" shape-rendering=\"crispEdges\">\n";
    svg += "<rect width=\"" + side + "\" height=\"" + side + "\" fill=\"#000000\"/>\n";
    for (int y = 0; y < Side; ++y) {
        for (int x = 0; x < Side;) {
            if (!Ink(font, x, y)) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < Side && Ink(font, x, y)) {
                ++x;
            }
            svg += "<rect x=\"" + std::to_string(start) + "\" y=\"" + std::to_string(y) +
                   "\" width=\"" + std::to_string(x - start) + "\" height=\"1\" fill=\"" + Green +
                   "\"/>\n";
        }
    }
    return svg + "</svg>\n";
}

} // namespace

int main(int argc, char** argv) {
    const bool maskable = argc == 4 && std::string(argv[1]) == "--maskable";
    const int first = maskable ? 2 : 1;
    const std::string form = argc == first + 2 ? argv[first] : "";
    const int size = std::atoi(form.c_str());
    const bool whole = size > 0 && std::to_string(size) == form;
    const bool valid =
        maskable ? whole && size >= 2 * Side : form == "svg" || (whole && size % Side == 0);
    if (!valid) {
        std::fprintf(stderr,
                     "usage: kelvaranthos-icon PIXELS|svg OUTPUT\n"
                     "       kelvaranthos-icon --maskable PIXELS OUTPUT\n"
                     "PIXELS is a whole multiple of %d, or at least %d for a maskable icon.\n",
                     Side, 2 * Side);
        return 2;
    }
    const kel::GlyphTable& font = kel::BuiltInGlyphTable();
    const int scale = maskable ? MaskableScale(size) : size / Side;
    const std::string picture =
        form == "svg" ? Svg(font) : Png(font, size, scale, (size - Side * scale) / 2);
    const char* output = argv[first + 1];
    std::FILE* file = std::fopen(output, "wb");
    if (file == nullptr || std::fwrite(picture.data(), 1, picture.size(), file) != picture.size()) {
        std::perror(output);
        if (file != nullptr) {
            std::fclose(file);
        }
        return 1;
    }
    return std::fclose(file) == 0 ? 0 : 1;
}
