#pragma once
// What the designer's own files share: the property slot and entries, the property store,
// the node access (tree, names, building, edits) over it, and the designer's index. Not for
// use outside src/host/model.
//
// Where each part lives:
//   control_tree.cpp    tree links and file order keys; the control's VBControl members
//   name_index.cpp      names and arrays: groups, lookups by name, Item, default names
//   property_store.cpp  PropertyStore: entries, packing, slots, reads, Properties
//   design_rules.cpp    VB's write rules (Name, Index, TabIndex, extents) and the wizard's
//                       range, declared in design_rules.h: no part of NodeAccess
//   design_edits.cpp    VBControls: design-time Add, Remove and the walk that survives them
//   designer.cpp        the designer's life: building, fixtures, snapshots, after a save
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/model/control_classes.h"
#include "host/model/designer.h"

namespace host::detail {

using platform::Raise;
using platform::Ref;
using platform::Variant;

inline constexpr std::int32_t kMaxIndex = 32767;

[[noreturn]] inline void RaiseDisconnected() {
    Raise(kErrObjectDisconnected,
          "Automation error: the object invoked has disconnected from its clients");
}

inline unsigned char FoldAscii(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// The names of controls and properties compared as VB compares them; most differ in size or
// in their first letter, or are spelled alike, which decide without the code page.
inline bool SameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    if (FoldAscii(static_cast<unsigned char>(a[0])) != FoldAscii(static_cast<unsigned char>(b[0])))
        return false;
    return platform::EqualsNoCase(a, b);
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
        return SameName(a, b);
    }
};

inline bool SameValue(const Variant& a, const Variant& b) {
    if (a.Type() != b.Type()) return false;
    if (a.IsObject()) return a.ToObject() == b.ToObject();
    return a == b;
}

inline const WizardBehaviour& DefaultBehaviour() {
    static const WizardBehaviour kDefault;
    return kDefault;
}

inline constexpr std::uint32_t kWideSourceId = UINT32_MAX;

// What few controls use: a removed control's place for a walk, a wizard's own behaviour, a
// file id beyond 32 bits.
struct NodeExtras {
    std::uint64_t sourceId = 0;
    std::weak_ptr<ControlNode> resumeAfter;  // a walk standing on a removed node goes on here
    std::shared_ptr<WizardBehaviour> behaviour;
};

// The process's one record of a ProgID as written.
const ControlType& TypeOf(std::string_view progId);

enum class SlotKind { Plain, Name, Index, TabIndex, ActivePage, FirstPage, LastPage };

class PropertySlot final : public platform::Property {
  public:
    PropertySlot(ControlNode* node, std::string name, Variant value, SlotKind kind, PropType type)
        : node_(node), kind_(kind), type_(type), name_(std::move(name)), value_(std::move(value)) {}

    std::string Name() const override { return name_; }
    Variant Value() const override;
    void SetValue(const Variant& value) override;

    // A read touches the first few members only.
    ControlNode* node_;
    SlotKind kind_;
    PropType type_;
    bool changed_ = false;
    std::string name_;
    Variant value_;  // not used for Name, Index and the derived ones
};

// A property of a control as the builder gave it. Its slot, the object the add-in reads and
// writes, is made on first use: a large form is opened, pressed and saved using the slots of
// a few of its controls. The class defaults a control was not given have no entry until a
// slot is made for one: they follow the given properties, in the class's order.
struct PropertyEntry {
    enum class Form : std::uint8_t {
        Text,     // the value as written (SourceProperty's forms first, in their order)
        Whole,    //
        Quoted,   //
        Default,  // the known class's default
        Key,      // Name or Index, which the control holds itself
    };
    // Small, as a form holds hundreds of thousands: the text as an offset from the name,
    // both in one line of the source.
    const char* name = nullptr;  // into the source, the class table, or the slot once made
    std::uint32_t nameSize = 0;
    std::int32_t textAt = 0;
    std::uint32_t textSize = 0;
    Form form = Form::Key;
    bool implicit = false;
    std::unique_ptr<PropertySlot> slot;

    std::string_view Name() const noexcept { return {name, nameSize}; }
    std::string_view Text() const noexcept { return {name + textAt, textSize}; }
};

