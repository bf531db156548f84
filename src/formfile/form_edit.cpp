// Edits of a parsed form file, written in the file's own conventions and VB's layout.
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>

#include "formfile/form_file.h"
#include "formfile/form_internal.h"

namespace formfile {

using namespace detail;

namespace {

// Turns an edit of the form tree (a property set or removed, a control renamed, inserted or
// removed) into a list of steps applied together at the end. The FormFile methods look up the
// control and check their input, then queue steps on an EditPlan, whose new lines are built in the
// file's own layout. Changes that follow from an edit join the same plan: the extents of a resized
// control, the SSTab lines that name a control, the TabIndex of the controls left. Steps hold node
// addresses, so Apply has to run before anything else alters the tree.
constexpr std::size_t kNameColumn = 16;
constexpr std::string_view kIndentStep = "   ";

// The order of the enumerators is the order on disk: WrittenBefore compares them with `<`, so
// extender properties come first, then the two extents, then the control's own properties.
enum class Rank { Extender, ExtentX, ExtentY, Own };

Rank RankOf(std::string_view name) {
    if (EqualsNoCase(name, "_ExtentX")) return Rank::ExtentX;
    if (EqualsNoCase(name, "_ExtentY")) return Rank::ExtentY;
    return IsExtenderProperty(name) ? Rank::Extender : Rank::Own;
}

// True when `a` is written before `b` in a control of that kind; properties of the same
// rank that VB does not sort keep their given order.
bool WrittenBefore(bool intrinsic, std::string_view a, std::string_view b) {
    // An intrinsic control's properties are sorted by name throughout; ranks play no part.
    if (intrinsic) return CompareNoCase(a, b) < 0;
    Rank ra = RankOf(a), rb = RankOf(b);
    if (ra != rb) return ra < rb;
    // Two own properties give false both ways round. The stable sort in BuildControl therefore
    // leaves them as the caller listed them, and PropertyPosition puts a new one after the last
    // property.
    return ra == Rank::Extender && CompareNoCase(a, b) < 0;
}

bool IsBoolComment(std::string_view comment) {
    return EqualsNoCase(comment, "True") || EqualsNoCase(comment, "False");
}

std::string Indent(std::string_view text) {
    return std::string(text.substr(0, SkipBlanks(text, 0)));
}

// `Name            =   ` with `=` 16 columns after the indent, or right after a long name.
std::string NamePart(std::string_view name) {
    std::string out(name);
    // `Caption` has 7 letters and gets 9 blanks, so its `=` stands in column 16. A name of 16
    // characters or more gets no blank at all.
    if (out.size() < kNameColumn) out.append(kNameColumn - out.size(), ' ');
    out += "=   ";
    return out;
}

// VB pads a Boolean to three columns and any other value to two before ` 'comment`.
std::string CommentPart(std::string_view value, std::string_view comment) {
    if (comment.empty()) return {};
    // With the blank that precedes the quote mark, `-1` becomes `-1  'True`, `0` becomes `0
    // 'False` and a plain `1` becomes `1  'name`. A longer value is followed by that one blank
    // alone.
    std::size_t width = IsBoolComment(comment) ? 3 : 2;
    std::string out;
    if (value.size() < width) out.append(width - value.size(), ' ');
    out += " '";
    out += comment;
    return out;
}

bool IsPropertyOrGroup(const Node& n) {
    return n.Kind() == NodeKind::Property || n.Kind() == NodeKind::Group;
}

// What follows a control or group in the file comes after its closing line, not its opening one,
// so that is the line whose terminator a new neighbour copies.
LineView LastLine(const Node& n) {
    return (n.Kind() == NodeKind::Control || n.Kind() == NodeKind::Group) ? n.Tail() : n.Head();
}

// A name or type token a line can hold. Under a double-byte code page a token that ends in a
// lead byte without its trail byte is refused: written before a blank, `=` or a closing quote,
// the lead byte would take that byte as its trail, and the line would no longer read back.
bool ValidToken(std::string_view text, CodePage codePage) {
    if (text.empty()) return false;
    for (char c : text)
        if (IsBlank(c) || c == '\r' || c == '\n' || c == '\0' || c == '=' || c == '"') return false;
    // A trail byte can have a value that is also a lead byte's, so the final byte alone proves
    // nothing. Walking character by character from the start leaves `last` at the start of the
    // final character. For a token of one two-byte character, `last` is 0 and the size 2, so it
    // passes; a lone lead byte gives 0 and 1 and is refused.
    std::size_t last = 0;
    for (std::size_t i = 0; i < text.size(); i += CharWidth(codePage, text, i)) last = i;
    return !(last + 1 == text.size() &&
             IsLeadByte(codePage, static_cast<unsigned char>(text[last])));
}

bool SingleLine(std::string_view text) {
    return text.find_first_of("\r\n") == std::string_view::npos;
}

// The reader refuses a NUL anywhere in a control's lines: a damaged file, never data.
bool HasNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

bool IsSsTab(const Node& n) {
    std::string_view type = n.Type();
    // Only the part after the last dot counts, whatever library name stands before it. A type
    // without a dot is no SSTab.
    std::size_t dot = type.rfind('.');
    return n.IsControl() && dot != std::string_view::npos &&
           EqualsNoCase(type.substr(dot + 1), "SSTab");
}

// A TabIndex that is no whole number in VB's Integer range is left alone, as one that is no
// number at all.
std::optional<long long> TabIndexOf(const Node& control) {
    const auto t = control.FindPropertyLine("TabIndex");
    if (!t) return std::nullopt;
    auto value = ParseWhole(t->value);
    if (!value || *value < -32768 || *value > 32767) return std::nullopt;
    return value;
}

// The `_ExtentX`/`_ExtentY` of a Width or Height written as a whole number; nullopt for other
// values. Refuses a length whose extent cannot be computed.
std::optional<long long> ExtentOf(std::string_view value, const std::function<void()>& refuse) {
    if (ClassifyBare(value) != ValueKind::Integer) return std::nullopt;
    auto twips = ParseWhole(value);
    // The bound leaves room to multiply the length by 2540 without overflowing.
    constexpr long long kLimit = std::numeric_limits<long long>::max() / 2540;
    // `refuse` must not return: the next line reads `twips` even where it is empty. Both callers
    // pass a lambda that ends in Fail, which throws.
    if (!twips || *twips > kLimit || *twips < -kLimit) refuse();
    return TwipsToHimetric(*twips);
}

// `Tab(2).Control(5)` or `Tab(2).Control(5).Enabled`.
struct TabSlot {
    int tab;
    int control;
    // Set for the `.Enabled` line of a slot. Its value is not the control's entry, so searches for
    // an entry skip it, while renumbering moves it along with its slot.
    bool enabled;
};

std::optional<TabSlot> ParseTabSlot(const Node& line) {
    if (line.Kind() != NodeKind::Property) return std::nullopt;
    std::string_view name = line.Name();
    // Strips one `prefix` + number + `)` from the front of `name`, leaving the rest for the next
    // call. An empty pair of brackets or a number ParseIndex refuses makes the line no slot line.
    auto number = [&](std::string_view prefix, int& out) {
        if (name.size() < prefix.size() || !EqualsNoCase(name.substr(0, prefix.size()), prefix))
            return false;
        name.remove_prefix(prefix.size());
        std::size_t close = name.find(')');
        if (close == std::string_view::npos || close == 0) return false;
        auto value = ParseIndex(name.substr(0, close));
        if (!value) return false;
        out = *value;
        name.remove_prefix(close + 1);
        return true;
    };
    TabSlot slot{};
    // The calls must run in this order, as each reads what the one before left.
    // `Tab(2).Control(5)` gives tab 2 and leaves `.Control(5)`, which gives control 5 and leaves
    // nothing. `Tab(2).ControlCount` fails at the second prefix, so a count line is never taken
    // for a slot.
    if (!number("Tab(", slot.tab) || !number(".Control(", slot.control)) return std::nullopt;
    if (name.empty()) return slot;
    if (EqualsNoCase(name, ".Enabled")) {
        slot.enabled = true;
        return slot;
    }
    return std::nullopt;
}

// The inverse of ParseTabSlot: what is written here reads back as the same slot.
std::string TabSlotName(int tab, int control, bool enabled) {
    return "Tab(" + std::to_string(tab) + ").Control(" + std::to_string(control) + ")" +
           (enabled ? ".Enabled" : "");
}

}  // namespace

// Where a new property line goes among a control's children, in VB's order.
static std::size_t PropertyPosition(const Node& control, std::string_view name) {
    const auto& children = control.Children();
    // One past the last property or group, so a new property cannot land behind child controls
    // that follow them. It stays 0 when there are none, which puts the line directly below
    // `Begin`.
    std::size_t afterLast = 0;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (IsPropertyOrGroup(*children[i])) afterLast = i + 1;
    for (std::size_t i = 0; i < afterLast; ++i) {
        const Node& c = *children[i];
        // The first line the new name sorts before gives the place. Lines already out of order are
        // not moved.
        if (IsPropertyOrGroup(c) && WrittenBefore(control.IsIntrinsic(), name, c.Name())) return i;
    }
    return afterLast;
}

// The terminator of the line a new line at `position` follows.
static std::string_view NeighbourEol(const Node& parent, std::size_t position) {
    const auto& children = parent.Children();
    // At position 0 the line above is the parent's own `Begin` line.
    std::string_view eol = position > 0 ? LastLine(*children[position - 1]).eol : parent.Head().eol;
    // A line without a terminator has none to pass on; the parent's `End` line is asked next, and
    // CRLF is the last resort.
    if (eol.empty()) eol = parent.Tail().eol;
    return StaticEol(eol.empty() ? "\r\n" : eol);
}

void FormFile::Fail(const Node* at, const std::string& message) const {
    throw Error(fileName_, at ? LineOf(*at) : 0, message);
}

// Never gives null: an unknown id throws, with `what` naming the operation that was asked for. The
// const lookup is reused and its result made writable for the plan.
Node* FormFile::MutableControl(std::uint32_t id, const char* what) const {
    const Node* n = FindControl(id);
    if (!n)
        throw Error(fileName_, 0, std::string(what) + ": no control with id " + std::to_string(id));
    return const_cast<Node*>(n);
}

// The control itself is left out, so giving it the Index it already has is no clash. `name` is
// passed apart from the control because Rename asks about a name the control does not have yet. A
// control without an Index has an empty optional, which equals no number, so it never collides.
void FormFile::CheckIndexFree(const Node& control, std::string_view name, int index) const {
    for (const Node* other : Controls()) {
        if (other == &control || !EqualsNoCase(other->Name(), name, codePage_)) continue;
        if (other->Index() == index)
            Fail(&control, "control array '" + std::string(name) + "' already has Index " +
                               std::to_string(index) + " (line " + std::to_string(LineOf(*other)) +
                               ")");
    }
}

// The lines an edit writes. Every line is built and read back while the plan is made, against
// the tree as it stands; applying the plan then only moves built lines into place, which
// cannot fail. So an edit is refused whole, changing nothing, or made whole.
// Where a new line goes, found when the plan is applied, after the steps before it.
struct LinePlace {
    enum Kind { VbOrder, At, EndOfTab } kind = VbOrder;
    std::size_t position = 0;  // At
    int tab = 0;               // EndOfTab: after the tab's last entry, or at its count line
};

// Queues steps and runs them in the order they were queued. Steps keep raw addresses of nodes,
// while the tree stays as it was until Apply, so code that plans can still read old names, indexes
// and values after queueing their replacement. Each builder throws before it queues the line it
// could not read back.
class EditPlan {
  public:
    using Where = LinePlace;

