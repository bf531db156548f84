#pragma once
// Text between an ANSI code page and UTF-8, through the operating system's converter: iconv on
// POSIX (transcode.cpp), MultiByteToWideChar and WideCharToMultiByte on Windows
// (transcode_win.cpp). The one place that converts code pages.
#include <string>
#include <string_view>

#include "formfile/text.h"

namespace formfile {

class Transcoder {
  public:
    enum class Direction { ToUtf8, FromUtf8 };

    Transcoder(CodePage codePage, Direction direction);
    ~Transcoder();
    Transcoder(const Transcoder&) = delete;
    Transcoder& operator=(const Transcoder&) = delete;

    /// False when the system has no converter for the code page.
    bool Ok() const noexcept;
    /// Appends in, converted, to out. False, with out as it was, when some byte or character
    /// of in has no counterpart on the other side (or in ends inside a character).
    bool Convert(std::string_view in, std::string& out);

  private:
    CodePage codePage_;
    Direction direction_;
    void* handle_ = nullptr;  // the converter, where the system has one
};

}  // namespace formfile
