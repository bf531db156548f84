#include "formfile/form_file.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>
#include <unordered_map>
#include <utility>

#include "formfile/encoding_check.h"
#include "formfile/file_io.h"
#include "formfile/form_internal.h"

namespace formfile {

// ---------------------------------------------------------------------------------------------
// Helpers shared with the editor

namespace detail {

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

std::string_view FirstToken(std::string_view text) {
    std::size_t begin = SkipBlanks(text, 0);
    return text.substr(begin, SkipToken(text, begin) - begin);
}

// keyword: ASCII letters in lower case.
bool IsOnly(std::string_view text, std::string_view keyword) {
    return IsWord(TrimBlanks(text), keyword);
}

ValueKind ClassifyBare(std::string_view v) {
    if (v.empty()) return ValueKind::Empty;
    std::size_t i = 0;
    if (v.size() >= 2 && (v[0] == '&') && (v[1] == 'H' || v[1] == 'h')) {
        i = 2;
        std::size_t digits = 0;
        while (i < v.size() && std::isxdigit(static_cast<unsigned char>(v[i]))) ++i, ++digits;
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

std::optional<long long> ParseWhole(std::string_view text) {
    if (ClassifyBare(text) != ValueKind::Integer) return std::nullopt;
    if (text[0] == '+') text.remove_prefix(1);
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace detail

using namespace detail;

// ---------------------------------------------------------------------------------------------
// Node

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
    void* Take() {
        if (free_) {
            Free* object = free_;
            free_ = object->next;
            return object;
        }
        if (static_cast<std::size_t>(end_ - next_) < kSize) {
            next_ = static_cast<char*>(::operator new(kBlock));
            end_ = next_ + kBlock;
        }
        void* object = next_;
        next_ += kSize;
        return object;
    }
    void Give(void* object) noexcept {
        auto* f = static_cast<Free*>(object);
        f->next = free_;
        free_ = f;
    }

  private:
    struct Free {
        Free* next;
    };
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
    thread_local Blocks<sizeof(T)> blocks FORMFILE_TLS_MODEL;
    return blocks;
}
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

Node::Node(NodeKind kind, CodePage codePage) : kind_(kind) {
    if (IsBlock()) {
        block_ = new Block();
        block_->codePage = codePage;
    } else {
        own_ = nullptr;
    }
}

void Node::Release() noexcept {
    if (IsBlock()) {
        delete block_;
        block_ = nullptr;
    } else {
        delete own_;
        own_ = nullptr;
    }
}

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
    if (IsBlock())
        block_ = std::exchange(other.block_, nullptr);
    else
        own_ = std::exchange(other.own_, nullptr);
}

Node& Node::operator=(Node&& other) noexcept {
    if (this == &other) return *this;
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
    std::size_t end = valueBegin;
    while (end > 0 && IsBlank(head[end - 1])) --end;
    if (end > 0) --end;
    while (end > 0 && IsBlank(head[end - 1])) --end;
    return end;
}

void Node::NoteNameEnd() noexcept {
    const std::size_t gap = valueBegin_ - NameEnd(head_, valueBegin_);
    nameGap_ = gap < kNoGap ? static_cast<std::uint8_t>(gap) : kNoGap;
}

std::string_view Node::Name() const noexcept {
    if (IsBlock()) return {head_ + block_->nameAt, block_->nameSize};
    if (kind_ != NodeKind::Property) return {};
    const std::size_t end =
        nameGap_ != kNoGap ? valueBegin_ - nameGap_ : NameEnd(head_, valueBegin_);
    const std::size_t at = SkipBlanks({head_, end}, 0);
    return {head_ + at, end - at};
}

std::string_view Node::ValueText() const {
    if (kind_ != NodeKind::Property) return {};
    return {head_ + valueBegin_, valueEnd_ - valueBegin_};
}

std::uint32_t Node::CommentAt() const noexcept {
    if (kind_ != NodeKind::Property) return kNoComment;
    const std::size_t at = SkipBlanks({head_, headSize_}, valueEnd_);
    return at < headSize_ && head_[at] == '\'' ? static_cast<std::uint32_t>(at) : kNoComment;
}

std::string_view Node::Comment() const {
    const std::uint32_t at = CommentAt();
    if (at == kNoComment) return {};
    return Head().text.substr(at + 1);
}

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

bool Node::ScanValue(std::string_view text, std::uint32_t valueBegin, CodePage codePage,
                     std::uint32_t& valueEnd, ValueKind& kind) {
    std::size_t pos = valueBegin;
    const bool doubleByte = IsDoubleByte(codePage);
    auto width = [&](std::size_t at) { return doubleByte ? CharWidth(codePage, text, at) : 1; };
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
    bool quoted =
        pos < text.size() &&
        (text[pos] == '"' || (text[pos] == '$' && pos + 1 < text.size() && text[pos + 1] == '"'));
    if (quoted) {
        end = scanString(text[pos] == '$' ? pos + 1 : pos);
        if (end == std::string::npos) return false;
        kind = text[pos] == '$' ? ValueKind::Other : ValueKind::String;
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
            pos = end;
        } else {
            valueEnd = static_cast<std::uint32_t>(end);
            return true;
        }
    }
    // A bare value runs up to a comment; quotes inside it are still skipped whole.
    std::size_t i = pos;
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
    std::size_t last = i;
    while (last > valueBegin && IsBlank(text[last - 1])) --last;
    valueEnd = static_cast<std::uint32_t>(last);
    if (pos == valueBegin) kind = ClassifyBare(text.substr(valueBegin, valueEnd - valueBegin));
    return true;
}

bool Node::ParseValue(CodePage codePage) {
    return ScanValue(Head().text, valueBegin_, codePage, valueEnd_, valueKind_);
}

bool Node::ReadValue(std::string_view text, std::size_t valueBegin, CodePage codePage,
                     std::string_view& value, ValueKind& kind) {
    std::uint32_t valueEnd = 0;
    if (!ScanValue(text, static_cast<std::uint32_t>(valueBegin), codePage, valueEnd, kind))
        return false;
    value = text.substr(valueBegin, valueEnd - valueBegin);
    return true;
}

const Node* Node::FindProperty(std::string_view name) const {
    for (const auto& child : Children())
        if (child->kind_ == NodeKind::Property && EqualsNoCase(child->Name(), name, CodePageOf()))
            return child.get();
    return nullptr;
}

const Node* Node::FindGroup(std::string_view name) const {
    for (const auto& child : Children())
        if (child->kind_ == NodeKind::Group && EqualsNoCase(child->Name(), name, CodePageOf()))
            return child.get();
    return nullptr;
}

std::vector<const Node*> Node::Controls() const {
    std::vector<const Node*> out;
    for (const auto& child : HeldChildren())
        if (child->IsControl()) out.push_back(child.get());
    return out;
}

namespace {

// The lines of a run of a body, which ends in a line break: a block's End line follows it.
template <typename Visit>
void ForEachLine(const char* at, const char* end, const Visit& visit) {
    const std::string_view run(at, static_cast<std::size_t>(end - at));
    std::size_t start = 0;
    while (start < run.size()) {
        const std::size_t lf = run.find('\n', start);
        const char* line = at + start;
        if (lf == std::string_view::npos) {
            visit(LineView{{line, run.size() - start}, {}});
            return;
        }
        std::size_t size = lf - start;
        if (size > 0 && line[size - 1] == '\r') --size;
        visit(LineView{{line, size}, {line + size, lf + 1 - start - size}});
        start = lf + 1;
    }
}

}  // namespace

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

Node::LineFault Node::ScanName(std::string_view text, std::size_t lead, CodePage codePage,
                               std::string_view& name, std::size_t& valueBegin) {
    const bool doubleByte = IsDoubleByte(codePage);
    std::size_t eq = std::string::npos;
    std::size_t from = lead;
    if (!doubleByte) {
        // Most names hold no quote: the first `=` or quote ends the search or starts the walk.
        from = FindEither(text, lead, '=', '"');
        if (from == std::string_view::npos) return LineFault::NoEquals;
        if (text[from] == '=') eq = from;
    }
    bool inString = false;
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

Node::LineFault Node::ReadProperty(std::size_t lead, CodePage codePage, std::string_view& name) {
    std::size_t valueBegin = 0;
    const LineFault fault = ScanName(Head().text, lead, codePage, name, valueBegin);
    if (fault != LineFault::None) return fault;
    valueBegin_ = static_cast<std::uint32_t>(valueBegin);
    const std::size_t gap =
        valueBegin - static_cast<std::size_t>(name.data() + name.size() - head_);
    nameGap_ = gap < kNoGap ? static_cast<std::uint8_t>(gap) : kNoGap;
    return ParseValue(codePage) ? LineFault::None : LineFault::Unterminated;
}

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
        for (++i;; i += 2) {
            i = text.find('"', i);
            if (i == std::string_view::npos) return false;
            if (i + 1 >= text.size() || text[i + 1] != '"') break;
        }
        ++i;
    }
}

void Node::Expand() const {
    Block& b = *block_;
    // The lines first, then the list: nothing changes until nothing more can fail.
    std::vector<std::unique_ptr<Node>> lines;
    WalkLazy(
        [&](const char* begin, const char* end) {
            ForEachLine(begin, end, [&](LineView line) {
                const std::size_t lead = SkipBlanks(line.text, 0);
                const bool blank = lead == line.text.size();
                auto node = std::make_unique<Node>(blank ? NodeKind::Other : NodeKind::Property);
                node->parent_ = const_cast<Node*>(this);
                node->SetHeadLine(line);
                std::string_view name;
                if (!blank) node->ReadProperty(lead, b.codePage, name);  // read once already
                lines.push_back(std::move(node));
            });
        },
        [](const Node&) { return false; });
    std::vector<std::unique_ptr<Node>> all;
    all.reserve(lines.size() + b.children.size());
    std::size_t next = 0;
    for (auto& c : b.children) {
        const char* origin = c->block_->origin;
        while (next < lines.size() && lines[next]->head_ < origin)
            all.push_back(std::move(lines[next++]));
        all.push_back(std::move(c));
    }
    while (next < lines.size()) all.push_back(std::move(lines[next++]));
    b.children = std::move(all);
    b.lazy = false;
}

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
    WalkLazy(
        [&](const char* begin, const char* end) {
            ForEachLine(begin, end, [&](LineView line) {
                const std::size_t lead = SkipBlanks(line.text, 0);
                if (lead == line.text.size()) return;
                // Read and checked once already.
                PropertyLine read{};
                std::size_t valueBegin = 0;
                ScanName(line.text, lead, codePage, read.name, valueBegin);
                ReadValue(line.text, valueBegin, codePage, read.value, read.kind);
                out.push_back(read);
            });
        },
        [](const Node&) { return false; });
}

