#pragma once
// Lossless reader, writer and editor of VB6 form files (.frm, and the same syntax in .ctl and
// .dob). The file's bytes are kept once, in one buffer, and the tree's lines, names and values
// are views into it; a line an edit writes has storage of its own. A file read and written
// without an edit comes back byte for byte, and an edit rewrites, adds or removes only the
// lines it must.
//
// Structure: the header (`VERSION 5.00`, `Object =` lines), one top-level `Begin` block with
// nested control blocks, property lines and `BeginProperty` groups, then after the top-level
// `End` the trailer (`Attribute` lines and code), which is never parsed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formfile/text.h"
#include "formfile/units.h"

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

/// The bytes read as a form is larger than any form: refused before it is parsed. Real forms
/// hold kilobytes; this leaves room for generated ones a thousand times as large.
inline constexpr std::size_t kMaxFormBytes = std::size_t{64} << 20;
/// Throws Error naming the file for a form of more than kMaxFormBytes, before it is read.
void CheckFormSize(std::size_t size, const std::string& fileName);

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

        const char* tail = nullptr;
        std::uint32_t tailSize = 0;
        std::uint8_t tailEol = 0;
        CodePage codePage = CodePage::Windows1252;
        std::uint32_t id = 0;
        std::uint32_t nameAt = 0;  // offsets in the head line
        std::uint32_t nameSize = 0;
        std::uint32_t typeAt = 0;
        std::uint32_t typeSize = 0;
        std::shared_ptr<const std::string> own;  // the head and tail lines an edit wrote
        // A block read from a file keeps its own lines in the file's bytes until they are
        // asked for: its children are then the blocks it holds only. origin is where its
        // Begin line stood; its lines run from bodyAt to bodyEndAt, its End line ends at endAt.
        const char* origin = nullptr;
        std::uint32_t bodyAt = 0;
        std::uint32_t bodyEndAt = 0;
        std::uint32_t endAt = 0;
        bool lazy = false;
        std::vector<std::unique_ptr<Node>> children;
    };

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
        return IsBlock() ? block_->codePage : CodePage::Windows1252;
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

/// Told of every control as the reader reads it, for a caller that builds something of each
/// control and need not read its lines again. The calls come on the reading thread, before the
/// parse returns; a call that throws ends the parse with its exception.
class ControlSink {
  public:
    /// What a control's node tells of it: the node itself is the reader's until the parse
    /// returns, and gone when it fails.
    struct Control {
        std::string_view type;  ///< as Node::Type and Node::Name: views of the file's bytes
        std::string_view name;
        std::uint32_t id;      ///< as Node::Id, which FormFile::FindControl finds after the parse
        std::uint32_t parent;  ///< the id of the control that holds it, 0 for the form
        std::int32_t index;    ///< its Index, -1 for none
    };
    /// A control and its direct property lines, as Node::PropertyLines gives them, once they are
    /// all read: at the first control inside it, or at its End. The form comes first, then the
    /// controls in the order of FormFile::Controls. The views are of the file's bytes.
    virtual void Add(const Control& control, std::span<const Node::PropertyLine> lines) = 0;
    /// No more controls come: one has a property line after a control it holds, so that its
    /// lines were not all known when that control came. The controls' own PropertyLines and
    /// Index are then to be read once the parse has returned.
    virtual void GiveUp() = 0;

  protected:
    ~ControlSink() = default;
};

struct ParseOptions {
    CodePage codePage = CodePage::Windows1252;
    /// When given, told of the controls as the file is read.
    ControlSink* sink = nullptr;
};

/// A property of a control to be inserted: the value as it is written in the file
/// (`"Next"` with its quotes, `-1`), and the comment VB writes after it (`True`), or "".
struct NewProperty {
    std::string name;
    std::string value;
    std::string comment;
};

/// A control block to be inserted. Properties may come in any order: they are written in
/// the order VB writes them (intrinsic controls alphabetically; ActiveX controls their
/// extender properties alphabetically, then `_ExtentX`/`_ExtentY`, then their own in the
/// order given). An ActiveX control with a Width or Height gets its extents computed.
struct NewControl {
    std::string type;  ///< `VB.CommandButton`, `Library.Class`
    std::string name;
    std::vector<NewProperty> properties;
};

