// The Qt message box and clipboard services.
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <functional>

#include "studio/clipboard.h"
#include "studio/message_box.h"
#include "studio_fixture.h"
#include "support/fake_services.h"

namespace {

using namespace studio_test;
using QMB = QMessageBox;

// Configure is called on a box that is never shown, so its properties can be read without anyone
// answering it.
TEST(MessageBox, BoxesCarryTheButtonsIconDefaultAndTitleAsked) {
    App();
    struct Case {
        // The button set, icon and default button ORed into one number, as for MsgBox: vbYesNo |
        // vbQuestion | vbDefaultButton2 is 4 + 32 + 256 = 292 and asks for Yes and No, a question
        // mark, and the second button, No, as default.
        int style;
        QList<QMB::StandardButton> buttons;
        QMB::StandardButton defaultButton;
        QMB::Icon icon;
    };
    const Case cases[] = {
        {platform::vbOKOnly, {QMB::Ok}, QMB::Ok, QMB::NoIcon},
        {platform::vbYesNo | platform::vbQuestion | platform::vbDefaultButton2,
         {QMB::Yes, QMB::No},
         QMB::No,
         QMB::Question},
        {platform::vbYesNoCancel | platform::vbExclamation | platform::vbDefaultButton3,
         {QMB::Yes, QMB::No, QMB::Cancel},
         QMB::Cancel,
         QMB::Warning},
        {platform::vbAbortRetryIgnore | platform::vbCritical | platform::vbDefaultButton2,
         {QMB::Abort, QMB::Retry, QMB::Ignore},
         QMB::Retry,
         QMB::Critical},
        {platform::vbRetryCancel | platform::vbInformation,
         {QMB::Retry, QMB::Cancel},
         QMB::Retry,
         QMB::Information},
        // A default button beyond the set falls back to the first.
        {platform::vbOKCancel | platform::vbDefaultButton3,
         {QMB::Ok, QMB::Cancel},
         QMB::Ok,
         QMB::NoIcon},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        QMessageBox box;
        studio::QtMessageBox::Configure(box, "Really delete this page?", c.style, "QuireAddin");
        QList<QMB::StandardButton> buttons;
        for (auto* button : box.buttons()) buttons.push_back(box.standardButton(button));
        // Both lists are sorted, so the test compares which buttons there are and not the order
        // QMessageBox lists them in.
        std::sort(buttons.begin(), buttons.end());
        auto expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(buttons, expected);
        ASSERT_NE(box.defaultButton(), nullptr);
        EXPECT_EQ(box.standardButton(box.defaultButton()), c.defaultButton);
        EXPECT_EQ(box.icon(), c.icon);
        EXPECT_EQ(box.windowTitle(), QStringLiteral("QuireAddin"));
        EXPECT_EQ(box.text(), QStringLiteral("Really delete this page?"));
    }
}

// Show doesn't return until the box is answered, so the press has to come from inside it: the
// answerer is called with the open box and clicks the button.
TEST(MessageBox, ShowIsModalAndAnswersWithTheButtonPressed) {
    App();
    studio::QtMessageBox service;
    struct Case {
        int style;
        QMB::StandardButton press;
        int result;
    };
    const Case cases[] = {
        {platform::vbYesNo, QMB::Yes, platform::vbYes},
        {platform::vbYesNo, QMB::No, platform::vbNo},
        {platform::vbOKOnly, QMB::Ok, platform::vbOK},
        {platform::vbYesNoCancel, QMB::Cancel, platform::vbCancel},
        {platform::vbAbortRetryIgnore, QMB::Ignore, platform::vbIgnore},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        bool wasModal = false;
        // The lambda refers to locals of this pass, so each pass installs its own before calling
        // Show.
        service.SetAnswerer([&](QMessageBox& box) {
            // Read before the click, which closes the box.
            wasModal = box.isVisible() && QApplication::activeModalWidget() == &box;
            box.button(c.press)->click();
        });
        EXPECT_EQ(service.Show("text", c.style, "title"), c.result);
        EXPECT_TRUE(wasModal);
    }
}

TEST(MessageBox, EscapeDismissesOnlyBoxesThatHaveACancelOrJustOk) {
    App();
    studio::QtMessageBox service;
    struct Case {
        int style;
        bool dismissable;
        QMB::StandardButton otherwise;  // pressed when Escape leaves the box open
        int result;
    };
    // Escape counts as Cancel in vbYesNoCancel and as OK in vbOKOnly; vbYesNo and
    // vbAbortRetryIgnore have neither button, so the box stays open and the otherwise button gives
    // the result.
    const Case cases[] = {
        {platform::vbYesNo, false, QMB::Yes, platform::vbYes},
        {platform::vbAbortRetryIgnore, false, QMB::Abort, platform::vbAbort},
        {platform::vbYesNoCancel, true, QMB::Yes, platform::vbCancel},
        {platform::vbOKOnly, true, QMB::Ok, platform::vbOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        bool stillOpen = false;
        service.SetAnswerer([&](QMessageBox& box) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key before it returns, so the event can live on the stack and
            // the next line already sees whether the box closed.
            QApplication::sendEvent(&box, &escape);
            stillOpen = box.isVisible();
            // A box that ignored Escape still needs an answer, or Show would go on waiting.
            if (stillOpen) box.button(c.otherwise)->click();
        });
        int result = service.Show("text", c.style, "title");
        EXPECT_EQ(stillOpen, !c.dismissable);
        EXPECT_EQ(result, c.result);
    }
}

// A 2 x 2, 24-bit .bmp: blue, green / red, white (rows stored bottom-up).
std::vector<std::uint8_t> SmallBitmap() {
    QImage image(2, 2, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(0, 0, 255));
    image.setPixel(1, 0, qRgb(0, 255, 0));
    image.setPixel(0, 1, qRgb(255, 0, 0));
    image.setPixel(1, 1, qRgb(255, 255, 255));
    QByteArray bytes;
    // The buffer writes into bytes, which has to outlive it, and it is opened for writing before
    // the image is saved to it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return {bytes.begin(), bytes.end()};
}

TEST(Clipboard, BitmapGoesOnTheSystemClipboardAndComesBackUnchanged) {
    App();
    studio::QtClipboard clipboard;
    const auto bitmap = SmallBitmap();
    clipboard.SetData("Bitmap", bitmap);

    // Other programs see an image.
    QImage image = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(2, 2));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));

    auto back = clipboard.GetData("Bitmap");
    ASSERT_TRUE(back.has_value());
    // Equal byte for byte, header included, not just the same picture.
    EXPECT_EQ(*back, bitmap);
    EXPECT_FALSE(clipboard.GetData("Text").has_value());
}