std::optional<int> Node::Index() const {
    if (IsBlock() && block_->lazy) {
        // Without making nodes: only a line that starts with an I can be the Index.
        std::optional<int> index;
        bool found = false;
        const CodePage codePage = block_->codePage;
        WalkLazy(
            [&](const char* begin, const char* end) {
                ForEachLine(begin, end, [&](LineView line) {
                    const std::size_t lead = SkipBlanks(line.text, 0);
                    if (found || lead == line.text.size() || (line.text[lead] | 0x20) != 'i')
                        return;
                    std::string_view name;
                    std::size_t valueBegin = 0;
                    ScanName(line.text, lead, codePage, name, valueBegin);
                    if (!IsWord(name, "index")) return;
                    found = true;
                    std::string_view value;
                    ValueKind kind{};
                    ReadValue(line.text, valueBegin, codePage, value, kind);
                    index = ParseIndex(value);
                });
            },
            [&](const Node&) { return found; });
        return index;
    }
    const Node* index = FindProperty("Index");
    if (!index) return std::nullopt;
    return ParseIndex(index->ValueText());
}

bool Node::IsIntrinsic() const {
    return Type().size() > 3 && EqualsNoCase(std::string_view(Type()).substr(0, 3), "VB.");
}

bool Node::IsMenu() const {
    return IsControl() && EqualsNoCase(Type(), "VB.Menu");
}

