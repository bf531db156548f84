// The tree's nodes: where they come from, what a line's name, value and comment are, and how a
// block read from a file walks, lists and expands the lines it keeps in the file's bytes; and
// the scanning helpers the reader and the editor share.
#include "formfile/form_node.h"

#include <cctype>
#include <charconv>
#include <utility>

#include "formfile/form_internal.h"

namespace formfile {

namespace detail {

// Walks by character, not byte: in a double-byte code page the second byte of a character can fall
// in A..Z, and folding it would turn one character into another. Only characters of width 1 are
// folded, so two names that differ in a wide character keep different keys.
std::string FoldKey(std::string_view name, CodePage codePage) {
    std::string key;
    for (std::size_t i = 0; i < name.size();) {
        std::size_t w = CharWidth(codePage, name, i);
        for (std::size_t k = 0; k < w; ++k) {
            char c = name[i + k];
            key += (w == 1 && c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        }
        i += w;
    }
    return key;
}

std::size_t SkipToken(std::string_view text, std::size_t pos) {
    while (pos < text.size() && !IsBlank(text[pos])) ++pos;
    return pos;
}

// Gives an empty view for empty or all-blank text, since both skips then stop at its end. The view
// points into `text` and lasts no longer than its bytes.
std::string_view FirstToken(std::string_view text) {
    std::size_t begin = SkipBlanks(text, 0);
    return text.substr(begin, SkipToken(text, begin) - begin);
}

// Goes by form alone and never computes a number, so an Integer may still be too large for
// ParseWhole. "-1" is Integer; "1.5", "1," and ".5" are Decimal, a comma counting as a decimal
// point; "-", "." and "12abc" are Other.
ValueKind ClassifyBare(std::string_view v) {
    if (v.empty()) return ValueKind::Empty;
    std::size_t i = 0;
    if (v.size() >= 2 && (v[0] == '&') && (v[1] == 'H' || v[1] == 'h')) {
        i = 2;
        std::size_t digits = 0;
        while (i < v.size() && std::isxdigit(static_cast<unsigned char>(v[i]))) ++i, ++digits;
        // One closing `&` belongs to the number: "&HFF&" is Hex, while "&HFF&&" leaves a byte over
        // and is Other, as is "&H" with no digits.
        if (i < v.size() && v[i] == '&') ++i;
        return (digits > 0 && i == v.size()) ? ValueKind::Hex : ValueKind::Other;
    }
    if (v[0] == '-' || v[0] == '+') i = 1;
    std::size_t intDigits = 0;
    while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i, ++intDigits;
    if (i == v.size()) return intDigits > 0 ? ValueKind::Integer : ValueKind::Other;
    std::size_t fracDigits = 0;
    if (v[i] == '.' || v[i] == ',') {
        ++i;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i, ++fracDigits;
    }
    if (intDigits + fracDigits == 0) return ValueKind::Other;
    // An exponent needs a digit of its own: "1E5" and "1E+5" are Decimal, "1E+" is Other.
    if (i < v.size() && (v[i] == 'E' || v[i] == 'e')) {
        ++i;
        if (i < v.size() && (v[i] == '+' || v[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < v.size() && std::isdigit(static_cast<unsigned char>(v[i]))) ++i, ++expDigits;
        if (expDigits == 0) return ValueKind::Other;
    }
    return i == v.size() ? ValueKind::Decimal : ValueKind::Other;
}

std::optional<int> ParseIndex(std::string_view text) {
    // Five characters at most keeps the sum below at 99999 or less, so `int` can't overflow before
    // the range is tested. It also means "00007" reads as 7 but "000007" is refused.
    if (text.empty() || text.size() > 5) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value > kMaxIndex) return std::nullopt;
    return value;
}

bool IsExtenderProperty(std::string_view name) {
    for (std::string_view e : kExtenderProperties)
        if (e.size() == name.size() && EqualsNoCase(name, e)) return true;
    return false;
}

// The classification comes first because from_chars would accept a number followed by other text;
// it also rules out empty text, so `text[0]` exists.
std::optional<long long> ParseWhole(std::string_view text) {
    if (ClassifyBare(text) != ValueKind::Integer) return std::nullopt;
    // from_chars takes a leading minus but not a plus, so the plus is dropped: "+5" gives 5.
    if (text[0] == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond `long long`, such as 9223372036854775808, comes back with an error code and
    // yields nothing.
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Returns literals and not the argument, which may view a buffer that goes away. Any other
// terminator, a lone "\r" for one, becomes "\r\n"; an empty one stays empty.
std::string_view StaticEol(std::string_view eol) {
    if (eol == "\r\n") return "\r\n";
    if (eol == "\n") return "\n";
    return eol.empty() ? std::string_view() : std::string_view("\r\n");
}

}  // namespace detail

using namespace detail;

// Nodes come from blocks of one thread's own, handed out and taken back in a push, and never
// given back to the system: a large form's hundreds of thousands of lines then cost their size
// and no heap header each, and closing it is no slower than opening. Under AddressSanitizer
// they come from the heap, so that a use after free is still found.
#if defined(__SANITIZE_ADDRESS__)
#define FORMFILE_HEAP_NODES 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FORMFILE_HEAP_NODES 1
#endif
#endif

namespace {

#ifndef FORMFILE_HEAP_NODES
// Objects of one size, taken from and given back to a list, the list fed from 64 KiB blocks.
template <std::size_t kSize>
class Blocks {
  public:
    // Reuses the object given back last, and otherwise cuts the next one from the current block.
    // Objects come back uninitialized.
    void* Take() {
        if (free_) {
            Free* object = free_;
            free_ = object->next;
            return object;
        }
        // Both pointers start null, so the first call lands here too. A tail too short for one
        // object is left unused: at 40 bytes each, a block yields 1638 objects and leaves 16
        // bytes.
        if (static_cast<std::size_t>(end_ - next_) < kSize) {
            next_ = static_cast<char*>(::operator new(kBlock));
            end_ = next_ + kBlock;
        }
        void* object = next_;
        next_ += kSize;
        return object;
    }
    // The link is written over the object's own first bytes, so its destructor must have run.
    // Nothing is allocated, which lets this be noexcept.
    void Give(void* object) noexcept {
        auto* f = static_cast<Free*>(object);
        f->next = free_;
        free_ = f;
    }

  private:
    struct Free {
        Free* next;
    };
    // An object must have room for the link once it is free, and a size that is a multiple of the
    // pointer's alignment keeps each object cut after another aligned.
    static_assert(kSize >= sizeof(Free) && kSize % alignof(void*) == 0);
    static constexpr std::size_t kBlock = std::size_t{64} << 10;
    Free* free_ = nullptr;
    char* next_ = nullptr;
    char* end_ = nullptr;
};

// Each thread's own: nothing is locked. An object given back on another thread than the one
// that took it joins that thread's list; blocks are never given back, so it stays valid.
// The reader is linked into programs only: there the initial-exec model finds the list without
// a call into the dynamic loader, which a program would otherwise need as a library of its own.
#if defined(__ELF__)
#define FORMFILE_TLS_MODEL __attribute__((tls_model("initial-exec")))
#else
#define FORMFILE_TLS_MODEL
#endif
template <typename T>
Blocks<sizeof(T)>& BlocksOf() {
    // One list for each type and thread. Blocks has no destructor, so a node destroyed late in a
    // thread's exit can still be given back.
    thread_local Blocks<sizeof(T)> blocks FORMFILE_TLS_MODEL;
    return blocks;
}
// Only a request of exactly sizeof(T) is met from the list; any other size goes to the heap. Give
// makes the same test on the size, and the two must stay in step, or heap memory would land in the
// list or the reverse.
template <typename T>
void* Take(std::size_t size) {
    return size == sizeof(T) ? BlocksOf<T>().Take() : ::operator new(size);
}
template <typename T>
void Give(void* object, std::size_t size) noexcept {
    if (size == sizeof(T))
        BlocksOf<T>().Give(object);
    else
        ::operator delete(object);
}
#else
// Same signatures as the pooled pair, so the operators of Node and Block below needn't know which
// is in use.
template <typename T>
void* Take(std::size_t size) {
    return ::operator new(size);
}
template <typename T>
void Give(void* object, std::size_t) noexcept {
    ::operator delete(object);
}
#endif

}  // namespace

void* Node::operator new(std::size_t size) {
    return Take<Node>(size);
}

// The form that takes a size is needed here: Give tells a pooled object from a heap one by nothing
// else.
void Node::operator delete(void* node, std::size_t size) noexcept {
    Give<Node>(node, size);
}

void* Node::Block::operator new(std::size_t size) {
    return Take<Block>(size);
}

void Node::Block::operator delete(void* block, std::size_t size) noexcept {
    Give<Block>(block, size);
}

// One per line of a form: what it takes is what a large form takes.
static_assert(sizeof(Node) <= 3 * sizeof(void*) + 16);

// The kind settles which pointer a node uses: `block_` for a block, `own_` for a plain line. Code
// that touches either must ask IsBlock() first. The code page is kept for blocks alone.
Node::Node(NodeKind kind, CodePage codePage) : kind_(kind) {
    if (IsBlock()) {
        block_ = new Block();
        block_->codePage = codePage;
    } else {
        own_ = nullptr;
    }
}

// Reads the kind to know what to delete, so it must run before `kind_` changes. Calling it on a
// node already moved from is harmless, the pointer being null.
void Node::Release() noexcept {
    if (IsBlock()) {
        delete block_;
        block_ = nullptr;
    } else {
        delete own_;
        own_ = nullptr;
    }
}

// Deleting a Block destroys its list of children too, so this recurses one level for each nested
// block.
Node::~Node() {
    Release();
}

Node::Node(Node&& other) noexcept
    : head_(other.head_),
      parent_(other.parent_),
      headSize_(other.headSize_),
      valueBegin_(other.valueBegin_),
      valueEnd_(other.valueEnd_),
      kind_(other.kind_),
      valueKind_(other.valueKind_),
      headEol_(other.headEol_),
      nameGap_(other.nameGap_) {
    // The source keeps its kind but loses its pointer. A block moved from can be destroyed or
    // assigned to, but not asked for its name, which reads through `block_`.
    if (IsBlock())
        block_ = std::exchange(other.block_, nullptr);
    else
        own_ = std::exchange(other.own_, nullptr);
}

Node& Node::operator=(Node&& other) noexcept {
    // Without this test, Release would destroy the very contents about to be moved.
    if (this == &other) return *this;
    // Has to come before the fields are copied: `kind_` still describes the pointer held now.
    Release();
    head_ = other.head_;
    parent_ = other.parent_;
    headSize_ = other.headSize_;
    valueBegin_ = other.valueBegin_;
    valueEnd_ = other.valueEnd_;
    kind_ = other.kind_;
    valueKind_ = other.valueKind_;
    headEol_ = other.headEol_;
    nameGap_ = other.nameGap_;
    if (IsBlock())
        block_ = std::exchange(other.block_, nullptr);
    else
        own_ = std::exchange(other.own_, nullptr);
    return *this;
}

const std::vector<std::unique_ptr<Node>>& Node::NoChildren() noexcept {
    static const std::vector<std::unique_ptr<Node>> kNone;
    return kNone;
}

// The `=` is the last byte before the value that is no blank, and the name what stands
// before it, blanks trimmed.
static std::size_t NameEnd(const char* head, std::size_t valueBegin) noexcept {
    // In "Left = 5" the value begins at 7: the first loop backs over the blank to 6, the `=` is
    // stepped over to 5, the second loop ends at 4, and the name is "Left". A start of 0 gives 0.
    std::size_t end = valueBegin;
    while (end > 0 && IsBlank(head[end - 1])) --end;
    if (end > 0) --end;
    while (end > 0 && IsBlank(head[end - 1])) --end;
    return end;
}

// Keeps the distance from the end of the name to the value, 3 in "Left = 5", in one byte so that
// Name needn't search. A distance of kNoGap or more is stored as kNoGap, and Name then searches
// again. Needs `head_` and `valueBegin_` in place.
void Node::NoteNameEnd() noexcept {
    const std::size_t gap = valueBegin_ - NameEnd(head_, valueBegin_);
    nameGap_ = gap < kNoGap ? static_cast<std::uint8_t>(gap) : kNoGap;
}

// A block's name sits at a stored offset in its head; a property's is worked out from the gap and
// the indent. Other kinds give an empty view. The view points into the head's bytes.
std::string_view Node::Name() const noexcept {
    if (IsBlock()) return {head_ + block_->nameAt, block_->nameSize};
    if (kind_ != NodeKind::Property) return {};
    const std::size_t end =
        nameGap_ != kNoGap ? valueBegin_ - nameGap_ : NameEnd(head_, valueBegin_);
    const std::size_t at = SkipBlanks({head_, end}, 0);
    return {head_ + at, end - at};
}

// The value as written, quotes and doubled quotes included; StringValue gives it unquoted.
std::string_view Node::ValueText() const {
    if (kind_ != NodeKind::Property) return {};
    return {head_ + valueBegin_, valueEnd_ - valueBegin_};
}

// ScanValue ends a value at a comment or at the end of the line, so the first byte past the value
// that is no blank settles it. An apostrophe inside a string lies before `valueEnd_` and is never
// seen here.
std::uint32_t Node::CommentAt() const noexcept {
    if (kind_ != NodeKind::Property) return kNoComment;
    const std::size_t at = SkipBlanks({head_, headSize_}, valueEnd_);
    return at < headSize_ && head_[at] == '\'' ? static_cast<std::uint32_t>(at) : kNoComment;
}

// Starts after the apostrophe; blanks that follow it are kept.
std::string_view Node::Comment() const {
    const std::uint32_t at = CommentAt();
    if (at == kNoComment) return {};
    return Head().text.substr(at + 1);
}

// Drops the outer quotes and halves the doubled ones: `"a""b"` gives a"b. A value of another kind
// is returned as written.
std::string Node::StringValue() const {
    std::string_view v = ValueText();
    if (valueKind_ != ValueKind::String) return std::string(v);
    std::string out;
    for (std::size_t i = 1; i + 1 < v.size(); ++i) {
        out += v[i];
        if (v[i] == '"') ++i;  // the second quote of a doubled pair
    }
    return out;
}

// Finds where the value ends and what kind it is. False means that a string is left open, and
// `valueEnd` is then untouched; `kind` may already have been written.
bool Node::ScanValue(std::string_view text, std::uint32_t valueBegin, CodePage codePage,
                     std::uint32_t& valueEnd, ValueKind& kind) {
    std::size_t pos = valueBegin;
    const bool doubleByte = IsDoubleByte(codePage);
    auto width = [&](std::size_t at) { return doubleByte ? CharWidth(codePage, text, at) : 1; };
    // In `"a""b"` the search finds the quote at 2, sees its twin and goes on from 4, finds the one
    // at 5 and returns 6. An open string gives npos.
    auto scanString = [&](std::size_t at) -> std::size_t {  // returns past the closing quote
        std::size_t i = at + 1;
        if (!doubleByte) {
            for (;;) {
                i = text.find('"', i);
                if (i == std::string_view::npos) return i;
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
        }
        while (i < text.size()) {
            if (text[i] == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            i += width(i);
        }
        return std::string::npos;
    };
    std::size_t end = pos;
    // A string may also be written with a `$` before its opening quote. That counts as Other,
    // unless an offset follows.
    bool quoted =
        pos < text.size() &&
        (text[pos] == '"' || (text[pos] == '$' && pos + 1 < text.size() && text[pos + 1] == '"'));
    if (quoted) {
        end = scanString(text[pos] == '$' ? pos + 1 : pos);
        if (end == std::string::npos) return false;
        kind = text[pos] == '$' ? ValueKind::Other : ValueKind::String;
        // A colon and hex digits after the closing quote make a reference: `"Form1.frx":0000` has
        // its string end at 11 and its value at 16. A colon with no digit after it isn't taken in,
        // and becomes trailing text below.
        if (end < text.size() && text[end] == ':') {
            std::size_t i = end + 1;
            while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
            if (i > end + 1) {
                end = i;
                kind = ValueKind::FrxReference;
            }
        }
        std::size_t after = SkipBlanks(text, end);
        if (after < text.size() && text[after] != '\'') {
            kind = ValueKind::Other;  // trailing text after the string: keep it as is
            quoted = false;
            // The bare scan goes on from here, not from the start. As `pos` now differs from
            // `valueBegin`, the last step leaves the kind as Other and doesn't classify the text
            // again.
            pos = end;
        } else {
            valueEnd = static_cast<std::uint32_t>(end);
            return true;
        }
    }
    // A bare value runs up to a comment; quotes inside it are still skipped whole.
    std::size_t i = pos;
    // An apostrophe inside quotes starts no comment, so strings are jumped over whole. In
    // single-byte code pages the search goes straight to the next apostrophe or quote; otherwise
    // it steps by character.
    while (i < text.size() && text[i] != '\'') {
        if (!doubleByte) {
            i = FindEither(text, i, '\'', '"');
            if (i == std::string_view::npos) {
                i = text.size();
                break;
            }
            if (text[i] == '\'') break;
        }
        if (text[i] == '"') {
            std::size_t close = scanString(i);
            if (close == std::string::npos) return false;
            i = close;
            continue;
        }
        i += width(i);
    }
    // Drops the blanks before a comment: "5 'note" stops at 2 and ends at 1, an Integer. The bound
    // keeps an empty value at its beginning, where it is classified as Empty.
    std::size_t last = i;
    while (last > valueBegin && IsBlank(text[last - 1])) --last;
    valueEnd = static_cast<std::uint32_t>(last);
    if (pos == valueBegin) kind = ClassifyBare(text.substr(valueBegin, valueEnd - valueBegin));
    return true;
}

// Needs the head and `valueBegin_` set. When it fails, `valueEnd_` still holds its earlier value.
bool Node::ParseValue(CodePage codePage) {
    return ScanValue(Head().text, valueBegin_, codePage, valueEnd_, valueKind_);
}

// ScanValue for a line that has no node; `value` is a view into `text` and is set only on success.
bool Node::ReadValue(std::string_view text, std::size_t valueBegin, CodePage codePage,
                     std::string_view& value, ValueKind& kind) {
    std::uint32_t valueEnd = 0;
    if (!ScanValue(text, static_cast<std::uint32_t>(valueBegin), codePage, valueEnd, kind))
        return false;
    value = text.substr(valueBegin, valueEnd - valueBegin);
    return true;
}

// Looks at direct children only, and the first match wins when a name is repeated. Null when there
// is none.
const Node* Node::FindProperty(std::string_view name) const {
    for (const auto& child : Children())
        if (child->kind_ == NodeKind::Property && EqualsNoCase(child->Name(), name, CodePageOf()))
            return child.get();
    return nullptr;
}

// Tests the kind as well as the name, so a property of the same name doesn't hide a group.
const Node* Node::FindGroup(std::string_view name) const {
    for (const auto& child : Children())
        if (child->kind_ == NodeKind::Group && EqualsNoCase(child->Name(), name, CodePageOf()))
            return child.get();
    return nullptr;
}

// Goes through the children already held: in a lazy block these are its nested blocks, so its
// lines needn't become nodes just to list controls. The pointers still belong to this node.
std::vector<const Node*> Node::Controls() const {
    std::vector<const Node*> out;
    for (const auto& child : HeldChildren())
        if (child->IsControl()) out.push_back(child.get());
    return out;
}

namespace detail {

// Packs the edits into one allocation of 32-bit words: the count, then place, text offset and text
// size for each edit, then the texts. Two edits with texts of 5 and 3 bytes take 4 + 24 + 8 = 36
// bytes, their texts at 28 and 33. The edits must come in sorted; nothing here orders them.
std::unique_ptr<char[]> MakeEdits(const std::vector<LineEdit>& sorted) {
    std::size_t size = 4 + 12 * sorted.size();
    for (const LineEdit& e : sorted) size += e.text.size();
    auto edits = std::unique_ptr<char[]>(new char[size]);
    auto put = [&](std::size_t word, std::size_t value) {
        const auto v = static_cast<std::uint32_t>(value);
        std::memcpy(edits.get() + word * 4, &v, 4);
    };
    put(0, sorted.size());
    std::size_t textAt = 4 + 12 * sorted.size();
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        put(1 + 3 * i, sorted[i].at);
        put(2 + 3 * i, textAt);
        put(3 + 3 * i, sorted[i].text.size());
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!sorted[i].text.empty())
            std::memcpy(edits.get() + textAt, sorted[i].text.data(), sorted[i].text.size());
        textAt += sorted[i].text.size();
    }
    return edits;
}

}  // namespace detail

// Splits a line at its first `=` outside quotes. `lead` must be the first byte that is no blank.
// On a fault neither `name` nor `valueBegin` is set.
Node::LineFault Node::ScanName(std::string_view text, std::size_t lead, CodePage codePage,
                               std::string_view& name, std::size_t& valueBegin) {
    const bool doubleByte = IsDoubleByte(codePage);
    std::size_t eq = std::string::npos;
    std::size_t from = lead;
    if (!doubleByte) {
        // Most names hold no quote: the first `=` or quote ends the search or starts the walk.
        from = FindEither(text, lead, '=', '"');
        if (from == std::string_view::npos) return LineFault::NoEquals;
        // When a quote comes first, `eq` stays unset and the walk below starts at that quote.
        if (text[from] == '=') eq = from;
    }
    bool inString = false;
    // In `"a=b" = 1` the `=` at 2 lies inside the string and is passed over; the one at 6 is
    // taken. A doubled quote flips the state twice and so leaves it as it was.
    for (std::size_t i = from; eq == std::string::npos && i < text.size();) {
        const char c = text[i];
        if (c == '"') inString = !inString;
        if (!inString && c == '=') {
            eq = i;
            break;
        }
        i += doubleByte ? CharWidth(codePage, text, i) : 1;
    }
    if (eq == std::string::npos) return LineFault::NoEquals;
    if (eq == lead) return LineFault::NoName;
    const std::size_t nameEnd = SkipBlanksBack(text, eq, lead);
    name = text.substr(lead, nameEnd - lead);
    valueBegin = SkipBlanks(text, eq + 1);
    return LineFault::None;
}

// Sets the node's value fields from the head it already has. NoEquals and NoName leave them alone;
// Unterminated comes after `valueBegin_` and `nameGap_` are stored, but without a new `valueEnd_`.
Node::LineFault Node::ReadProperty(std::size_t lead, CodePage codePage, std::string_view& name) {
    std::size_t valueBegin = 0;
    const LineFault fault = ScanName(Head().text, lead, codePage, name, valueBegin);
    if (fault != LineFault::None) return fault;
    valueBegin_ = static_cast<std::uint32_t>(valueBegin);
    // The same distance that NoteNameEnd measures, taken here from the name just found, which
    // saves a search backwards.
    const std::size_t gap =
        valueBegin - static_cast<std::size_t>(name.data() + name.size() - head_);
    nameGap_ = gap < kNoGap ? static_cast<std::uint8_t>(gap) : kNoGap;
    return ParseValue(codePage) ? LineFault::None : LineFault::Unterminated;
}

// Answers as ScanValue would, without the end or the kind, so the two must agree on what closes a
// string.
bool Node::ValueEnds(std::string_view text, std::size_t valueBegin, CodePage codePage) {
    if (IsDoubleByte(codePage)) {
        std::uint32_t valueEnd = 0;
        ValueKind kind{};
        return ScanValue(text, static_cast<std::uint32_t>(valueBegin), codePage, valueEnd, kind);
    }
    // Every quote before the comment opens a string that must close, doubled quotes inside.
    for (std::size_t i = valueBegin;;) {
        i = FindEither(text, i, '\'', '"');
        if (i == std::string_view::npos || text[i] == '\'') return true;
        // Steps into the string, then from quote to quote: a doubled pair is passed by two bytes,
        // a single quote closes the string and leaves the loop.
        for (++i;; i += 2) {
            i = text.find('"', i);
            if (i == std::string_view::npos) return false;
            if (i + 1 >= text.size() || text[i + 1] != '"') break;
        }
        ++i;
    }
}

// Turns a lazy block's lines into nodes and merges them with the nested blocks it already holds.
// Const, because the block's content stays the same and only its form changes.
void Node::Expand() const {
    Block& b = *block_;
    // The lines first, then the list: nothing changes until nothing more can fail.
    std::vector<std::unique_ptr<Node>> lines;
    std::vector<std::uint32_t> places;  // where each line stood, edited ones too
    WalkLines(
        [&](LineView line, std::uint32_t at) {
            const std::size_t lead = SkipBlanks(line.text, 0);
            const bool blank = lead == line.text.size();
            auto node = std::make_unique<Node>(blank ? NodeKind::Other : NodeKind::Property);
            node->parent_ = const_cast<Node*>(this);
            // A line whose text lies at its own place in the file's bytes is unedited, and its
            // node can go on viewing it there. An edited line is copied, since the edits are freed
            // at the end.
            if (line.text.data() == b.origin + at)
                node->SetHeadLine(line);
            else  // an edited line: its text leaves the block's edits
                node->SetHead(std::string(line.text), line.eol, 0, 0);
            std::string_view name;
            if (!blank) node->ReadProperty(lead, b.codePage, name);  // read once already
            places.push_back(at);
            lines.push_back(std::move(node));
            // False keeps the walk going; true would stop it at this line.
            return false;
        },
        [](const Node&) { return false; });
    std::vector<std::unique_ptr<Node>> all;
    // Room for both lists is reserved up front, so the moves below can't fail halfway and leave
    // children in neither list.
    all.reserve(lines.size() + b.children.size());
    std::size_t next = 0;
    // Both lists are in file order, so one pass merges them: with lines at 10 and 40 and a nested
    // block at 20, the result is line, block, line.
    for (auto& c : b.children) {
        const char* origin = c->block_->origin;
        while (next < lines.size() && b.origin + places[next] < origin)
            all.push_back(std::move(lines[next++]));
        all.push_back(std::move(c));
    }
    while (next < lines.size()) all.push_back(std::move(lines[next++]));
    b.children = std::move(all);
    b.lazy = false;
    // Must come after the walk, which reads edited lines from here. Views taken of such lines
    // earlier, through PropertyLines for one, end with it.
    b.edits.reset();
}

// Gives the same list whether or not the block is expanded, and makes no nodes for a lazy one.
// Blank lines are left out. The entries are views, so they must not outlive the block's text or a
// change to it.
void Node::PropertyLines(std::vector<PropertyLine>& out) const {
    out.clear();
    if (!IsBlock()) return;
    if (!block_->lazy) {
        for (const auto& c : block_->children)
            if (c->kind_ == NodeKind::Property)
                out.push_back({c->Name(), c->ValueText(), c->valueKind_});
        return;
    }
    const CodePage codePage = block_->codePage;
    WalkLines(
        [&](LineView line, std::uint32_t) {
            const std::size_t lead = SkipBlanks(line.text, 0);
            if (lead == line.text.size()) return false;
            // Read and checked once already.
            PropertyLine read{};
            std::size_t valueBegin = 0;
            ScanName(line.text, lead, codePage, read.name, valueBegin);
            ReadValue(line.text, valueBegin, codePage, read.value, read.kind);
            out.push_back(read);
            return false;
        },
        [](const Node&) { return false; });
}

// For lazy blocks only. On a match it points `probe` at the line and reports the line's place and
// its ordinal, which is what LineAt takes once the block is expanded: a match on the third line
// gives 2.
bool Node::FindLazyLine(std::string_view name, Node& probe, LazyLine& found) const {
    const CodePage codePage = block_->codePage;
    std::uint32_t ordinal = 0;
    return WalkLines(
        [&](LineView line, std::uint32_t at) {
            const std::size_t lead = SkipBlanks(line.text, 0);
            if (lead == line.text.size()) {
                // Blank lines count as well, because Expand makes a node for each of them.
                ++ordinal;
                return false;
            }
            std::string_view lineName;
            std::size_t valueBegin = 0;
            ScanName(line.text, lead, codePage, lineName, valueBegin);
            if (!EqualsNoCase(lineName, name, codePage)) {
                ++ordinal;
                return false;
            }
            probe.SetHeadLine(line);
            probe.ReadProperty(lead, codePage, lineName);  // read once already
            found = {at, ordinal};
            return true;
        },
        [](const Node&) { return false; });
}

std::optional<Node::PropertyLine> Node::FindPropertyLine(std::string_view name) const {
    if (!IsBlock()) return std::nullopt;
    if (!block_->lazy) {
        const Node* line = FindProperty(name);
        if (!line) return std::nullopt;
        return PropertyLine{line->Name(), line->ValueText(), line->valueKind_};
    }
    // The probe dies on return, but its views point into the block's text and not into the probe.
    Node probe(NodeKind::Property);
    LazyLine found;
    if (!FindLazyLine(name, probe, found)) return std::nullopt;
    return PropertyLine{probe.Name(), probe.ValueText(), probe.valueKind_};
}

// Counts from 0 over the children that are lines; the test order keeps nested blocks from using up
// the count. Needs an expanded block, and gives null past the last line.
Node* Node::LineAt(std::uint32_t ordinal) const {
    for (const auto& c : block_->children)
        if (!c->IsBlock() && ordinal-- == 0) return c.get();
    return nullptr;
}

std::optional<int> Node::Index() const {
    if (IsBlock() && block_->lazy) {
        // Without making nodes: only a line that starts with an I can be the Index.
        std::optional<int> index;
        const CodePage codePage = block_->codePage;
        WalkLines(
            [&](LineView line, std::uint32_t) {
                const std::size_t lead = SkipBlanks(line.text, 0);
                // Setting bit 0x20 maps exactly `I` and `i` to `i`, so most lines are dismissed on
                // one byte, before the search for an `=`.
                if (lead == line.text.size() || (line.text[lead] | 0x20) != 'i') return false;
                std::string_view name;
                std::size_t valueBegin = 0;
                ScanName(line.text, lead, codePage, name, valueBegin);
                if (!IsWord(name, "index")) return false;
                std::string_view value;
                ValueKind kind{};
                ReadValue(line.text, valueBegin, codePage, value, kind);
                // The first Index line decides, even if its number is malformed or out of range;
                // the result is then empty, just as when there is no such line.
                index = ParseIndex(value);
                return true;
            },
            [](const Node&) { return false; });
        return index;
    }
    const Node* index = FindProperty("Index");
    if (!index) return std::nullopt;
    return ParseIndex(index->ValueText());
}

bool Node::IsIntrinsic() const {
    // The length test refuses a bare "VB." with no class name after it.
    return Type().size() > 3 && EqualsNoCase(std::string_view(Type()).substr(0, 3), "VB.");
}

bool Node::IsMenu() const {
    return IsControl() && EqualsNoCase(Type(), "VB.Menu");
}

// Joins head and tail in one string, so that a block needs a single owner for both; UseHead splits
// them again at the head's size.
std::shared_ptr<const std::string> Node::HeadStorage(std::string text) const {
    text += Tail().text;
    return std::make_shared<const std::string>(std::move(text));
}

// Makes the node view a string it shares in owning. The views are taken before the pointer is
// moved, which is sound because moving a shared_ptr leaves the string where it is.
void Node::UseHead(std::shared_ptr<const std::string> own, std::size_t headSize,
                   std::string_view eol, std::size_t nameAt, std::size_t nameSize) {
    std::string_view all = *own;
    SetHeadLine({all.substr(0, headSize), eol});
    if (IsBlock()) {
        // The tail's terminator is carried over from the present tail; only its text moves to the
        // new string.
        SetTailLine({all.substr(headSize), Tail().eol});
        block_->nameAt = static_cast<std::uint32_t>(nameAt);
        block_->nameSize = static_cast<std::uint32_t>(nameSize);
        block_->own = std::move(own);
    } else {
        if (own_)
            *own_ = std::move(own);
        else
            own_ = new std::shared_ptr<const std::string>(std::move(own));
        // Measures from `valueBegin_`, so if that is set later the gap must be renewed, as
        // ReadProperty does.
        NoteNameEnd();
    }
}

// Copies the nodes but not the text: head, tail and origin still point at the same bytes, and an
// owned string is shared. Text that no `own` holds must therefore outlive the copy too. A lazy
// block stays lazy.
std::unique_ptr<Node> Node::Clone(Node* parent) const {
    auto copy = std::make_unique<Node>(kind_, CodePageOf());
    copy->head_ = head_;
    copy->headSize_ = headSize_;
    copy->headEol_ = headEol_;
    copy->nameGap_ = nameGap_;
    copy->valueBegin_ = valueBegin_;
    copy->valueEnd_ = valueEnd_;
    copy->valueKind_ = valueKind_;
    copy->parent_ = parent;
    if (IsBlock()) {
        Block& block = *copy->block_;
        block.tail = block_->tail;
        block.tailSize = block_->tailSize;
        block.tailEol = block_->tailEol;
        block.id = block_->id;
        block.nameAt = block_->nameAt;
        block.nameSize = block_->nameSize;
        block.typeAt = block_->typeAt;
        block.typeSize = block_->typeSize;
        block.own = block_->own;
        block.origin = block_->origin;
        block.bodyAt = block_->bodyAt;
        block.bodyEndAt = block_->bodyEndAt;
        block.endAt = block_->endAt;
        block.lazy = block_->lazy;
        // The edits have a single owner, so the copy needs an array of its own. The offsets inside
        // count from its start and stay right in the new place.
        if (const std::size_t size = EditsSize(block_->edits.get())) {
            block.edits = std::unique_ptr<char[]>(new char[size]);
            std::memcpy(block.edits.get(), block_->edits.get(), size);
        }
        block.children.reserve(block_->children.size());
        for (const auto& c : block_->children) block.children.push_back(c->Clone(copy.get()));
    } else if (own_) {
        copy->own_ = new std::shared_ptr<const std::string>(*own_);
    }
    return copy;
}

// The text must be one value from end to end: "5" is Integer, but "5 " ends its value at 1 of 2
// bytes and is Other, as is "5 'x" with its comment.
ValueKind ClassifyValue(std::string_view text) {
    Node probe(NodeKind::Property);
    probe.SetHeadLine({text, {}});
    if (!probe.ParseValue(CodePage::Windows1252) || probe.HasComment()) return ValueKind::Other;
    return probe.valueEnd_ == text.size() ? probe.valueKind_ : ValueKind::Other;
}

// The reverse of StringValue: a"b becomes `"a""b"`, and empty text becomes a pair of quotes.
std::string QuoteString(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        out += c;
        if (c == '"') out += '"';
    }
    out += '"';
    return out;
}

}  // namespace formfile
