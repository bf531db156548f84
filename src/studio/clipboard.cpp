/*
 * Translates between named formats of raw bytes and the typed entries of a QMimeData. SetData and
 * GetData handle one format at a time, with their own treatment of "Bitmap" and "Text", while
 * Contents and Restore copy the whole clipboard out and back, so a caller can borrow it in
 * between. SetData hands over a fresh QMimeData, which replaces everything the clipboard held
 * before.
 */
#include "studio/clipboard.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "platform/error.h"
#include "platform/services.h"
#include "studio/text.h"

namespace studio {

namespace {

// Lower-casing makes the format name case-blind: "Foo" and "FOO" both become
// application/x-quire-clipboard-foo.
QString MimeOf(std::string_view format) {
    return QStringLiteral("application/x-quire-clipboard-") +
           QString::fromLatin1(format.data(), static_cast<qsizetype>(format.size())).toLower();
}

QByteArray ByteArrayOf(const std::vector<std::uint8_t>& data) {
    return QByteArray(reinterpret_cast<const char*>(data.data()),
                      static_cast<qsizetype>(data.size()));
}

std::vector<std::uint8_t> VectorOf(const QByteArray& bytes) {
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Text travels as ANSI text does: in the code page the forms are read in.
formfile::CodePage TextCodePage() {
    return host::files::CodePageOf(platform::AnsiCodePage())
        .value_or(formfile::CodePage::Windows1252);
}

// The type under which Qt offers an image it holds as an image, not as bytes.
const QString kImageMime = QStringLiteral("application/x-qt-image");

}  // namespace

void QtClipboard::SetData(std::string_view format, std::vector<std::uint8_t> data) {
    auto mime = std::make_unique<QMimeData>();
    const QByteArray bytes = ByteArrayOf(data);
    if (format == "Bitmap") {
        QImage image;
        // The picture is checked before the clipboard is touched, so a refused one leaves the old
        // contents in place.
        if (!image.loadFromData(bytes, "BMP"))
            platform::Raise(platform::kErrInvalidPropertyValue, "Invalid picture");
        mime->setImageData(image);
        mime->setData(kBitmapMime, bytes);
    } else if (format == "Text") {
        mime->setText(
            FromBytes(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                      TextCodePage()));
    } else {
        mime->setData(MimeOf(format), bytes);
    }
    // The clipboard takes ownership of the object, hence release.
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

// A nullopt means the format is not there; a format present without data gives an empty vector
// instead.
std::optional<std::vector<std::uint8_t>> QtClipboard::GetData(std::string_view format) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return std::nullopt;
    if (format == "Bitmap") {
        if (mime->hasFormat(kBitmapMime)) {
            QImage check;
            QByteArray bytes = mime->data(kBitmapMime);
            // Bytes that do not decode as a BMP are passed over, and the clipboard's image is
            // tried next.
            if (check.loadFromData(bytes, "BMP")) return VectorOf(bytes);
        }
        if (!mime->hasImage()) return std::nullopt;
        QImage image = qvariant_cast<QImage>(mime->imageData());
        if (image.isNull()) return std::nullopt;
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "BMP");
        return VectorOf(bytes);
    }
    if (format == "Text") {
        if (!mime->hasText()) return std::nullopt;
        const std::string bytes = ToBytesReplacing(mime->text(), TextCodePage());
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }
    if (!mime->hasFormat(MimeOf(format))) return std::nullopt;
    return VectorOf(mime->data(MimeOf(format)));
}

platform::ClipboardContents QtClipboard::Contents() {
    platform::ClipboardContents contents;
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime) return contents;
    for (const QString& type : mime->formats()) {
        if (type == kImageMime) {
            QImage image = qvariant_cast<QImage>(mime->imageData());
            if (image.isNull()) continue;
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // PNG keeps the pixels without loss. Restore knows this entry by kImageMime and
            // decodes it as PNG, so the two methods must agree on the format.
            image.save(&buffer, "PNG");
            contents.formats.emplace_back(type.toStdString(), VectorOf(bytes));
        } else {
            contents.formats.emplace_back(type.toStdString(), VectorOf(mime->data(type)));
        }
    }
    return contents;
}

void QtClipboard::Restore(const platform::ClipboardContents& contents) {
    if (contents.formats.empty()) {
        QGuiApplication::clipboard()->clear();
        return;
    }
    auto mime = std::make_unique<QMimeData>();
    for (const auto& [type, data] : contents.formats) {
        const QString name = QString::fromStdString(type);
        if (name == kImageMime) {
            QImage image;
            // An image that does not decode is left out, and the other types are still restored.
            if (image.loadFromData(ByteArrayOf(data), "PNG")) mime->setImageData(image);
        } else {
            mime->setData(name, ByteArrayOf(data));
        }
    }
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

}  // namespace studio