/// How the reader classifies a value written as text (`-1`, `"x"`, `&H80000012&`).
ValueKind ClassifyValue(std::string_view text);

/// A value written the way VB writes a string: in quotes, inner quotes doubled.
std::string QuoteString(std::string_view text);

class FormFile {
  public:
    /// Parses a form file from memory. fileName is used in error messages only. Throws Error
    /// for unbalanced blocks, a property line without `=`, an unterminated string, an Index
    /// that is not a whole number 0..32767, two members of a control array with one Index, or
    /// more than kMaxFormBytes. The bytes are copied once into the file's buffer.
    static FormFile Parse(std::string_view bytes, std::string fileName, ParseOptions options = {});
    /// The same, keeping the caller's buffer as the file's own instead of a copy.
    static FormFile Parse(std::shared_ptr<const std::string> bytes, std::string fileName,
                          ParseOptions options = {});
    /// Reads and parses a file; errors name the path as given.
    static FormFile Read(const std::filesystem::path& path, ParseOptions options = {});

    /// The controls' ids in file order and the id the next insertion takes: what Reparse
    /// needs to read an edited file back with the identities it has.
    struct IdRecord {
        std::vector<std::uint32_t> ids;
        std::uint32_t next = 1;
    };
    IdRecord Ids() const;
    /// Parses bytes that a file wrote and gives its controls the ids recorded of that file,
    /// so that it can be edited in place and read back when the edit is abandoned. Throws
    /// Error when the bytes hold another number of controls than the record.
    static FormFile Reparse(std::shared_ptr<const std::string> bytes, std::string fileName,
                            ParseOptions options, const IdRecord& ids);

    FormFile(const FormFile& other);
    FormFile& operator=(const FormFile& other);
    FormFile(FormFile&&) noexcept = default;
    FormFile& operator=(FormFile&&) noexcept = default;
    ~FormFile();

    /// The file's bytes: the same bytes as read, plus the edits made since.
    std::string Write() const;
    /// The same bytes as pieces in order, each a view into the file's buffer or into an
    /// edited line; runs of unedited lines come as one piece. Valid while the file lives.
    std::vector<std::string_view> Pieces() const;
    /// The bytes as read (shared by copies of this file).
    const std::shared_ptr<const std::string>& Bytes() const noexcept { return bytes_; }

    const std::string& FileName() const noexcept { return fileName_; }
    CodePage GetCodePage() const noexcept { return codePage_; }
    /// The lines before the top-level `Begin` (`VERSION`, `Object =` lines).
    const std::vector<LineView>& Header() const noexcept { return header_; }
    /// The top-level control (the form, user control or user document).
    const Node& Root() const noexcept { return *root_; }
    /// Everything after the top-level `End`, as it was read.
    const std::vector<LineView>& Trailer() const noexcept { return trailer_; }

    /// Every control, depth first in file order: a container before the controls it holds.
    /// Valid until controls come or go.
    const std::vector<const Node*>& Controls() const;
    /// The control with that Id, or nullptr.
    const Node* FindControl(std::uint32_t id) const;
    /// The first control in file order with that name (without case) and, when given, that
    /// Index; nullptr when there is none.
    const Node* FindControl(std::string_view name, std::optional<int> index = {}) const;
    /// 1-based line number of a node's head line in the current text.
    int LineOf(const Node& node) const;

    // Edits. Each one checks everything first and throws Error, changing nothing, when it
    // refuses.

