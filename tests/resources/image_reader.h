/*
 * Decodes palette bitmaps, 24-bit icons and text art files into one common Picture, so that pixels
 * from any of the three can be compared directly. ReadFileBytes supplies the bytes for ReadBmp and
 * ReadIco, which work out offsets from the stored headers and fetch each value through the
 * bounds-checked Reader. A truncated file therefore ends in a std::runtime_error, not a read past
 * the buffer. ReadArt takes a path instead and parses lines of text.
 */
#pragma once
// A small reader of the .bmp and .ico layouts the component ships, written from the file
// formats alone so that the tests do not check the encoder against itself. Every field is
// kept as stored; the pixels are decoded top row first.
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace imagereader {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

constexpr Rgb kBlack{0, 0, 0};

/// Decoded pixels, top row first; `opaque` is all true for a bitmap.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> colour;
    std::vector<bool> opaque;

    // Pixels lie row after row, so with width 16 the pixel (3, 2) is element 35. The index is not
    // checked: x and y must lie inside the picture.
    Rgb At(int x, int y) const { return colour[static_cast<std::size_t>(y * width + x)]; }
    bool OpaqueAt(int x, int y) const { return opaque[static_cast<std::size_t>(y * width + x)]; }
};

// Reader::Info fills this by position, so the order of the fields must match its initialiser list.
struct InfoHeader {
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;
    std::uint32_t sizeImage = 0;
    std::uint32_t clrUsed = 0;
};

struct Bitmap {
    std::uint32_t fileSize = 0;  ///< bfSize
    std::uint32_t offBits = 0;   ///< bfOffBits
    InfoHeader info;
    std::vector<Rgb> palette;
    std::size_t pixelDataSize = 0;  ///< bytes from offBits to the end of the file
    Picture picture;
};

struct Icon {
    std::uint16_t reserved = 0, type = 0, count = 0;
    // Kept raw: in an icon entry a stored width or height of 0 stands for 256. The picture takes
    // its size from `info` instead.
    std::uint8_t entryWidth = 0, entryHeight = 0, entryColourCount = 0;
    std::uint16_t entryPlanes = 0, entryBitCount = 0;
    std::uint32_t bytesInRes = 0, imageOffset = 0;
    InfoHeader info;
    std::size_t colourSize = 0;  ///< XOR image bytes
    std::size_t maskSize = 0;    ///< AND mask bytes
    Picture picture;
};

// Holds only a view, so the bytes must outlive it. The wider reads are all built from U8, which
// gives them its bounds check.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint8_t U8(std::size_t at) const {
        if (at >= bytes_.size())
            throw std::runtime_error("truncated at byte " + std::to_string(at));
        return bytes_[at];
    }
    // Little-endian: the bytes 34 12 (hex) give 0x1234.
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(U8(at) | U8(at + 1) << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        // The high half is widened to unsigned before the shift; as a promoted int, a value of
        // 0x8000 or more would be shifted into the sign bit.
        return static_cast<std::uint32_t>(U16(at)) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    std::size_t Size() const { return bytes_.size(); }

    InfoHeader Info(std::size_t at) const {
        // Offsets 24 and 28, the two resolution fields, are skipped, which is why the last read
        // jumps to 32.
        return {U32(at),
                static_cast<std::int32_t>(U32(at + 4)),
                static_cast<std::int32_t>(U32(at + 8)),
                U16(at + 12),
                U16(at + 14),
                U32(at + 16),
                U32(at + 20),
                U32(at + 32)};
    }

  private:
    std::span<const std::uint8_t> bytes_;
};

// Bytes per stored row, padded to a multiple of four: 17 pixels of 24 bits need 51 bytes and take
// 52.
inline std::size_t Stride(int width, int bitCount) {
    return static_cast<std::size_t>((width * bitCount + 31) / 32 * 4);
}

/// A BITMAPFILEHEADER + BITMAPINFOHEADER file with a palette, 4 or 8 bits per pixel.
inline Bitmap ReadBmp(std::span<const std::uint8_t> bytes) {
    Reader in(bytes);
    if (in.U8(0) != 'B' || in.U8(1) != 'M') throw std::runtime_error("no BM signature");
    Bitmap bmp;
    bmp.fileSize = in.U32(2);
    bmp.offBits = in.U32(10);
    bmp.info = in.Info(14);
    const int bits = bmp.info.bitCount;
    if (bits != 4 && bits != 8) throw std::runtime_error("not a palette bitmap");
    // A stored count of 0 means the full palette: 16 colours at 4 bits, 256 at 8.
    const std::size_t colours = bmp.info.clrUsed ? bmp.info.clrUsed : (1u << bits);
    const std::size_t paletteAt = 14 + bmp.info.size;
    for (std::size_t i = 0; i < colours; ++i) {
        const std::size_t at = paletteAt + 4 * i;
        // Palette entries are stored blue, green, red, plus a fourth byte that is not read.
        bmp.palette.push_back({in.U8(at + 2), in.U8(at + 1), in.U8(at)});
    }
    // The comparison keeps the unsigned subtraction from wrapping when offBits lies beyond the
    // end.
    bmp.pixelDataSize = in.Size() > bmp.offBits ? in.Size() - bmp.offBits : 0;

    Picture& p = bmp.picture;
    p.width = bmp.info.width;
    p.height = bmp.info.height < 0 ? -bmp.info.height : bmp.info.height;
    // A positive height means the bottom row is stored first: of 4 rows, y = 0 is then read from
    // stored row 3.
    const bool bottomUp = bmp.info.height > 0;
    const std::size_t stride = Stride(p.width, bits);
    for (int y = 0; y < p.height; ++y) {
        const std::size_t row =
            bmp.offBits + stride * static_cast<std::size_t>(bottomUp ? p.height - 1 - y : y);
        for (int x = 0; x < p.width; ++x) {
            std::size_t index = 0;
            if (bits == 8) {
                index = in.U8(row + static_cast<std::size_t>(x));
            } else {
                const std::uint8_t pair = in.U8(row + static_cast<std::size_t>(x / 2));
                // The left pixel of a pair is the high nibble: 0x2F gives index 2, then 15.
                index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
            }
            // Possible when clrUsed declares fewer colours than the bit depth can index.
            if (index >= bmp.palette.size()) throw std::runtime_error("index beyond the palette");
            p.colour.push_back(bmp.palette[index]);
            p.opaque.push_back(true);
        }
    }
    return bmp;
}

