#pragma once
// Scanning helpers shared by the form reader and its editor.
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "formfile/form_file.h"

namespace formfile::detail {

inline constexpr int kMaxIndex = 32767;
/// How deep controls and property groups may nest, the top-level control being level 1. Far
/// beyond any form VB writes; a bound keeps the recursive reader, writer and designer within
/// their stack on hostile input.
inline constexpr int kMaxNesting = 200;

/// The properties that VB's extender provides for every ActiveX control. VB writes them
/// first, alphabetically, then `_ExtentX`/`_ExtentY`, then the control's own properties.
inline constexpr std::array<std::string_view, 23> kExtenderProperties = {
    "Align",       "Cancel",  "CausesValidation", "DataField",       "DataFormat", "DataMember",
    "DataSource",  "Default", "DragIcon",         "DragMode",        "Height",     "HelpContextID",
    "Index",       "Left",    "Negotiate",        "TabIndex",        "TabStop",    "Tag",
    "ToolTipText", "Top",     "Visible",          "WhatsThisHelpID", "Width"};
bool IsExtenderProperty(std::string_view name);

/// A line terminator as a view that outlives every buffer ("\r\n", "\n" or "").
std::string_view StaticEol(std::string_view eol);

/// A name with its ASCII letters folded, for maps keyed without case.
std::string FoldKey(std::string_view name, CodePage codePage);
inline bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}
/// True for the code pages whose characters can take two bytes.
inline bool IsDoubleByte(CodePage codePage) {
    return codePage == CodePage::Japanese || codePage == CodePage::ChineseSimplified ||
           codePage == CodePage::Korean || codePage == CodePage::ChineseTraditional;
}
inline std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    // Indents and the padding before `=` run to a dozen spaces and more: eight at a time.
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    while (pos <= text.size() && text.size() - pos >= 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + pos, 8);
        if (word != kSpaces) break;
        pos += 8;
    }
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    return pos;
}
std::size_t SkipToken(std::string_view text, std::size_t pos);
std::string_view FirstToken(std::string_view text);
/// Classifies a value written without quotes.
ValueKind ClassifyBare(std::string_view value);
/// A whole number 0..32767 written as plain digits, or nothing.
std::optional<int> ParseIndex(std::string_view text);
/// A value the reader classifies as Integer, when it fits in a long long; nothing otherwise.
std::optional<long long> ParseWhole(std::string_view text);

}  // namespace formfile::detail