    explicit EditPlan(FormFile& file) : file_(file) {}

    // The property line of control named `name`, rewritten or new, as SetProperty describes;
    // no step when the line already reads so.
    // A line of a block still in the file's bytes is rewritten there, without making nodes
    // of the block: on a large form an edit of one line in each of many blocks would
    // otherwise make nodes of every line of those blocks.
    void SetLine(Node& control, std::string_view name, std::string_view value,
                 std::optional<std::string_view> comment, Where where = {}) {
        if (control.IsBlock() && control.block_->lazy) {
            Node probe(NodeKind::Property);
            Node::LazyLine found;
            // The probe stands in for the line's node while the new line is built. It is gone when
            // this block ends, so the step keeps a copy of `found` instead of the probe's address,
            // and its target stays null.
            if (control.FindLazyLine(name, probe, found)) {
                SetLine(control, &probe, name, value, comment, where, &found);
                return;
            }
        }
        SetLine(control, const_cast<Node*>(control.FindProperty(name)), name, value, comment,
                where);
    }
    // lazy: existing is a probe of that line of the lazy control, not one of its nodes.
    void SetLine(Node& control, Node* existing, std::string_view name, std::string_view value,
                 std::optional<std::string_view> comment, Where where = {},
                 const Node::LazyLine* lazy = nullptr);
    void Insert(Node& parent, std::unique_ptr<Node> node, Where where) {
        Step step{Step::Insert, &parent, nullptr, std::move(node)};
        step.where = where;
        // The count line's name is made now because PositionOf needs it during Apply, where
        // nothing may allocate.
        if (where.kind == Where::EndOfTab) step.text = CountName(where.tab);
        steps_.push_back(std::move(step));
    }
    void Erase(Node& node) { steps_.emplace_back(Step::Erase, node.parent_, &node, nullptr); }
    // The control's `Begin` line with another name.
    void RenameControl(Node& control, std::string_view name) {
        std::string_view text = control.Head().text;
        Step step{Step::Head, nullptr, &control, nullptr};
        const Node::Block& block = *control.block_;
        // Only the name is cut out and replaced; the indent, the type and whatever follows the
        // name stay as the file has them. The name's start does not move, so Apply reuses the old
        // nameAt and needs just the new size.
        std::string head = std::string(text.substr(0, block.nameAt)) + std::string(name) +
                           std::string(text.substr(block.nameAt + block.nameSize));
        step.headSize = head.size();
        step.nameSize = name.size();
        step.own = control.HeadStorage(std::move(head));
        steps_.push_back(std::move(step));
    }

