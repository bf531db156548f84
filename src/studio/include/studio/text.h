#pragma once
// Bytes of VB files and of the add-in as Qt text. Names and values of a project are decoded in
// its code page; the add-in's own texts (captions, message boxes) are Windows-1252.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "host/files/text_codec.h"

namespace studio {

inline QString FromBytes(std::string_view bytes,
                         formfile::CodePage codePage = formfile::CodePage::Windows1252) {
    return QString::fromStdString(host::files::DecodeText(bytes, codePage));
}

/// The text in the code page, or nullopt when a character has no code in it.
inline std::optional<std::string> ToBytes(
    const QString& text, formfile::CodePage codePage = formfile::CodePage::Windows1252) {
    return host::files::EncodeText(text.toStdString(), codePage);
}

/// The text in the code page, each character it has no code for as '?', as Windows gives
/// Unicode text to a program that asks for ANSI text.
inline std::string ToBytesReplacing(const QString& text, formfile::CodePage codePage) {
    if (auto bytes = ToBytes(text, codePage)) return *bytes;
    std::string out;
    for (const char32_t c : text.toUcs4()) {
        auto bytes = ToBytes(QString::fromUcs4(&c, 1), codePage);
        out += bytes ? *bytes : "?";
    }
    return out;
}

}  // namespace studio