    /// Sets a control's direct property to `value` (as written in the file). An existing line
    /// keeps its name and alignment; its comment becomes `comment` when one is given, the VB
    /// Boolean comment when the line had one (`-1  'True`), stays when the value does not
    /// change, and is dropped otherwise. A missing property gets a new line in VB's order.
    /// Width and Height of an ActiveX control carry its `_ExtentX`/`_ExtentY` along.
    void SetProperty(std::uint32_t controlId, std::string_view name, std::string_view value,
                     std::optional<std::string_view> comment = std::nullopt);
    /// Removes a control's direct property line; false when it has none.
    bool RemoveProperty(std::uint32_t controlId, std::string_view name);
    /// Renames a control (its `Begin` line). Refused when it would give a control array two
    /// members with one Index.
    void Rename(std::uint32_t controlId, std::string_view name);
    /// Inserts a control block right after a sibling control; returns its Id.
    std::uint32_t InsertControlAfter(std::uint32_t siblingId, const NewControl& control);
    /// Inserts a control block right before a sibling control; returns its Id.
    std::uint32_t InsertControlBefore(std::uint32_t siblingId, const NewControl& control);
    /// Inserts a control block at the end of a container; on the top level, a control that is
    /// not a menu goes before the first menu. Returns its Id.
    std::uint32_t InsertControlInto(std::uint32_t containerId, const NewControl& control);
    /// Removes a control block with everything it contains. The top-level control cannot go.
    /// With renumberTabIndexes, every TabIndex above a removed one moves down, as VB keeps
    /// them dense.
    void RemoveControl(std::uint32_t controlId, bool renumberTabIndexes = false);

    /// A control's name and Index (nullopt: no array member), for SetIdentities.
    struct Identity {
        std::uint32_t id;
        std::string name;
        std::optional<int> index;
    };
    /// Renames and re-indexes several controls as one edit. Only the final state must keep
    /// every control array's indexes distinct, so members can swap indexes.
    void SetIdentities(const std::vector<Identity>& identities);

    /// The TabIndex a new control takes: one above the highest in the file (0 for none).
    int NextTabIndex() const;

    // An SSTab names its direct children in `Tab(n).Control(m)` string lines with a
    // `Tab(n).ControlCount`. Inserting into an SSTab lists the new control on the SSTab's
    // current tab; removing, renaming or re-indexing a child rewrites its entry and moves the
    // entries after it (with their `.Enabled` lines) up one place.

    /// How an SSTab lists a control: `Name(Index)`, or `Name` outside a control array.
    static std::string TabEntryOf(std::string_view name, std::optional<int> index);

  private:
    FormFile() = default;
    friend class FormParser;
    friend class EditPlan;

    // The 1-based line of target's head in the text of root's tree after headerLines lines:
    // one line per node and one more for each block's End; 0 when target is not in the tree.
    static int LineInTree(const Node& root, std::size_t headerLines, const Node& target);

    Node* MutableControl(std::uint32_t id, const char* what) const;
    void CheckIndexFree(const Node& control, std::string_view name, int index) const;
    std::unique_ptr<Node> BuildControl(const Node& parent, const NewControl& control,
                                       std::string_view eol);
    std::uint32_t InsertControlAt(Node& parent, std::size_t position, const NewControl& control);
    // Beside a control of the tree: right after it, or right before it. what names the caller
    // in errors.
    std::uint32_t InsertControlBeside(std::uint32_t siblingId, bool after,
                                      const NewControl& control, const char* what);
    [[noreturn]] void Fail(const Node* at, const std::string& message) const;

    std::string fileName_;
    CodePage codePage_ = CodePage::Windows1252;
    std::shared_ptr<const std::string> bytes_;
    std::vector<LineView> header_;
    std::unique_ptr<Node> root_;
    std::vector<LineView> trailer_;
    std::uint32_t nextId_ = 1;
    // The controls in file order, and by id for FindControl(id): a save asks for controls by
    // id, and a walk per call made saving a large form quadratic. Made on demand; dropped
    // whenever controls come or go.
    void ForgetControls() const noexcept {
        controlsValid_ = false;
        controlsByIdValid_ = false;
    }
    mutable std::vector<const Node*> controls_;
    // sorted by id; empty when controls_ is
    mutable std::vector<std::pair<std::uint32_t, const Node*>> controlsById_;
    mutable bool controlsValid_ = false;
    mutable bool controlsByIdValid_ = false;
};

}  // namespace formfile