    // An SSTab names its direct children in `Tab(n).Control(m)` lines (FormFile's comment).
    void RenameTabEntry(const Node& child, const std::string& oldEntry,
                        const std::string& newEntry);
    void RemoveTabEntry(Node& tabs, const std::string& entry);
    void AddTabEntry(Node& tabs, const std::string& entry);

    void Apply();

  private:
    // One queued change. A new node is owned here until Apply moves it into the tree; if planning
    // throws, it is dropped with the plan and the tree has not been touched. Head steps leave
    // `parent` null, and Insert steps leave `target` null.
    struct Step {
        enum Kind { Replace, Insert, Erase, Head };
        Step(Kind k, Node* p, Node* t, std::unique_ptr<Node> n)
            : kind(k), parent(p), target(t), node(std::move(n)) {}
        Kind kind;
        Node* parent;
        Node* target;                // Replace: nullptr for a line of a lazy block, found by line
        std::unique_ptr<Node> node;  // Replace: the new line; Insert: the new node
        Node::LazyLine line{};       // Replace of a lazy block's line
        std::unique_ptr<char[]> edits;  // the block's edits with this step's, made by Apply
        Where where{};
        std::string text;                        // EndOfTab: the tab's count line
        std::shared_ptr<const std::string> own;  // Head: the new Begin line, then the End line
        std::size_t headSize = 0;
        std::size_t nameSize = 0;
    };

    static std::string CountName(int tab) {
        return "Tab(" + std::to_string(tab) + ").ControlCount";
    }
    // A tab slot line given another slot name, its value and alignment after `=` kept.
    void RenameSlot(Node& line, const std::string& name);
    std::size_t PositionOf(const Step& step) const;

