#pragma once
// The designer's property store: how a control's properties are kept. A layout change goes
// here and in property_store.cpp: the packed 16-byte records and the blocks that hold them, a
// control's own entries, the slots made on first use, reading a value from the file's text,
// the Properties and Property objects. What a write may do is the design rules'
// (design_rules.h), which change a value or a mark only through the calls below (Store,
// StartWith, MarkChanged). Not for use outside src/host/model.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/designer_internal.h"

namespace host::detail {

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

// The property store: a control's entries, packed in the store's blocks or its own, their
// slots made on first use, and the values read from the source's text. It knows how a value
// is kept, not what a write may do: a slot's write and a derived page go to the designer's
// rules. The calls on one control's entries are static (the entries are the control's); the
// store's object, one per designer, holds the blocks of packed records and of renumbered text
// and the list a file's next control is built in. A friend of the control for its entries.
class PropertyStore {
  public:
    using Node = ControlNode;

    PropertyStore() = default;
    PropertyStore(const PropertyStore&) = delete;
    PropertyStore& operator=(const PropertyStore&) = delete;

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
    // Packs the entries a control is built with straight from the file's lines, as the
    // builder would list them; false, with nothing done, when one does not fit.
    bool PackFromSource(Node* n, std::span<const SourceProperty> given);
    // Gives a control the list the last one was built in, for entries of its own.
    void LendList(Node* n) noexcept { n->properties_.swap(building_); }
    // Moves a control's entries into the store's blocks when none has a slot and each fits;
    // the list they were in is kept for the next control.
    void PackBuilt(Node* n);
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
    // After a save: no changed marks.
    static void AcceptChanges(Node* n) noexcept {
        n->packedCount_ &= static_cast<std::uint16_t>(~kTabRenumbered);
        for (auto& e : Given(n))
            if (e.slot) e.slot->changed_ = false;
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
    /// entry is pointed at a copy of its name followed by the number, in the store's blocks. A
    /// removal renumbers every control after the ones that went, and slots for all of them cost
    /// several times the form's size. False when the entry cannot take it.
    bool RenumberPacked(const Node* n, const PackedEntry& e, std::int32_t value);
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
    // The value a control made at design time starts with: no changed mark, as it is new.
    static void StartWith(PropertySlot& s, Variant value) { s.value_ = std::move(value); }
    static void MarkChanged(PropertySlot& s) noexcept { s.changed_ = true; }
    // A write's value; a changed mark when it differs.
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

  private:
    // Moves a control's entries into the blocks when none has a slot and each fits.
    void Pack(Node* n);
    // Room for count entries in the last block.
    PackedEntry* PackedRoom(std::size_t count);

    // The packed entries of the controls built from a file, in blocks that never move.
    std::vector<std::unique_ptr<PackedEntry[]>> packed_;
    PackedEntry* packedNext_ = nullptr;  // the free part of the last block
    PackedEntry* packedEnd_ = nullptr;
    // The text of packed entries renumbered in place, in blocks that never move.
    std::vector<std::unique_ptr<char[]>> renumbered_;
    char* renumberedNext_ = nullptr;
    char* renumberedEnd_ = nullptr;
    // The entries of the control being built from a file, kept between controls.
    std::unique_ptr<std::vector<PropertyEntry>> building_;
};

}  // namespace host::detail
