// The property store: a control's entries (packed in the store's blocks or its own), their
// slots made on first use, the values read from the source's text, and the Properties and
// Property objects. What a write may do is the design rules' (design_rules.cpp).
#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/model/design_rules.h"

namespace host {
namespace detail {

// ---------------------------------------------------------------------------------------
// Reads

Variant PropertyStore::Read(const PropertySlot& s) {
    // Name and Index are read from the node and the two page bounds are worked out at each read.
    // AddSlot and Make store an empty Variant for these four kinds, so value_ counts only for the
    // others.
    const Node* n = s.node_;
    switch (s.kind_) {
        case SlotKind::Name:
            return ReadKey(n, false);
        case SlotKind::Index:
            return ReadKey(n, true);
        case SlotKind::FirstPage:
        case SlotKind::LastPage:
            return DerivedPage(n, s.kind_);
        default:
            return s.value_;
    }
}

Variant PropertyStore::DerivedPage(const Node* n, SlotKind kind) {
    auto d = NodeAccess::DesignerOf(n);
    // Without a designer there are no rules to ask for the range, so the read gives an empty
    // Variant instead of failing.
    if (!d) return Variant();
    auto range = NodeAccess::RulesOf(*d).ReportedRange(n);
    return Variant(kind == SlotKind::FirstPage ? range.first : range.last);
}

// ---------------------------------------------------------------------------------------
// A control's slots as it is built

SlotKind PropertyStore::KindOf(const Node* n, std::string_view name, PropType* type) {
    SlotKind kind = SlotKind::Plain;
    PropType t = PropType::Any;
    if (platform::EqualsNoCase(name, "Name")) {
        kind = SlotKind::Name;
    } else if (platform::EqualsNoCase(name, "Index")) {
        kind = SlotKind::Index;
        t = PropType::Long;
    } else if (platform::EqualsNoCase(name, "TabIndex")) {
        kind = SlotKind::TabIndex;
        t = PropType::Long;
    }
    // The class definition comes last, so its type replaces the one guessed from the name. Its
    // role replaces the kind only for the three page roles; with another role a TabIndex, say,
    // keeps the kind set above.
    if (const auto* c = ClassOf(n)) {
        if (const auto* def = c->Find(name)) {
            t = def->type;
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
    if (type) *type = t;
    return kind;
}

namespace {

bool HoldsNoValue(SlotKind kind) noexcept {
    return kind == SlotKind::Name || kind == SlotKind::Index || kind == SlotKind::FirstPage ||
           kind == SlotKind::LastPage;
}

}  // namespace

void PropertyStore::AddSlot(Node* n, std::string name, Variant value, bool implicit) {
    PropType type = PropType::Any;
    const SlotKind kind = KindOf(n, name, &type);
    if (HoldsNoValue(kind)) value = Variant();
    auto slot = std::make_unique<PropertySlot>(n, std::move(name), std::move(value), kind, type);
    PropertyEntry e;
    // The entry's name points into the string the slot owns, since the caller's string has been
    // moved away. The slot is on the heap, so the pointer holds when the list of entries grows and
    // moves them.
    e.name = slot->name_.data();
    e.nameSize = static_cast<std::uint32_t>(slot->name_.size());
    e.implicit = implicit;
    e.slot = std::move(slot);
    Own(n).push_back(std::move(e));
}

void PropertyStore::AddEntry(Node* n, std::string_view name, std::string_view text,
                             PropertyEntry::Form form, bool implicit) {
    PropertyEntry e;
    e.name = name.data();
    e.nameSize = static_cast<std::uint32_t>(name.size());
    e.form = form;
    e.implicit = implicit;
    if (!text.empty()) {
        // The text is kept as an offset from the name, so both must lie in one buffer, the text
        // after the name. In "Width = 120" the name starts at 0, so textAt is 8 and textSize 3.
        // The entry copies neither, and the buffer must outlive it.
        const auto at = text.data() - name.data();
        if (at < 0 || at > INT32_MAX || text.size() > UINT32_MAX || name.size() > UINT32_MAX) {
            // Not in one line, as a file's are: the value is taken now.
            AddSlot(n, std::string(name),
                    SourceProperty{name, text, static_cast<SourceProperty::Form>(form)}.Value(),
                    implicit);
            return;
        }
        e.textAt = static_cast<std::int32_t>(at);
        e.textSize = static_cast<std::uint32_t>(text.size());
    }
    Own(n).push_back(std::move(e));
}

PropertySlot& PropertyStore::Make(const Node* n, PropertyEntry& e) {
    if (e.slot) return *e.slot;
    PropType type = PropType::Any;
    const SlotKind kind = KindOf(n, e.Name(), &type);
    // The value has to be taken before e.slot is set and the name repointed: until then ValueOf
    // finds the text by its offset from the old name, and afterwards it would read the slot
    // instead.
    Variant value = HoldsNoValue(kind) ? Variant() : ValueOf(n, e);
    e.slot = std::make_unique<PropertySlot>(const_cast<Node*>(n), std::string(e.Name()),
                                            std::move(value), kind, type);
    // From here the entry no longer needs the source's text: its name is the slot's own copy, and
    // the offset, which meant something only beside the old name, is cleared.
    e.name = e.slot->name_.data();
    e.textAt = 0;
    e.textSize = 0;
    return *e.slot;
}

bool PropertyStore::RenumberPacked(const Node* n, const PackedEntry& e, std::int32_t value) {
    // Only a packed entry holding a whole number can be renumbered in place. On false nothing has
    // been changed.
    if (!n->packed_ || e.form != PropertyEntry::Form::Whole) return false;
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error != std::errc()) return false;
    const std::size_t size = e.nameSize + static_cast<std::size_t>(end - digits);
    // A block without enough room is left with its tail unused and a new one is started. Earlier
    // blocks stay in renumbered_, because entries point into them. A name of at most 255
    // characters and 11 for the number always fit a new block.
    if (static_cast<std::size_t>(renumberedEnd_ - renumberedNext_) < size) {
        constexpr std::size_t kBlock = 64 * 1024;
        renumbered_.push_back(std::make_unique<char[]>(kBlock));
        renumberedNext_ = renumbered_.back().get();
        renumberedEnd_ = renumberedNext_ + kBlock;
    }
    char* text = renumberedNext_;
    renumberedNext_ += size;
    // The name is copied along with the digits because the text is found by its offset from the
    // name. TabIndex set to 12 becomes "TabIndex12", with textAt 8 and textSize 2.
    std::memcpy(text, e.name, e.nameSize);
    std::memcpy(text + e.nameSize, digits, static_cast<std::size_t>(end - digits));
    // The packed entries are the store's own, in its blocks.
    auto& entry = const_cast<PackedEntry&>(e);
    entry.name = text;
    entry.textAt = entry.nameSize;
    entry.textSize = static_cast<std::uint32_t>(end - digits);
    // A packed entry has no changed mark of its own, so the node keeps one in a high bit beside
    // the count. HasChangedProperty reads it there, and Unpack carries it over to the slot.
    n->packedCount_ |= kTabRenumbered;
    return true;
}

void PropertyStore::Unpack(const Node* n) {
    if (!n->packed_) return;
    // This is read first because packedCount_ holds the flag together with the count, and both are
    // cleared below.
    const bool renumbered = n->packedCount_ & kTabRenumbered;
    auto& props = Own(n);
    // The two extra places are for Name and Index, which PackFromSource may leave as flags in
    // packedCount_ and not store as entries.
    props.reserve(Packed(n).size() + 2);
    ForEachPacked(n, [&](const PackedEntry& p) {
        PropertyEntry e;
        e.name = p.name;
        e.nameSize = p.nameSize;
        e.textAt = p.textAt;
        e.textSize = p.textSize;
        e.form = p.form;
        props.push_back(std::move(e));
        return false;
    });
    // The node must stop being packed before the lookup below, which needs the entry in the new
    // list and not the packed one.
    n->packed_ = nullptr;
    n->packedCount_ = 0;
    // The flag went with packedCount_, so a renumbered TabIndex gets its slot now and is marked
    // changed there; otherwise the edit would no longer count as a change.
    if (renumbered)
        if (const PropertyRef t = Entry(n, "TabIndex"); t.entry) Make(n, *t.entry).changed_ = true;
}

void PropertyStore::PackBuilt(Node* n) {
    Pack(n);
    // Pack empties the list but keeps its memory. Swapping it into building_ saves that memory
    // from being freed with each control built.
    if (n->properties_ && n->properties_->empty()) n->properties_.swap(building_);
}

void PropertyStore::Pack(Node* n) {
    if (!n->properties_ || n->properties_->size() > kMaxPacked) return;
    auto& props = *n->properties_;
    // Packing is all or nothing: one entry that does not fit leaves the whole list as it was. A
    // packed entry has no place for a slot or the implicit mark, and its name size and text offset
    // stop at 255 and 65535.
    for (const PropertyEntry& e : props)
        if (e.slot || e.implicit || e.form == PropertyEntry::Form::Default ||
            e.nameSize > UINT8_MAX || e.textAt < 0 || e.textAt > UINT16_MAX)
            return;
    if (props.empty()) return;
    PackedEntry* out = PackedRoom(props.size());
    // PackedRoom only makes sure of the room; the caller claims it by moving packedNext_, or the
    // next control would write over these entries.
    packedNext_ += props.size();
    n->packed_ = out;
    n->packedCount_ = static_cast<std::uint16_t>(props.size());
    for (const PropertyEntry& e : props) {
        out->name = e.name;
        out->textSize = e.textSize;
        out->textAt = static_cast<std::uint16_t>(e.textAt);
        out->nameSize = static_cast<std::uint8_t>(e.nameSize);
        out->form = e.form;
        ++out;
    }
    props.clear();
}

PackedEntry* PropertyStore::PackedRoom(std::size_t count) {
    // A control's entries must lie side by side, so they are never split over two blocks. What is
    // left of the old block goes unused, and the block stays in packed_ because nodes point into
    // it.
    if (static_cast<std::size_t>(packedEnd_ - packedNext_) < count) {
        const std::size_t size = std::max<std::size_t>(4096, count);
        packed_.push_back(std::make_unique<PackedEntry[]>(size));
        packedNext_ = packed_.back().get();
        packedEnd_ = packedNext_ + size;
    }
    return packedNext_;
}

// The same entries as AddEntry, the Name first unless given and the Index after Height
// (else after the Name) unless given, as Build and PlaceIndexSlot list them.
bool PropertyStore::PackFromSource(Node* n, std::span<const SourceProperty> given) {
    if (given.size() > kMaxPacked) return false;
    // Everything is checked before anything is written, so false leaves the node and the store's
    // blocks as they were, and the caller can list the entries another way.
    for (const SourceProperty& p : given) {
        if (p.name.size() > UINT8_MAX) return false;
        if (p.text.empty()) continue;
        const auto at = p.text.data() - p.name.data();
        if (at < 0 || at > UINT16_MAX || p.text.size() > UINT32_MAX) return false;
    }
    // Room for at least one entry is asked for even when nothing is given, so that packed_ is not
    // null: a null packed_ means the control is not packed.
    PackedEntry* const first = PackedRoom(std::max<std::size_t>(given.size(), 1));
    PackedEntry* out = first;
    const auto find = [&](std::string_view name) {
        PackedEntry* e = first;
        while (e != out && !SameName(e->Name(), name)) ++e;
        return e;
    };
    // Most controls repeat no name: a name's size and first letter say which might.
    const auto mark = [](std::string_view name) {
        const unsigned char c = name.empty() ? 0 : FoldAscii(static_cast<unsigned char>(name[0]));
        // A clear bit in seen proves the name is new. A set bit only says it may be a repeat: Left
        // and Lock share size and first letter, hence the bit, and find then settles it.
        return std::uint64_t{1} << ((name.size() * 31 + c) & 63);
    };
    std::uint64_t seen = 0;
    // Both names start as implied, and each loses its flag when the source gives it.
    std::uint16_t implied = kImpliesName | kImpliesIndex;
    for (const SourceProperty& p : given) {
        const std::uint64_t bit = mark(p.name);
        if ((seen & bit) && find(p.name) != out) continue;  // a repeat: the first one counts
        seen |= bit;
        *out = {p.name.data(), 0, 0, static_cast<std::uint8_t>(p.name.size()),
                static_cast<PropertyEntry::Form>(p.form)};
        if (!p.text.empty()) {
            out->textAt = static_cast<std::uint16_t>(p.text.data() - p.name.data());
            out->textSize = static_cast<std::uint32_t>(p.text.size());
        }
        if (SameName(p.name, "Name")) implied &= ~kImpliesName;
        if (SameName(p.name, "Index")) implied &= ~kImpliesIndex;
        ++out;
    }
    n->packed_ = first;
    // The count and the flags share one number, so kMaxPacked has to stay below the flag bits.
    // Five properties given, with one repeated and no Index among them but a Name, make a count of
    // 4 with kImpliesIndex set.
    n->packedCount_ = static_cast<std::uint16_t>((out - first) | implied);
    // Only the entries written are claimed; the room reserved for repeats goes to the next
    // control.
    packedNext_ = out;
    return true;
}

PropertySlot& PropertyStore::Make(const Node* n, const PropertyRef& p) {
    if (p.packed) {
        // Its own entry of that name, which it has once.
        const std::string_view name = p.packed->Name();
        Unpack(n);
        return Make(n, *Entry(n, name).entry);
    }
    if (p.entry) return Make(n, *p.entry);
    Unpack(n);
    // A class default gets its entry now, after the given ones, where it is listed.
    PropertyEntry e;
    e.name = p.def->name.data();
    e.nameSize = static_cast<std::uint32_t>(p.def->name.size());
    e.form = PropertyEntry::Form::Default;
    e.implicit = true;
    // The list may move its entries as it grows, so references to entries taken earlier no longer
    // hold. The slot returned below is on the heap and stays where it is.
    Own(n).push_back(std::move(e));
    return Make(n, Own(n).back());
}

Variant PropertyStore::ValueOf(const Node* n, const PropertyEntry& e) {
    if (e.slot) return Read(*e.slot);
    return ValueOf(n, e.Name(), e.form, e.Text());
}

Variant PropertyStore::ValueOf(const Node* n, std::string_view name, PropertyEntry::Form form,
                               std::string_view text) {
    // Name and Index come from the node whatever the entry's text says, so a rename or a new index
    // shows without touching the entry.
    if (platform::EqualsNoCase(name, "Name")) return Variant(n->name_);
    if (platform::EqualsNoCase(name, "Index")) return n->index_ ? Variant(*n->index_) : Variant();
    // The pages a wizard reports are its own to compute.
    const SlotKind kind = KindOf(n, name);
    if (kind == SlotKind::FirstPage || kind == SlotKind::LastPage) return DerivedPage(n, kind);
    using Form = PropertyEntry::Form;
    switch (form) {
        case Form::Text:
        case Form::Whole:
        case Form::Quoted:
            return SourceProperty{name, text, static_cast<SourceProperty::Form>(form)}.Value();
        case Form::Default:
            // Neither the class nor the definition is checked: the Default form is for names taken
            // from the class's own definitions, as Make does.
            return ClassOf(n)->Find(name)->defaultValue;
        case Form::Key:
            break;
    }
    return Variant();
}

Variant PropertyStore::ValueOf(const Node* n, const PropertyRef& p) {
    if (p.entry) return ValueOf(n, *p.entry);
    if (p.packed) return ValueOf(n, p.packed->Name(), p.packed->form, p.packed->Text());
    // A class default is read without making an entry for it, so looking at a control does not
    // lengthen its list.
    const SlotKind kind = KindOf(n, p.def->name);
    if (kind == SlotKind::FirstPage || kind == SlotKind::LastPage) return DerivedPage(n, kind);
    return p.def->defaultValue;
}

// Index is listed where VB writes it, after Height (alphabetical for every class's extender).
void PropertyStore::PlaceIndexSlot(Node* n) {
    auto& props = Own(n);
    auto at = std::find_if(props.begin(), props.end(), [](const PropertyEntry& e) {
        return platform::EqualsNoCase(e.Name(), "Height");
    });
    if (at == props.end())
        at = std::find_if(props.begin(), props.end(), [](const PropertyEntry& e) {
            return platform::EqualsNoCase(e.Name(), "Name");
        });
    // With neither Height nor Name in the list, at stays at the end and Index is appended.
    if (at != props.end()) ++at;
    PropertyEntry e;
    // The entry keeps only a pointer, which a literal satisfies for the whole run. It needs no
    // text, because ValueOf takes the index from the node.
    e.name = "Index";
    e.nameSize = 5;
    props.insert(at, std::move(e));
}

// ---------------------------------------------------------------------------------------
// The platform objects

Variant PropertySlot::Value() const {
    NodeAccess::Live(node_);
    return PropertyStore::Read(*this);
}

void PropertySlot::SetValue(const Variant& value) {
    const auto d = NodeAccess::Live(node_);
    NodeAccess::RulesOf(*d).Write(*this, value);
}

Ref<platform::Property> NodeProperties::Item(std::string_view name) {
    NodeAccess::Live(node_);
    return Ref<platform::Property>(NodeAccess::RefOf(node_),
                                   PropertyStore::PropertyOf(node_, name));
}

std::string KeyProperty::Name() const {
    return std::string(PropertyStore::KeyEntry(*this).Name());
}

Variant KeyProperty::Value() const {
    NodeAccess::Live(node_);
    return PropertyStore::ReadKey(node_, PropertyStore::IsIndex(*this));
}

void KeyProperty::SetValue(const Variant& value) {
    // Reading needs no slot, but a write goes on to the one KeySlot gives.
    PropertyStore::KeySlot(*this).SetValue(value);
}

std::int32_t NodeProperties::Count() {
    const Node* n = node_;
    NodeAccess::Live(n);
    std::int32_t count = 0;
    PropertyStore::ForEachProperty(n, [&](const PropertyRef& p) {
        // ItemAt filters by the same test, so its positions run from 0 to this count less one.
        if (PropertyStore::Listed(n, p)) ++count;
    });
    return count;
}

Ref<platform::Property> NodeProperties::ItemAt(std::int32_t position) {
    const Node* n = node_;
    NodeAccess::Live(n);
    PropertyRef found;
    if (position >= 0)
        PropertyStore::ForEachProperty(n, [&](const PropertyRef& p) {
            // The position counts down only on listed properties. For 2, the first two listed take
            // it to 0 and the third is found; after that the test on found stops the counting.
            if (!found && PropertyStore::Listed(n, p) && position-- == 0) found = p;
        });
    if (!found) Raise(platform::kErrSubscriptOutOfRange);
    // The slot is made only after the walk, because Make may unpack the entries or add one to the
    // list being walked.
    return Ref<platform::Property>(NodeAccess::RefOf(node_), &PropertyStore::Make(n, found));
}

}  // namespace detail

using detail::PropertyStore;
using detail::SlotKind;
using platform::Variant;

// ---------------------------------------------------------------------------------------
// Read-only for hosts

std::vector<PropertyInfo> ControlNode::PropertyInfos(bool changedOnly) const {
    std::vector<PropertyInfo> out;
    if (!changedOnly)
        out.reserve((properties_ ? properties_->size() : 0) + PropertyStore::Packed(this).size() +
                    2);
    const auto* cls = PropertyStore::ClassOf(this);
    PropertyStore::ForEachProperty(this, [&](const detail::PropertyRef& p) {
        if (changedOnly && !PropertyStore::Changed(this, p)) return;
        if (!PropertyStore::Listed(this, p)) return;
        const std::string_view name = p.Name();
        // The default is reported only for a property the source did not give: one still standing
        // as a class default, or an implicit entry whose class defines it. For the rest the
        // pointer is null.
        const detail::PropDef* def = p.def                 ? p.def
                                     : p.Implicit() && cls ? cls->Find(name)
                                                           : nullptr;
        const SlotKind kind =
            p.entry && p.entry->slot ? p.entry->slot->kind_ : PropertyStore::KindOf(this, name);
        out.push_back({name, PropertyStore::ValueOf(this, p), PropertyStore::Changed(this, p),
                       p.Implicit(), kind == SlotKind::FirstPage || kind == SlotKind::LastPage,
                       def ? &def->defaultValue : nullptr});
    });
    return out;
}

bool ControlNode::HasChangedProperty() const noexcept {
    // Packed entries can hold no other change than a renumbered TabIndex, so this flag answers for
    // them without a walk.
    if (packedCount_ & PropertyStore::kTabRenumbered) return true;
    return properties_ &&
           std::any_of(properties_->begin(), properties_->end(),
                       [](const detail::PropertyEntry& e) { return PropertyStore::Changed(e); });
}

std::optional<Variant> ControlNode::PropertyValue(std::string_view name) const {
    auto p = PropertyStore::Find(this, name);
    // A property that exists but is not listed is reported just like one that is missing.
    if (!p || !PropertyStore::Listed(this, p)) return std::nullopt;
    return PropertyStore::ValueOf(this, p);
}

std::optional<std::int32_t> LongPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    // Objects are turned away before the conversion, and a value that will not convert ends as
    // nullopt too, so callers need not catch a VbError from it.
    if (!value || value->IsObject()) return std::nullopt;
    try {
        return value->ToLong();
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
}

std::string StringPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    // A missing property, an object and a failed conversion all give an empty string, which
    // callers cannot tell from a property whose text is empty.
    if (!value || value->IsObject()) return {};
    try {
        return value->ToString();
    } catch (const platform::VbError&) {
        return {};
    }
}

}  // namespace host
