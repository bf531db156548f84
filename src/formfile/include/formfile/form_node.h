#pragma once
// One element of a form file's tree (a property line, a property group, a control block, a
// blank line) as views of the file's bytes. A block read from a file keeps its own lines in
// those bytes until they are asked for. See form_file.h for the file itself.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formfile/text.h"

namespace formfile {

enum class NodeKind : std::uint8_t {
    Property,  ///< `Name = Value 'comment`
    Group,     ///< `BeginProperty Name {GUID}` ... `EndProperty`
    Control,   ///< `Begin Type Name` ... `End`
    Other,     ///< a blank line inside a block, kept as it is
};

/// How a property value is written.
enum class ValueKind : std::uint8_t {
    Empty,         ///< nothing after `=`
    Integer,       ///< `-1`, `1095`
    Decimal,       ///< `8.25`, and `8,25` from localised writers (kept as text)
    Hex,           ///< `&H8000000F&`
    String,        ///< `"Caption ""quoted"""`
    FrxReference,  ///< `"Form1.frx":0000`, `$"Form1.frx":0010`
    Other,         ///< anything else, kept as text
};

class FormFile;

/// One line of a form file as views: into the file's buffer, or into the text an edit wrote.
struct LineView {
    std::string_view text;  ///< the bytes without the terminator
    std::string_view eol;   ///< "\r\n", "\n", or "" for a last line without one

    friend bool operator==(const LineView&, const LineView&) = default;
};

/// One element of the tree. Read-only: edits go through FormFile, which keeps the tree valid.
class Node {
  public:
    /// Controls and groups get their block part, every other kind is one line.
    explicit Node(NodeKind kind = NodeKind::Other, CodePage codePage = CodePage::Windows1252);
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    Node(Node&& other) noexcept;
    Node& operator=(Node&& other) noexcept;
    ~Node();

    // A large form is hundreds of thousands of nodes: they come from blocks of their own rather
    // than one heap allocation each.
    static void* operator new(std::size_t size);
    static void operator delete(void* node, std::size_t size) noexcept;

    NodeKind Kind() const noexcept { return kind_; }
    bool IsControl() const noexcept { return kind_ == NodeKind::Control; }

    /// The property name, the group name, or the control name (bytes as written).
    std::string_view Name() const noexcept;
    /// A control's type token (`VB.TextBox`, `prjFarm.uctlTextBox`, `{GUID}`); a group's
    /// GUID, or "" when it has none.
    std::string_view Type() const noexcept {
        return IsBlock() ? std::string_view{head_ + block_->typeAt, block_->typeSize}
                         : std::string_view{};
    }

    /// A property's value exactly as written (`"Form1"`, `-1`, `"Form1.frx":0000`).
    std::string_view ValueText() const;
    ValueKind ValueType() const noexcept { return valueKind_; }
    /// True when the property line carries a `'` comment after its value.
    bool HasComment() const noexcept { return CommentAt() != kNoComment; }
    /// The comment after the `'`, without it (`True`, `CenterScreen`).
    std::string_view Comment() const;
    /// The text a String value stands for: quotes removed and doubled quotes halved. Other
    /// kinds give ValueText().
    std::string StringValue() const;

    /// The children of a group or control in file order. A block read from a file makes its
    /// lines into nodes when they are first asked for.
    const std::vector<std::unique_ptr<Node>>& Children() const {
        if (!IsBlock()) return NoChildren();
        if (block_->lazy) Expand();
        return block_->children;
    }
    /// A property line's name, value as written and how the value is written.
    struct PropertyLine {
        std::string_view name;
        std::string_view value;
        ValueKind kind;
    };
    /// The direct property lines of a group or control in file order, into out (cleared
    /// first), without making nodes of the lines. The views live as long as the line does.
    void PropertyLines(std::vector<PropertyLine>& out) const;
    /// The first direct property line of that name (without case), without making nodes of
    /// the lines; its views live until the block is next edited.
    std::optional<PropertyLine> FindPropertyLine(std::string_view name) const;
    /// The enclosing group or control; nullptr for the top-level control.
    const Node* Parent() const noexcept { return parent_; }

    /// A direct property line of this group or control, found by name without case.
    const Node* FindProperty(std::string_view name) const;
    /// A direct property group of this group or control, found by name without case.
    const Node* FindGroup(std::string_view name) const;
    /// The control blocks directly inside this control, in file order.
    std::vector<const Node*> Controls() const;
    /// The control's `Index`, when it is a member of a control array.
    std::optional<int> Index() const;
    /// Stable identity of a control over edits (0 for other nodes).
    std::uint32_t Id() const noexcept { return IsBlock() ? block_->id : 0; }
    /// True for VB's own controls (`VB.*`), which write their properties alphabetically.
    bool IsIntrinsic() const;
    /// True for a `VB.Menu` block.
    bool IsMenu() const;