    FormFile& file_;
    std::vector<Step> steps_;
};

void EditPlan::SetLine(Node& control, Node* existing, std::string_view name, std::string_view value,
                       std::optional<std::string_view> comment, Where where,
                       const Node::LazyLine* lazy) {
    std::string newComment;
    // An empty comment that is given differs from none given: the first removes the old comment,
    // the second lets the old line decide.
    if (comment) {
        newComment = *comment;
    } else if (existing && existing->HasComment()) {
        // The old comment names the old value. For a Boolean the right word follows from the new
        // value, so `0   'False` set to -1 becomes `-1  'True`. For another changed value the name
        // is not known, and the comment is dropped rather than left to contradict the value.
        std::string_view old = existing->Comment();
        if (IsBoolComment(old) && (value == "-1" || value == "0"))
            newComment = value == "-1" ? "True" : "False";
        else if (value == existing->ValueText())
            newComment = old;  // unchanged value: keep whatever name VB gave it
    }

    auto line = std::make_unique<Node>(NodeKind::Property);
    line->parent_ = &control;
    if (existing) {
        std::string_view text = existing->Head().text;
        if (value == existing->ValueText() && !comment) return;  // nothing to rewrite
        // Everything before the value is copied from the old line, so the indent, the spelling of
        // the name and the spacing around `=` survive. The `name` argument serves only the error
        // message here.
        line->valueBegin_ = existing->valueBegin_;
        line->SetHead(std::string(text.substr(0, existing->valueBegin_)) + std::string(value) +
                          CommentPart(value, newComment),
                      existing->Head().eol, 0, 0);
    } else {
        // A new line takes the indent of the control's first property line, so it matches a file
        // with its own indentation. Without such a line, or when that one is not indented, it is
        // the `Begin` line's indent and three blanks.
        std::string indent;
        for (const auto& c : control.Children())
            if (c->kind_ == NodeKind::Property) {
                indent = Indent(c->Head().text);
                break;
            }
        if (indent.empty()) indent = Indent(control.Head().text) + std::string(kIndentStep);
        std::string prefix = indent + NamePart(name);
        // ParseValue reads from valueBegin_, so this must be set before the check below.
        line->valueBegin_ = static_cast<std::uint32_t>(prefix.size());
        // The terminator is left empty because the neighbour is not known yet; Apply fills it in
        // once the position is found.
        line->SetHead(prefix + std::string(value) + CommentPart(value, newComment), {}, 0, 0);
    }
    if (!line->ParseValue(file_.codePage_))
        file_.Fail(&control, "unterminated string in value of '" + std::string(name) + "'");
    if (lazy) {
        // `lazy` must be tested before `existing`: both are set for a line of a lazy block, and
        // there `existing` is a probe that must not become the step's target.
        steps_.emplace_back(Step::Replace, &control, nullptr, std::move(line));
        steps_.back().line = *lazy;
    } else if (existing) {
        steps_.emplace_back(Step::Replace, &control, existing, std::move(line));
    } else
        Insert(control, std::move(line), where);
}

void EditPlan::RenameSlot(Node& line, const std::string& name) {
    auto renamed = std::make_unique<Node>(NodeKind::Property);
    renamed->parent_ = line.parent_;
    std::string indent = Indent(line.Head().text);
    std::string prefix = indent + NamePart(name);
    renamed->valueBegin_ = static_cast<std::uint32_t>(prefix.size());
    // Copies the old text from its value onwards, comment included. The value's start may move:
    // `Tab(0).Control(10)` has 18 characters and `Tab(0).Control(9)` has 17, both too long for
    // padding, so the value begins one column earlier.
    renamed->SetHead(prefix + std::string(line.Head().text.substr(line.valueBegin_)),
                     line.Head().eol, 0, 0);
    if (!renamed->ParseValue(file_.codePage_))
        file_.Fail(line.parent_, "unterminated string in value of '" + name + "'");
    steps_.emplace_back(Step::Replace, line.parent_, &line, std::move(renamed));
}

// Finds the line by the entry it holds now, so `oldEntry` has to be made from the control's
// present name and Index. Does nothing when the parent is no SSTab, the entry stays the same or no
// line holds it; otherwise the first line that matches is rewritten under its own slot name.
void EditPlan::RenameTabEntry(const Node& child, const std::string& oldEntry,
                              const std::string& newEntry) {
    if (!child.parent_ || !IsSsTab(*child.parent_) || oldEntry == newEntry) return;
    Node& tabs = *child.parent_;
    for (const auto& c : tabs.Children()) {
        auto slot = ParseTabSlot(*c);
        if (slot && !slot->enabled && EqualsNoCase(c->StringValue(), oldEntry, file_.codePage_)) {
            SetLine(tabs, c.get(), c->Name(), QuoteString(newEntry), std::nullopt);
            return;
        }
    }
}

// Closes the gap the entry leaves. If a tab holds Control(0), Control(1) and Control(2) with a
// count of 3, removing the entry in slot 1 erases that line, renames Control(2) to Control(1) and
// sets the count to 2. Slots of other tabs are not touched, and an entry that is not listed
// changes nothing.
void EditPlan::RemoveTabEntry(Node& tabs, const std::string& entry) {
    std::optional<TabSlot> gone;
    for (const auto& c : tabs.Children()) {
        auto slot = ParseTabSlot(*c);
        if (slot && !slot->enabled && EqualsNoCase(c->StringValue(), entry, file_.codePage_)) {
            gone = slot;
            break;
        }
    }
    if (!gone) return;
    // Both the entry and the `.Enabled` line of a slot pass through here, so a pair is erased or
    // renumbered together. The calls only queue steps, so the list being walked does not change.
    for (const auto& c : tabs.Children()) {
        auto slot = ParseTabSlot(*c);
        if (!slot || slot->tab != gone->tab) continue;
        if (slot->control == gone->control)
            Erase(*c);
        else if (slot->control > gone->control)
            RenameSlot(*c, TabSlotName(slot->tab, slot->control - 1, slot->enabled));
    }
    std::string count = CountName(gone->tab);
    if (const Node* line = tabs.FindProperty(count)) {
        long long n = ParseWhole(line->ValueText()).value_or(0);
        // Slots run from 0 to kMaxIndex, so a full tab counts kMaxIndex + 1. A number outside that
        // range is taken as 0, and the maximum below keeps the result from going negative.
        if (n < 0 || n > kMaxIndex + 1) n = 0;
        SetLine(tabs, const_cast<Node*>(line), count, std::to_string(std::max(0LL, n - 1)),
                std::nullopt);
    }
}

void EditPlan::AddTabEntry(Node& tabs, const std::string& entry) {
    // The control joins the tab that the `Tab` property selects, or tab 0 when that line is
    // missing or holds no index.
    int tab = 0;
    if (const Node* current = tabs.FindProperty("Tab"))
        tab = ParseIndex(current->ValueText()).value_or(0);
    std::string count = CountName(tab);
    long long n = 0;
    if (const Node* line = tabs.FindProperty(count)) {
        // A count that is no slot number is taken as none, like one that is no number.
        n = ParseWhole(line->ValueText()).value_or(0);
        // The count becomes the number of the new slot, so here the limit is kMaxIndex itself, one
        // less than in RemoveTabEntry.
        if (n < 0 || n > kMaxIndex) n = 0;
    }
    // Slots count from 0, so a tab with 3 entries gets `Control(3)` and then a count of 4. The
    // place given matters only when the line does not exist yet.
    SetLine(tabs, TabSlotName(tab, static_cast<int>(n), false), QuoteString(entry), std::nullopt,
            {Where::EndOfTab, 0, tab});
    SetLine(tabs, count, std::to_string(n + 1), std::nullopt);
}

// Looks at the children as they are when the step runs, so lines that earlier steps added or
// removed are already counted.
std::size_t EditPlan::PositionOf(const Step& step) const {
    const auto& children = step.parent->Children();
    switch (step.where.kind) {
        case Where::At:
            // Earlier steps may have shortened the list; the clamp keeps the insertion within it.
            return std::min(step.where.position, children.size());
        case Where::EndOfTab: {
            std::optional<std::size_t> position;
            for (std::size_t i = 0; i < children.size(); ++i) {
                auto slot = ParseTabSlot(*children[i]);
                // Each slot line of the tab moves the place to just behind it, and the count line
                // overrides them and ends the search. With slots at 4 and 5 and the count at 6,
                // the new line goes in at 6 and pushes the count down. A tab with neither falls
                // through to the ordinary property order.
                if (slot && slot->tab == step.where.tab) position = i + 1;
                if (children[i]->kind_ == NodeKind::Property &&
                    EqualsNoCase(children[i]->Name(), step.text)) {
                    position = i;
                    break;
                }
            }
            if (position) return *position;
            break;
        }
        case Where::VbOrder:
            break;
    }
    return PropertyPosition(*step.parent, step.node->Name());
}

void EditPlan::Apply() {
    // Room for every new line first: past this point nothing allocates or checks.
    std::vector<std::pair<Node*, std::size_t>> growth;
    // Adds up the insertions for each parent, so one reserve covers them all and the inserts below
    // do not have to grow the list.
    for (const Step& step : steps_) {
        if (step.kind != Step::Insert) continue;
        auto it = std::find_if(growth.begin(), growth.end(),
                               [&](const auto& g) { return g.first == step.parent; });
        if (it == growth.end())
            growth.emplace_back(step.parent, 1);
        else
            ++it->second;
    }
    for (auto [parent, added] : growth)
        parent->MutableChildren().reserve(parent->MutableChildren().size() + added);
    // A block that loses children is made nodes now too; a line edit planned while it was
    // lazy then replaces the line's node.
    for (const Step& step : steps_)
        if (step.kind == Step::Erase) step.parent->MutableChildren();
    // Runs after the loops above because they may have turned a block into nodes since its line
    // was planned. The step is then pointed at the node with the line's ordinal, which still holds
    // as no step has been applied.
    std::vector<Step*> lazy;
    for (Step& step : steps_) {
        if (step.kind != Step::Replace || step.target) continue;
        if (step.parent->block_->lazy)
            lazy.push_back(&step);
        else
            step.target = step.parent->LineAt(step.line.ordinal);
    }
    // Each lazy block's new edits, in one allocation made here; a later step of a line wins.
    std::stable_sort(lazy.begin(), lazy.end(),
                     [](const Step* a, const Step* b) { return a->parent < b->parent; });
    std::vector<LineEdit> edits;
    for (std::size_t first = 0, last = 0; first < lazy.size(); first = last) {
        Node& block = *lazy[first]->parent;
        const char* held = block.block_->edits.get();
        edits.clear();
        // The new array replaces the one the block holds, so edits made by earlier plans have to
        // be carried over or those lines would fall back to their old text.
        for (std::uint32_t i = 0; i < EditCount(held); ++i) edits.push_back(EditAt(held, i));
        for (last = first; last < lazy.size() && lazy[last]->parent == &block; ++last) {
            const LineEdit edit{lazy[last]->line.at, lazy[last]->node->Head().text};
            // The list is kept sorted by the line's offset, and an equal offset means the same
            // line. With edits held at 120 and 300, one for 200 goes between them, while one for
            // 300 takes the old one's place.
            auto at =
                std::lower_bound(edits.begin(), edits.end(), edit.at,
                                 [](const LineEdit& e, std::uint32_t key) { return e.at < key; });
            if (at != edits.end() && at->at == edit.at)
                *at = edit;
            else
                edits.insert(at, edit);
        }
        // The first step of the group carries the array for the whole block; the others keep
        // theirs null.
        lazy[first]->edits = MakeEdits(edits);
    }
    // A property line edited leaves the controls where they are.
    if (std::any_of(steps_.begin(), steps_.end(), [](const Step& step) {
            // A removed node is found through the target. Insertions, and rewrites of a lazy
            // block's line, have no target, so the new node is examined instead. A renamed control
            // is still the same node in the same place, hence the exception for Head steps.
            const Node* n =
                step.kind == Step::Insert || !step.target ? step.node.get() : step.target;
            return step.kind != Step::Head && n->kind_ == NodeKind::Control;
        }))
        file_.ForgetControls();

    for (Step& step : steps_) {
        switch (step.kind) {
            case Step::Replace:
                if (!step.target) {
                    // A null array belongs to a further step of the same block, whose line is
                    // already in the array the first step installed.
                    if (step.edits) step.parent->block_->edits = std::move(step.edits);
                    break;
                }
                // The assignment overwrites the whole node, so the parent link has to be carried
                // over first. Writing into the old node keeps its address, which other steps of
                // the plan may hold.
                step.node->parent_ = step.target->parent_;
                *step.target = std::move(*step.node);
                break;
            case Step::Head:
                step.target->UseHead(std::move(step.own), step.headSize, step.target->Head().eol,
                                     step.target->block_->nameAt, step.nameSize);
                break;
            case Step::Erase: {
                auto& children = step.parent->MutableChildren();
                // Searched by address, as steps before this one may have shifted the positions.
                auto it = std::find_if(children.begin(), children.end(),
                                       [&](const auto& c) { return c.get() == step.target; });
                if (it != children.end()) children.erase(it);
                break;
            }
            case Step::Insert: {
                std::size_t position = PositionOf(step);
                Node& node = *step.node;
                node.parent_ = step.parent;
                // A control brings its terminators from BuildControl; a property line built by
                // SetLine gets its neighbour's here.
                if (node.kind_ == NodeKind::Property && node.Head().eol.empty())
                    node.SetHeadEol(NeighbourEol(*step.parent, position));
                auto& children = step.parent->MutableChildren();
                children.insert(children.begin() + static_cast<std::ptrdiff_t>(position),
                                std::move(step.node));
                break;
            }
        }
    }
    steps_.clear();
}

// Sets one property and what depends on it. A new Index also changes the control's entry in an
// SSTab parent, and a new Width or Height of a control that is not intrinsic also sets its extent
// line. The checks come before the plan, so a refusal leaves the tree as it was.
void FormFile::SetProperty(std::uint32_t controlId, std::string_view name, std::string_view value,
                           std::optional<std::string_view> comment) {
    Node& control = *MutableControl(controlId, "SetProperty");
    if (!ValidToken(name, codePage_))
        Fail(&control, "invalid property name '" + std::string(name) + "'");
    if (!SingleLine(value) || (comment && !SingleLine(*comment)))
        Fail(&control, "a value of '" + std::string(name) + "' cannot span lines");
    if (HasNul(value) || (comment && HasNul(*comment)))
        Fail(&control, "a value of '" + std::string(name) + "' cannot hold a NUL byte");
    const bool isIndex = EqualsNoCase(name, "Index");
    std::optional<int> oldIndex = control.Index();
    std::optional<int> newIndex = oldIndex;
    if (isIndex) {
        newIndex = ParseIndex(value);
        if (!newIndex)
            Fail(&control,
                 "Index must be a whole number from 0 to 32767, got '" + std::string(value) + "'");
        CheckIndexFree(control, control.Name(), *newIndex);
    }
    std::optional<long long> extent;
    bool sizes = EqualsNoCase(name, "Width") || EqualsNoCase(name, "Height");
    // The extent is the same length in units of 0.01 mm: a Width of 1440 twips, one inch, gives an
    // _ExtentX of 2540. A value that is no whole number gives no extent, and the old extent line
    // stays.
    if (sizes && !control.IsIntrinsic())
        extent = ExtentOf(value, [&] {
            Fail(&control, "'" + std::string(name) + "' is out of range: " + std::string(value));
        });
    {
        // The value is parsed without its comment because a comment can hide an open string: the
        // value `"abc` with the comment `d"` would make `"abc 'd"`, which reads as one closed
        // string.
        Node probe(NodeKind::Property);
        probe.SetHeadLine({value, {}});
        if (!probe.ParseValue(codePage_))
            Fail(&control, "unterminated string in value of '" + std::string(name) + "'");
    }

    EditPlan plan(*this);
    plan.SetLine(control, name, value, comment);
    // Going from no Index to 2 changes the entry from `Name` to `Name(2)`. The old Index was read
    // before the plan was applied.
    if (oldIndex != newIndex)
        plan.RenameTabEntry(control, TabEntryOf(control.Name(), oldIndex),
                            TabEntryOf(control.Name(), newIndex));
    // The empty comment is given on purpose: an extent line is rewritten without one, or inserted
    // in its place when the control has none.
    if (extent)
        plan.SetLine(control, EqualsNoCase(name, "Width") ? "_ExtentX" : "_ExtentY",
                     std::to_string(*extent), std::string_view());
    plan.Apply();
}

// Returns false, changing nothing, when the control has no such property line; a group of that
// name does not count. Of several lines with the name only the first goes.
bool FormFile::RemoveProperty(std::uint32_t controlId, std::string_view name) {
    Node& control = *MutableControl(controlId, "RemoveProperty");
    const auto& children = control.Children();
    auto isProperty = [&](const auto& c, std::string_view n) {
        return c->kind_ == NodeKind::Property && EqualsNoCase(c->Name(), n, codePage_);
    };
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return isProperty(c, name); });
    if (it == children.end()) return false;
    // The Index the control is left with: the next Index line's, when this one goes.
    std::optional<int> oldIndex = control.Index();
    std::optional<int> newIndex = oldIndex;
    if (EqualsNoCase(name, "Index")) {
        auto next = std::find_if(it + 1, children.end(),
                                 [&](const auto& c) { return isProperty(c, "Index"); });
        // With two Index lines holding 3 and 5, removing the first leaves the control at 5, and
        // its tab entry changes from `Name(3)` to `Name(5)`. With no second line the entry loses
        // its brackets.
        newIndex = next == children.end() ? std::nullopt : ParseIndex((*next)->ValueText());
    }
    EditPlan plan(*this);
    plan.Erase(**it);
    if (oldIndex != newIndex)
        plan.RenameTabEntry(control, TabEntryOf(control.Name(), oldIndex),
                            TabEntryOf(control.Name(), newIndex));
    plan.Apply();
    return true;
}

