#pragma once
// Text of VB files for people: the files hold names and values as bytes in an ANSI code page,
// and the model keeps them so. Front ends decode them here for display and encode what a
// user types before it goes to the designer.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "formfile/text.h"

namespace host::files {

/// The code pages the host reads files in, in the order front ends offer them.
std::span<const formfile::CodePage> KnownCodePages() noexcept;
/// The code page of a number (one of KnownCodePages), or nullopt for any other.
std::optional<formfile::CodePage> CodePageOf(int number) noexcept;
/// The code page's name as Windows gives it to people ("Central European").
std::string_view CodePageName(formfile::CodePage codePage) noexcept;
/// The numbers of KnownCodePages, in their order: "1252, 874, 932, ...".
std::string CodePageNumbers();

/// The bytes decoded from the code page to UTF-8. A byte (or byte pair) that the code page
/// does not define comes out as `\xHH`.
std::string DecodeText(std::string_view bytes, formfile::CodePage codePage);
/// UTF-8 text encoded in the code page, or nullopt when a character has no code in it (or
/// the text is no valid UTF-8).
std::optional<std::string> EncodeText(std::string_view utf8, formfile::CodePage codePage);

}  // namespace host::files