TEST(Clipboard, ImagesFromOtherProgramsReadAsBitmaps) {
    App();
    // Three wide and one high, so a swap of width and height shows in the size.
    QImage image(3, 1, QImage::Format_RGB32);
    image.setPixel(0, 0, qRgb(10, 20, 30));
    image.setPixel(1, 0, qRgb(40, 50, 60));
    image.setPixel(2, 0, qRgb(70, 80, 90));
    QGuiApplication::clipboard()->setImage(image);
    studio::QtClipboard clipboard;
    auto bytes = clipboard.GetData("Bitmap");
    ASSERT_TRUE(bytes.has_value());
    QImage read;
    // Naming the format makes Qt read the bytes as BMP; data in another image format would fail
    // here.
    ASSERT_TRUE(read.loadFromData(bytes->data(), static_cast<int>(bytes->size()), "BMP"));
    EXPECT_EQ(read.size(), image.size());
    EXPECT_EQ(read.pixel(2, 0), qRgb(70, 80, 90));

    QGuiApplication::clipboard()->setText(QStringLiteral("plain"));
    // setText replaced the image, and a missing format reads as no value, not as an empty one.
    EXPECT_FALSE(clipboard.GetData("Bitmap").has_value());
    auto text = clipboard.GetData("Text");
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(std::string(text->begin(), text->end()), "plain");
}

// Text goes on the clipboard and comes off it in the code page the forms are read in, as
// Windows converts ANSI text; a character the page has no code for comes back as '?'.
TEST(Clipboard, TextTravelsInTheFormsCodePage) {
    App();
    struct Case {
        int codePage;
        std::string bytes;  // what the add-in puts there
        QString text;       // what other programs see
        QString typed;      // what another program leaves there
        std::string read;   // what the add-in reads
    };
    // In 1252, \x80 is € and Ω has no code, so "Ω ok €" reads as "? ok \x80". In 932, ア is the
    // pair \x83\x41 and ヂ is \x83\x61, whose second bytes are also the letters A and a, so a
    // conversion byte by byte would fail. The last case wants one '?' for each unknown character,
    // even for U+1F600, which takes two UTF-16 units in a QString.
    const Case cases[] = {
        {1252, "caf\xe9 \x80 \x9f", QString::fromUtf8("café € Ÿ"), QString::fromUtf8("Ω ok €"),
         "? ok \x80"},
        {932, "\x83\x41\x83\x61 A", QString::fromUtf8("アヂ A"), QString::fromUtf8("ア é"),
         "\x83\x41 ?"},
        {1252, "plain", QStringLiteral("plain"), QString::fromUtf8("☃\U0001F600x"), "??x"},
    };
    studio::QtClipboard clipboard;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        // Set before SetData and in force through both reads, as the same page has to encode and
        // decode.
        testing_support::ScopedAnsiCodePage page(c.codePage);
        clipboard.SetData("Text", std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.text);
        auto back = clipboard.GetData("Text");
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(std::string(back->begin(), back->end()), c.bytes);

        QGuiApplication::clipboard()->setText(c.typed);
        auto read = clipboard.GetData("Text");
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(std::string(read->begin(), read->end()), c.read);
    }
}

