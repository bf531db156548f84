#include "host/model/designer.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory_resource>
#include <set>
#include <unordered_map>

#include "host/model/control_classes.h"

namespace host {

using platform::Raise;
using platform::Ref;
using platform::Variant;

namespace {

constexpr std::int32_t kMaxIndex = 32767;
constexpr std::size_t kMaxNameLength = 40;
constexpr std::uint64_t kOrderStep = std::uint64_t{1} << 24;

[[noreturn]] void RaiseDisconnected() {
    Raise(kErrObjectDisconnected,
          "Automation error: the object invoked has disconnected from its clients");
}

unsigned char FoldAscii(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// Case-insensitive (ASCII) hashing, transparent so that lookups take a string_view. It
// folds every byte, trail bytes too, so that names equal under any code page hash alike;
// two that differ only in the case of a trail byte share a bucket, and NoCaseEqual tells
// them apart.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : s) {
            h ^= FoldAscii(static_cast<unsigned char>(c));
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return platform::EqualsNoCase(a, b);
    }
};

bool IsLetter(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c > 127;
}

// A VB identifier; bytes above 127 are letters, and a trail byte after one is part of that
// letter so that a double-byte character is never judged by its second half.
bool IsValidIdentifier(std::string_view name) noexcept {
    if (name.empty() || name.size() > kMaxNameLength) return false;
    if (!IsLetter(static_cast<unsigned char>(name[0]))) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c > 127) {
            if (i + 1 < name.size()) {
                auto t = static_cast<unsigned char>(name[i + 1]);
                if (t >= 0x40 && t <= 0x7E) ++i;
            }
            continue;
        }
        if (!(IsLetter(c) || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

bool SameValue(const Variant& a, const Variant& b) {
    if (a.Type() != b.Type()) return false;
    if (a.IsObject()) return a.ToObject() == b.ToObject();
    return a == b;
}

// The text of a name argument without copying a String variant.
std::string_view NameArgument(const Variant& v, std::string& buffer) {
    if (const auto* s = std::get_if<std::string>(&v.Raw())) return *s;
    buffer = v.ToString();
    return buffer;
}

const WizardBehaviour& DefaultBehaviour() {
    static const WizardBehaviour kDefault;
    return kDefault;
}

}  // namespace

namespace detail {

enum class SlotKind { Plain, Name, Index, TabIndex, ActivePage, FirstPage, LastPage };

class PropertySlot final : public platform::Property {
  public:
    PropertySlot(ControlNode* node, std::string name, Variant value, SlotKind kind, PropType type,
                 bool implicit)
        : node_(node),
          kind_(kind),
          type_(type),
          implicit_(implicit),
          name_(std::move(name)),
          value_(std::move(value)) {}

    std::string Name() const override { return name_; }
    Variant Value() const override;
    void SetValue(const Variant& value) override;

    // A read touches the first few members only.
    ControlNode* node_;
    SlotKind kind_;
    PropType type_;
    bool implicit_;
    bool changed_ = false;
    std::string name_;
    Variant value_;  // not used for Name, Index and the derived ones
};

// All the model's logic, in one place with access to the nodes and the designer.
struct NodeAccess {
    using Node = ControlNode;

    struct ByOrder {
        bool operator()(const Node* a, const Node* b) const noexcept {
            return a->order_ < b->order_;
        }
    };

    struct Group {
        explicit Group(std::pmr::memory_resource* memory)
            : byIndex(memory), indexes(memory), inOrder(memory) {}
        Node* plain = nullptr;                                 // the control of that name, no array
        std::pmr::unordered_map<std::int32_t, Node*> byIndex;  // the array's members
        std::pmr::set<std::int32_t> indexes;
        std::pmr::set<Node*, ByOrder> inOrder;  // every member, in file order
    };

    static Ref<Node> RefOf(Node* n) {
        return std::static_pointer_cast<Node>(n->shared_from_this());
    }

    static Ref<Designer> Live(const Node* n) {
        if (n->removed_) RaiseDisconnected();
        auto d = n->designer_.lock();
        if (!d) RaiseDisconnected();
        return d;
    }

    static const ControlClass* ClassOf(const Node* n) noexcept {
        return static_cast<const ControlClass*>(n->classInfo_);
    }
    static bool IsWizard(const Node* n) noexcept {
        auto* c = ClassOf(n);
        return c && c->wizard;
    }
    static bool IsMenu(const Node* n) noexcept {
        auto* c = ClassOf(n);
        return c && c->menu;
    }

    // ---- Tree and file order.

    static Node* LastDescendant(Node* n) noexcept {
        while (n->lastChild_) n = n->lastChild_;
        return n;
    }
    static Node* Next(Node* n) noexcept {
        if (n->firstChild_) return n->firstChild_;
        return After(n);
    }
    // The node after n and everything n holds.
    static Node* After(Node* n) noexcept {
        for (; n; n = n->parent_)
            if (n->nextSibling_) return n->nextSibling_;
        return nullptr;
    }

    static Node*& FirstOf(Designer& d, Node* parent) {
        return parent ? parent->firstChild_ : d.firstTop_;
    }
    static Node*& LastOf(Designer& d, Node* parent) {
        return parent ? parent->lastChild_ : d.lastTop_;
    }

    // Links node into parent's controls right after prev (first when prev is null).
    static void Link(Designer& d, Node* node, Node* parent, Node* prev) {
        node->parent_ = parent;
        node->prevSibling_ = prev;
        node->nextSibling_ = prev ? prev->nextSibling_ : FirstOf(d, parent);
        if (node->nextSibling_)
            node->nextSibling_->prevSibling_ = node;
        else
            LastOf(d, parent) = node;
        if (prev)
            prev->nextSibling_ = node;
        else
            FirstOf(d, parent) = node;
        AssignOrder(d, node);
    }

    static void Unlink(Designer& d, Node* node) {
        if (node->prevSibling_)
            node->prevSibling_->nextSibling_ = node->nextSibling_;
        else
            FirstOf(d, node->parent_) = node->nextSibling_;
        if (node->nextSibling_)
            node->nextSibling_->prevSibling_ = node->prevSibling_;
        else
            LastOf(d, node->parent_) = node->prevSibling_;
        node->prevSibling_ = node->nextSibling_ = nullptr;
        node->parent_ = nullptr;
    }

    // Order keys only ever grow in file order, so relabelling keeps every ordered set valid.
    static void AssignOrder(Designer& d, Node* node) {
        Node* pred = node->prevSibling_ ? LastDescendant(node->prevSibling_) : node->parent_;
        Node* succ = After(node);
        std::uint64_t lo = pred ? pred->order_ : 0;
        if (!succ) {
            if (lo <= std::numeric_limits<std::uint64_t>::max() - kOrderStep) {
                node->order_ = lo + kOrderStep;
                return;
            }
        } else if (succ->order_ > lo + 1) {
            node->order_ = lo + (succ->order_ - lo) / 2;
            return;
        }
        std::uint64_t key = 0;
        for (Node* n = d.firstTop_; n; n = Next(n)) n->order_ = (key += kOrderStep);
    }

    // ---- Lookups by name.

    static Group* FindGroup(Designer& d, std::string_view name);
    static void AddToGroup(Designer& d, Node* n);
    static void RemoveFromGroup(Designer& d, Node* n);
    static void Attach(Designer& d, const Ref<Node>& node, Node* parent, Node* prev);

    // ---- Properties.

    static const std::vector<std::unique_ptr<PropertySlot>>& Props(const Node* n) noexcept {
        return n->properties_;
    }
    static PropertySlot* Slot(const Node* n, std::string_view name) noexcept {
        // A control has at most one slot of each name (a repeat is dropped when it is built).
        if (platform::EqualsNoCase(name, "Name")) return n->nameSlot_;
        if (platform::EqualsNoCase(name, "Index")) return n->indexSlot_;
        for (const auto& s : n->properties_)
            if (platform::EqualsNoCase(s->name_, name)) return s.get();
        return nullptr;
    }
    static PropertySlot* SlotOf(const Node* n, SlotKind kind) noexcept {
        if (kind == SlotKind::Name) return n->nameSlot_;
        if (kind == SlotKind::Index) return n->indexSlot_;
        for (const auto& s : n->properties_)
            if (s->kind_ == kind) return s.get();
        return nullptr;
    }
    static bool Listed(const PropertySlot& s) noexcept {
        return s.kind_ != SlotKind::Index || s.node_->index_.has_value();
    }
    static Variant Read(const PropertySlot& s);
    // Which of the two a KeyProperty is follows from where it lies in its control.
    static bool IsIndex(const KeyProperty& p) noexcept { return &p == &p.node_->indexProperty_; }
    static PropertySlot* KeySlot(const KeyProperty& p) noexcept {
        return IsIndex(p) ? p.node_->indexSlot_ : p.node_->nameSlot_;
    }
    // What Properties.Item gives: Name and Index as the control's own objects (every control
    // has both: the builder and Add make them), any other property as its slot.
    static platform::Property* PropertyOf(Node* n, std::string_view name) {
        if (platform::EqualsNoCase(name, "Name")) return &n->nameProperty_;
        if (platform::EqualsNoCase(name, "Index")) return &n->indexProperty_;
        if (auto* s = Slot(n, name)) return s;
        Raise(platform::kErrSubscriptOutOfRange);
    }
    static Variant ReadKey(const KeyProperty& p) {
        const Node* n = p.node_;
        if (!IsIndex(p)) return Variant(n->name_);
        return n->index_ ? Variant(*n->index_) : Variant();
    }
    static void Write(PropertySlot& s, const Variant& value);
    static bool Apply(Designer& d, PropertySlot& s, const Variant& value);
    static void Store(PropertySlot& s, Variant value) {
        if (!SameValue(s.value_, value)) {
            s.value_ = std::move(value);
            s.changed_ = true;
        }
    }
    static bool WriteName(Designer& d, PropertySlot& s, const Variant& value);
    static bool WriteIndex(Designer& d, PropertySlot& s, const Variant& value);
    static void WriteTabIndex(Designer& d, PropertySlot& s, const Variant& value);
    static void KeepExtent(Node* n, std::string_view extent, std::int32_t twips);

    // ---- The wizard control.

    static const WizardBehaviour& BehaviourOf(const Designer& d, const Node* wizard) {
        if (wizard->behaviour_) return *wizard->behaviour_;
        if (d.wizardBehaviour_) return *d.wizardBehaviour_;
        return DefaultBehaviour();
    }
    static WizardBehaviour::Range DerivedRange(Designer& d, const Node* wizard);
    static WizardBehaviour::Range ReportedRange(Designer& d, const Node* wizard) {
        return BehaviourOf(d, wizard).Pages(DerivedRange(d, wizard));
    }

    // ---- Building nodes.

    static Ref<Node> NewNode(Designer& d, std::string_view progId, std::string_view name,
                             std::optional<std::int32_t> index, std::uint64_t sourceId);
    static void AddSlot(Node* n, std::string name, Variant value, bool implicit);
    static void PlaceIndexSlot(Node* n);

    static Node* Own(Designer& d, const Ref<platform::VBControl>& control);
    static std::string DefaultName(Designer& d, std::string_view base);
    static void ClearLinks(Node* n) {
        n->parent_ = n->firstChild_ = n->lastChild_ = n->prevSibling_ = n->nextSibling_ = nullptr;
    }

    static Ref<Node> First(Designer& d) { return d.firstTop_ ? RefOf(d.firstTop_) : nullptr; }
    static Ref<Node> Successor(const Ref<Node>& current);
    static Ref<Node> Item(Designer& d, const Variant& name, const Variant& index);
    static std::vector<std::int32_t> ArrayIndexes(Designer& d, std::string_view name);

    static Ref<Node> AddDesignTime(Designer& d, std::string_view progId,
                                   const Ref<platform::VBControl>& relative, bool container);
    static void RemoveDesignTime(Designer& d, const Ref<platform::VBControl>& control);
};

using Node = ControlNode;

}  // namespace detail

using detail::NodeAccess;
using detail::PropertySlot;
using detail::SlotKind;
using Node = ControlNode;

struct Designer::Index {
    // The groups' entries come from one pool, so that entries made one after another lie side
    // by side, not each between the blocks of its control: a press reads an array's indexes
    // and members in a row.
    std::pmr::unsynchronized_pool_resource memory;
    std::unordered_map<std::string, NodeAccess::Group, NoCaseHash, NoCaseEqual> groups;
    std::set<Node*, NodeAccess::ByOrder> wizards;   // in file order
    std::set<Node*, NodeAccess::ByOrder> topMenus;  // top-level menus, in file order
    std::size_t tabCount = 0;                       // controls that have a TabIndex
};

namespace detail {

// ---------------------------------------------------------------------------------------
// Lookups by name

NodeAccess::Group* NodeAccess::FindGroup(Designer& d, std::string_view name) {
    auto it = d.index_->groups.find(name);
    return it == d.index_->groups.end() ? nullptr : &it->second;
}

void NodeAccess::AddToGroup(Designer& d, Node* n) {
    auto it = d.index_->groups.find(std::string_view(n->name_));
    if (it == d.index_->groups.end())
        it = d.index_->groups.emplace(n->name_, Group(&d.index_->memory)).first;
    Group& g = it->second;
    if (n->index_) {
        g.byIndex.emplace(*n->index_, n);
        g.indexes.insert(*n->index_);
    } else {
        g.plain = n;
    }
    g.inOrder.insert(n);
}

void NodeAccess::RemoveFromGroup(Designer& d, Node* n) {
    auto it = d.index_->groups.find(std::string_view(n->name_));
    if (it == d.index_->groups.end()) return;
    Group& g = it->second;
    if (n->index_) {
        g.byIndex.erase(*n->index_);
        g.indexes.erase(*n->index_);
    } else if (g.plain == n) {
        g.plain = nullptr;
    }
    g.inOrder.erase(n);
    if (g.inOrder.empty()) d.index_->groups.erase(it);
}

void NodeAccess::Attach(Designer& d, const Ref<Node>& node, Node* parent, Node* prev) {
    Link(d, node.get(), parent, prev);
    AddToGroup(d, node.get());
    if (IsWizard(node.get())) d.index_->wizards.insert(node.get());
    if (IsMenu(node.get()) && !parent) d.index_->topMenus.insert(node.get());
    if (SlotOf(node.get(), SlotKind::TabIndex)) ++d.index_->tabCount;
    node->slot_ = d.attached_.size();
    d.attached_.push_back(node);
}

// ---------------------------------------------------------------------------------------
// Properties

Variant NodeAccess::Read(const PropertySlot& s) {
    const Node* n = s.node_;
    switch (s.kind_) {
        case SlotKind::Name:
            return ReadKey(n->nameProperty_);
        case SlotKind::Index:
            return ReadKey(n->indexProperty_);
        case SlotKind::FirstPage:
        case SlotKind::LastPage: {
            auto d = n->designer_.lock();
            if (!d || n->removed_) return s.value_;
            auto range = ReportedRange(*d, n);
            return Variant(s.kind_ == SlotKind::FirstPage ? range.first : range.last);
        }
        default:
            return s.value_;
    }
}

void NodeAccess::Write(PropertySlot& s, const Variant& given) {
    Node* n = s.node_;
    auto d = Live(n);
    const std::string oldName = n->name_;
    const std::int32_t oldIndex = n->index_.value_or(-1);
    Variant value = given.IsObject() ? Variant() : given;
    bool renamed = false;
    try {
        if (given.IsObject()) {
            auto object = given.ToObject();
            if (!object) Raise(platform::kErrObjectVariableNotSet);
            auto property = std::dynamic_pointer_cast<platform::Property>(object);
            if (!property) Raise(platform::kErrTypeMismatch);
            value = property->Value();
            if (value.IsObject()) Raise(platform::kErrTypeMismatch);
        }
        renamed = Apply(*d, s, value);
    } catch (const platform::VbError& e) {
        d->log_.push_back(
            {LogEntry::Kind::Refused, oldName, oldIndex, s.name_, value, {}, e.Number()});
        throw;
    }
    d->log_.push_back({LogEntry::Kind::Write, oldName, oldIndex, s.name_, value, {}, 0});
    if (renamed) {
        auto self = RefOf(n);
        d->sinks_.Fire(
            [&](platform::ControlsEventsSink& sink) { sink.ItemRenamed(self, oldName, oldIndex); });
    }
}

bool NodeAccess::Apply(Designer& d, PropertySlot& s, const Variant& value) {
    switch (s.kind_) {
        case SlotKind::Name:
            return WriteName(d, s, value);
        case SlotKind::Index:
            return WriteIndex(d, s, value);
        case SlotKind::TabIndex:
            WriteTabIndex(d, s, value);
            return false;
        case SlotKind::FirstPage:
        case SlotKind::LastPage:
            Raise(platform::kErrReadOnlyProperty);
        case SlotKind::ActivePage: {
            const std::int32_t requested = value.ToLong();
            const auto range = ReportedRange(d, s.node_);
            Store(s, Variant(BehaviourOf(d, s.node_).TakeActivePage(requested, range)));
            return false;
        }
        case SlotKind::Plain:
            break;
    }
    Variant stored;
    switch (s.type_) {
        case PropType::Long:
            stored = Variant(value.ToLong());
            break;
        case PropType::String:
            stored = Variant(value.ToString());
            break;
        case PropType::Boolean:
            stored = Variant(value.ToBool());
            break;
        case PropType::Any:
            stored = value;
            break;
    }
    // A form file holds a string value on one line; VB keeps a text with line breaks in the
    // .frx, which the host never writes. Refused here, at the write, rather than at the save.
    if (stored.Type() == platform::VarType::String &&
        stored.ToString().find_first_of("\r\n") != std::string::npos)
        Raise(platform::kErrInvalidPropertyValue);
    const bool width = platform::EqualsNoCase(s.name_, "Width");
    const bool height = !width && platform::EqualsNoCase(s.name_, "Height");
    if ((width || height) && stored.IsNumeric() && stored.ToDouble() < 0)
        Raise(platform::kErrInvalidPropertyValue);
    Store(s, stored);
    if ((width || height) && stored.IsNumeric())
        KeepExtent(s.node_, width ? "_ExtentX" : "_ExtentY", stored.ToLong());
    return false;
}

void NodeAccess::KeepExtent(Node* n, std::string_view extent, std::int32_t twips) {
    if (auto* e = Slot(n, extent)) Store(*e, Variant(TwipsToHimetric(twips)));
}

bool NodeAccess::WriteName(Designer& d, PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    std::string name = value.ToString();
    if (!IsValidIdentifier(name)) Raise(platform::kErrInvalidPropertyValue);
    if (platform::EqualsNoCase(name, n->name_)) {
        if (name == n->name_) return false;
        // Same control, other spelling: the group's key compares without case.
        n->name_ = std::move(name);
        s.changed_ = true;
        return true;
    }
    std::optional<std::int32_t> index = n->index_;
    if (Group* g = FindGroup(d, name)) {
        if (g->plain) Raise(platform::kErrAmbiguousName);
        const std::int32_t highest = *g->indexes.rbegin();
        if (highest >= kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
        index = highest + 1;
    }
    RemoveFromGroup(d, n);
    n->name_ = std::move(name);
    const bool indexChanged = index != n->index_;
    n->index_ = index;
    AddToGroup(d, n);
    s.changed_ = true;
    if (indexChanged)
        if (auto* slot = SlotOf(n, SlotKind::Index)) slot->changed_ = true;
    return true;
}

bool NodeAccess::WriteIndex(Designer& d, PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    const std::int32_t index = value.ToLong();
    if (index < 0 || index > kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
    if (n->index_ == index) return false;
    Group* g = FindGroup(d, n->name_);
    if (g && g->byIndex.contains(index)) Raise(platform::kErrInvalidPropertyValue);
    RemoveFromGroup(d, n);
    n->index_ = index;
    AddToGroup(d, n);
    s.changed_ = true;
    return true;
}

// VB's TabIndex: the control moves to that place in the tab order and the controls between
// its old and new place close up behind it, so the numbers stay 0..n-1.
void NodeAccess::WriteTabIndex(Designer& d, PropertySlot& s, const Variant& value) {
    std::int32_t wanted = value.ToLong();
    if (wanted < 0) Raise(platform::kErrInvalidPropertyValue);
    const auto count = static_cast<std::int32_t>(d.index_->tabCount);
    wanted = std::min(wanted, std::max(count - 1, 0));
    const std::int32_t old = s.value_.IsNumeric() ? s.value_.ToLong() : wanted;
    if (wanted != old) {
        for (const auto& other : d.attached_) {
            auto* t = SlotOf(other.get(), SlotKind::TabIndex);
            if (!t || t == &s || !t->value_.IsNumeric()) continue;
            const std::int32_t v = t->value_.ToLong();
            if (wanted < old && v >= wanted && v < old) Store(*t, Variant(v + 1));
            if (wanted > old && v > old && v <= wanted) Store(*t, Variant(v - 1));
        }
    }
    Store(s, Variant(wanted));
}

// ---------------------------------------------------------------------------------------
// The wizard control

WizardBehaviour::Range NodeAccess::DerivedRange(Designer& d, const Node* wizard) {
    WizardBehaviour::Range range;
    auto* pc = Slot(wizard, "PageControl");
    if (!pc || pc->value_.IsObject()) return range;
    const std::string pageControl = pc->value_.ToString();
    Group* g = pageControl.empty() ? nullptr : FindGroup(d, pageControl);
    if (!g) return range;
    // The group holds every spelling of the name, as Item finds them all: so does the wizard.
    if (g->indexes.empty()) return range;
    range.any = true;
    range.first = *g->indexes.begin();
    range.last = *g->indexes.rbegin();
    return range;
}

// ---------------------------------------------------------------------------------------
// Building nodes

Ref<Node> NodeAccess::NewNode(Designer& d, std::string_view progId, std::string_view name,
                              std::optional<std::int32_t> index, std::uint64_t sourceId) {
    // The node and its count in one block: a walk touches both at every control.
    auto n = std::make_shared<Node>(Node::Key());
    n->designer_ = std::static_pointer_cast<Designer>(d.shared_from_this());
    n->progId_ = std::string(progId);
    n->name_ = std::string(name);
    n->index_ = index;
    n->sourceId_ = sourceId;
    n->classInfo_ = FindControlClass(progId);
    return n;
}

void NodeAccess::AddSlot(Node* n, std::string name, Variant value, bool implicit) {
    SlotKind kind = SlotKind::Plain;
    PropType type = PropType::Any;
    if (platform::EqualsNoCase(name, "Name")) {
        kind = SlotKind::Name;
    } else if (platform::EqualsNoCase(name, "Index")) {
        kind = SlotKind::Index;
    } else if (platform::EqualsNoCase(name, "TabIndex")) {
        kind = SlotKind::TabIndex;
        type = PropType::Long;
    }
    if (const auto* c = ClassOf(n)) {
        if (const auto* def = c->Find(name)) {
            type = def->type;
            switch (def->role) {
                case PropRole::ActivePage:
                    kind = SlotKind::ActivePage;
                    break;
                case PropRole::FirstPage:
                    kind = SlotKind::FirstPage;
                    break;
                case PropRole::LastPage:
                    kind = SlotKind::LastPage;
                    break;
                default:
                    break;
            }
        }
    }
    if (kind == SlotKind::Name || kind == SlotKind::Index || kind == SlotKind::FirstPage ||
        kind == SlotKind::LastPage)
        value = Variant();
    n->properties_.push_back(
        std::make_unique<PropertySlot>(n, std::move(name), std::move(value), kind, type, implicit));
    if (kind == SlotKind::Name && !n->nameSlot_) n->nameSlot_ = n->properties_.back().get();
    if (kind == SlotKind::Index && !n->indexSlot_) n->indexSlot_ = n->properties_.back().get();
}

// Index is listed where VB writes it, after Height (alphabetical for every class's extender).
void NodeAccess::PlaceIndexSlot(Node* n) {
    auto& props = n->properties_;
    auto at = std::find_if(props.begin(), props.end(), [](const auto& s) {
        return platform::EqualsNoCase(s->name_, "Height");
    });
    if (at == props.end())
        at = std::find_if(props.begin(), props.end(),
                          [](const auto& s) { return s->kind_ == SlotKind::Name; });
    if (at != props.end()) ++at;
    auto slot = std::make_unique<PropertySlot>(n, "Index", Variant(), SlotKind::Index,
                                               PropType::Long, false);
    n->indexSlot_ = slot.get();
    props.insert(at, std::move(slot));
}

Node* NodeAccess::Own(Designer& d, const Ref<platform::VBControl>& control) {
    if (!control) Raise(platform::kErrObjectVariableNotSet);
    auto* n = dynamic_cast<Node*>(control.get());
    if (!n || n->designer_.lock().get() != &d) Raise(platform::kErrInvalidProcedureCall);
    if (n->removed_) RaiseDisconnected();
    return n;
}

std::string NodeAccess::DefaultName(Designer& d, std::string_view base) {
    for (std::int32_t number = 1;; ++number) {
        std::string candidate = std::string(base) + std::to_string(number);
        if (!FindGroup(d, candidate)) return candidate;
    }
}

Ref<Node> NodeAccess::AddDesignTime(Designer& d, std::string_view progId,
                                    const Ref<platform::VBControl>& relative, bool container) {
    const ControlClass* cls = FindControlClass(progId);
    const Node* model = nullptr;  // a control of a class the host has no table for
    if (!cls) {
        for (Node* m = d.firstTop_; m && !model; m = Next(m))
            if (platform::EqualsNoCase(m->progId_, progId)) model = m;
        if (!model) Raise(platform::kErrCannotCreateObject);
    }
    const bool menu = cls && cls->menu;

    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* wizard = nullptr;
    if (relative) {
        Node* rel = Own(d, relative);
        if (container) {
            const ControlClass* relClass = ClassOf(rel);
            if (relClass && (!relClass->container || relClass->menu != menu))
                Raise(platform::kErrInvalidProcedureCall);
            parent = rel;
            prev = rel->lastChild_;
        } else {
            parent = rel->parent_;
            prev = rel;
        }
    } else if (cls && cls->page && !d.index_->wizards.empty()) {
        wizard = *d.index_->wizards.begin();
        parent = wizard;
        prev = wizard->lastChild_;
    } else if (!menu && !d.index_->topMenus.empty()) {
        prev = (*d.index_->topMenus.begin())->prevSibling_;
    } else {
        prev = d.lastTop_;
    }

    const std::string_view typeToken = cls ? cls->progId : std::string_view(model->progId_);
    const auto dot = typeToken.rfind('.');
    const std::string name =
        DefaultName(d, dot == std::string_view::npos ? typeToken : typeToken.substr(dot + 1));
    Ref<Node> n = NewNode(d, typeToken, name, std::nullopt, 0);
    n->added_ = true;
    AddSlot(n.get(), "Name", Variant(), false);
    if (cls) {
        for (const auto& def : cls->properties) {
            Variant value = def.defaultValue;
            if (def.name == cls->nameProperty) value = Variant(name);
            const bool implicit = def.omittedAtDefault && def.name != cls->nameProperty;
            AddSlot(n.get(), std::string(def.name), std::move(value), implicit);
        }
    } else {
        for (const auto& s : model->properties_)
            if (s->kind_ != SlotKind::Name && s->kind_ != SlotKind::Index)
                AddSlot(n.get(), s->name_, Read(*s), s->implicit_);
    }
    PlaceIndexSlot(n.get());
    if (auto* tab = SlotOf(n.get(), SlotKind::TabIndex))
        tab->value_ = Variant(static_cast<std::int32_t>(d.index_->tabCount));
    if (wizard) {
        const auto set = [&](std::string_view prop, const Variant& v) {
            if (auto* s = Slot(n.get(), prop)) s->value_ = v;
        };
        set("Left", Variant(std::int32_t{0}));
        set("Top", Variant(std::int32_t{0}));
        for (std::string_view prop : {"Width", "Height"})
            if (auto* w = Slot(wizard, prop)) set(prop, Read(*w));
    }
    if (auto* w = Slot(n.get(), "Width"); w && w->value_.IsNumeric())
        if (auto* e = Slot(n.get(), "_ExtentX"))
            e->value_ = Variant(TwipsToHimetric(w->value_.ToLong()));
    if (auto* h = Slot(n.get(), "Height"); h && h->value_.IsNumeric())
        if (auto* e = Slot(n.get(), "_ExtentY"))
            e->value_ = Variant(TwipsToHimetric(h->value_.ToLong()));

    Attach(d, n, parent, prev);
    d.log_.push_back({LogEntry::Kind::Added, name, -1, {}, Variant(), n->progId_, 0});
    d.sinks_.Fire([&](platform::ControlsEventsSink& sink) { sink.ItemAdded(n); });
    return n;
}

void NodeAccess::RemoveDesignTime(Designer& d, const Ref<platform::VBControl>& control) {
    Node* root = Own(d, control);
    Ref<Node> keep = RefOf(root);
    std::vector<Node*> gone;  // the subtree, depth first
    for (Node* n = root; n;) {
        gone.push_back(n);
        if (n->firstChild_) {
            n = n->firstChild_;
            continue;
        }
        while (n != root && !n->nextSibling_) n = n->parent_;
        n = (n == root) ? nullptr : n->nextSibling_;
    }
    Node* follower = After(root);
    Ref<Node> resume = follower ? RefOf(follower) : nullptr;

    std::vector<std::int32_t> tabs;
    for (Node* n : gone) {
        RemoveFromGroup(d, n);
        d.index_->wizards.erase(n);
        d.index_->topMenus.erase(n);
        if (auto* t = SlotOf(n, SlotKind::TabIndex)) {
            --d.index_->tabCount;
            if (t->value_.IsNumeric()) tabs.push_back(t->value_.ToLong());
        }
    }
    Unlink(d, root);
    for (Node* n : gone) {
        n->removed_ = true;
        n->resumeAfter_ = resume;
        const std::size_t slot = n->slot_;
        Ref<Node> owned = std::move(d.attached_[slot]);
        if (slot + 1 != d.attached_.size()) {
            d.attached_[slot] = std::move(d.attached_.back());
            d.attached_[slot]->slot_ = slot;
        }
        d.attached_.pop_back();
        d.removed_.push_back(std::move(owned));
    }
    if (!tabs.empty()) {
        std::sort(tabs.begin(), tabs.end());
        for (const auto& other : d.attached_) {
            auto* t = SlotOf(other.get(), SlotKind::TabIndex);
            if (!t || !t->value_.IsNumeric()) continue;
            const std::int32_t v = t->value_.ToLong();
            const auto below = std::lower_bound(tabs.begin(), tabs.end(), v) - tabs.begin();
            if (below) Store(*t, Variant(v - static_cast<std::int32_t>(below)));
        }
    }
    d.log_.push_back({LogEntry::Kind::Removed,
                      root->name_,
                      root->index_.value_or(-1),
                      {},
                      Variant(),
                      root->progId_});
    d.sinks_.Fire([&](platform::ControlsEventsSink& sink) { sink.ItemRemoved(keep); });
}

Ref<Node> NodeAccess::Successor(const Ref<Node>& current) {
    if (!current->removed_) {
        Node* next = Next(current.get());
        return next ? RefOf(next) : nullptr;
    }
    Ref<Node> next = current->resumeAfter_.lock();
    while (next && next->removed_) next = next->resumeAfter_.lock();
    return next;
}

Ref<Node> NodeAccess::Item(Designer& d, const Variant& name, const Variant& index) {
    if (name.IsObject()) Raise(platform::kErrTypeMismatch);
    std::string buffer;
    Group* g = FindGroup(d, NameArgument(name, buffer));
    if (!g) Raise(platform::kErrSubscriptOutOfRange);
    if (index.IsEmpty()) return RefOf(g->plain ? g->plain : *g->inOrder.begin());
    const std::int32_t i = index.ToLong();
    auto it = g->byIndex.find(i);
    if (it == g->byIndex.end()) Raise(platform::kErrSubscriptOutOfRange);
    return RefOf(it->second);
}

// The group's own index: no walk, and the same answer as Item gives index by index.
std::vector<std::int32_t> NodeAccess::ArrayIndexes(Designer& d, std::string_view name) {
    Group* g = FindGroup(d, name);
    if (!g) return {};
    return std::vector<std::int32_t>(g->indexes.begin(), g->indexes.end());
}

// ---------------------------------------------------------------------------------------
// The platform objects

Variant PropertySlot::Value() const {
    NodeAccess::Live(node_);
    return NodeAccess::Read(*this);
}

void PropertySlot::SetValue(const Variant& value) {
    NodeAccess::Write(*this, value);
}

Ref<platform::Property> NodeProperties::Item(std::string_view name) {
    NodeAccess::Live(node_);
    return Ref<platform::Property>(NodeAccess::RefOf(node_), NodeAccess::PropertyOf(node_, name));
}

std::string KeyProperty::Name() const {
    return NodeAccess::KeySlot(*this)->name_;
}

Variant KeyProperty::Value() const {
    NodeAccess::Live(node_);
    return NodeAccess::ReadKey(*this);
}

void KeyProperty::SetValue(const Variant& value) {
    NodeAccess::Write(*NodeAccess::KeySlot(*this), value);
}

std::int32_t NodeProperties::Count() {
    NodeAccess::Live(node_);
    return static_cast<std::int32_t>(
        std::count_if(NodeAccess::Props(node_).begin(), NodeAccess::Props(node_).end(),
                      [](const auto& s) { return NodeAccess::Listed(*s); }));
}

Ref<platform::Property> NodeProperties::ItemAt(std::int32_t position) {
    NodeAccess::Live(node_);
    if (position >= 0)
        for (const auto& s : NodeAccess::Props(node_))
            if (NodeAccess::Listed(*s) && position-- == 0)
                return Ref<platform::Property>(NodeAccess::RefOf(node_), s.get());
    Raise(platform::kErrSubscriptOutOfRange);
}

}  // namespace detail

namespace {

// A walk that survives removals: standing on a removed control it goes on with the control
// that followed it when it was removed.
class ControlWalk final : public platform::ControlEnumerator {
  public:
    explicit ControlWalk(Ref<Designer> designer) : designer_(std::move(designer)) {}

    Ref<platform::VBControl> Next() override {
        if (!started_) {
            started_ = true;
            current_ = NodeAccess::First(*designer_);
        } else if (current_) {
            current_ = NodeAccess::Successor(current_);
        }
        return current_;
    }

  private:
    Ref<Designer> designer_;
    Ref<Node> current_;
    bool started_ = false;
};

class ControlsObject final : public platform::VBControls {
  public:
    explicit ControlsObject(Ref<Designer> designer) : designer_(std::move(designer)) {}

    std::int32_t Count() override { return static_cast<std::int32_t>(designer_->ControlCount()); }
    std::unique_ptr<platform::ControlEnumerator> NewEnum() override {
        return std::make_unique<ControlWalk>(designer_);
    }
    Ref<platform::VBControl> Item(const Variant& name, const Variant& index) override {
        return NodeAccess::Item(*designer_, name, index);
    }
    Ref<platform::VBControl> Add(std::string_view progId, const Ref<platform::VBControl>& relative,
                                 bool container) override {
        return NodeAccess::AddDesignTime(*designer_, progId, relative, container);
    }
    void Remove(const Ref<platform::VBControl>& control) override {
        NodeAccess::RemoveDesignTime(*designer_, control);
    }
    std::vector<std::int32_t> ArrayIndexes(std::string_view name) override {
        return NodeAccess::ArrayIndexes(*designer_, name);
    }

  private:
    Ref<Designer> designer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// ControlNode

ControlNode::ControlNode(Key) {}

ControlNode::~ControlNode() = default;

std::string ControlNode::ClassName() {
    NodeAccess::Live(this);
    return std::string(Class());
}

std::string ControlNode::ProgId() {
    NodeAccess::Live(this);
    return progId_;
}

Ref<platform::VBControls> ControlNode::Collection() {
    return NodeAccess::Live(this)->Controls();
}

Ref<platform::Properties> ControlNode::GetProperties() {
    NodeAccess::Live(this);
    return Ref<platform::Properties>(NodeAccess::RefOf(this), &propertiesObject_);
}

Ref<platform::VBControl> ControlNode::Container() {
    NodeAccess::Live(this);
    return parent_ ? NodeAccess::RefOf(parent_) : nullptr;
}

bool ControlNode::IsWizard() const noexcept {
    return NodeAccess::IsWizard(this);
}

bool ControlNode::IsWizardPage() const noexcept {
    auto* c = NodeAccess::ClassOf(this);
    return c && c->page;
}

std::string_view ControlNode::Class() const noexcept {
    std::string_view p = progId_;
    const auto dot = p.rfind('.');
    return dot == std::string_view::npos ? p : p.substr(dot + 1);
}

std::vector<PropertyInfo> ControlNode::PropertyInfos() const {
    std::vector<PropertyInfo> out;
    out.reserve(properties_.size());
    for (const auto& s : properties_)
        if (NodeAccess::Listed(*s))
            out.push_back({s->name_, NodeAccess::Read(*s), s->changed_, s->implicit_,
                           s->kind_ == SlotKind::FirstPage || s->kind_ == SlotKind::LastPage});
    return out;
}

std::optional<Variant> ControlNode::PropertyValue(std::string_view name) const {
    auto* s = NodeAccess::Slot(this, name);
    if (!s || !NodeAccess::Listed(*s)) return std::nullopt;
    return NodeAccess::Read(*s);
}

// ---------------------------------------------------------------------------------------
// Designer

Designer::Designer(std::string name, std::string typeToken)
    : name_(std::move(name)), typeToken_(std::move(typeToken)), index_(std::make_unique<Index>()) {}

Designer::~Designer() {
    // Controls still referenced elsewhere outlive the designer: leave them disconnected and
    // pointing at nothing that dies here.
    for (auto* list : {&attached_, &removed_})
        for (const auto& n : *list) {
            n->removed_ = true;
            NodeAccess::ClearLinks(n.get());
        }
}

Ref<Designer> Designer::Create(std::string name, std::string typeToken) {
    return Ref<Designer>(new Designer(std::move(name), std::move(typeToken)));
}

Ref<ControlNode> Designer::AddControl(std::string_view progId, std::string_view name,
                                      std::optional<std::int32_t> index,
                                      const Ref<platform::VBControl>& container,
                                      std::vector<std::pair<std::string, Variant>> properties,
                                      std::uint64_t sourceId) {
    Node* parent = container ? NodeAccess::Own(*this, container) : nullptr;
    if (index && (*index < 0 || *index > kMaxIndex)) Raise(platform::kErrInvalidPropertyValue);
    if (auto* g = NodeAccess::FindGroup(*this, name))
        if (!index || g->plain || g->byIndex.contains(*index)) Raise(platform::kErrAmbiguousName);

    Ref<Node> n = NodeAccess::NewNode(*this, progId, name, index, sourceId);
    bool hasName = false, hasIndex = false;
    for (auto& [propName, value] : properties) {
        if (NodeAccess::Slot(n.get(), propName)) continue;  // a repeat: the first one counts
        hasName = hasName || platform::EqualsNoCase(propName, "Name");
        hasIndex = hasIndex || platform::EqualsNoCase(propName, "Index");
        NodeAccess::AddSlot(n.get(), std::move(propName), std::move(value), false);
    }
    if (!hasName) {
        NodeAccess::AddSlot(n.get(), "Name", Variant(), false);
        std::rotate(n->properties_.begin(), n->properties_.end() - 1, n->properties_.end());
    }
    if (!hasIndex) NodeAccess::PlaceIndexSlot(n.get());
    if (const auto* cls = NodeAccess::ClassOf(n.get()))
        for (const auto& def : cls->properties) {
            // TabIndex and the extents are the file's to give: a default would break them.
            if (def.role == detail::PropRole::TabIndex || def.name.starts_with("_")) continue;
            if (!NodeAccess::Slot(n.get(), def.name))
                NodeAccess::AddSlot(n.get(), std::string(def.name), def.defaultValue, true);
        }
    NodeAccess::Attach(*this, n, parent, parent ? parent->lastChild_ : lastTop_);
    return n;
}

Ref<platform::VBControls> Designer::Controls() {
    if (auto c = controls_.lock()) return c;
    auto c =
        std::make_shared<ControlsObject>(std::static_pointer_cast<Designer>(shared_from_this()));
    controls_ = c;
    return c;
}

Variant Designer::Invoke(std::string_view member, platform::CallKind kind,
                         std::span<Variant> args) {
    if (platform::EqualsNoCase(member, "VBControls") && args.empty() &&
        (kind == platform::CallKind::PropertyGet || kind == platform::CallKind::Method))
        return Variant(Controls());
    return Object::Invoke(member, kind, args);
}

platform::Subscription Designer::AdviseControlEvents(platform::ControlsEventsSink* sink) {
    return sinks_.Add(sink);
}

void Designer::SetWizardBehaviour(std::shared_ptr<WizardBehaviour> behaviour) {
    wizardBehaviour_ = std::move(behaviour);
}

void Designer::SetWizardBehaviour(const Ref<platform::VBControl>& wizard,
                                  std::shared_ptr<WizardBehaviour> behaviour) {
    Node* n = NodeAccess::Own(*this, wizard);
    if (!NodeAccess::IsWizard(n)) Raise(platform::kErrInvalidProcedureCall);
    n->behaviour_ = std::move(behaviour);
}

const ControlNode* Designer::NextInFileOrder(const ControlNode* node) noexcept {
    return node ? NodeAccess::Next(const_cast<Node*>(node)) : nullptr;
}

void Designer::ForEachControl(
    const std::function<void(const ControlNode&, int depth)>& visit) const {
    int depth = 0;
    for (const Node* n = firstTop_; n;) {
        visit(*n, depth);
        if (n->firstChild_) {
            n = n->firstChild_;
            ++depth;
            continue;
        }
        while (n && !n->nextSibling_) {
            n = n->parent_;
            --depth;
        }
        if (n) n = n->nextSibling_;
    }
}

Ref<ControlNode> Designer::NodeOf(const Ref<platform::VBControl>& control) const {
    auto n = std::dynamic_pointer_cast<Node>(control);
    if (!n || n->designer_.lock().get() != this) return nullptr;
    return n;
}

void Designer::AcceptChanges() {
    for (const auto& n : attached_) {
        n->added_ = false;
        for (const auto& s : n->properties_) s->changed_ = false;
    }
    for (const auto& n : removed_) NodeAccess::ClearLinks(n.get());
    removed_.clear();
}

DesignerSnapshot Designer::TakeSnapshot() const {
    DesignerSnapshot snapshot;
    auto record = [](const Node& n) {
        DesignerSnapshot::Control c;
        c.progId = n.progId_;
        c.name = n.name_;
        c.index = n.index_;
        c.sourceId = n.sourceId_;
        c.added = n.added_;
        c.behaviour = n.behaviour_;
        return c;
    };
    std::map<const Node*, std::size_t> position;
    for (const Node* n = firstTop_; n; n = NodeAccess::Next(const_cast<Node*>(n))) {
        DesignerSnapshot::Control c = record(*n);
        if (n->parent_) c.container = position.at(n->parent_);
        // Every property, listed or not, so that the order comes back as it was.
        for (const auto& s : n->properties_)
            c.properties.push_back({s->name_, NodeAccess::Read(*s), s->changed_, s->implicit_});
        position.emplace(n, snapshot.controls_.size());
        snapshot.controls_.push_back(std::move(c));
    }
    for (const auto& n : removed_) snapshot.removed_.push_back(record(*n));
    return snapshot;
}

void Designer::Restore(const DesignerSnapshot& snapshot) {
    for (auto* list : {&attached_, &removed_}) {
        for (const auto& n : *list) {
            n->removed_ = true;
            NodeAccess::ClearLinks(n.get());
        }
        list->clear();
    }
    firstTop_ = lastTop_ = nullptr;
    index_ = std::make_unique<Index>();
    std::vector<Ref<Node>> built;
    built.reserve(snapshot.controls_.size());
    for (const auto& c : snapshot.controls_) {
        std::vector<std::pair<std::string, Variant>> properties;
        properties.reserve(c.properties.size());
        for (const auto& p : c.properties) properties.emplace_back(p.name, p.value);
        Ref<platform::VBControl> container;
        if (c.container) container = built.at(*c.container);
        Ref<Node> n =
            AddControl(c.progId, c.name, c.index, container, std::move(properties), c.sourceId);
        n->added_ = c.added;
        n->behaviour_ = c.behaviour;
        for (const auto& p : c.properties)
            if (auto* s = NodeAccess::Slot(n.get(), p.name)) {
                s->changed_ = p.changed;
                s->implicit_ = p.implicit;
            }
        built.push_back(std::move(n));
    }
    for (const auto& c : snapshot.removed_) {
        Ref<Node> n = NodeAccess::NewNode(*this, c.progId, c.name, c.index, c.sourceId);
        n->removed_ = true;
        removed_.push_back(std::move(n));
    }
}

void Designer::SetSourceId(const Ref<platform::VBControl>& control, std::uint64_t sourceId) {
    NodeAccess::Own(*this, control)->sourceId_ = sourceId;
}

}  // namespace host

namespace host {

std::optional<std::int32_t> LongPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    if (!value || value->IsObject()) return std::nullopt;
    try {
        return value->ToLong();
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
}

std::vector<const ControlNode*> WizardControlsOf(const Designer& designer) {
    std::vector<const ControlNode*> wizards;
    for (auto* node = designer.FirstTopLevel(); node; node = Designer::NextInFileOrder(node))
        if (node->IsWizard()) wizards.push_back(node);
    return wizards;
}

std::string StringPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    if (!value || value->IsObject()) return {};
    try {
        return value->ToString();
    } catch (const platform::VbError&) {
        return {};
    }
}

}  // namespace host