// A property of a control built from a file as the designer keeps it while the control has
// no slot: in half the size of an entry, in one store of the designer for all its controls.
// A control's first slot gives it entries of its own, in the same order.
struct PackedEntry {
    const char* name = nullptr;  // into the source
    std::uint32_t textSize = 0;
    std::uint16_t textAt = 0;  // from the name
    std::uint8_t nameSize = 0;
    PropertyEntry::Form form = PropertyEntry::Form::Key;  // never Default

    std::string_view Name() const noexcept { return {name, nameSize}; }
    std::string_view Text() const noexcept { return {name + textAt, textSize}; }
};
static_assert(sizeof(PackedEntry) <= 16);

// A listed property: its entry (its own or packed), or a class default that has none yet.
struct PropertyRef {
    PropertyEntry* entry = nullptr;
    const PackedEntry* packed = nullptr;
    const PropDef* def = nullptr;
    explicit operator bool() const noexcept { return entry || packed || def; }
    std::string_view Name() const noexcept {
        return entry ? entry->Name() : packed ? packed->Name() : def->name;
    }
    bool Implicit() const noexcept { return entry ? entry->implicit : !packed; }
    // Given when the control was built (or made by a write), not a class default.
    bool Given() const noexcept {
        return packed || (entry && entry->form != PropertyEntry::Form::Default);
    }
};

// The property store: a control's entries, packed in the designer's blocks or its own, their
// slots made on first use, and the values read from the source's text. It knows how a value
// is kept, not what a write may do (design_rules.h). A friend of the control and the
// designer for their store's members.
struct PropertyStore {
    using Node = ControlNode;

    static const ControlClass* ClassOf(const Node* n) noexcept { return n->type_->known; }