// ---------------------------------------------------------------------------------------------
// Lines as views

std::string_view detail::StaticEol(std::string_view eol) {
    if (eol == "\r\n") return "\r\n";
    if (eol == "\n") return "\n";
    return eol.empty() ? std::string_view() : std::string_view("\r\n");
}

namespace {

// Splits at each LF, a CR before it belonging to the terminator, as SplitLines does.
std::vector<LineView> SplitViews(std::string_view bytes) {
    std::vector<LineView> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t lf = bytes.find('\n', start);
        if (lf == std::string_view::npos) {
            lines.push_back({bytes.substr(start), {}});
            break;
        }
        std::size_t end = lf;
        if (end > start && bytes[end - 1] == '\r') --end;
        lines.push_back({bytes.substr(start, end - start), bytes.substr(end, lf + 1 - end)});
        start = lf + 1;
    }
    return lines;
}

}  // namespace

void CheckFormSize(std::size_t size, const std::string& fileName) {
    if (size > kMaxFormBytes)
        throw Error(fileName, 0,
                    "too large for a form: " + std::to_string(size) + " bytes, at most " +
                        std::to_string(kMaxFormBytes) + " (" + std::to_string(kMaxFormBytes >> 20) +
                        " MiB)");
}

std::shared_ptr<const std::string> Node::HeadStorage(std::string text) const {
    text += Tail().text;
    return std::make_shared<const std::string>(std::move(text));
}

void Node::UseHead(std::shared_ptr<const std::string> own, std::size_t headSize,
                   std::string_view eol, std::size_t nameAt, std::size_t nameSize) {
    std::string_view all = *own;
    SetHeadLine({all.substr(0, headSize), eol});
    if (IsBlock()) {
        SetTailLine({all.substr(headSize), Tail().eol});
        block_->nameAt = static_cast<std::uint32_t>(nameAt);
        block_->nameSize = static_cast<std::uint32_t>(nameSize);
        block_->own = std::move(own);
    } else {
        if (own_)
            *own_ = std::move(own);
        else
            own_ = new std::shared_ptr<const std::string>(std::move(own));
        NoteNameEnd();
    }
}

// ---------------------------------------------------------------------------------------------
// Lines handed over

void ReadLines::Restart(CodePage codePage) {
    const std::lock_guard lock(mutex_);
    codePage_ = codePage;
    full_.clear();
    finished_ = false;
    inOrder_ = true;
    filling_ = {};
    dropped_ = false;
}

void ReadLines::BeginControl(const Node& node) {
    if (dropped_) return;
    if (filling_.lines.size() >= kBatch) Hand();
    filling_.controls.push_back(
        {node.Type(), node.Name(), node.Id(), node.Parent() ? node.Parent()->Id() : 0, 0, -1});
}

void ReadLines::Push(const Line& line) {
    if (dropped_) return;
    if (filling_.lines.empty()) filling_.lines.reserve(kBatch);
    filling_.lines.push_back(line);
    ++filling_.controls.back().lines;
}

void ReadLines::SetIndex(std::int32_t index) {
    if (!dropped_) filling_.controls.back().index = index;
}

void ReadLines::Hand() {
    {
        const std::lock_guard lock(mutex_);
        full_.push_back(std::move(filling_));
    }
    ready_.notify_one();
    filling_ = {};
}

void ReadLines::Drop() {
    dropped_ = true;
    filling_ = {};
    {
        const std::lock_guard lock(mutex_);
        inOrder_ = false;
        full_.clear();
    }
    ready_.notify_one();
}

void ReadLines::Finish(bool read) {
    if (read && !dropped_ && !filling_.controls.empty()) Hand();
    {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        if (!read) full_.clear();
    }
    ready_.notify_one();
}