void FormFile::Rename(std::uint32_t controlId, std::string_view name) {
    Node& control = *MutableControl(controlId, "Rename");
    if (!ValidToken(name, codePage_))
        Fail(&control, "invalid control name '" + std::string(name) + "'");
    std::optional<int> index = control.Index();
    // The Index stays, so the new name must not belong to an array that already uses that number.
    if (index) CheckIndexFree(control, name, *index);
    EditPlan plan(*this);
    plan.RenameControl(control, name);
    // The rename above is only queued, so control.Name() still gives the old name that the tab
    // line holds.
    plan.RenameTabEntry(control, TabEntryOf(control.Name(), index), TabEntryOf(name, index));
    plan.Apply();
}

// Builds a complete control outside the tree; `parent` supplies the indent and the line for error
// messages. The caller owns the result, and a refusal simply drops it. Properties are checked,
// extended by missing extents, sorted and only then written as lines.
std::unique_ptr<Node> FormFile::BuildControl(const Node& parent, const NewControl& wanted,
                                             std::string_view eol) {
    auto node = std::make_unique<Node>(NodeKind::Control, codePage_);
    if (!ValidToken(wanted.type, codePage_) || !ValidToken(wanted.name, codePage_))
        Fail(&parent, "a new control needs a type and a name without blanks");
    std::string indent = Indent(parent.Head().text) + std::string(kIndentStep);
    std::string begin = indent + "Begin " + wanted.type + " ";
    const std::string tail = indent + "End";
    node->SetTailLine({tail, eol});
    // begin.size() is where the name starts: with an indent of 3 and the type VB.TextBox, that is
    // 3 + 6 + 10 + 1 = 20.
    node->SetHead(begin + wanted.name + " ", eol, begin.size(), wanted.name.size());
    // The 6 is the length of `Begin ` with its blank, so this cuts the type out of the node's own
    // line.
    node->SetType(node->Head().text.substr(indent.size() + 6, wanted.type.size()));
    bool intrinsic = node->IsIntrinsic();

    // A copy, as extents may be added and the order changed while the caller's list stays as it
    // is.
    std::vector<NewProperty> properties = wanted.properties;
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const NewProperty& p = properties[i];
        if (!ValidToken(p.name, codePage_) || !SingleLine(p.value) || !SingleLine(p.comment) ||
            HasNul(p.value) || HasNul(p.comment))
            Fail(&parent, "invalid property '" + p.name + "' of new control '" + wanted.name + "'");
        // Each property is compared with those before it, without regard to case, so `Caption` and
        // `caption` count as a repeat.
        for (std::size_t k = 0; k < i; ++k)
            if (EqualsNoCase(properties[k].name, p.name, codePage_))
                Fail(&parent,
                     "property '" + p.name + "' given twice for new control '" + wanted.name + "'");
    }
    if (!intrinsic) {
        auto given = [&](std::string_view n) {
            return std::any_of(properties.begin(), properties.end(),
                               [&](const NewProperty& p) { return EqualsNoCase(p.name, n); });
        };
        for (auto sizeAndExtent :
             {std::pair{"Width", "_ExtentX"}, std::pair{"Height", "_ExtentY"}}) {
            // Not a structured binding: clang 14 cannot capture one in the lambda below.
            const char* size = sizeAndExtent.first;
            const char* extent = sizeAndExtent.second;
            auto it = std::find_if(properties.begin(), properties.end(), [&](const NewProperty& p) {
                return EqualsNoCase(p.name, size);
            });
            // An extent the caller gave is kept as given and not computed again from the size.
            if (it == properties.end() || given(extent)) continue;
            auto himetric = ExtentOf(it->value, [&] {
                Fail(&parent, "'" + it->name + "' of new control '" + wanted.name +
                                  "' is out of range: " + it->value);
            });
            if (himetric) properties.push_back({extent, std::to_string(*himetric), ""});
        }
    }
    // Sorting after the extents were added moves them from the end of the list to their place
    // between extender and own properties.
    std::stable_sort(properties.begin(), properties.end(),
                     [&](const NewProperty& a, const NewProperty& b) {
                         return WrittenBefore(intrinsic, a.name, b.name);
                     });
    for (const NewProperty& p : properties) {
        auto line = std::make_unique<Node>(NodeKind::Property);
        line->parent_ = node.get();
        std::string prefix = indent + std::string(kIndentStep) + NamePart(p.name);
        line->valueBegin_ = static_cast<std::uint32_t>(prefix.size());
        line->SetHead(prefix + p.value + CommentPart(p.value, p.comment), eol, 0, 0);
        if (!line->ParseValue(codePage_))
            Fail(&parent, "unterminated string in value of '" + p.name + "'");
        node->MutableChildren().push_back(std::move(line));
    }
    // The new control is not in the tree yet, so a match found by CheckIndexFree is another
    // control.
    if (const Node* index = node->FindProperty("Index")) {
        auto value = ParseIndex(index->ValueText());
        if (!value)
            Fail(&parent, "Index must be a whole number from 0 to 32767, got '" +
                              std::string(index->ValueText()) + "'");
        CheckIndexFree(*node, wanted.name, *value);
    }
    return node;
}