    // The packed entries as stored. A control packed from a file's lines stores no Name or
    // Index it was not given: they are implied, listed where the builder places them.
    static constexpr std::uint16_t kImpliesName = 0x8000, kImpliesIndex = 0x4000;
    // Its packed TabIndex was renumbered in place, which counts as a changed mark.
    static constexpr std::uint16_t kTabRenumbered = 0x2000;
    static constexpr std::uint16_t kMaxPacked = 0x1FFF;
    static std::span<const PackedEntry> Packed(const Node* n) noexcept {
        return {n->packed_, static_cast<std::size_t>(n->packedCount_ & kMaxPacked)};
    }
    static constexpr PackedEntry kImpliedName{"Name", 0, 0, 4, PropertyEntry::Form::Key};
    static constexpr PackedEntry kImpliedIndex{"Index", 0, 0, 5, PropertyEntry::Form::Key};
    // Each packed entry in its listed order, the implied ones too, until visit returns true.
    template <typename Visit>
    static void ForEachPacked(const Node* n, const Visit& visit) {
        const auto stored = Packed(n);
        const bool name = n->packedCount_ & kImpliesName;
        bool index = n->packedCount_ & kImpliesIndex;  // still to be listed
        // After the first Height, else after the Name.
        bool afterHeight = false;
        if (index)
            for (const auto& e : stored) afterHeight = afterHeight || SameName(e.Name(), "Height");
        if (name) {
            if (visit(kImpliedName)) return;
            if (index && !afterHeight) {
                index = false;
                if (visit(kImpliedIndex)) return;
            }
        }
        for (const auto& e : stored) {
            if (visit(e)) return;
            if (index && SameName(e.Name(), afterHeight ? "Height" : "Name")) {
                index = false;
                if (visit(kImpliedIndex)) return;
            }
        }
        if (index) visit(kImpliedIndex);
    }
    // A control's own entries, made on first use.
    static std::vector<PropertyEntry>& Own(const Node* n) {
        if (!n->properties_) n->properties_ = std::make_unique<std::vector<PropertyEntry>>();
        return *n->properties_;
    }
    static std::span<PropertyEntry> Given(const Node* n) noexcept {
        if (!n->properties_) return {};
        return *n->properties_;
    }
    // A control has at most one entry of each name (a repeat is dropped when it is built).
    static PropertyRef Entry(const Node* n, std::string_view name) noexcept {
        if ((n->packedCount_ & kImpliesName) && SameName(name, "Name"))
            return {nullptr, &kImpliedName, nullptr};
        if ((n->packedCount_ & kImpliesIndex) && SameName(name, "Index"))
            return {nullptr, &kImpliedIndex, nullptr};
        for (const auto& e : Packed(n))
            if (SameName(e.Name(), name)) return {nullptr, &e, nullptr};
        for (auto& e : Given(n))
            if (SameName(e.Name(), name)) return {&e, nullptr, nullptr};
        return {};
    }
    // Its own entries for a control that has packed ones, in their order.
    static void Unpack(const Node* n);
    // Moves a control's entries into the designer's store when none has a slot and each fits.
    static void Pack(Designer& d, Node* n);
    // Packs the entries a control is built with straight from the file's lines, as the
    // builder would list them; false, with nothing done, when one does not fit.
    static bool PackFromSource(Designer& d, Node* n, std::span<const SourceProperty> given);
    // Room for count entries in the store's last block.
    static PackedEntry* PackedRoom(Designer& d, std::size_t count);
    // The class defaults a control holds without being given them: every property of its
    // class but TabIndex and the extents, which are the file's to give.
    static bool TakesDefault(const PropDef& def) noexcept {
        return def.role != PropRole::TabIndex && !def.name.starts_with("_");
    }
    static PropertyRef Find(const Node* n, std::string_view name) noexcept {
        if (auto e = Entry(n, name)) return e;
        if (const auto* c = ClassOf(n))
            if (const auto* def = c->Find(name); def && TakesDefault(*def))
                return {nullptr, nullptr, def};
        return {};
    }
    // Every property in its listed order, Index too while it is not listed.
    template <typename Visit>
    static void ForEachProperty(const Node* n, const Visit& visit) {
        ForEachPacked(n, [&](const PackedEntry& e) {
            visit(PropertyRef{nullptr, &e, nullptr});
            return false;
        });
        for (auto& e : Given(n))
            if (e.form != PropertyEntry::Form::Default) visit(PropertyRef{&e, nullptr, nullptr});
        const auto* c = ClassOf(n);
        if (!c) return;
        for (const auto& def : c->properties) {
            if (!TakesDefault(def)) continue;
            PropertyRef e = Entry(n, def.name);
            if (e.Given()) continue;
            visit(e ? e : PropertyRef{nullptr, nullptr, &def});
        }
    }
    // The entry's slot, made on first use from what the builder gave.
    static PropertySlot& Make(const Node* n, PropertyEntry& e);
    static PropertySlot& Make(const Node* n, const PropertyRef& p);
    static PropertySlot* Slot(const Node* n, std::string_view name) {
        auto p = Find(n, name);
        return p ? &Make(n, p) : nullptr;
    }
    // What the property holds now, without making its slot where that can be helped.
    static Variant ValueOf(const Node* n, const PropertyEntry& e);
    static Variant ValueOf(const Node* n, const PropertyRef& p);
    static Variant ValueOf(const Node* n, std::string_view name, PropertyEntry::Form form,
                           std::string_view text);
    static SlotKind KindOf(const Node* n, std::string_view name, PropType* type = nullptr);
    static Variant DerivedPage(const Node* n, SlotKind kind);
    static bool Listed(const Node* n, const PropertyRef& p) noexcept {
        return n->index_.has_value() || !platform::EqualsNoCase(p.Name(), "Index");
    }
    static bool Changed(const PropertyEntry& e) noexcept { return e.slot && e.slot->changed_; }
    static bool Changed(const Node* n, const PropertyRef& p) noexcept {
        if (p.entry) return Changed(*p.entry);
        return p.packed && (n->packedCount_ & kTabRenumbered) &&
               SameName(p.packed->Name(), "TabIndex");
    }
    /// Gives a control that has no slots yet a new TabIndex without making any: the packed
    /// entry is pointed at a copy of its name followed by the number, in the designer's own
    /// store. A removal renumbers every control after the ones that went, and slots for all
    /// of them cost several times the form's size. False when the entry cannot take it.
    static bool RenumberPacked(Designer& d, const Node* n, const PackedEntry& e,
                               std::int32_t value);
    static Variant Read(const PropertySlot& s);
    // Which of the two a KeyProperty is follows from where it lies in its control.
    static bool IsIndex(const KeyProperty& p) noexcept { return &p == &p.node_->indexProperty_; }
    static PropertyRef KeyEntry(const KeyProperty& p) noexcept {
        // The builder and Add give every control both.
        return Entry(p.node_, IsIndex(p) ? "Index" : "Name");
    }
    static PropertySlot& KeySlot(const KeyProperty& p) { return Make(p.node_, KeyEntry(p)); }
    // What Properties.Item gives: Name and Index as the control's own objects, any other
    // property as its slot.
    static platform::Property* PropertyOf(Node* n, std::string_view name) {
        if (platform::EqualsNoCase(name, "Name")) return &n->nameProperty_;
        if (platform::EqualsNoCase(name, "Index")) return &n->indexProperty_;
        if (auto* s = Slot(n, name)) return s;
        Raise(platform::kErrSubscriptOutOfRange);
    }
    static Variant ReadKey(const Node* n, bool index) {
        if (!index) return Variant(n->name_);
        return n->index_ ? Variant(*n->index_) : Variant();
    }
    static void Store(PropertySlot& s, Variant value) {
        if (!SameValue(s.value_, value)) {
            s.value_ = std::move(value);
            s.changed_ = true;
        }
    }