bool ReadLines::Next(Batch& batch) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !full_.empty() || finished_ || !inOrder_; });
    if (!inOrder_ || full_.empty()) return false;
    batch = std::move(full_.front());
    full_.pop_front();
    return true;
}

Node::PropertyLine ReadLines::Read(const Line& line) const {
    // Checked by the reader: the value's strings end.
    Node::PropertyLine read{line.name, {}, ValueKind::Empty};
    Node::ReadValue(line.rest, 0, codePage_, read.value, read.kind);
    return read;
}

bool ReadLines::InOrder() const {
    const std::lock_guard lock(mutex_);
    return inOrder_;
}

// ---------------------------------------------------------------------------------------------
// Parser

class FormParser {
  public:
    FormParser(std::shared_ptr<const std::string> bytes, std::string fileName, ParseOptions options)
        : bytes_(std::move(bytes)),
          text_(*bytes_),
          fileName_(std::move(fileName)),
          options_(options),
          doubleByte_(IsDoubleByte(options.codePage)),
          lines_(options.lines),
          hasNul_(false) {
        CheckFormSize(bytes_->size(), fileName_);
        if (lines_) lines_->Restart(options.codePage);
        Load();
    }

    static FormFile Read(std::shared_ptr<const std::string> bytes, std::string fileName,
                         ParseOptions options) {
        // Whoever takes the lines is told when there are no more, whether the file was read
        // or not.
        struct Finish {
            ReadLines* lines;
            bool read = false;
            ~Finish() {
                if (lines) lines->Finish(read);
            }
        } finish{options.lines};
        FormFile file = FormParser(std::move(bytes), std::move(fileName), options).Run();
        finish.read = true;
        return file;
    }

    FormFile Run() {
        FormFile file;
        file.fileName_ = fileName_;
        file.codePage_ = options_.codePage;
        file.bytes_ = bytes_;
        RefuseUtf16(text_, fileName_, "form");
        CheckLineEnds();
        CheckNotModule();
        while (!AtEnd() && !IsKeyword(line_.text, "begin")) {
            file.header_.push_back(line_);
            Advance();
        }
        if (AtEnd()) Fail(EndLine(), "expected 'Begin' before end of file");
        file.root_ = ParseControl(nullptr, file.nextId_);
        const std::size_t rootEnd = pos_;
        file.trailer_ = SplitViews(text_.substr(at_));
        CheckNoStrayEnd(file.trailer_, rootEnd);
        CheckIndexes();
        return file;
    }

  private:
    // The lines are read one at a time, in place: line_ is line pos_ (0-based), which starts at
    // byte at_ of the file.
    bool AtEnd() const noexcept { return at_ >= text_.size(); }
    void Load() noexcept {
        if (AtEnd()) {
            line_ = {};
            next_ = at_;
            return;
        }
        // A NUL is looked for on the way to the line's end.
        std::size_t lf = FindEither(text_, at_, '\n', '\0');
        hasNul_ = false;
        while (lf != std::string_view::npos && text_[lf] == '\0') {
            hasNul_ = true;
            lf = FindEither(text_, lf + 1, '\n', '\0');
        }
        if (lf == std::string_view::npos) {
            line_ = {text_.substr(at_), {}};
            next_ = text_.size();
            return;
        }
        std::size_t end = lf;
        if (end > at_ && text_[end - 1] == '\r') --end;
        line_ = {text_.substr(at_, end - at_), text_.substr(end, lf + 1 - end)};
        next_ = lf + 1;
    }
    void Advance() noexcept {
        at_ = next_;
        ++pos_;
        Load();
    }

    // Lines end in LF or CR LF. A file whose first line break is a lone CR (old Mac editors)
    // would read as one line that VB cannot load either; say so rather than "expected Begin".
    // A CR at the end of a line (CR CR LF) and one inside a later value are kept.
    void CheckLineEnds() const {
        if (AtEnd()) return;
        std::string_view first = line_.text;
        for (std::size_t cr = first.find('\r'); cr != std::string::npos;
             cr = first.find('\r', cr + 1))
            if (cr + 1 < first.size() && first[cr + 1] != '\r')
                Fail(1, "CR-only line ends: lines must end in CR LF or LF");
    }

    // A standard or class module opened as a form: name it, rather than failing on its
    // first line (a class module's header even has a `BEGIN` block without a name).
    void CheckNotModule() const {
        std::size_t start = 0;
        for (int lineNo = 1; start < text_.size(); ++lineNo) {
            std::size_t lf = text_.find('\n', start);
            const bool broken = lf != std::string_view::npos;
            if (!broken) lf = text_.size();
            std::string_view line = text_.substr(start, lf - start);
            if (broken && !line.empty() && line.back() == '\r') line.remove_suffix(1);
            start = lf + 1;
            std::string_view text = TrimBlanks(line);
            if (text.empty()) continue;
            std::string_view token = FirstToken(text);
            bool module = EqualsNoCase(token, "Attribute");
            bool classModule = false;
            if (EqualsNoCase(token, "VERSION")) {
                std::size_t last = text.find_last_of(" \t");
                classModule =
                    last != std::string_view::npos && EqualsNoCase(text.substr(last + 1), "CLASS");
            }
            if (module || classModule)
                Fail(lineNo, module ? "not a form file (a standard module)"
                                    : "not a form file (a class module)");
            return;
        }
    }

