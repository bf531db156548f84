// A form file as a whole: reading it from disk, copies, its bytes as pieces, its controls in
// order and by id, and line numbers.
#include "formfile/form_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "formfile/file_io.h"
#include "formfile/form_internal.h"

namespace formfile {

// Answers whole-file questions about a parsed form from its node tree. Pieces walks the header,
// tree and trailer to list the text as views, and Write joins those views. Controls flattens the
// tree into a cached list, on which Ids, Reparse and both FindControl overloads build. Those
// lookups are const yet may fill mutable caches, so they count as writes when threads share a
// file. ForgetControls must run whenever controls or their ids change.
void CheckFormSize(std::size_t size, const std::string& fileName) {
    if (size > kMaxFormBytes)
        throw Error(fileName, 0,
                    "too large for a form: " + std::to_string(size) + " bytes, at most " +
                        std::to_string(kMaxFormBytes) + " (" + std::to_string(kMaxFormBytes >> 20) +
                        " MiB)");
}

FormFile FormFile::Parse(std::string_view bytes, std::string fileName, ParseOptions options) {
    CheckFormSize(bytes.size(), fileName);  // before the copy
    return Parse(std::make_shared<const std::string>(bytes), std::move(fileName), options);
}

FormFile::IdRecord FormFile::Ids() const {
    IdRecord record;
    record.next = nextId_;
    record.ids.reserve(Controls().size());
    for (const Node* n : Controls()) record.ids.push_back(n->Id());
    return record;
}

// Ids are matched by position: the i-th control in file order takes ids.ids[i]. A differing count
// is refused before any id is changed.
FormFile FormFile::Reparse(std::shared_ptr<const std::string> bytes, std::string fileName,
                           ParseOptions options, const IdRecord& ids) {
    FormFile file = Parse(std::move(bytes), std::move(fileName), options);
    const std::vector<const Node*> controls = file.Controls();
    if (controls.size() != ids.ids.size())
        throw Error(file.fileName_, 0, "the file read back holds other controls");
    // The nodes belong to the local file, which is not const; only the list hands them out as
    // const.
    for (std::size_t i = 0; i < controls.size(); ++i)
        const_cast<Node*>(controls[i])->block_->id = ids.ids[i];
    // Whether FindControl searches the list or a sorted table depends on the ids just replaced, so
    // anything cached is dropped.
    file.ForgetControls();
    // Restored so that the next insertion cannot take an id the record already holds.
    file.nextId_ = ids.next;
    return file;
}

FormFile FormFile::Read(const std::filesystem::path& path, ParseOptions options) {
    std::error_code ec;
    auto size = std::filesystem::file_size(path, ec);
    // Checked first so that an oversized file is refused before its bytes are loaded. A failed
    // size query only skips this check.
    if (!ec) CheckFormSize(size, path.string());
    return Parse(std::make_shared<const std::string>(ReadFileBytes(path)), path.string(), options);
}

// The buffer is shared, so header and trailer views stay valid in the copy, while the tree is
// cloned. The control caches are left out because they point at the other file's nodes; they start
// invalid and are rebuilt on demand.
FormFile::FormFile(const FormFile& other)
    : fileName_(other.fileName_),
      codePage_(other.codePage_),
      bytes_(other.bytes_),
      header_(other.header_),
      root_(other.root_ ? other.root_->Clone(nullptr) : nullptr),
      trailer_(other.trailer_),
      nextId_(other.nextId_) {}

FormFile& FormFile::operator=(const FormFile& other) {
    // The copy is complete before it is moved in, so an exception while copying leaves this file
    // as it was.
    if (this != &other) *this = FormFile(other);
    return *this;
}

FormFile::~FormFile() = default;

std::vector<std::string_view> FormFile::Pieces() const {
    std::vector<std::string_view> out;
    // The pieces are counted first and then listed: an edit of a line in each of many blocks
    // makes a piece of each, and a list grown by doubling would hold half as much again.
    bool counting = true;
    std::size_t count = 0;
    // Stands in for the end of out.back() while nothing is stored; its test must match the joining
    // test below, or the reserved count would be off.
    const char* countedEnd = nullptr;
    // A view that starts where the last one ends continues it: unedited lines are one run.
    auto add = [&](std::string_view v) {
        // An empty view may point anywhere, so letting it through would split a run.
        if (v.empty()) return;
        if (counting) {
            if (countedEnd != v.data()) ++count;
            countedEnd = v.data() + v.size();
        } else if (!out.empty() && out.back().data() + out.back().size() == v.data()) {
            out.back() = std::string_view(out.back().data(), out.back().size() + v.size());
        } else {
            out.push_back(v);
        }
    };
    // Nested no deeper than the reader allows.
    std::function<void(const Node&)> emit = [&](const Node& node) {
        add(node.Head().text), add(node.Head().eol);
        if (!node.IsBlock()) return;
        if (node.block_->lazy) {
            const char* origin = node.block_->origin;
            const char* edits = node.block_->edits.get();
            node.WalkLazy(
                [&](const char* begin, const char* end) {
                    // An edited line's text in place of the line's, its terminator the file's.
                    const auto from = static_cast<std::uint32_t>(begin - origin);
                    // Edits are located by offset from origin, so the search starts at this run's
                    // own offset.
                    for (std::uint32_t i = detail::FirstEditFrom(edits, from);
                         i < detail::EditCount(edits); ++i) {
                        const detail::LineEdit edit = detail::EditAt(edits, i);
                        const char* line = origin + edit.at;
                        // This edit lies in a later run, which will pick it up itself.
                        if (line >= end) break;
                        const auto* lf = static_cast<const char*>(
                            std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
                        // For `Left = 1\r\n` the line feed is at 9 and the text ends at 8. Testing
                        // lf > line first keeps lf[-1] inside the line.
                        const char* lineEnd = !lf ? end : lf > line && lf[-1] == '\r' ? lf - 1 : lf;
                        add({begin, static_cast<std::size_t>(line - begin)});
                        add(edit.text);
                        // Skips the replaced text but not its terminator, which opens the next
                        // piece. One edit in the middle of a run thus gives three pieces: before,
                        // edited text, after.
                        begin = lineEnd;
                    }
                    add({begin, static_cast<std::size_t>(end - begin)});
                },
                [&](const Node& child) {
                    emit(child);
                    // Returning true would end the walk at this child.
                    return false;
                });
        } else {
            for (const auto& child : node.block_->children) emit(*child);
        }
        add(node.Tail().text), add(node.Tail().eol);
    };
    // Two passes over the same walk: the first counts, the second fills the reserved list and
    // breaks out.
    for (;; counting = false) {
        for (const LineView& l : header_) add(l.text), add(l.eol);
        if (root_) emit(*root_);
        for (const LineView& l : trailer_) add(l.text), add(l.eol);
        if (!counting) break;
        out.reserve(count);
    }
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
            // HeldChildren leaves lazy blocks unexpanded, which is enough here since the blocks
            // they hold are present. With A (holding B) and C under the root, C then A are pushed,
            // giving A, B, C.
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
        // When the list is already sorted, controlsById_ stays empty, and that emptiness tells the
        // search below to use controls_. Ids 1, 2, 7, 3 would instead build a table ordered 1, 2,
        // 3, 7.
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
    // Without an index the first name match wins; with one, a control that has no Index never
    // matches.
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
        // Counts the block's closing line, reached only when the target was not inside.
        ++line;
        return false;
    };
    return walk(root) ? line : 0;
}

int FormFile::LineOf(const Node& target) const {
    return LineInTree(*root_, header_.size(), target);
}

}  // namespace formfile