    // ---- Building a control's entries.

    // A slot made at once, with its value.
    static void AddSlot(Node* n, std::string name, Variant value, bool implicit);
    // An entry whose slot is made when it is first used.
    static void AddEntry(Node* n, std::string_view name, std::string_view text,
                         PropertyEntry::Form form, bool implicit);
    static void PlaceIndexSlot(Node* n);
    // Every slot made, for a control that may be read after its source is gone.
    static void MakeAll(Node* n) {
        Unpack(n);
        for (auto& e : Given(n)) Make(n, e);
    }
};

// The model's access to the nodes and the designer: the tree, the names, building and the
// design-time edits, over the property store. The design rules (design_rules.h) are no part
// of it and go through its calls.
struct NodeAccess : PropertyStore {
    using PropertyStore::Own;

    struct ByOrder {
        bool operator()(const Node* a, const Node* b) const noexcept {
            return a->order_ < b->order_;
        }
    };

    // The controls of one name. Most names on a form are no array's: their group holds the
    // control alone, and the array's tables are made for a first member.
    struct Group {
        struct Array {
            explicit Array(std::pmr::memory_resource* memory)
                : byIndex(memory), indexes(memory), inOrder(memory) {}
            std::pmr::unordered_map<std::int32_t, Node*> byIndex;
            std::pmr::set<std::int32_t> indexes;
            std::pmr::set<Node*, ByOrder> inOrder;  // every member, in file order
        };
        Node* plain = nullptr;  // the control of that name, no array
        std::unique_ptr<Array> array;

        bool Holds(std::int32_t index) const { return array && array->byIndex.contains(index); }
        bool HasIndexes() const noexcept { return array && !array->indexes.empty(); }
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
    static void Link(Designer& d, Node* node, Node* parent, Node* prev);
    static void Unlink(Designer& d, Node* node);
    // Order keys only ever grow in file order, so relabelling keeps every ordered set valid.
    static void AssignOrder(Designer& d, Node* node);
    static void SetSourceId(Node* n, std::uint64_t id);
    static void ClearLinks(Node* n) {
        n->parent_ = n->firstChild_ = n->lastChild_ = n->prevSibling_ = n->nextSibling_ = nullptr;
    }

    // ---- Lookups by name.

    static Group* FindGroup(Designer& d, std::string_view name);
    // With looked, group is what FindGroup gave for the node's name.
    static void AddToGroup(Designer& d, Node* n, Group* group = nullptr, bool looked = false);
    static void RemoveFromGroup(Designer& d, Node* n);
    static void Attach(Designer& d, const Ref<Node>& node, Node* parent, Node* prev,
                       Group* group = nullptr, bool looked = false);
    static Ref<Node> Item(Designer& d, const Variant& name, const Variant& index);
    static std::vector<std::int32_t> ArrayIndexes(Designer& d, std::string_view name);
    static std::string DefaultName(Designer& d, std::string_view base);

    // ---- What the design rules change, and see, of a control and its designer.

