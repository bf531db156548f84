// Build-time tool: turns the pixel art in art/*.txt into the component's picture files and a
// C++ source that embeds their bytes.
//
//   quire_resgen --out-dir DIR --cpp FILE ART...
//
// An art file is a short header, then one text line per pixel row, one character per pixel:
//
//   # comment
//   file cmdNav7.ico          output name; .bmp makes a 4-bit DIB, .ico a 24-bit icon
//   size 16 16                width and height in pixels
//   resource button 7         what it is: "picture ID" or "button INDEX"
//   colour . transparent      legend: a character and "R G B", or "transparent" (icons)
//   colour # 0 0 0
//   pixels
//   ................
//
// Errors name the file and line, and no output is written unless every file is sound.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kButtonCount = 9;
constexpr int kToolbarPictureId = 101;

struct Rgb {
    std::uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

enum class Format { kBitmap4, kIcon24 };

struct Art {
    std::string source;
    std::string fileName;
    Format format = Format::kBitmap4;
    int width = 0;
    int height = 0;
    std::string resourceKind;  // "picture" or "button"
    int resourceId = -1;
    std::map<char, std::optional<Rgb>> legend;  // nullopt: transparent
    std::vector<std::string> rows;              // top row first
};

class ArtError : public std::runtime_error {
  public:
    ArtError(const std::string& file, int line, const std::string& what)
        : std::runtime_error(file + (line > 0 ? ":" + std::to_string(line) : "") + ": " + what) {}
};

// The 16 colours of the standard VGA palette, in the order Windows uses for 4-bit DIBs. A fixed
// palette keeps the bitmap's indexes meaningful to any tool that remaps the standard colours.
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

int ParseInt(const std::string& text, const std::string& file, int line, int lo, int hi) {
    std::size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || value < lo || value > hi)
        throw ArtError(file, line,
                       "expected a number from " + std::to_string(lo) + " to " +
                           std::to_string(hi) + ", got '" + text + "'");
    return value;
}

