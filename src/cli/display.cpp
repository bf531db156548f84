/*
 * Turns bytes from files, file names, diffs and error messages into printable text, and writes
 * output to a file descriptor through a buffer that keeps track of lost bytes. File contents are
 * decoded with a given code page, while names are kept as UTF-8 with malformed bytes shown as hex
 * escapes; the diff decoder and the error formatter combine both treatments. In the output class,
 * overflow, bulk writes, sync and destruction all go through one drain routine, whose first error
 * sticks. OutputFailure flushes a stream and turns that state into a reason.
 */
#include "cli/display.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

#include "host/files/text_codec.h"

namespace cli {

namespace {

void AppendHexEscape(std::string& out, unsigned char byte) {
    // Four characters and the terminating null: byte 0x1B becomes \x1B.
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
        // A carriage return counts as part of a line end only directly before a newline. With
        // keepLineEnds, the first return in "a\rb\r\n" is escaped and the final pair is kept.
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
                // Bytes from 0x80 up pass unchanged, so multi-byte UTF-8 sequences stay whole.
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
        // The length test comes first because the loop below reads up to n - 1 bytes past i.
        bool ok = n > 0 && i + n <= bytes.size();
        for (std::size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (ok && n >= 3) {
            const auto d = static_cast<unsigned char>(bytes[i + 1]);
            // The second byte settles what the lead byte cannot: E0 80 80 is overlong, ED A0 80
            // would be a surrogate, and F4 90 80 80 lies above U+10FFFF.
            ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0) &&
                 !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
        }
        if (!ok) {
            // Only one byte is consumed, so decoding resumes at the next one: C3 41 gives \xC3
            // followed by A.
            AppendHexEscape(out, c);
            ++i;
            continue;
        }
        out.append(bytes.substr(i, n));
        i += n;
    }
    return out;
}

std::string DecodeDiff(std::string_view diff, formfile::CodePage codePage) {
    auto lineAt = [&](std::size_t pos) {
        std::size_t end = diff.find('\n', pos);
        // The newline stays in the returned line, so adding line sizes moves pos exactly to the
        // next line. At the end of the diff the result is empty, which lets the header lookahead
        // run past the last line.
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
        // The match is on exact decimal text: for a page with value 1252, "1252" matches but
        // "01252" does not. On failure out is left untouched.
        if (text == std::to_string(static_cast<int>(cp))) {
            out = cp;
            return true;
        }
    }
    return false;
}

DescriptorOutput::DescriptorOutput(int fd)
    : fd_(fd), terminal_(::isatty(fd) == 1), buffer_(std::size_t{64} * 1024) {
    setp(buffer_.data(), buffer_.data() + buffer_.size());
}

DescriptorOutput::~DescriptorOutput() {
    Drain();
}

bool DescriptorOutput::Drain() {
    const char* next = pbase();
    const char* const end = pptr();
    // After a failure nothing more goes out: what follows a lost part would mislead.
    while (error_ == 0 && next < end) {
        const ssize_t n = ::write(fd_, next, static_cast<std::size_t>(end - next));
        if (n > 0)
            next += n;
        else if (n == 0)
            error_ = EIO;  // nothing taken and no reason given: trying again would spin
        else if (errno != EINTR)
            error_ = errno;
    }
    // Whatever was not written is counted as lost, and the buffer is then emptied even on failure,
    // so those bytes are neither retried nor counted twice.
    lost_ += end - next;
    setp(buffer_.data(), buffer_.data() + buffer_.size());
    return error_ == 0;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (!Drain()) {
        // The character that triggered the overflow never reached the buffer, so Drain did not
        // count it.
        lost_ += !traits_type::eq_int_type(c, traits_type::eof());
        return traits_type::eof();
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
    return c;
}

std::streamsize DescriptorOutput::xsputn(const char* data, std::streamsize size) {
    std::streamsize done = 0;
    while (done < size) {
        if (pptr() == epptr() && !Drain()) {
            // Drain has already counted the part copied into the buffer; only the uncopied rest is
            // added here.
            lost_ += size - done;
            return done;
        }
        // With 65000 bytes in the 65536-byte buffer and 1000 arriving, 536 are copied, the buffer
        // is drained, and the other 464 follow.
        const std::streamsize room = std::min<std::streamsize>(epptr() - pptr(), size - done);
        std::memcpy(pptr(), data + done, static_cast<std::size_t>(room));
        pbump(static_cast<int>(room));
        done += room;
    }
    if (terminal_ && std::memchr(data, '\n', static_cast<std::size_t>(size))) Drain();
    // An earlier error also gives 0, even if the bytes fitted in the buffer, so the stream sees
    // the write as failed.
    return error_ == 0 ? done : 0;
}

int DescriptorOutput::sync() {
    return Drain() ? 0 : -1;
}

std::optional<std::string> OutputFailure(std::ostream& out) {
    // Cleared so that a nonzero value after the flush does not stem from an earlier, unrelated
    // call.
    errno = 0;
    out.flush();
    auto* descriptor = dynamic_cast<DescriptorOutput*>(out.rdbuf());
    if (!descriptor) {
        if (out) return std::nullopt;
        return errno != 0 ? std::string(std::strerror(errno)) : std::string("write error");
    }
    const int error = descriptor->Error();
    // The stream goes on taking output, so that what is lost after this is counted and told.
    out.clear();
    // The error sticks, so it alone would repeat the same report on each call; a new loss is
    // required as well.
    if (error == 0 || !descriptor->TakeNewLoss()) return std::nullopt;
    return std::string(std::strerror(error));
}

std::string OutputFailureText(const std::string& reason) {
    return "write error on standard output: " + reason;
}

}  // namespace cli