TEST(Clipboard, ABitmapThatIsNoBmpIsRefusedAndLeavesTheClipboard) {
    App();
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    studio::QtClipboard clipboard;
    try {
        clipboard.SetData("Bitmap", {'n', 'o', 't', ' ', 'b', 'm', 'p'});
        // Reached only when SetData didn't throw; FAIL returns from the test and doesn't throw to
        // the handler below.
        FAIL() << "no error";
    } catch (const platform::VbError& error) {
        EXPECT_EQ(error.Number(), platform::kErrInvalidPropertyValue);
    }
    // The refusal has to come before the clipboard is touched, or the earlier text would be lost.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// What other programs left on the clipboard comes back as they left it after the add-in put
// its own bitmap there.
TEST(Clipboard, ContentsComeBackAfterABitmapWasPutThere) {
    App();
    auto* system = QGuiApplication::clipboard();
    // leave fills the clipboard as another program would, and check looks at it after Restore;
    // both go through Qt directly, past the service under test.
    struct Case {
        const char* name;
        std::function<void()> leave;
        std::function<void()> check;
    };
    QImage picture(2, 1, QImage::Format_RGB32);
    picture.setPixel(0, 0, qRgb(1, 2, 3));
    picture.setPixel(1, 0, qRgb(200, 100, 50));
    const Case cases[] = {
        {"text", [&] { system->setText(QStringLiteral("the user's text")); },
         [&] {
             EXPECT_EQ(system->text(), QStringLiteral("the user's text"));
             // The text alone would not show a bitmap left behind beside it.
             EXPECT_FALSE(system->mimeData()->hasImage());
         }},
        {"several types at once",
         [&] {
             auto* mime = new QMimeData;
             mime->setText(QStringLiteral("plain"));
             mime->setHtml(QStringLiteral("<b>rich</b>"));
             // The length is given because the data starts with a zero byte, where a plain C
             // string would end.
             mime->setData(QStringLiteral("application/x-other"), QByteArray("\0\1\2", 3));
             // The clipboard takes ownership of mime, so it isn't deleted here.
             system->setMimeData(mime);
         },
         [&] {
             const QMimeData* mime = system->mimeData();
             EXPECT_EQ(mime->text(), QStringLiteral("plain"));
             EXPECT_EQ(mime->html(), QStringLiteral("<b>rich</b>"));
             EXPECT_EQ(mime->data(QStringLiteral("application/x-other")), QByteArray("\0\1\2", 3));
             EXPECT_FALSE(mime->hasImage());
         }},
        {"an image", [&] { system->setImage(picture); },
         [&] {
             QImage back = system->image();
             // ASSERT returns from this lambda only; the loop still goes on to the next case.
             ASSERT_EQ(back.size(), picture.size());
             EXPECT_EQ(back.pixel(1, 0), picture.pixel(1, 0));
         }},
        {"nothing", [&] { system->clear(); },
         [&] {
             const QMimeData* mime = system->mimeData();
             // The message is evaluated only on failure, and then mime can't be null, since a null
             // pointer satisfies the condition.
             EXPECT_TRUE(!mime || mime->formats().isEmpty())
                 << mime->formats().join(' ').toStdString();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.leave();
        studio::QtClipboard clipboard;
        // Taken before SetData replaces what leave put there; the check that a bitmap is then
        // present makes sure Restore has something to undo.
        const platform::ClipboardContents kept = clipboard.Contents();
        clipboard.SetData("Bitmap", SmallBitmap());
        ASSERT_TRUE(clipboard.GetData("Bitmap").has_value());
        clipboard.Restore(kept);
        c.check();
    }
}

}  // namespace