Art ReadArt(const fs::path& path) {
    std::ifstream in(path);
    const std::string file = path.filename().string();
    if (!in) throw ArtError(file, 0, "cannot open");
    Art art;
    art.source = file;
    std::string text;
    int line = 0;
    bool inPixels = false;
    while (std::getline(in, text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (inPixels) {
            if (static_cast<int>(art.rows.size()) == art.height) {
                if (text.find_first_not_of(" \t") != std::string::npos)
                    throw ArtError(file, line, "more pixel rows than the height");
                continue;
            }
            if (static_cast<int>(text.size()) != art.width)
                throw ArtError(file, line,
                               "row of " + std::to_string(text.size()) + " pixels, expected " +
                                   std::to_string(art.width));
            for (char c : text)
                if (!art.legend.contains(c))
                    throw ArtError(file, line, std::string("pixel '") + c + "' not in the legend");
            art.rows.push_back(text);
            continue;
        }
        std::istringstream words(text);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        std::vector<std::string> args;
        for (std::string word; words >> word;) args.push_back(word);
        if (key == "file" && args.size() == 1) {
            art.fileName = args[0];
            const std::string ext = fs::path(args[0]).extension().string();
            if (ext == ".bmp")
                art.format = Format::kBitmap4;
            else if (ext == ".ico")
                art.format = Format::kIcon24;
            else
                throw ArtError(file, line, "file must end in .bmp or .ico");
        } else if (key == "size" && args.size() == 2) {
            art.width = ParseInt(args[0], file, line, 1, 255);
            art.height = ParseInt(args[1], file, line, 1, 255);
        } else if (key == "resource" && args.size() == 2 &&
                   (args[0] == "picture" || args[0] == "button")) {
            art.resourceKind = args[0];
            art.resourceId = ParseInt(args[1], file, line, 0, 32767);
        } else if (key == "colour" && args.size() >= 2 && args[0].size() == 1) {
            const char c = args[0][0];
            if (art.legend.contains(c))
                throw ArtError(file, line, std::string("colour '") + c + "' given twice");
            if (args.size() == 2 && args[1] == "transparent") {
                art.legend[c] = std::nullopt;
            } else if (args.size() == 4) {
                art.legend[c] =
                    Rgb{static_cast<std::uint8_t>(ParseInt(args[1], file, line, 0, 255)),
                        static_cast<std::uint8_t>(ParseInt(args[2], file, line, 0, 255)),
                        static_cast<std::uint8_t>(ParseInt(args[3], file, line, 0, 255))};
            } else {
                throw ArtError(file, line, "expected 'colour C R G B' or 'colour C transparent'");
            }
        } else if (key == "pixels" && args.empty()) {
            if (art.fileName.empty() || art.width == 0 || art.resourceKind.empty())
                throw ArtError(file, line,
                               "'file', 'size' and 'resource' must come before 'pixels'");
            for (const auto& [c, colour] : art.legend) {
                if (art.format == Format::kBitmap4 && !colour)
                    throw ArtError(file, line, "a bitmap has no transparent colour");
                if (art.format == Format::kBitmap4 &&
                    std::find(kVgaPalette.begin(), kVgaPalette.end(), *colour) == kVgaPalette.end())
                    throw ArtError(
                        file, line,
                        std::string("colour '") + c + "' is not in the 16-colour palette");
            }
            inPixels = true;
        } else {
            throw ArtError(file, line, "cannot understand '" + text + "'");
        }
    }
    if (!inPixels) throw ArtError(file, line, "no 'pixels' section");
    if (static_cast<int>(art.rows.size()) != art.height)
        throw ArtError(file, line,
                       std::to_string(art.rows.size()) + " pixel rows, expected " +
                           std::to_string(art.height));
    return art;
}

class Bytes {
  public:
    void U8(unsigned v) { data_.push_back(static_cast<std::uint8_t>(v)); }
    void U16(unsigned v) {
        U8(v & 0xFF);
        U8((v >> 8) & 0xFF);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    std::size_t Size() const { return data_.size(); }
    std::vector<std::uint8_t> Take() { return std::move(data_); }

  private:
    std::vector<std::uint8_t> data_;
};

void InfoHeader(Bytes& out, int width, int storedHeight, int bitCount, std::uint32_t imageSize) {
    out.U32(40);  // biSize
    out.U32(static_cast<std::uint32_t>(width));
    out.U32(static_cast<std::uint32_t>(storedHeight));
    out.U16(1);  // biPlanes
    out.U16(static_cast<unsigned>(bitCount));
    out.U32(0);  // BI_RGB
    out.U32(imageSize);
    out.U32(0);  // resolution: none stated
    out.U32(0);
    out.U32(0);  // colours used: all that the bit depth allows
    out.U32(0);
}

int RowStride(int width, int bitCount) {
    return (width * bitCount + 31) / 32 * 4;
}

std::vector<std::uint8_t> EncodeBitmap4(const Art& art) {
    const int stride = RowStride(art.width, 4);
    const auto pixelBytes = static_cast<std::uint32_t>(stride * art.height);
    const std::uint32_t offset = 14 + 40 + 16 * 4;
    Bytes out;
    out.U8('B');
    out.U8('M');
    out.U32(offset + pixelBytes);
    out.U32(0);
    out.U32(offset);
    InfoHeader(out, art.width, art.height, 4, pixelBytes);
    for (const Rgb& c : kVgaPalette) {
        out.U8(c.b);
        out.U8(c.g);
        out.U8(c.r);
        out.U8(0);
    }
    // DIB rows run bottom-up; the left pixel of each pair is in the high nibble.
    for (int y = art.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(stride), 0);
        for (int x = 0; x < art.width; ++x) {
            const Rgb colour = *art.legend.at(art.rows[y][x]);
            const auto index = static_cast<std::uint8_t>(
                std::find(kVgaPalette.begin(), kVgaPalette.end(), colour) - kVgaPalette.begin());
            row[x / 2] |= (x % 2 == 0) ? static_cast<std::uint8_t>(index << 4) : index;
        }
        for (std::uint8_t b : row) out.U8(b);
    }
    return out.Take();
}

std::vector<std::uint8_t> EncodeIcon24(const Art& art) {
    const int colourStride = RowStride(art.width, 24);
    const int maskStride = RowStride(art.width, 1);
    const auto imageSize = static_cast<std::uint32_t>((colourStride + maskStride) * art.height);
    const std::uint32_t resourceSize = 40 + imageSize;
    Bytes out;
    out.U16(0);  // ICONDIR: reserved, type 1 (icon), one image
    out.U16(1);
    out.U16(1);
    out.U8(static_cast<unsigned>(art.width));  // ICONDIRENTRY
    out.U8(static_cast<unsigned>(art.height));
    out.U8(0);  // no palette
    out.U8(0);
    out.U16(1);   // planes
    out.U16(24);  // bits per pixel
    out.U32(resourceSize);
    out.U32(6 + 16);
    // The stored height covers the colour image and the mask above it.
    InfoHeader(out, art.width, art.height * 2, 24, imageSize);
    // Transparent pixels are black in the colour image, so that drawing the image with XOR
    // after the mask with AND leaves the ground untouched.
    for (int y = art.height - 1; y >= 0; --y) {
        for (int x = 0; x < art.width; ++x) {
            const Rgb colour = art.legend.at(art.rows[y][x]).value_or(Rgb{0, 0, 0});
            out.U8(colour.b);
            out.U8(colour.g);
            out.U8(colour.r);
        }
        for (int pad = art.width * 3; pad < colourStride; ++pad) out.U8(0);
    }
    for (int y = art.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row(static_cast<std::size_t>(maskStride), 0);
        for (int x = 0; x < art.width; ++x)
            if (!art.legend.at(art.rows[y][x]))
                row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (std::uint8_t b : row) out.U8(b);
    }
    return out.Take();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    // Write beside the target and rename, so that a reader never sees half a file.
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush()) throw std::runtime_error("cannot write " + temp.string());
    }
    fs::rename(temp, path);
}