std::uint32_t FormFile::InsertControlAt(Node& parent, std::size_t position,
                                        const NewControl& control) {
    // Counts the new control and every ancestor: under the top-level control the depth is 2.
    int depth = 1;
    for (const Node* n = &parent; n; n = n->parent_) ++depth;
    if (depth > kMaxNesting)
        Fail(&parent,
             "a new control would nest more than " + std::to_string(kMaxNesting) + " levels deep");
    auto node = BuildControl(parent, control, NeighbourEol(parent, position));
    // The id is taken here but nextId_ is raised only after Apply, so an insertion that is refused
    // uses up no id.
    std::uint32_t id = nextId_;
    node->block_->id = id;
    // Made before the node moves into the plan, after which it is no longer reachable from here.
    std::string entry = TabEntryOf(node->Name(), node->Index());
    EditPlan plan(*this);
    // Queued before the tab lines because `position` was counted among the present children; a
    // slot line inserted first would shift it.
    plan.Insert(parent, std::move(node), {EditPlan::Where::At, position});
    if (IsSsTab(parent)) plan.AddTabEntry(parent, entry);
    plan.Apply();
    ++nextId_;
    return id;
}

std::uint32_t FormFile::InsertControlBeside(std::uint32_t siblingId, bool after,
                                            const NewControl& control, const char* what) {
    Node& sibling = *MutableControl(siblingId, what);
    // A top-level control has no parent whose list could take a sibling.
    if (!sibling.parent_) Fail(&sibling, "cannot insert a control beside the top-level control");
    Node& parent = *sibling.parent_;
    auto& children = parent.MutableChildren();
    auto it = std::find_if(children.begin(), children.end(),
                           [&](const auto& c) { return c.get() == &sibling; });
    // Counted among all the parent's children, properties included. With the sibling at 4, the new
    // control goes in at 4 to stand before it or at 5 to stand after it.
    const auto position = static_cast<std::size_t>(it - children.begin());
    return InsertControlAt(parent, after ? position + 1 : position, control);
}