    // After the form's last End come the Attribute lines and the code; an End before them
    // closes nothing, and VB refuses the file.
    void CheckNoStrayEnd(const std::vector<LineView>& trailer, std::size_t rootEnd) const {
        for (std::size_t i = 0; i < trailer.size(); ++i) {
            std::string_view text = trailer[i].text;
            if (TrimBlanks(text).empty()) continue;
            if (IsOnly(text, "end") || IsOnly(text, "endproperty"))
                Fail(static_cast<int>(rootEnd + i) + 1, "stray '" + std::string(TrimBlanks(text)) +
                                                            "' after the form's last 'End' (line " +
                                                            std::to_string(rootEnd) + ")");
            return;
        }
    }

    // VB keeps no NUL in a name or a property; a NUL is a damaged file, not data.
    void CheckNoNul(int lineNo, std::string_view text) const {
        std::size_t nul = text.find('\0');
        if (nul == std::string_view::npos) return;
        std::string_view token = FirstToken(text);
        if (IsKeyword(text, "begin")) Fail(lineNo, "NUL byte in a control's type or name");
        if (IsKeyword(text, "beginproperty")) Fail(lineNo, "NUL byte in a property group's name");
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos || nul < eq || token.find('\0') != std::string::npos)
            Fail(lineNo, "NUL byte in a property name");
        Fail(lineNo, "NUL byte in the value of " +
                         QuoteToken(TrimBlanks(text.substr(0, eq)), options_.codePage));
    }

    // keyword: ASCII letters in lower case.
    bool IsKeyword(std::string_view text, std::string_view keyword) const {
        return IsWord(FirstToken(text), keyword) && text.find('=') == std::string_view::npos;
    }

    // The line after the last: the file's lines, one more when the last one ends in a break.
    int EndLine() const {
        int n = static_cast<int>(pos_);
        return (text_.empty() || text_.back() == '\n') ? n + 1 : n;
    }

    [[noreturn]] void Fail(int line, const std::string& message) const {
        throw Error(fileName_, line, message);
    }

    std::unique_ptr<Node> NewNode(NodeKind kind, Node* parent) const {
        auto node = std::make_unique<Node>(kind, options_.codePage);
        node->parent_ = parent;
        node->SetHeadLine(line_);
        return node;
    }

    // Counts one more level of nesting for the block that starts on the current line.
    void Nest() {
        if (++depth_ > kMaxNesting)
            Fail(static_cast<int>(pos_) + 1,
                 "blocks nested more than " + std::to_string(kMaxNesting) + " levels deep");
    }

    std::unique_ptr<Node> ParseControl(Node* parent, std::uint32_t& nextId) {
        Nest();
        auto node = NewNode(NodeKind::Control, parent);
        std::string_view text = node->Head().text;
        int beginLine = static_cast<int>(pos_) + 1;
        if (hasNul_) CheckNoNul(beginLine, text);
        std::size_t p = SkipBlanks(text, SkipToken(text, SkipBlanks(text, 0)));
        std::size_t typeEnd = SkipToken(text, p);
        node->SetType(text.substr(p, typeEnd - p));
        std::size_t nameBegin = SkipBlanks(text, typeEnd);
        std::size_t nameEnd = SkipToken(text, nameBegin);
        node->block_->nameAt = static_cast<std::uint32_t>(nameBegin);
        node->block_->nameSize = static_cast<std::uint32_t>(nameEnd - nameBegin);
        if (node->Type().empty() || node->Name().empty())
            Fail(beginLine, "expected control type and name after 'Begin'");
        if (SkipBlanks(text, nameEnd) != text.size())
            Fail(beginLine, "unexpected text after control name " +
                                QuoteToken(node->Name(), options_.codePage));
        node->block_->id = nextId++;
        Advance();
        ParseBody(*node, beginLine, nextId);
        --depth_;
        return node;
    }

    std::unique_ptr<Node> ParseGroup(Node* parent, std::uint32_t& nextId) {
        Nest();
        auto node = NewNode(NodeKind::Group, parent);
        std::string_view text = node->Head().text;
        int beginLine = static_cast<int>(pos_) + 1;
        if (hasNul_) CheckNoNul(beginLine, text);
        std::size_t p = SkipBlanks(text, SkipToken(text, SkipBlanks(text, 0)));
        std::size_t nameEnd = SkipToken(text, p);
        node->SetName(text.substr(p, nameEnd - p));
        std::size_t guidBegin = SkipBlanks(text, nameEnd);
        node->SetType(text.substr(guidBegin, SkipToken(text, guidBegin) - guidBegin));
        if (node->Name().empty()) Fail(beginLine, "expected property name after 'BeginProperty'");
        Advance();
        ParseBody(*node, beginLine, nextId);
        --depth_;
        return node;
    }

    // Reads children up to the block's own End / EndProperty, which becomes its tail. Every
    // line is checked, but only blocks become nodes: the block keeps where its lines are, and
    // makes them into nodes when they are asked for. The blocks gather on one stack shared by
    // every level and move into the block at its end, in a list of the size they need.
    void ParseBody(Node& node, int beginLine, std::uint32_t& nextId) {
        bool group = node.kind_ == NodeKind::Group;
        using namespace std::string_view_literals;
        const std::string_view closer = group ? "endproperty"sv : "end"sv;
        const std::string_view other = group ? "end"sv : "endproperty"sv;
        PropertiesSeen seen(node, beginLine);
        if (lines_ && seen.control) lines_->BeginControl(node);
        const std::size_t first = children_.size();
        Node::Block& block = *node.block_;
        block.origin = node.head_;
        block.bodyAt =
            static_cast<std::uint32_t>(at_ - static_cast<std::size_t>(block.origin - text_.data()));
        while (!AtEnd()) {
            std::string_view text = line_.text;
            int lineNo = static_cast<int>(pos_) + 1;
            if (hasNul_) CheckNoNul(lineNo, text);
            const std::size_t lead = SkipBlanks(text, 0);
            // Only a line that starts with B or E can be a block's Begin or End: most are
            // property lines, and the keyword checks each scan the line.
            const char letter = lead < text.size() ? static_cast<char>(text[lead] | 0x20) : '\0';
            if (lead == text.size()) {
                Advance();
            } else if (letter != 'b' && letter != 'e') {
                AddProperty(node, seen, lineNo, lead);
            } else if (IsWord(TrimBlanks(text.substr(lead)), closer)) {
                const std::size_t originAt = static_cast<std::size_t>(block.origin - text_.data());
                block.bodyEndAt = static_cast<std::uint32_t>(at_ - originAt);
                node.SetTailLine(line_);
                Advance();
                block.endAt = static_cast<std::uint32_t>(at_ - originAt);
                block.lazy = true;
                if (Indent(node.Head().text) != Indent(node.Tail().text))
                    misclosed_.push_back(beginLine);
                auto& children = block.children;
                children.reserve(children_.size() - first);
                for (std::size_t i = first; i < children_.size(); ++i)
                    children.push_back(std::move(children_[i]));
                children_.resize(first);
                return;
            } else if (IsWord(TrimBlanks(text.substr(lead)), other)) {
                if (group) Fail(lineNo, "expected 'EndProperty' before 'End'");
                Fail(lineNo, "'EndProperty' without 'BeginProperty'");
            } else if (IsKeyword(text, "beginproperty")) {
                auto child = ParseGroup(&node, nextId);
                children_.push_back(std::move(child));
            } else if (IsKeyword(text, "begin")) {
                if (group) Fail(lineNo, "expected 'EndProperty' before 'Begin'");
                auto child = ParseControl(&node, nextId);
                children_.push_back(std::move(child));
                seen.afterControl = true;
            } else {
                AddProperty(node, seen, lineNo, lead);
            }
        }
        // The block that is never closed: where an End inside it sits at another indent than
        // its Begin, that End was meant for an outer block, and the missing End is the inner
        // block's; without indents to go by, the innermost block open at the end of the file.
        int unclosed = beginLine;
        for (int line : misclosed_)
            if (line > beginLine) {
                unclosed = line;
                break;
            }
        Fail(unclosed, std::string("'") + (group ? "BeginProperty" : "Begin") +
                           "' never closed: expected '" + (group ? "EndProperty" : "End") +
                           "' before end of file");
    }

    static std::string_view Indent(std::string_view text) {
        return text.substr(0, SkipBlanks(text, 0));
    }

    // The property lines of one control that VB holds only once: all of an intrinsic control's,
    // and the extender's of an ActiveX control (its own properties are the control's affair).
    // A second line would be ignored by the reader's lookups and then take over once the first
    // is edited away.
    struct PropertiesSeen {
        PropertiesSeen(const Node& node, int begin)
            : control(node.IsControl()), intrinsic(node.IsIntrinsic()), beginLine(begin) {}
        bool control;
        bool intrinsic;
        int beginLine;
        bool afterControl = false;  // a control block inside it was read
        bool indexed = false;       // an Index line was read
        static constexpr std::size_t kFew = 16;
        std::array<std::pair<std::string_view, int>, kFew> few;  // linear while small
        std::size_t fewCount = 0;
        std::unordered_map<std::string, int> many;  // folded name -> line
    };

    void CheckOnce(PropertiesSeen& seen, std::string_view name, int lineNo) {
        if (!seen.control || (!seen.intrinsic && !IsExtenderProperty(name))) return;
        int first = 0;
        if (seen.fewCount < PropertiesSeen::kFew) {
            for (std::size_t i = 0; i < seen.fewCount; ++i) {
                const auto& [other, line] = seen.few[i];
                // Names of other sizes or first letters differ without a look at the rest.
                if (other.size() == name.size() && (other[0] | 0x20) == (name[0] | 0x20) &&
                    EqualsNoCase(other, name, options_.codePage))
                    first = line;
            }
            if (!first) seen.few[seen.fewCount++] = {name, lineNo};
        } else {
            if (seen.many.empty())
                for (const auto& [other, line] : seen.few)
                    seen.many.emplace(FoldKey(other, options_.codePage), line);
            auto [it, fresh] = seen.many.emplace(FoldKey(name, options_.codePage), lineNo);
            if (!fresh) first = it->second;
        }
        if (first)
            Fail(lineNo, "property " + QuoteToken(name, options_.codePage) + " given twice (line " +
                             std::to_string(first) + ")");
    }

    // lead: where the line's first byte that is no blank stands. The line is read and
    // checked, and left in the file's bytes.
    void AddProperty(Node& node, PropertiesSeen& seen, int lineNo, std::size_t lead) {
        const std::string_view text = line_.text;
        std::string_view name;
        std::size_t valueBegin = 0;
        switch (Node::ScanName(text, lead, options_.codePage, name, valueBegin)) {
            case Node::LineFault::None:
                break;
            case Node::LineFault::NoEquals:
                Fail(lineNo, "expected '=' after property name " +
                                 QuoteToken(FirstToken(text), options_.codePage));
            case Node::LineFault::NoName:
                Fail(lineNo, "expected property name before '='");
            case Node::LineFault::Unterminated:
                break;
        }
        // The controls' Index lines, for CheckIndexes: the first of each control's.
        const bool index =
            node.kind_ == NodeKind::Control && !seen.indexed && IsWord(name, "index");
        // The value is read whole only when it is an Index; otherwise it is only checked to
        // end, and a value handed over is read by the taker.
        const bool handed = lines_ && !lines_->dropped_ && seen.control;
        std::string_view value;
        ValueKind kind = ValueKind::Empty;
        bool ends = false;
        if (index) {
            ends = Node::ReadValue(text, valueBegin, options_.codePage, value, kind);
        } else {
            ends = Node::ValueEnds(text, valueBegin, options_.codePage);
        }
        if (!ends)
            Fail(lineNo, "unterminated string in value of " + QuoteToken(name, options_.codePage));
        CheckOnce(seen, name, lineNo);
        if (index) {
            seen.indexed = true;
            indexed_.push_back({&node, value, lineNo, seen.beginLine});
            if (lines_) lines_->SetIndex(ParseIndex(value).value_or(-1));
        }
        if (handed) {
            if (seen.afterControl) {
                // Not in one run: nothing more is handed over, and nothing kept.
                lines_->Drop();
            } else {
                lines_->Push({name, text.substr(valueBegin)});
            }
        }
        Advance();
    }

    void CheckIndexes() {
        // (folded name, index) -> the member that holds it, the controls taken in file order
        // (their ids) as the messages name the later one
        std::stable_sort(indexed_.begin(), indexed_.end(), [](const auto& a, const auto& b) {
            return a.control->Id() < b.control->Id();
        });
        std::map<std::pair<std::string, int>, const IndexLine*> seen;
        for (const IndexLine& line : indexed_) {
            const Node& n = *line.control;
            auto value = ParseIndex(line.value);
            if (!value)
                Fail(line.line, "Index must be a whole number from 0 to 32767, got " +
                                    QuoteToken(line.value, options_.codePage));
            auto [it, fresh] =
                seen.emplace(std::make_pair(FoldKey(n.Name(), options_.codePage), *value), &line);
            if (!fresh)
                Fail(line.line, "control array " + QuoteToken(n.Name(), options_.codePage) +
                                    " already has Index " + std::to_string(*value) + " (line " +
                                    std::to_string(it->second->beginLine) + ")");
        }
    }

    std::shared_ptr<const std::string> bytes_;
    std::string_view text_;  // *bytes_
    std::string fileName_;
    ParseOptions options_;
    bool doubleByte_;
    ReadLines* lines_;
    bool hasNul_;           // line_ holds a NUL
    std::size_t at_ = 0;    // where line_ starts
    std::size_t next_ = 0;  // where the line after it starts
    std::size_t pos_ = 0;   // line_'s number, from 0
    LineView line_;
    int depth_ = 0;
    std::vector<std::unique_ptr<Node>> children_;  // of the blocks being read, innermost last
    std::vector<int> misclosed_;                   // Begin lines of blocks closed at another indent
    // A control's first Index line: its value, its line and the control's Begin line.
    struct IndexLine {
        const Node* control;
        std::string_view value;
        int line;
        int beginLine;
    };
    std::vector<IndexLine> indexed_;
};