    /// The property line, the `Begin`/`BeginProperty` line, or the blank line.
    LineView Head() const noexcept {
        return {{head_, headSize_}, EolText(head_ + headSize_, headEol_)};
    }
    /// The `End`/`EndProperty` line of a control or group.
    LineView Tail() const noexcept {
        if (!IsBlock()) return {};
        return {{block_->tail, block_->tailSize},
                EolText(block_->tail + block_->tailSize, block_->tailEol)};
    }

  private:
    friend class FormFile;
    friend class FormParser;
    friend class EditPlan;
    friend ValueKind ClassifyValue(std::string_view text);

    // What only blocks have. A line keeps only its head and a few offsets into it: the name
    // of a property is what stands before the `=` that its value follows, and its comment
    // what follows the value.
    struct Block {
        static void* operator new(std::size_t size);
        static void operator delete(void* block, std::size_t size) noexcept;

        // Pointers first and bytes last: one of these per control of a large form.
        const char* tail = nullptr;
        std::shared_ptr<const std::string> own;  // the head and tail lines an edit wrote
        // A block read from a file keeps its own lines in the file's bytes until they are
        // asked for: its children are then the blocks it holds only. origin is where its
        // Begin line stood; its lines run from bodyAt to bodyEndAt, its End line ends at endAt.
        const char* origin = nullptr;
        // A lazy block's own lines that an edit rewrote, so that an edit of a line needs no
        // nodes: one allocation holding each line's offset from origin and its new text, in
        // the order of the lines (see form_internal.h). Made into nodes with the rest.
        std::unique_ptr<char[]> edits;
        std::vector<std::unique_ptr<Node>> children;
        std::uint32_t tailSize = 0;
        std::uint32_t id = 0;
        std::uint32_t nameAt = 0;  // offsets in the head line
        std::uint32_t nameSize = 0;
        std::uint32_t typeAt = 0;
        std::uint32_t typeSize = 0;
        std::uint32_t bodyAt = 0;
        std::uint32_t bodyEndAt = 0;
        std::uint32_t endAt = 0;
        // Every code page's number fits in 16 bits: the block then keeps the size it had
        // before it held edits.
        struct SmallCodePage {
            std::uint16_t number;
            SmallCodePage(CodePage page = CodePage::Windows1252) noexcept  // NOLINT
                : number(static_cast<std::uint16_t>(page)) {}
            operator CodePage() const noexcept { return static_cast<CodePage>(number); }  // NOLINT
        };
        SmallCodePage codePage;
        std::uint8_t tailEol = 0;
        bool lazy = false;
    };
    // One per control and property group: the size it had before it could hold edits.
    static_assert(sizeof(void*) != 8 || sizeof(Block) <= 104);

    bool IsBlock() const noexcept { return kind_ == NodeKind::Control || kind_ == NodeKind::Group; }
    std::unique_ptr<Node> Clone(Node* parent) const;
    // Splits head_ from valueBegin_; false for an unterminated string.
    bool ParseValue(CodePage codePage);
    // The same for any line: where the value that starts at valueBegin ends, and its kind.
    static bool ScanValue(std::string_view text, std::uint32_t valueBegin, CodePage codePage,
                          std::uint32_t& valueEnd, ValueKind& kind);
    // The same, giving the value as a view of text.
    static bool ReadValue(std::string_view text, std::size_t valueBegin, CodePage codePage,
                          std::string_view& value, ValueKind& kind);
    std::uint32_t CommentAt() const noexcept;
    // A block's code page: names compare under it.
    CodePage CodePageOf() const noexcept {
        return IsBlock() ? CodePage(block_->codePage) : CodePage::Windows1252;
    }
    // A head line written by an edit, in storage of its own that holds the tail line after it.
    std::shared_ptr<const std::string> HeadStorage(std::string text) const;
    // Takes that storage (its first headSize bytes the head line): the type keeps its offset,
    // a block's name is the head's [nameAt, nameAt + nameSize). Allocates nothing for a block.
    void UseHead(std::shared_ptr<const std::string> own, std::size_t headSize, std::string_view eol,
                 std::size_t nameAt, std::size_t nameSize);
    void SetHead(std::string text, std::string_view eol, std::size_t nameAt, std::size_t nameSize) {
        std::size_t headSize = text.size();
        UseHead(HeadStorage(std::move(text)), headSize, eol, nameAt, nameSize);
    }

