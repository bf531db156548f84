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
#include <vector>

#include "formfile/form_node.h"
#include "formfile/text.h"
#include "formfile/units.h"

namespace formfile {

/// The bytes read as a form is larger than any form: refused before it is parsed. Real forms
/// hold kilobytes; this leaves room for generated ones a thousand times as large.
inline constexpr std::size_t kMaxFormBytes = std::size_t{64} << 20;
/// Throws Error naming the file for a form of more than kMaxFormBytes, before it is read.
void CheckFormSize(std::size_t size, const std::string& fileName);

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