std::uint32_t FormFile::InsertControlAfter(std::uint32_t siblingId, const NewControl& control) {
    return InsertControlBeside(siblingId, true, control, "InsertControlAfter");
}

std::uint32_t FormFile::InsertControlBefore(std::uint32_t siblingId, const NewControl& control) {
    return InsertControlBeside(siblingId, false, control, "InsertControlBefore");
}

// Gives several controls new names and indexes in one plan. Clashes are judged on the final state
// alone, so two array elements can swap Index 0 and 1, which one SetProperty after another would
// refuse. When a control is listed more than once, its last identity counts.
void FormFile::SetIdentities(const std::vector<Identity>& identities) {
    if (identities.empty()) return;  // the check below walks every control
    struct Change {
        Node* control;
        const Identity* identity;  // the last one given for the control
        Node* tabEntry;            // the SSTab line naming the control, found before any step
    };
    std::vector<Change> changes;
    for (const Identity& identity : identities) {
        Node* control = MutableControl(identity.id, "SetIdentities");
        // A name kept as the file has it needs no check; a new one must read back.
        if (identity.name != control->Name() && !ValidToken(identity.name, codePage_))
            Fail(control, "invalid control name '" + identity.name + "'");
        if (identity.index && (*identity.index < 0 || *identity.index > kMaxIndex))
            Fail(control, "Index must be a whole number from 0 to 32767, got '" +
                              std::to_string(*identity.index) + "'");
        auto same = std::find_if(changes.begin(), changes.end(),
                                 [&](const Change& c) { return c.control == control; });
        if (same != changes.end())
            same->identity = &identity;
        else
            changes.push_back({control, &identity, nullptr});
    }
    // The final state: every control's (name, index), with the changes applied.
    std::unordered_map<const Node*, const Identity*> changed;
    for (const Change& c : changes) changed.emplace(c.control, c.identity);
    std::map<std::pair<std::string, int>, const Node*> taken;
    // Controls that are not being changed take part as well, since a new identity may collide with
    // one of them. Controls without an Index are passed over, as they hold no place in an array.
    for (const Node* n : Controls()) {
        std::string name(n->Name());
        std::optional<int> index = n->Index();
        if (auto it = changed.find(n); it != changed.end())
            name = it->second->name, index = it->second->index;
        if (!index) continue;
        // The key folds the name, so spellings that differ only in case share one array. On a
        // clash the message gives the line of the control that took the number first.
        auto [it, fresh] = taken.emplace(std::make_pair(FoldKey(name, codePage_), *index), n);
        if (!fresh)
            Fail(n, "control array '" + name + "' would have Index " + std::to_string(*index) +
                        " twice (line " + std::to_string(LineOf(*it->second)) + ")");
    }
    for (Change& c : changes) {
        Node* tabs = c.control->parent_;
        if (!tabs || !IsSsTab(*tabs)) continue;
        std::string entry = TabEntryOf(c.control->Name(), c.control->Index());
        for (const auto& line : tabs->Children()) {
            auto slot = ParseTabSlot(*line);
            if (slot && !slot->enabled && EqualsNoCase(line->StringValue(), entry, codePage_)) {
                c.tabEntry = line.get();
                break;
            }
        }
    }
    EditPlan plan(*this);
    for (Change& c : changes) {
        Node& control = *c.control;
        const Identity& identity = *c.identity;
        if (control.Name() != identity.name) plan.RenameControl(control, identity.name);
        if (identity.index) {
            if (control.Index() != identity.index)
                plan.SetLine(control, "Index", std::to_string(*identity.index), std::nullopt);
        } else {
            // Every Index line is erased, not just the first: a second one left behind would
            // become the control's Index.
            for (const auto& n : control.Children())
                if (n->kind_ == NodeKind::Property && EqualsNoCase(n->Name(), "Index"))
                    plan.Erase(*n);
        }
    }
    for (Change& c : changes)
        if (c.tabEntry)
            plan.SetLine(*c.control->parent_, c.tabEntry, c.tabEntry->Name(),
                         QuoteString(TabEntryOf(c.identity->name, c.identity->index)),
                         std::nullopt);
    plan.Apply();
}

