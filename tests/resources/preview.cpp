// Renders the component's pictures to enlarged PNG files for a person to look at:
//
//   quire_resources_preview OUT_DIR [SCALE]
//
// Writes bitmap101.png, cmdNav0.png .. cmdNav8.png, and toolbar.png: the nine buttons in their
// left-to-right order on a button face, at their 25-pixel size, as the navigator shows them.
// Transparent icon pixels show the button face colour.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "resources/image_reader.h"
#include "resources/resources.h"

namespace {

using imagereader::Picture;
using imagereader::Rgb;

constexpr Rgb kButtonFace{212, 208, 200};
constexpr Rgb kButtonEdge{128, 128, 128};

// Computes the CRC-32 that PNG uses: the register starts as all ones, takes each byte into its low
// end and is inverted on return. `from` lets Chunk leave out the length field in front of the
// bytes to be checked.
std::uint32_t Crc32(const std::vector<std::uint8_t>& data, std::size_t from) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < data.size(); ++i) {
        crc ^= data[i];
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// PNG stores its integers with the high byte first, so 192 goes out as 00 00 00 C0 whatever the
// byte order of the machine.
void Be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// Appends length, type, data and checksum in that order. `type` must hold at least four
// characters, because exactly four are copied.
void Chunk(std::vector<std::uint8_t>& png, const char* type,
           const std::vector<std::uint8_t>& data) {
    Be32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written: the checksum covers the type and the data but not the
    // length.
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, Crc32(png, typeAt));
}

// An RGB PNG with the image data in stored (uncompressed) deflate blocks: no zlib needed.
void WritePng(const std::filesystem::path& path, int width, int height,
              const std::vector<Rgb>& pixels) {
    // Holds each row as one filter byte and three bytes a pixel. A 16 by 15 picture at scale 12 is
    // 192 by 180, so this grows to 180 * (1 + 576) = 103860 bytes.
    std::vector<std::uint8_t> raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // filter: none
        for (int x = 0; x < width; ++x) {
            const Rgb& p = pixels[static_cast<std::size_t>(y * width + x)];
            raw.insert(raw.end(), {p.r, p.g, p.b});
        }
    }
    // The zlib header: deflate with a 32K window. Read as one big-endian number the two bytes must
    // divide by 31, so neither can be changed alone.
    std::vector<std::uint8_t> z = {0x78, 0x01};
    // A stored block holds at most 65535 bytes, so 103860 bytes become blocks of 65535 and 38325.
    // The `at == 0` part gives empty data one final block of length 0, since a deflate stream
    // needs a last block.
    for (std::size_t at = 0; at < raw.size() || at == 0;) {
        const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
        const bool last = at + n == raw.size();
        // Blocks start on a byte boundary here, so the final flag, the block type 0 and the
        // padding fit in one byte. The length and its complement follow, low byte first, unlike
        // the PNG fields.
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n & 0xFF));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        z.push_back(static_cast<std::uint8_t>(~n & 0xFF));
        z.push_back(static_cast<std::uint8_t>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        if (last) break;
    }
    // Adler-32 over the uncompressed bytes, which ends the zlib stream. Reducing after every byte
    // keeps both sums below 65521, so `b << 16` cannot lose bits.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    Be32(z, b << 16 | a);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Be32(header, static_cast<std::uint32_t>(width));
    Be32(header, static_cast<std::uint32_t>(height));
    // The three zeros are the compression, filter and interlace methods.
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(png, "IHDR", header);
    Chunk(png, "IDAT", z);
    Chunk(png, "IEND", {});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
}

// A picture in row order, top row first. Nothing checks coordinates: an x past the right edge
// would land in the next row, so callers must keep drawings inside.
struct Canvas {
    int width, height;
    std::vector<Rgb> pixels;

    Canvas(int w, int h, Rgb ground)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), ground) {}
    void Set(int x, int y, Rgb c) { pixels[static_cast<std::size_t>(y * width + x)] = c; }
    // Transparent pixels are skipped, so the ground given to the constructor shows through them.
    void Draw(const Picture& p, int left, int top) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.OpaqueAt(x, y)) Set(left + x, top + y, p.At(x, y));
    }
    void Save(const std::filesystem::path& path, int scale) const {
        std::vector<Rgb> big;
        // Integer division repeats each pixel in a scale by scale square: at scale 12, columns 0
        // to 11 all read source column 0.
        for (int y = 0; y < height * scale; ++y)
            for (int x = 0; x < width * scale; ++x)
                big.push_back(pixels[static_cast<std::size_t>(y / scale * width + x / scale)]);
        WritePng(path, width * scale, height * scale, big);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: quire_resources_preview OUT_DIR [SCALE]\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    const int scale = argc > 2 ? std::stoi(argv[2]) : 12;
    std::filesystem::create_directories(out);

    const Picture bitmap = imagereader::ReadBmp(resources::LoadResPicture(101)).picture;
    Canvas face(bitmap.width, bitmap.height, kButtonFace);
    face.Draw(bitmap, 0, 0);
    face.Save(out / "bitmap101.png", scale);

    // Kept after the single files are written, because the toolbar below draws the same pictures
    // again.
    std::array<Picture, 9> icons;
    for (int i = 0; i < 9; ++i) {
        icons[i] = imagereader::ReadIco(resources::ButtonPicture(i)).picture;
        Canvas one(icons[i].width, icons[i].height, kButtonFace);
        one.Draw(icons[i], 0, 0);
        one.Save(out / ("cmdNav" + std::to_string(i) + ".png"), scale);
    }

    // Button lefts in twips, left to right, and their indexes; 15 twips to a pixel.
    constexpr std::array<std::array<int, 2>, 9> kRow = {{{0, 7},
                                                         {360, 0},
                                                         {720, 1},
                                                         {1080, 2},
                                                         {1440, 3},
                                                         {1800, 8},
                                                         {2280, 4},
                                                         {2640, 5},
                                                         {3000, 6}}};
    constexpr int kButton = 25;
    Canvas strip(3000 / 15 + kButton, kButton, kButtonFace);
    for (const auto& [left, index] : kRow) {
        // 360 twips are 24 pixels, one less than a button, so neighbours share an edge column.
        // From 1800 to 2280 is 32 pixels, which leaves a gap of 7 between those two buttons.
        const int x0 = left / 15;
        for (int k = 0; k < kButton; ++k) {
            strip.Set(x0 + k, 0, kButtonEdge);
            strip.Set(x0 + k, kButton - 1, kButtonEdge);
            strip.Set(x0, k, kButtonEdge);
            strip.Set(x0 + kButton - 1, k, kButtonEdge);
        }
        // (25 - 16) / 2 is 4, so the icon fills pixels 4 to 19 of the button, with one spare pixel
        // more on the right and below.
        strip.Draw(icons[index], x0 + (kButton - 16) / 2, (kButton - 16) / 2);
    }
    // Half the scale, because the strip is 225 pixels wide; scale 1 would halve to 0 and give an
    // empty picture, so 1 is the least.
    strip.Save(out / "toolbar.png", scale / 2 > 0 ? scale / 2 : 1);
    std::cout << "wrote the previews to " << out.string() << "\n";
    return 0;
}