    // A line's terminator as a code: a node is one per line of a large form, so it keeps
    // pointers and sizes rather than views. A terminator read with its line stays a view of
    // the bytes after it (codes 3 and 4), so that a write joins unedited lines into one run;
    // others are constants.
    static std::string_view EolText(const char* end, std::uint8_t code) noexcept {
        switch (code) {
            case 1:
                return "\n";
            case 2:
                return "\r\n";
            case 3:
                return {end, 1};
            case 4:
                return {end, 2};
            default:
                return {};
        }
    }
    static std::uint8_t EolCode(std::string_view text, std::string_view eol) noexcept {
        if (eol.empty()) return 0;
        const std::uint8_t code = eol == "\n" ? 1 : 2;
        return eol.data() == text.data() + text.size() ? static_cast<std::uint8_t>(code + 2) : code;
    }
    void SetHeadLine(LineView line) noexcept {
        head_ = line.text.data();
        headSize_ = static_cast<std::uint32_t>(line.text.size());
        headEol_ = EolCode(line.text, line.eol);
    }
    void SetHeadEol(std::string_view eol) noexcept { headEol_ = EolCode({}, eol); }
    void SetTailLine(LineView line) noexcept {
        block_->tail = line.text.data();
        block_->tailSize = static_cast<std::uint32_t>(line.text.size());
        block_->tailEol = EolCode(line.text, line.eol);
    }
    // name and type are views of a block's head line.
    void SetName(std::string_view name) noexcept {
        block_->nameAt = name.empty() ? 0 : static_cast<std::uint32_t>(name.data() - head_);
        block_->nameSize = static_cast<std::uint32_t>(name.size());
    }
    void SetType(std::string_view type) noexcept {
        block_->typeAt = type.empty() ? 0 : static_cast<std::uint32_t>(type.data() - head_);
        block_->typeSize = static_cast<std::uint32_t>(type.size());
    }
    std::vector<std::unique_ptr<Node>>& MutableChildren() {
        if (block_->lazy) Expand();
        return block_->children;
    }
    // Makes a lazy block's lines into nodes among its blocks.
    void Expand() const;
    // A lazy block's own lines as runs of the file's bytes, and the blocks between them, in
    // file order: gap(begin, end) for each run, child(node) for each block until it returns
    // true. True when a child did.
    template <typename Gap, typename Child>
    bool WalkLazy(const Gap& gap, const Child& child) const;
    // A lazy block's own lines, edited ones as edited, in file order: line(view, offset of the
    // line from origin) for each until it returns true, child(node) for each block between
    // them until it returns true. True when one did.
    template <typename Line, typename Child>
    bool WalkLines(const Line& line, const Child& child) const;
    // A lazy block's first property line of that name, read into probe: its offset from
    // origin, and its place among the block's lines (blank ones counted).
    struct LazyLine {
        std::uint32_t at = 0;
        std::uint32_t ordinal = 0;
    };
    bool FindLazyLine(std::string_view name, Node& probe, LazyLine& found) const;
    // The line node at that place among an expanded block's lines, blocks not counted.
    Node* LineAt(std::uint32_t ordinal) const;
    // The block's children as they are held: only its blocks while it is lazy.
    const std::vector<std::unique_ptr<Node>>& HeldChildren() const noexcept {
        return IsBlock() ? block_->children : NoChildren();
    }
    // Reads a property line from lead, its first byte that is no blank: its name, its value
    // and the gap between them. What is wrong with the line, if anything.
    enum class LineFault { None, NoEquals, NoName, Unterminated };
    LineFault ReadProperty(std::size_t lead, CodePage codePage, std::string_view& name);
    // A line's name from lead and where its value starts.
    static LineFault ScanName(std::string_view text, std::size_t lead, CodePage codePage,
                              std::string_view& name, std::size_t& valueBegin);
    // False for a string in the value from valueBegin that does not end, as ScanValue finds.
    static bool ValueEnds(std::string_view text, std::size_t valueBegin, CodePage codePage);
    static const std::vector<std::unique_ptr<Node>>& NoChildren() noexcept;
    void Release() noexcept;

    static constexpr std::uint32_t kNoComment = 0xFFFFFFFF;
    const char* head_ = nullptr;
    Node* parent_ = nullptr;
    // Blocks: their part. Lines: the storage of a line an edit wrote, when it did.
    union {
        Block* block_;
        std::shared_ptr<const std::string>* own_;
    };
    std::uint32_t headSize_ = 0;
    std::uint32_t valueBegin_ = 0;  // properties: offsets in the head line
    std::uint32_t valueEnd_ = 0;
    NodeKind kind_ = NodeKind::Other;
    ValueKind valueKind_ = ValueKind::Empty;
    std::uint8_t headEol_ = 0;
    // Properties: the blanks between the name and its value, `=` included, when fewer than
    // kNoGap; a name is asked for at every lookup.
    std::uint8_t nameGap_ = kNoGap;
    static constexpr std::uint8_t kNoGap = 0xFF;
    void NoteNameEnd() noexcept;
};

/// How the reader classifies a value written as text (`-1`, `"x"`, `&H80000012&`).
ValueKind ClassifyValue(std::string_view text);

/// A value written the way VB writes a string: in quotes, inner quotes doubled.
std::string QuoteString(std::string_view text);

}  // namespace formfile