// ---------------------------------------------------------------------------------------------
// FormFile

FormFile FormFile::Parse(std::string_view bytes, std::string fileName, ParseOptions options) {
    CheckFormSize(bytes.size(), fileName);  // before the copy
    return Parse(std::make_shared<const std::string>(bytes), std::move(fileName), options);
}

FormFile FormFile::Parse(std::shared_ptr<const std::string> bytes, std::string fileName,
                         ParseOptions options) {
    return FormParser::Read(std::move(bytes), std::move(fileName), options);
}

FormFile::IdRecord FormFile::Ids() const {
    IdRecord record;
    record.next = nextId_;
    for (const Node* n : Controls()) record.ids.push_back(n->Id());
    return record;
}

FormFile FormFile::Reparse(std::shared_ptr<const std::string> bytes, std::string fileName,
                           ParseOptions options, const IdRecord& ids) {
    FormFile file = Parse(std::move(bytes), std::move(fileName), options);
    const std::vector<const Node*> controls = file.Controls();
    if (controls.size() != ids.ids.size())
        throw Error(file.fileName_, 0, "the file read back holds other controls");
    for (std::size_t i = 0; i < controls.size(); ++i)
        const_cast<Node*>(controls[i])->block_->id = ids.ids[i];
    file.ForgetControls();
    file.nextId_ = ids.next;
    return file;
}