    // Another spelling of the control's name, which keeps its group: the group's key compares
    // without case.
    static void Respell(Node* n, std::string name) { n->name_ = std::move(name); }
    // Moves the control to the group of name at index; true when its index changed.
    static bool Rekey(Designer& d, Node* n, std::string name, std::optional<std::int32_t> index) {
        RemoveFromGroup(d, n);
        n->name_ = std::move(name);
        const bool indexChanged = index != n->index_;
        n->index_ = index;
        AddToGroup(d, n);
        return indexChanged;
    }
    // The controls that have a TabIndex.
    static std::size_t TabCount(const Designer& d) noexcept;
    static const std::vector<Ref<Node>>& Attached(const Designer& d) noexcept {
        return d.attached_;
    }
    static void Record(Designer& d, LogEntry entry) { d.log_.push_back(std::move(entry)); }
    static void FireRenamed(Designer& d, Node* n, const std::string& oldName,
                            std::int32_t oldIndex) {
        auto self = RefOf(n);
        d.sinks_.Fire(
            [&](platform::ControlsEventsSink& sink) { sink.ItemRenamed(self, oldName, oldIndex); });
    }

    // ---- The wizard control.

    static const WizardBehaviour& BehaviourOf(const Designer& d, const Node* wizard) {
        if (wizard->extras_ && wizard->extras_->behaviour) return *wizard->extras_->behaviour;
        if (d.wizardBehaviour_) return *d.wizardBehaviour_;
        return DefaultBehaviour();
    }

    // ---- Building nodes.

    static Ref<Node> NewNode(Designer& d, std::string_view progId, std::string_view name,
                             std::optional<std::int32_t> index, std::uint64_t sourceId);
    static Node* Own(Designer& d, const Ref<platform::VBControl>& control);

    // ---- Design-time edits and the walk.

    static Ref<Node> First(Designer& d) { return d.firstTop_ ? RefOf(d.firstTop_) : nullptr; }
    /// The lead wizard set on d when it is not the first in file order anyway: the walk then
    /// leads with it. nullptr otherwise.
    static Ref<Node> ChosenLead(Designer& d);
    static Ref<Node> Successor(const Ref<Node>& current);
    static Ref<Node> AddDesignTime(Designer& d, std::string_view progId,
                                   const Ref<platform::VBControl>& relative, bool container);
    static void RemoveDesignTime(Designer& d, const Ref<platform::VBControl>& control);
};

using Node = ControlNode;

// The groups by name, in one array probed from the name's hash: a form's build looks up every
// name once and finds most of them absent, which here costs one cache line, not a bucket and
// a node of its own for each. A group is keyed by its members' name, so it holds no copy.
class NameTable {
  public:
    using Group = NodeAccess::Group;
    Group* Find(std::string_view name) noexcept;
    // The new group of a name that has none; the caller gives it its first member at once.
    Group& Insert(std::string_view name);
    // Pointers to other groups may move.
    void Erase(Group* group) noexcept;
    void Reserve(std::size_t count);

  private:
    struct Slot {
        std::size_t hash = 0;
        Group group;
    };
    static bool Empty(const Slot& s) noexcept { return !s.group.plain && !s.group.array; }
    static std::string_view NameOf(const Group& g) noexcept {
        return g.plain ? g.plain->ControlName() : (*g.array->inOrder.begin())->ControlName();
    }
    std::size_t Home(std::size_t hash) const noexcept {
        return static_cast<std::size_t>((std::uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::size_t Next(std::size_t i) const noexcept { return (i + 1) & (slots_.size() - 1); }
    void Rehash(std::size_t capacity);

    std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

}  // namespace host::detail

namespace host {

struct Designer::Index {
    // The groups' entries come from one pool, so that entries made one after another lie side
    // by side, not each between the blocks of its control: a press reads an array's indexes
    // and members in a row.
    std::pmr::unsynchronized_pool_resource memory;
    detail::NameTable groups;
    std::set<ControlNode*, detail::NodeAccess::ByOrder> wizards;   // in file order
    std::set<ControlNode*, detail::NodeAccess::ByOrder> topMenus;  // top-level menus, in file order
    const detail::ControlType* lastType = nullptr;  // the one the last control was of
    std::size_t tabCount = 0;                       // controls that have a TabIndex
    // The packed entries of the controls built from a file, in blocks that never move.
    std::vector<std::unique_ptr<detail::PackedEntry[]>> packed;
    detail::PackedEntry* packedNext = nullptr;  // the free part of the last block
    detail::PackedEntry* packedEnd = nullptr;
    // The text of packed entries renumbered in place, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> renumbered;
    char* renumberedNext = nullptr;
    char* renumberedEnd = nullptr;
    // The entries of the control being built from a file, kept between controls.
    std::unique_ptr<std::vector<detail::PropertyEntry>> building;
};

}  // namespace host
