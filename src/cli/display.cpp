/*
 * Turns raw bytes into text fit for a terminal or JSON. Text from inside form files is decoded
 * from its code page, while file names are checked as UTF-8, and a byte that fits neither reading
 * becomes a visible `\xHH`. Escaping control characters is a separate step that runs last, on
 * finished UTF-8. DecodeDiff and ErrorText mix both decodings, choosing by line or by part of the
 * message. DecodeDiff leaves control characters in place, so its result still needs EscapeControls
 * before it reaches a terminal.
 */
#include "cli/display.h"

#include <cstdio>

#include "host/files/text_codec.h"

namespace cli {

namespace {

// The buffer holds a backslash, an x, two digits and the closing null. Taking an unsigned char
// keeps a byte such as 0xE9 from widening to a negative number and printing more digits.
void AppendHexEscape(std::string& out, unsigned char byte) {
    char buf[5];
    std::snprintf(buf, sizeof buf, "\\x%02X", byte);
    out += buf;
}

}  // namespace

std::string DecodeText(std::string_view bytes, formfile::CodePage codePage) {
    return host::files::DecodeText(bytes, codePage);
}

std::string EscapeControls(std::string_view utf8, bool keepLineEnds) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // A carriage return stays only when a line feed follows; a lone one would send the cursor
        // back over the line, so it is escaped even here.
        if (keepLineEnds &&
            (c == '\n' || (c == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n'))) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Bytes from 0x80 up pass through untouched, which keeps multi-byte UTF-8
                // characters whole.
                if (c < 0x20 || c == 0x7F)
                    AppendHexEscape(out, c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out;
}

std::string FileSystemName(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The length of a well-formed sequence starting here (no overlong forms, no
        // surrogates, nothing above U+10FFFF), or 0.
        std::size_t n = c < 0x80                 ? 1
                        : c >= 0xC2 && c <= 0xDF ? 2
                        : c >= 0xE0 && c <= 0xEF ? 3
                        : c >= 0xF0 && c <= 0xF4 ? 4
                                                 : 0;
        // The length test comes first, so the loop below cannot read past the end of a cut-off
        // sequence.
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok && n >= 3) {
            const auto d = static_cast<unsigned char>(bytes[i + 1]);
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) &&
                 !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (!ok) {
            AppendHexEscape(out, c);
            // Only one byte is skipped, so the next one gets its own chance to start a character:
            // E9 41 gives `\xE9A`.
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string DecodeDiff(std::string_view diff, formfile::CodePage codePage) {
    // The line keeps its line feed. At the end of the diff the result is an empty view, so looking
    // ahead past the last line is harmless.
    auto lineAt = [&](std::size_t pos) {
        std::size_t end = diff.find('\n', pos);
        return diff.substr(pos, end == std::string_view::npos ? diff.size() - pos : end + 1 - pos);
    };
    std::string out;
    for (std::size_t pos = 0; pos < diff.size();) {
        std::string_view line = lineAt(pos);
        // A header is the pair before a hunk; a removed line "-- a/x" cannot be followed by
        // an added "++ b/" line and then a hunk header in one file's diff.
        if (line.rfind("--- a/", 0) == 0) {
            std::string_view next = lineAt(pos + line.size());
            std::string_view hunk = lineAt(pos + line.size() + next.size());
            if (next.rfind("+++ b/", 0) == 0 && hunk.rfind("@@ -", 0) == 0) {
                out += FileSystemName(line);
                out += FileSystemName(next);
                // The hunk line was only peeked at; the next round decodes it as ordinary text.
                pos += line.size() + next.size();
                continue;
            }
        }
        out += DecodeText(line, codePage);
        pos += line.size();
    }
    return out;
}

std::string ErrorText(const formfile::Error& error, formfile::CodePage codePage) {
    std::string out = EscapeControls(FileSystemName(error.File()));
    if (error.LineNumber() > 0) out += ":" + std::to_string(error.LineNumber());
    return out + ": " + DisplayText(error.Message(), codePage);
}

bool ParseCodePage(std::string_view text, formfile::CodePage& out) {
    for (formfile::CodePage cp : host::files::KnownCodePages()) {
        // The match is on the exact decimal spelling, so "01252" is refused, and out keeps its old
        // value on failure.
        if (text == std::to_string(static_cast<int>(cp))) {
            out = cp;
            return true;
        }
    }
    return false;
}

}  // namespace cli
