#pragma once
// Scanning helpers shared by the form reader and its editor.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formfile/form_node.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
/// Back from end over blanks, no further than floor: the padding VB writes after a name.
inline std::size_t SkipBlanksBack(std::string_view text, std::size_t end, std::size_t floor) {
    constexpr std::uint64_t kSpaces = 0x2020202020202020ull;
    while (end >= floor + 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + end - 8, 8);
        if (word != kSpaces) break;
        end -= 8;
    }
    while (end > floor && IsBlank(text[end - 1])) --end;
    return end;
}
/// Where a or b first stands at or after from, or npos: sixteen bytes at a time where the
/// processor can, as the reader looks for `=`, quotes and comments in every line.
inline std::size_t FindEither(std::string_view text, std::size_t from, char a, char b) noexcept {
    const char* p = text.data();
    const std::size_t n = text.size();
#if defined(__SSE2__)
    const __m128i wantA = _mm_set1_epi8(a);
    const __m128i wantB = _mm_set1_epi8(b);
    for (; from + 16 <= n; from += 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
        const auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, wantA), _mm_cmpeq_epi8(chunk, wantB))));
        if (mask) return from + static_cast<std::size_t>(std::countr_zero(mask));
    }
#endif
    for (; from < n; ++from)
        if (p[from] == a || p[from] == b) return from;
    return std::string_view::npos;
}
/// text is keyword, a word of ASCII letters given in lower case, in any case. No byte of a
/// double-byte character is such a letter, so that this is EqualsNoCase under every page.
inline bool IsWord(std::string_view text, std::string_view keyword) noexcept {
    if (text.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] | 0x20) != keyword[i]) return false;
    return true;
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

/// A line of a lazy block rewritten by an edit: where the line starts, from the block's
/// origin, and its new text without the terminator, which stays the file's.
struct LineEdit {
    std::uint32_t at;
    std::string_view text;
};
// The edits of a block in one allocation: a count, then per edit its offset, where its text
// starts in the allocation and its size, then the texts. Nothing more: one such allocation per
// edited block, on a large form one per control.
inline std::uint32_t EditWord(const char* edits, std::size_t word) noexcept {
    std::uint32_t value;
    std::memcpy(&value, edits + word * 4, 4);
    return value;
}
inline std::uint32_t EditCount(const char* edits) noexcept {
    return edits ? EditWord(edits, 0) : 0;
}
inline LineEdit EditAt(const char* edits, std::uint32_t i) noexcept {
    const std::size_t word = 1 + std::size_t{3} * i;
    return {EditWord(edits, word), {edits + EditWord(edits, word + 1), EditWord(edits, word + 2)}};
}
inline std::size_t EditsSize(const char* edits) noexcept {
    const std::uint32_t count = EditCount(edits);
    if (count == 0) return edits ? 4 : 0;
    const std::string_view last = EditAt(edits, count - 1).text;
    return static_cast<std::size_t>(last.data() + last.size() - edits);
}
/// The first edit at or after offset at; EditCount when none is.
inline std::uint32_t FirstEditFrom(const char* edits, std::uint32_t at) noexcept {
    std::uint32_t low = 0, high = EditCount(edits);
    while (low < high) {
        const std::uint32_t mid = low + (high - low) / 2;
        if (EditAt(edits, mid).at < at)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}
/// The allocation for edits sorted by offset, no offset twice.
std::unique_ptr<char[]> MakeEdits(const std::vector<LineEdit>& sorted);

}  // namespace formfile::detail

namespace formfile {

template <typename Gap, typename Child>
bool Node::WalkLazy(const Gap& gap, const Child& child) const {
    const Block& b = *block_;
    const char* at = b.origin + b.bodyAt;
    for (const auto& c : b.children) {
        const Block& held = *c->block_;
        gap(at, held.origin);
        if (child(*c)) return true;
        at = held.origin + held.endAt;
    }
    gap(at, b.origin + b.bodyEndAt);
    return false;
}

template <typename Line, typename Child>
bool Node::WalkLines(const Line& line, const Child& child) const {
    const Block& b = *block_;
    const char* edits = b.edits.get();
    const std::uint32_t count = detail::EditCount(edits);
    std::uint32_t next = 0;
    bool stopped = false;
    const bool found = WalkLazy(
        [&](const char* begin, const char* end) {
            // The lines of a run of a body, which ends in a line break: a block's End line
            // follows it.
            const std::string_view run(begin, static_cast<std::size_t>(end - begin));
            for (std::size_t start = 0; !stopped && start < run.size();) {
                const std::size_t lf = run.find('\n', start);
                const char* text = begin + start;
                LineView view;
                if (lf == std::string_view::npos) {
                    view = {{text, run.size() - start}, {}};
                    start = run.size();
                } else {
                    std::size_t size = lf - start;
                    if (size > 0 && text[size - 1] == '\r') --size;
                    view = {{text, size}, {text + size, lf + 1 - start - size}};
                    start = lf + 1;
                }
                const auto at = static_cast<std::uint32_t>(text - b.origin);
                while (next < count && detail::EditAt(edits, next).at < at) ++next;
                if (next < count && detail::EditAt(edits, next).at == at)
                    view.text = detail::EditAt(edits, next).text;
                stopped = line(view, at);
            }
        },
        [&](const Node& c) { return stopped || child(c); });
    return found || stopped;
}

}  // namespace formfile