// Appends the control to the container's children, except that a control other than a menu goes
// before the first menu of the top-level control, which keeps the menus last.
std::uint32_t FormFile::InsertControlInto(std::uint32_t containerId, const NewControl& control) {
    Node& parent = *MutableControl(containerId, "InsertControlInto");
    std::size_t position = parent.Children().size();
    bool menu = EqualsNoCase(control.type, "VB.Menu");
    if (!parent.parent_ && !menu) {
        for (std::size_t i = 0; i < parent.Children().size(); ++i)
            if (parent.Children()[i]->IsMenu()) {
                position = i;
                break;
            }
    }
    return InsertControlAt(parent, position, control);
}

// Removes the control with everything inside it, and its slot in an SSTab parent. On request the
// TabIndex values of the remaining controls close up: if 3 and 5 are removed, 7 becomes 5, 4
// becomes 3 and 2 stays.
void FormFile::RemoveControl(std::uint32_t controlId, bool renumberTabIndexes) {
    Node& control = *MutableControl(controlId, "RemoveControl");
    if (!control.parent_) Fail(&control, "the top-level control cannot be removed");
    Node& parent = *control.parent_;
    std::vector<long long> removed;
    // Gathers the TabIndex of the control and of all controls nested in it, since they disappear
    // together.
    std::function<void(const Node&)> collect = [&](const Node& n) {
        if (auto t = TabIndexOf(n)) removed.push_back(*t);
        for (const auto& c : n.Children())
            if (c->IsControl()) collect(*c);
    };
    collect(control);
    EditPlan plan(*this);
    plan.Erase(control);
    if (IsSsTab(parent)) plan.RemoveTabEntry(parent, TabEntryOf(control.Name(), control.Index()));
    if (renumberTabIndexes) {
        for (const Node* other : Controls()) {
            bool inside = false;
            // Walks up from each control to see whether it lies in the removed part. Those must
            // get no step: the Erase is queued first, and a later step for one of their lines
            // would write to a node that is gone.
            for (const Node* n = other; n && !inside; n = n->parent_) inside = n == &control;
            auto t = inside ? std::nullopt : TabIndexOf(*other);
            if (!t) continue;
            // Counts strictly smaller values, so a control that shares its TabIndex with a removed
            // one is not shifted on that account.
            long long below =
                std::count_if(removed.begin(), removed.end(), [&](long long r) { return r < *t; });
            if (below > 0)
                plan.SetLine(*const_cast<Node*>(other), "TabIndex", std::to_string(*t - below),
                             std::nullopt);
        }
    }
    plan.Apply();
}

// One more than the highest TabIndex in use, or 0 when no control has a usable one. Gaps are not
// filled: 0, 1 and 5 give 6.
int FormFile::NextTabIndex() const {
    long long next = 0;
    for (const Node* n : Controls())
        if (auto t = TabIndexOf(*n)) next = std::max(next, *t + 1);
    return static_cast<int>(next);
}

// The text an SSTab line uses for a child: `Text1` alone, or `Text1(2)` for element 2 of a control
// array.
std::string FormFile::TabEntryOf(std::string_view name, std::optional<int> index) {
    std::string entry(name);
    if (index) entry += "(" + std::to_string(*index) + ")";
    return entry;
}

}  // namespace formfile