FormFile FormFile::Read(const std::filesystem::path& path, ParseOptions options) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    if (!ec) CheckFormSize(size, path.string());
    return Parse(std::make_shared<const std::string>(ReadFileBytes(path)), path.string(), options);
}

FormFile::FormFile(const FormFile& other)
    : fileName_(other.fileName_),
      codePage_(other.codePage_),
      bytes_(other.bytes_),
      header_(other.header_),
      root_(other.root_ ? other.root_->Clone(nullptr) : nullptr),
      trailer_(other.trailer_),
      nextId_(other.nextId_) {}

FormFile& FormFile::operator=(const FormFile& other) {
    if (this != &other) *this = FormFile(other);
    return *this;
}

FormFile::~FormFile() = default;

std::vector<std::string_view> FormFile::Pieces() const {
    std::vector<std::string_view> out;
    // A view that starts where the last one ends continues it: unedited lines are one run.
    auto add = [&](std::string_view v) {
        if (v.empty()) return;
        if (!out.empty() && out.back().data() + out.back().size() == v.data())
            out.back() = std::string_view(out.back().data(), out.back().size() + v.size());
        else
            out.push_back(v);
    };
    for (const LineView& l : header_) add(l.text), add(l.eol);
    // Nested no deeper than the reader allows.
    std::function<void(const Node&)> emit = [&](const Node& node) {
        add(node.Head().text), add(node.Head().eol);
        if (!node.IsBlock()) return;
        if (node.block_->lazy) {
            node.WalkLazy(
                [&](const char* begin, const char* end) {
                    add({begin, static_cast<std::size_t>(end - begin)});
                },
                [&](const Node& child) {
                    emit(child);
                    return false;
                });
        } else {
            for (const auto& child : node.block_->children) emit(*child);
        }
        add(node.Tail().text), add(node.Tail().eol);
    };
    if (root_) emit(*root_);
    for (const LineView& l : trailer_) add(l.text), add(l.eol);
    return out;
}

