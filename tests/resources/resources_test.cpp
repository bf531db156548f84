/*
 * Checks the embedded strings and pictures in steps: which ids exist, what the headers and pixels
 * hold, and whether the pictures match their art and the files in the build tree. Pictures arrive
 * as bytes from the resource calls and pass through the image reader before their pixels are
 * compared. The last test runs the resource generator as a separate program on broken drawings in
 * a temporary directory. The tests share only constants and helper functions, so they do not
 * depend on each other's order.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/error.h"
#include "resources/image_reader.h"
#include "resources/resources.h"

namespace {

namespace fs = std::filesystem;
using imagereader::Picture;
using imagereader::Rgb;

constexpr Rgb kGrey{192, 192, 192};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kRed{255, 0, 0};

// Joined by the compiler, so QUIRE_SOURCE_DIR must be defined as a string literal.
const std::string kArtDir = QUIRE_SOURCE_DIR "/src/resources/art/";

// Passes only if the call throws a VbError with both the number and the text. An exception of
// another type is not caught here and fails the test through the framework. The failures are
// non-fatal, so a loop over several ids goes on to the next one.
void ExpectVbError(const std::function<void()>& call, int number, const std::string& text) {
    try {
        call();
        ADD_FAILURE() << "no error raised";
    } catch (const platform::VbError& e) {
        EXPECT_EQ(e.Number(), number);
        EXPECT_EQ(e.Description(), text);
    }
}

// Counts opaque pixels only: a transparent pixel has a stored colour too, which must not count as
// part of the drawing.
int Count(const Picture& p, Rgb colour) {
    int n = 0;
    for (int i = 0; i < p.width * p.height; ++i)
        if (p.opaque[i] && p.colour[i] == colour) ++n;
    return n;
}

// Reads each row from right to left but keeps the rows in order, so the result has the layout of
// Picture::opaque and can be compared with it directly.
std::vector<bool> Mirrored(const Picture& p) {
    std::vector<bool> out;
    for (int y = 0; y < p.height; ++y)
        for (int x = p.width - 1; x >= 0; --x) out.push_back(p.OpaqueAt(x, y));
    return out;
}

TEST(ResourceStrings, KnownIdsGiveTheirTexts) {
    EXPECT_EQ(resources::LoadResString(10), "QuireAddin");
    EXPECT_EQ(resources::LoadResString(200), "QuireAddin Window");
}

TEST(ResourceStrings, UnknownIdsRaise326NamingTheId) {
    // The numbers next to 10 and 200 catch a lookup that takes the nearest entry, 101 is the id of
    // a picture and not of a string, and -10 catches a dropped sign.
    for (int id : {0, 9, 11, 101, 199, 201, -10}) {
        SCOPED_TRACE(id);
        ExpectVbError([&] { resources::LoadResString(id); }, 326,
                      "Resource with identifier '" + std::to_string(id) + "' not found");
    }
}

TEST(ResourcePictures, OnlyBitmap101AndButtons0To8Exist) {
    // 0 is a button index but no picture id: the two kinds of picture are numbered separately, and
    // a button must not be reachable through LoadResPicture.
    for (int id : {0, 10, 100, 102, 200, -101}) {
        SCOPED_TRACE(id);
        ExpectVbError([&] { resources::LoadResPicture(id); }, 326,
                      "Resource with identifier '" + std::to_string(id) + "' not found");
    }
    // Just outside both ends of 0 to 8, and the bitmap's id. A bad index raises error 9, as for an
    // array, not the 326 of an unknown resource.
    for (int index : {-1, 9, 101}) {
        SCOPED_TRACE(index);
        ExpectVbError([&] { resources::ButtonPicture(index); }, 9, "Subscript out of range");
    }
}

TEST(Bitmap101, HeadersDescribeA16By15FourBitDib) {
    const auto bytes = resources::LoadResPicture(101);
    const imagereader::Bitmap bmp = imagereader::ReadBmp(bytes);
    EXPECT_EQ(bmp.fileSize, bytes.size());
    // File header, info header and 16 palette entries of 4 bytes: the pixels start at byte 118,
    // with no gap before them.
    EXPECT_EQ(bmp.offBits, 14u + 40u + 16u * 4u);
    EXPECT_EQ(bmp.info.size, 40u);
    EXPECT_EQ(bmp.info.width, 16);
    EXPECT_EQ(bmp.info.height, 15);
    EXPECT_EQ(bmp.info.planes, 1);
    EXPECT_EQ(bmp.info.bitCount, 4);
    EXPECT_EQ(bmp.info.compression, 0u);
    // An uncompressed bitmap may leave its image size as 0. If it is given, it must be the true
    // one: 16 pixels of 4 bits are 8 bytes a row, times 15 rows.
    EXPECT_TRUE(bmp.info.sizeImage == 0 || bmp.info.sizeImage == 120u) << bmp.info.sizeImage;
    EXPECT_EQ(bmp.palette.size(), 16u);
    EXPECT_EQ(bmp.pixelDataSize, 120u);
}

TEST(Bitmap101, WandOnLightGreyReachesFromTheTopEdgeToTheLowerRight) {
    const Picture p = imagereader::ReadBmp(resources::LoadResPicture(101)).picture;
    // Fatal, because the checks below use fixed coordinates up to column 15 and row 14.
    ASSERT_EQ(p.width * p.height, 240);
    EXPECT_GT(Count(p, kGrey), 240 / 2) << "the ground is light grey";
    // Only three corners are checked: the wand's black end lies towards the fourth.
    EXPECT_EQ(p.At(0, 0), kGrey);
    EXPECT_EQ(p.At(15, 0), kGrey);
    EXPECT_EQ(p.At(0, 14), kGrey);
    EXPECT_GT(Count(p, kBlack), 0);
    EXPECT_GT(Count(p, kYellow), 0);
    EXPECT_GT(Count(p, kRed), 0);

    // The tip is at the top: the yellow lies in the upper part, and the top row holds wand.
    // The other end is black, in the lower right quarter. A picture stored upside down or
    // mirrored fails here.
    bool wandOnTopRow = false, blackLowerRight = false, yellowLow = false;
    for (int x = 0; x < 16; ++x) wandOnTopRow |= p.At(x, 0) == kYellow || p.At(x, 0) == kBlack;
    for (int y = 8; y < 15; ++y)
        for (int x = 8; x < 16; ++x) blackLowerRight |= p.At(x, y) == kBlack;
    // Yellow may appear in rows 0 to 4 only, so a single yellow pixel from row 5 down sets the
    // flag and fails the test.
    for (int y = 5; y < 15; ++y)
        for (int x = 0; x < 16; ++x) yellowLow |= p.At(x, y) == kYellow;
    EXPECT_TRUE(wandOnTopRow);
    EXPECT_TRUE(blackLowerRight);
    EXPECT_FALSE(yellowLow);
}

TEST(ButtonPictures, EachIsOne16By16TwentyFourBitIconWithAMask) {
    for (int i = 0; i <= 8; ++i) {
        SCOPED_TRACE("cmdNav(" + std::to_string(i) + ")");
        const auto bytes = resources::ButtonPicture(i);
        const imagereader::Icon ico = imagereader::ReadIco(bytes);
        EXPECT_EQ(ico.reserved, 0);
        EXPECT_EQ(ico.type, 1) << "1 is an icon, 2 a cursor";
        EXPECT_EQ(ico.count, 1);
        EXPECT_EQ(ico.entryWidth, 16);
        EXPECT_EQ(ico.entryHeight, 16);
        // 0 because a 24-bit image has no palette.
        EXPECT_EQ(ico.entryColourCount, 0);
        EXPECT_EQ(ico.entryPlanes, 1);
        EXPECT_EQ(ico.entryBitCount, 24);
        // The icon header of 6 bytes and one directory entry of 16, so the image must start at
        // byte 22.
        EXPECT_EQ(ico.imageOffset, 6u + 16u);
        EXPECT_EQ(ico.info.size, 40u);
        EXPECT_EQ(ico.info.width, 16);
        // The icon format counts both parts in this height, so it is twice the 16 of the directory
        // entry.
        EXPECT_EQ(ico.info.height, 32) << "colour image and mask";
        EXPECT_EQ(ico.info.planes, 1);
        EXPECT_EQ(ico.info.bitCount, 24);
        EXPECT_EQ(ico.info.compression, 0u);
        // A row is 48 bytes, already a multiple of 4, so the 768 bytes contain no padding.
        EXPECT_EQ(ico.colourSize, 16u * 16u * 3u);
        EXPECT_EQ(ico.maskSize, 16u * 4u) << "1 bit a pixel, rows padded to 4 bytes";
        // 40 + 768 + 64 = 872, which makes each whole file 894 bytes.
        EXPECT_EQ(ico.bytesInRes, 40u + ico.colourSize + ico.maskSize);
        EXPECT_EQ(bytes.size(), ico.imageOffset + ico.bytesInRes) << "nothing after the image";
    }
}

TEST(ButtonPictures, BlackGlyphOnATransparentGround) {
    for (int i = 0; i <= 8; ++i) {
        SCOPED_TRACE("cmdNav(" + std::to_string(i) + ")");
        const Picture p = imagereader::ReadIco(resources::ButtonPicture(i)).picture;
        int opaque = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Under a transparent pixel the colour must be black too, or drawing through
                // the mask would tint the button face.
                EXPECT_EQ(p.At(x, y), kBlack) << "at " << x << "," << y;
                // A bool adds 0 or 1, so this counts the glyph's pixels for the limits of 20 and
                // 128 below.
                opaque += p.OpaqueAt(x, y);
                const bool edge = x == 0 || y == 0 || x == 15 || y == 15;
                if (edge) {
                    EXPECT_FALSE(p.OpaqueAt(x, y)) << "glyph touches the edge at " << x << "," << y;
                }
            }
        }
        EXPECT_GE(opaque, 20) << "a legible glyph";
        EXPECT_LE(opaque, 256 / 2) << "mostly ground";
    }
}

TEST(ButtonPictures, NoTwoAlikeAndTheMoveArrowsAreMirrorImages) {
    std::vector<Picture> icons;
    for (int i = 0; i <= 8; ++i)
        icons.push_back(imagereader::ReadIco(resources::ButtonPicture(i)).picture);
    // Compares each pair once. The masks are enough, since the colours are black everywhere and
    // only the shape can differ.
    for (int a = 0; a <= 8; ++a)
        for (int b = a + 1; b <= 8; ++b)
            EXPECT_NE(icons[a].opaque, icons[b].opaque) << a << " and " << b << " look the same";

    // Equality in one direction is enough, because mirroring twice gives the first picture back.
    EXPECT_EQ(Mirrored(icons[4]), icons[5].opaque);
    EXPECT_NE(icons[4].opaque, Mirrored(icons[4])) << "a symmetric arrow would not show a side";
}

// Decodes each shipped picture and compares it with the art it is drawn from, pixel by pixel:
// catches rows stored in the wrong order, swapped nibbles, a wrong palette index, a mask bit
// set for the wrong pixel, and art that went to the wrong resource.
TEST(ResourceFiles, PicturesShowTheirArtExactly) {
    // Pairs an art file with the call that should deliver its picture, so two resources exchanged
    // by mistake fail although each is well formed.
    struct Case {
        std::string art;
        std::function<Picture()> decode;
    };
    std::vector<Case> cases = {
        {"bitmap101.txt",
         [] { return imagereader::ReadBmp(resources::LoadResPicture(101)).picture; }}};
    // The lambda takes `i` by value: it runs in the loop further down, when this `i` no longer
    // exists.
    for (int i = 0; i <= 8; ++i)
        cases.push_back({"cmdNav" + std::to_string(i) + ".txt", [i] {
                             return imagereader::ReadIco(resources::ButtonPicture(i)).picture;
                         }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.art);
        const Picture art = imagereader::ReadArt(kArtDir + c.art);
        const Picture shipped = c.decode();
        // Fatal, since the pixel loop uses the art's size to index the shipped picture. It also
        // ends the whole test, so later cases are not compared.
        ASSERT_EQ(shipped.width, art.width);
        ASSERT_EQ(shipped.height, art.height);
        // The masks are compared whole, but the colours only where the art is opaque. What lies
        // under transparent pixels is checked by BlackGlyphOnATransparentGround.
        EXPECT_EQ(shipped.opaque, art.opaque);
        for (int y = 0; y < art.height; ++y)
            for (int x = 0; x < art.width; ++x)
                if (art.OpaqueAt(x, y)) {
                    EXPECT_EQ(shipped.At(x, y), art.At(x, y)) << "at " << x << "," << y;
                }
    }
}

TEST(ResourceFiles, BuildTreeFilesHoldTheEmbeddedBytes) {
    struct Case {
        std::string file;
        // A view, not a copy: the bytes belong to the resource library and must outlive the list.
        std::span<const std::uint8_t> bytes;
    };
    std::vector<Case> cases = {{"bitmap101.bmp", resources::LoadResPicture(101)}};
    for (int i = 0; i <= 8; ++i)
        cases.push_back({"cmdNav" + std::to_string(i) + ".ico", resources::ButtonPicture(i)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const auto onDisk = imagereader::ReadFileBytes(QUIRE_RESOURCE_DIR "/" + c.file);
        // The form with two end iterators is false for different lengths too, so a truncated file
        // fails and nothing is read past the shorter one.
        EXPECT_TRUE(std::equal(onDisk.begin(), onDisk.end(), c.bytes.begin(), c.bytes.end()));
    }
}

// `failed` is true for any status other than 0, and `printed` holds standard output and standard
// error together.
struct GeneratorRun {
    bool failed;
    std::string printed;
};

// Runs the generator on one art file, with its outputs in `dir`.
GeneratorRun Generate(const fs::path& dir, const std::string& name, const std::string& art) {
    const fs::path artPath = dir / (name + ".txt");
    // The temporary stream is closed at the end of this statement, so the drawing is completely on
    // disk before the generator starts.
    std::ofstream(artPath) << art;
    const fs::path log = dir / (name + ".log");
    // Paths are quoted because they may contain spaces. The order `> log 2>&1` matters: turned
    // round, the error messages would miss the log. Each case has its own output directory, so its
    // absence can be tested afterwards.
    const std::string command = std::string("\"") + QUIRE_RESGEN + "\" --out-dir \"" +
                                (dir / ("out_" + name)).string() + "\" --cpp \"" +
                                (dir / ("out_" + name) / "e.cpp").string() + "\" \"" +
                                artPath.string() + "\" > \"" + log.string() + "\" 2>&1";
    // Waits for the command to end, so the log is complete when it is read.
    const int status = std::system(command.c_str());
    std::ifstream in(log);
    return {status != 0,
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())};
}

// The generator refuses a broken drawing with the file and line, and writes nothing.
TEST(ResourceGenerator, RejectsBrokenArtNamingFileAndLine) {
    struct Case {
        std::string name;
        std::string art;
        std::string message;
    } cases[] = {
        // Sound on its own; refused only because the other nine pictures are missing. Shows
        // that the cases below fail for their own fault.
        {"sound",
         "file x.ico\nsize 4 2\nresource button 0\ncolour . transparent\n"
         "colour # 0 0 0\npixels\n.##.\n#..#\n",
         "no art for picture 101"},
        {"short_row",
         "file x.ico\nsize 4 2\nresource button 0\ncolour . transparent\n"
         "pixels\n...\n....\n",
         "short_row.txt:6: row of 3 pixels, expected 4"},
        {"unknown_pixel",
         "file x.ico\nsize 4 2\nresource button 0\ncolour . transparent\n"
         "pixels\n....\n..x.\n",
         "unknown_pixel.txt:7: pixel 'x' not in the legend"},
        {"missing_row",
         "file x.ico\nsize 4 2\nresource button 0\ncolour . transparent\n"
         "pixels\n....\n",
         "missing_row.txt:6: 1 pixel rows, expected 2"},
        {"off_palette",
         "file y.bmp\nsize 4 1\nresource picture 101\ncolour . 10 20 30\n"
         "pixels\n....\n",
         "off_palette.txt:5: colour '.' is not in the 16-colour palette"},
        {"transparent_bitmap",
         "file y.bmp\nsize 4 1\nresource picture 101\n"
         "colour . transparent\npixels\n....\n",
         "transparent_bitmap.txt:5: a bitmap has no transparent colour"},
        {"bad_number", "file x.ico\nsize 4 two\n", "bad_number.txt:2: expected a number"},
        {"unknown_line", "file x.ico\nsize 4 2\nsparkle\n",
         "unknown_line.txt:3: cannot understand 'sparkle'"},
        {"no_pixels", "file x.ico\nsize 4 2\nresource button 0\n",
         "no_pixels.txt:3: no 'pixels' section"},
    };
    // The process id keeps test programs running at the same time out of each other's files.
    const fs::path dir =
        fs::temp_directory_path() / ("quire_resgen_test_" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same process id may have left. An old output
    // directory would make the "nothing written" check fail.
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const GeneratorRun run = Generate(dir, c.name, c.art);
        EXPECT_TRUE(run.failed);
        // Searched for, not compared whole, because the output may hold more, such as the
        // directory in front of the file name.
        EXPECT_NE(run.printed.find(c.message), std::string::npos) << run.printed;
        // Even an empty directory fails: the drawing must be refused before any output is
        // prepared.
        EXPECT_FALSE(fs::exists(dir / ("out_" + c.name))) << "nothing written";
    }
    fs::remove_all(dir);
}

}  // namespace