/// An .ico file; the first image is decoded, which must be a 24-bit DIB with its AND mask.
inline Icon ReadIco(std::span<const std::uint8_t> bytes) {
    // The directory header fills bytes 0 to 5 and the first entry starts at 6; its reserved byte
    // at 9 is skipped.
    Reader in(bytes);
    Icon ico;
    ico.reserved = in.U16(0);
    ico.type = in.U16(2);
    ico.count = in.U16(4);
    ico.entryWidth = in.U8(6);
    ico.entryHeight = in.U8(7);
    ico.entryColourCount = in.U8(8);
    ico.entryPlanes = in.U16(10);
    ico.entryBitCount = in.U16(12);
    ico.bytesInRes = in.U32(14);
    ico.imageOffset = in.U32(18);
    ico.info = in.Info(ico.imageOffset);
    if (ico.info.bitCount != 24) throw std::runtime_error("not a 24-bit image");

    Picture& p = ico.picture;
    p.width = ico.info.width;
    p.height = ico.info.height / 2;  // the stored height counts the mask too
    const std::size_t colourStride = Stride(p.width, 24);
    const std::size_t maskStride = Stride(p.width, 1);
    ico.colourSize = colourStride * static_cast<std::size_t>(p.height);
    ico.maskSize = maskStride * static_cast<std::size_t>(p.height);
    // No palette is expected at 24 bits, so the colour rows follow the header at once and the mask
    // follows them. At 32x32 that is 3072 bytes, then 128.
    const std::size_t colourAt = ico.imageOffset + ico.info.size;
    const std::size_t maskAt = colourAt + ico.colourSize;
    for (int y = 0; y < p.height; ++y) {
        // Colour and mask rows are both taken as stored bottom row first.
        const auto stored = static_cast<std::size_t>(p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            const std::size_t at =
                colourAt + colourStride * stored + 3 * static_cast<std::size_t>(x);
            p.colour.push_back({in.U8(at + 2), in.U8(at + 1), in.U8(at)});
            const std::uint8_t maskByte =
                in.U8(maskAt + maskStride * stored + static_cast<std::size_t>(x / 8));
            // The leftmost pixel is the highest bit, and a set bit means transparent: x = 10 tests
            // 0x20 in the row's second byte.
            p.opaque.push_back((maskByte & (0x80 >> (x % 8))) == 0);
        }
    }
    return ico;
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The picture an art file draws: its legend and its pixel rows, nothing else of its header.
inline Picture ReadArt(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    // An empty optional marks a transparent character, as distinct from one missing in the legend.
    std::map<char, std::optional<Rgb>> legend;
    Picture p;
    std::string line;
    bool pixels = false;
    while (std::getline(in, line)) {
        if (!pixels) {
            std::istringstream words(line);
            std::string key;
            words >> key;
            if (key == "colour") {
                char c = 0;
                // Read as text because it holds either the word "transparent" or the red value.
                std::string first;
                words >> c >> first;
                if (first == "transparent") {
                    legend[c] = std::nullopt;
                } else {
                    int g = 0, b = 0;
                    words >> g >> b;
                    legend[c] = Rgb{static_cast<std::uint8_t>(std::stoi(first)),
                                    static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b)};
                }
            }
            // The "pixels" line itself is consumed here; rows start on the line after it.
            pixels = key == "pixels";
            continue;
        }
        if (line.empty()) continue;
        // Rows must be equally long, since the last one read sets the width that At indexes with.
        p.width = static_cast<int>(line.size());
        ++p.height;
        for (char c : line) {
            // Throws std::out_of_range for a character the legend does not define.
            const std::optional<Rgb> colour = legend.at(c);
            // Transparent pixels still get an entry, black, so that `colour` and `opaque` keep
            // matching indices.
            p.colour.push_back(colour.value_or(kBlack));
            p.opaque.push_back(colour.has_value());
        }
    }
    return p;
}

}  // namespace imagereader