std::string FormFile::Write() const {
    std::vector<std::string_view> pieces = Pieces();
    std::size_t size = 0;
    for (std::string_view p : pieces) size += p.size();
    std::string out;
    out.reserve(size);
    for (std::string_view p : pieces) out += p;
    return out;
}

const std::vector<const Node*>& FormFile::Controls() const {
    if (!controlsValid_) {
        controls_.clear();
        std::vector<const Node*> stack{root_.get()};
        while (!stack.empty()) {
            const Node* n = stack.back();
            stack.pop_back();
            controls_.push_back(n);
            // Children go on the stack last first, so that they come off in file order.
            const auto& children = n->HeldChildren();
            for (auto c = children.rbegin(); c != children.rend(); ++c)
                if ((*c)->IsControl()) stack.push_back(c->get());
        }
        controlsValid_ = true;
    }
    return controls_;
}

const Node* FormFile::FindControl(std::uint32_t id) const {
    if (!controlsByIdValid_) {
        Controls();
        controlsById_.clear();
        // Ids grow in file order as read, and the controls in file order are then the table
        // itself; only inserted controls come out of order.
        const auto byId = [](const Node* a, const Node* b) { return a->Id() < b->Id(); };
        if (!std::is_sorted(controls_.begin(), controls_.end(), byId)) {
            controlsById_.reserve(controls_.size());
            for (const Node* n : controls_) controlsById_.emplace_back(n->Id(), n);
            std::sort(controlsById_.begin(), controlsById_.end());
        }
        controlsByIdValid_ = true;
    }
    if (controlsById_.empty()) {
        auto it = std::lower_bound(controls_.begin(), controls_.end(), id,
                                   [](const Node* n, std::uint32_t key) { return n->Id() < key; });
        return it == controls_.end() || (*it)->Id() != id ? nullptr : *it;
    }
    auto it =
        std::lower_bound(controlsById_.begin(), controlsById_.end(), id,
                         [](const auto& entry, std::uint32_t key) { return entry.first < key; });
    return it == controlsById_.end() || it->first != id ? nullptr : it->second;
}

const Node* FormFile::FindControl(std::string_view name, std::optional<int> index) const {
    for (const Node* n : Controls())
        if (EqualsNoCase(n->Name(), name, codePage_) && (!index || n->Index() == index)) return n;
    return nullptr;
}

int FormFile::LineInTree(const Node& root, std::size_t headerLines, const Node& target) {
    int line = static_cast<int>(headerLines);
    std::function<bool(const Node&)> walk = [&](const Node& n) {
        ++line;
        if (&n == &target) return true;
        if (!n.IsBlock()) return false;
        if (n.block_->lazy) {
            // The lines of a run each end in a line break.
            const bool found = n.WalkLazy(
                [&](const char* begin, const char* end) {
                    line += static_cast<int>(std::count(begin, end, '\n'));
                },
                walk);
            if (found) return true;
        } else {
            for (const auto& c : n.block_->children)
                if (walk(*c)) return true;
        }
        ++line;
        return false;
    };
    return walk(root) ? line : 0;
}

int FormFile::LineOf(const Node& target) const {
    return LineInTree(*root_, header_.size(), target);
}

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
        block.children.reserve(block_->children.size());
        for (const auto& c : block_->children) block.children.push_back(c->Clone(copy.get()));
    } else if (own_) {
        copy->own_ = new std::shared_ptr<const std::string>(*own_);
    }
    return copy;
}

ValueKind ClassifyValue(std::string_view text) {
    Node probe(NodeKind::Property);
    probe.SetHeadLine({text, {}});
    if (!probe.ParseValue(CodePage::Windows1252) || probe.HasComment()) return ValueKind::Other;
    return probe.valueEnd_ == text.size() ? probe.valueKind_ : ValueKind::Other;
}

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