std::string ArrayLiteral(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    char hex[8];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) text += "\n   ";
        std::snprintf(hex, sizeof hex, " 0x%02X,", bytes[i]);
        text += hex;
    }
    return text;
}

struct Encoded {
    const Art* art;
    std::vector<std::uint8_t> bytes;
};

std::string EmbeddingSource(const Encoded& picture, const std::vector<const Encoded*>& buttons) {
    std::string cpp =
        "// Generated from the art files by quire_resgen. Do not edit.\n"
        "#include \"resources/embedded.h\"\n\n"
        "namespace resources::embedded {\nnamespace {\n\n";
    cpp += "// " + picture.art->source + "\nconst std::uint8_t kPicture101[] = {" +
           ArrayLiteral(picture.bytes) + "\n};\n\n";
    for (int i = 0; i < kButtonCount; ++i)
        cpp += "// " + buttons[i]->art->source + "\nconst std::uint8_t kButton" +
               std::to_string(i) + "[] = {" + ArrayLiteral(buttons[i]->bytes) + "\n};\n\n";
    cpp += "}  // namespace\n\n";
    cpp += "std::span<const std::uint8_t> ToolbarPicture() { return kPicture101; }\n\n";
    cpp +=
        "std::span<const std::uint8_t> ButtonPicture(int index) {\n"
        "    static constexpr std::span<const std::uint8_t> kButtons[] = {";
    for (int i = 0; i < kButtonCount; ++i) cpp += "\n        kButton" + std::to_string(i) + ",";
    cpp += "\n    };\n    return kButtons[index];\n}\n\n}  // namespace resources::embedded\n";
    return cpp;
}

int Run(int argc, char** argv) {
    fs::path outDir;
    fs::path cppPath;
    std::vector<fs::path> artPaths;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out-dir" && i + 1 < argc)
            outDir = argv[++i];
        else if (arg == "--cpp" && i + 1 < argc)
            cppPath = argv[++i];
        else
            artPaths.emplace_back(arg);
    }
    if (outDir.empty() || cppPath.empty() || artPaths.empty()) {
        std::cerr << "usage: quire_resgen --out-dir DIR --cpp FILE ART...\n";
        return 2;
    }

    std::vector<Art> arts;
    for (const fs::path& path : artPaths) arts.push_back(ReadArt(path));

    std::vector<Encoded> encoded;
    for (const Art& art : arts)
        encoded.push_back(
            {&art, art.format == Format::kBitmap4 ? EncodeBitmap4(art) : EncodeIcon24(art)});

    const Encoded* picture = nullptr;
    std::vector<const Encoded*> buttons(kButtonCount, nullptr);
    for (const Encoded& e : encoded) {
        const Art& art = *e.art;
        const bool isPicture = art.resourceKind == "picture";
        const bool wantFormat =
            isPicture ? art.format == Format::kBitmap4 : art.format == Format::kIcon24;
        if (!wantFormat)
            throw ArtError(art.source, 0,
                           isPicture ? "a picture must be a .bmp file"
                                     : "a button picture must be an .ico file");
        if (isPicture) {
            if (art.resourceId != kToolbarPictureId || picture)
                throw ArtError(art.source, 0,
                               "the only picture is " + std::to_string(kToolbarPictureId));
            picture = &e;
        } else {
            if (art.resourceId >= kButtonCount || buttons[art.resourceId])
                throw ArtError(
                    art.source, 0,
                    "button " + std::to_string(art.resourceId) + " is out of range or drawn twice");
            buttons[art.resourceId] = &e;
        }
    }
    if (!picture) throw std::runtime_error("no art for picture 101");
    for (int i = 0; i < kButtonCount; ++i)
        if (!buttons[i]) throw std::runtime_error("no art for button " + std::to_string(i));

    fs::create_directories(outDir);
    for (const Encoded& e : encoded)
        WriteFile(outDir / e.art->fileName, std::string(e.bytes.begin(), e.bytes.end()));
    WriteFile(cppPath, EmbeddingSource(*picture, buttons));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "quire_resgen: " << e.what() << "\n";
        return 1;
    }
}
