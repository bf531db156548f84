#include <algorithm>
#include <charconv>
#include <cstring>

#include "host/model/designer_internal.h"

namespace host {
namespace detail {

namespace {

// Counted in bytes, so a double-byte character uses two of the 40.
constexpr std::size_t kMaxNameLength = 40;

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
                // Covers second bytes that look like ASCII: in 0x83 0x5C the second byte is a
                // backslash and would be refused on its own. A second byte above 127 passes as a
                // letter in the next round.
                if (t >= 0x40 && t <= 0x7E) ++i;
            }
            continue;
        }
        if (!(IsLetter(c) || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Reads and the write rules

Variant NodeAccess::Read(const PropertySlot& s) {
    const Node* n = s.node_;
    // Name, Index and the page kinds ignore value_, so a rename or a change in the page array
    // needs no update of the slot.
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

Variant NodeAccess::DerivedPage(const Node* n, SlotKind kind) {
    auto d = n->designer_.lock();
    // A control whose designer is gone, or that was removed, has no pages to count and reports
    // Empty.
    if (!d || n->removed_) return Variant();
    auto range = ReportedRange(*d, n);
    return Variant(kind == SlotKind::FirstPage ? range.first : range.last);
}

// The old name and index are copied before Apply can change them, because both the log and the
// rename event identify the control by them. An index of -1 stands for no index. A refused write
// is logged with its error number and then raised again, so the caller still sees the error.
void NodeAccess::Write(PropertySlot& s, const Variant& given) {
    Node* n = s.node_;
    auto d = Live(n);
    const std::string oldName = n->name_;
    const std::int32_t oldIndex = n->index_.value_or(-1);
    // Stays Empty for an object until its value is read below, so the log entry of a refused
    // object holds no object.
    Variant value = given.IsObject() ? Variant() : given;
    bool renamed = false;
    try {
        if (given.IsObject()) {
            auto object = given.ToObject();
            if (!object) Raise(platform::kErrObjectVariableNotSet);
            // A property object given as the value stands for its own value, as with VB's default
            // property; other objects are a type mismatch.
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
    // Fired after the write is logged, with the node held by a Ref while the sinks run.
    if (renamed) {
        auto self = RefOf(n);
        d->sinks_.Fire(
            [&](platform::ControlsEventsSink& sink) { sink.ItemRenamed(self, oldName, oldIndex); });
    }
}

// Returns true when the control's name or index changed, which makes Write fire the rename event.
// The plain path converts to the declared type and runs its checks before Store, so a refused
// value leaves the old one in place.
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
            // The range comes from the page array as it stands now, and the wizard's behaviour
            // decides which page to take from the request.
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
    // The extent follows the size after it is stored, so that the two describe the same control
    // size.
    if ((width || height) && stored.IsNumeric())
        KeepExtent(s.node_, width ? "_ExtentX" : "_ExtentY", stored.ToLong());
    return false;
}

void NodeAccess::KeepExtent(Node* n, std::string_view extent, std::int32_t twips) {
    // A control without that extent property is left alone. The extent is in hundredths of a
    // millimetre: 1440 twips, one inch, are 2540.
    if (auto* e = Slot(n, extent)) Store(*e, Variant(TwipsToHimetric(twips)));
}

// A new name that no control has keeps the node's index. A name held by a plain control is
// refused, and a name held by an array makes the node its next element. Everything that can raise
// comes before RemoveFromGroup, so a refusal leaves the node in its old group.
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
        // The highest index plus one, not the first gap: indexes 0, 1 and 5 give 6. Since g has no
        // plain control, its array holds at least one index.
        const std::int32_t highest = *g->array->indexes.rbegin();
        if (highest >= kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
        index = highest + 1;
    }
    // Uses the old name and index as keys, so it must precede both assignments. It can also shift
    // the groups, so g is not to be used after it.
    RemoveFromGroup(d, n);
    n->name_ = std::move(name);
    const bool indexChanged = index != n->index_;
    n->index_ = index;
    AddToGroup(d, n);
    s.changed_ = true;
    // Joining an array can alter the index as a side effect of the rename, so the Index slot is
    // marked as well, if there is one.
    if (indexChanged)
        if (auto* slot = Slot(n, "Index")) slot->changed_ = true;
    return true;
}

// Gives a plain control an index, which makes it an array element, or moves an element to a free
// index. Writing the index it already has returns false, so no rename event follows. There is no
// way back to a plain control here, since the index must be 0 or more.
bool NodeAccess::WriteIndex(Designer& d, PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    const std::int32_t index = value.ToLong();
    if (index < 0 || index > kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
    if (n->index_ == index) return false;
    Group* g = FindGroup(d, n->name_);
    if (g && g->Holds(index)) Raise(platform::kErrInvalidPropertyValue);
    // The group is keyed by the old index, so the node leaves before index_ changes and joins
    // again after.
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
    // A place past the end means the last one: with 5 controls, 9 becomes 4.
    wanted = std::min(wanted, std::max(count - 1, 0));
    // Without a numeric old place there is no gap to close, so old is set to wanted and no other
    // control moves.
    const std::int32_t old = s.value_.IsNumeric() ? s.value_.ToLong() : wanted;
    if (wanted != old) {
        for (const auto& other : d.attached_) {
            const PropertyRef t = Entry(other.get(), "TabIndex");
            // Skips controls without a TabIndex and the control being moved, whose own value is
            // stored last.
            if (!t || (t.entry && t.entry->slot.get() == &s)) continue;
            const Variant current = ValueOf(other.get(), t);
            if (!current.IsNumeric()) continue;
            const std::int32_t v = current.ToLong();
            // Moving from 4 to 1 turns 1, 2 and 3 into 2, 3 and 4.
            if (wanted < old && v >= wanted && v < old) Store(Make(other.get(), t), Variant(v + 1));
            // Moving from 1 to 3 turns 2 and 3 into 1 and 2.
            if (wanted > old && v > old && v <= wanted) Store(Make(other.get(), t), Variant(v - 1));
        }
    }
    Store(s, Variant(wanted));
}

// ---------------------------------------------------------------------------------------
// The wizard control's pages

WizardBehaviour::Range NodeAccess::DerivedRange(Designer& d, const Node* wizard) {
    // Finds the pages through the wizard's PageControl, which names a control array. The range is
    // returned unfilled when that property is missing, holds an object or is empty, or when the
    // name belongs to no array.
    WizardBehaviour::Range range;
    auto pc = Find(wizard, "PageControl");
    if (!pc) return range;
    const Variant value = ValueOf(wizard, pc);
    if (value.IsObject()) return range;
    const std::string pageControl = value.ToString();
    Group* g = pageControl.empty() ? nullptr : FindGroup(d, pageControl);
    if (!g) return range;
    // The group holds every spelling of the name, as Item finds them all: so does the wizard.
    if (!g->HasIndexes()) return range;
    range.any = true;
    // Lowest and highest index, with gaps ignored: pages 0, 2 and 5 report first 0 and last 5.
    range.first = *g->array->indexes.begin();
    range.last = *g->array->indexes.rbegin();
    return range;
}

// ---------------------------------------------------------------------------------------
// A control's slots as it is built

SlotKind NodeAccess::KindOf(const Node* n, std::string_view name, PropType* type) {
    // The name gives a first answer and the class definition may then replace it. A definition
    // always supplies the type, but its role changes the kind just for the three page roles, so a
    // class that defines TabIndex keeps the TabIndex rule.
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

// For these kinds a stored value would be a second copy that goes stale, so their slots are built
// with Empty.
bool HoldsNoValue(SlotKind kind) noexcept {
    return kind == SlotKind::Name || kind == SlotKind::Index || kind == SlotKind::FirstPage ||
           kind == SlotKind::LastPage;
}

}  // namespace

void NodeAccess::AddSlot(Node* n, std::string name, Variant value, bool implicit) {
    PropType type = PropType::Any;
    const SlotKind kind = KindOf(n, name, &type);
    if (HoldsNoValue(kind)) value = Variant();
    auto slot = std::make_unique<PropertySlot>(n, std::move(name), std::move(value), kind, type);
    PropertyEntry e;
    // Taken from the slot's own string after the move, since the parameter is empty by then. The
    // slot lives on the heap, so the pointer holds when the entry moves within the vector.
    e.name = slot->name_.data();
    e.nameSize = static_cast<std::uint32_t>(slot->name_.size());
    e.implicit = implicit;
    e.slot = std::move(slot);
    Own(n).push_back(std::move(e));
}

// Keeps pointers into the source instead of copying, so the source text must outlive the entry.
void NodeAccess::AddEntry(Node* n, std::string_view name, std::string_view text,
                          PropertyEntry::Form form, bool implicit) {
    PropertyEntry e;
    e.name = name.data();
    e.nameSize = static_cast<std::uint32_t>(name.size());
    e.form = form;
    e.implicit = implicit;
    if (!text.empty()) {
        // The text is kept as a distance from the name: in "Width = 1200" the value starts 8 bytes
        // after the name. Text that lies before the name or too far off cannot be kept so and
        // becomes a slot.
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

// Turns an entry into a slot once; later calls return the same one. The node may be const because
// this changes how the property is held and not what it reads as.
PropertySlot& NodeAccess::Make(const Node* n, PropertyEntry& e) {
    if (e.slot) return *e.slot;
    PropType type = PropType::Any;
    const SlotKind kind = KindOf(n, e.Name(), &type);
    // Must be read before the text fields are cleared below, as the value may still be only source
    // text.
    Variant value = HoldsNoValue(kind) ? Variant() : ValueOf(n, e);
    e.slot = std::make_unique<PropertySlot>(const_cast<Node*>(n), std::string(e.Name()),
                                            std::move(value), kind, type);
    // The name now points to the slot's copy, so the old distance to the text would lead nowhere
    // and is set to zero.
    e.name = e.slot->name_.data();
    e.textAt = 0;
    e.textSize = 0;
    return *e.slot;
}

bool NodeAccess::RenumberPacked(Designer& d, const Node* n, const PackedEntry& e,
                                std::int32_t value) {
    if (!n->packed_ || e.form != PropertyEntry::Form::Whole) return false;
    char digits[16];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    if (error != std::errc()) return false;
    const std::size_t size = e.nameSize + static_cast<std::size_t>(end - digits);
    auto& index = *d.index_;
    if (static_cast<std::size_t>(index.renumberedEnd - index.renumberedNext) < size) {
        constexpr std::size_t kBlock = 64 * 1024;
        index.renumbered.push_back(std::make_unique<char[]>(kBlock));
        index.renumberedNext = index.renumbered.back().get();
        index.renumberedEnd = index.renumberedNext + kBlock;
    }
    char* text = index.renumberedNext;
    index.renumberedNext += size;
    std::memcpy(text, e.name, e.nameSize);
    std::memcpy(text + e.nameSize, digits, static_cast<std::size_t>(end - digits));
    // The packed entries are the designer's own, in its blocks.
    auto& entry = const_cast<PackedEntry&>(e);
    entry.name = text;
    entry.textAt = entry.nameSize;
    entry.textSize = static_cast<std::uint32_t>(end - digits);
    n->packedCount_ |= kTabRenumbered;
    return true;
}

void NodeAccess::Unpack(const Node* n) {
    if (!n->packed_) return;
    const bool renumbered = n->packedCount_ & kTabRenumbered;
    auto& props = Own(n);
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
    n->packed_ = nullptr;
    n->packedCount_ = 0;
    if (renumbered)
        if (const PropertyRef t = Entry(n, "TabIndex"); t.entry) Make(n, *t.entry).changed_ = true;
}

// All or nothing: one entry with a slot, an implicit or default entry, or a size that does not fit
// the small fields leaves the node unpacked. No implied flags are set, since the entries are
// copied exactly as listed.
void NodeAccess::Pack(Designer& d, Node* n) {
    if (!n->properties_ || n->properties_->size() > kMaxPacked) return;
    auto& props = *n->properties_;
    for (const PropertyEntry& e : props)
        if (e.slot || e.implicit || e.form == PropertyEntry::Form::Default ||
            e.nameSize > UINT8_MAX || e.textAt < 0 || e.textAt > UINT16_MAX)
            return;
    if (props.empty()) return;
    PackedEntry* out = PackedRoom(d, props.size());
    // PackedRoom hands out room without claiming it, so the caller moves packedNext.
    d.index_->packedNext += props.size();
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

PackedEntry* NodeAccess::PackedRoom(Designer& d, std::size_t count) {
    auto& index = *d.index_;
    if (static_cast<std::size_t>(index.packedEnd - index.packedNext) < count) {
        // With 10 places left and 12 asked for, a new block of 4096 is started and the 10 stay
        // unused. Blocks are not moved or resized, so packed_ pointers into them keep their
        // meaning.
        const std::size_t size = std::max<std::size_t>(4096, count);
        index.packed.push_back(std::make_unique<PackedEntry[]>(size));
        index.packedNext = index.packed.back().get();
        index.packedEnd = index.packedNext + size;
    }
    return index.packedNext;
}

// The same entries as AddEntry, the Name first unless given and the Index after Height
// (else after the Name) unless given, as Build and PlaceIndexSlot list them.
bool NodeAccess::PackFromSource(Designer& d, Node* n, std::span<const SourceProperty> given) {
    // The sizes are all checked before anything is written, so a false result leaves the node
    // untouched and the caller can use another way.
    if (given.size() > kMaxPacked) return false;
    for (const SourceProperty& p : given) {
        if (p.name.size() > UINT8_MAX) return false;
        if (p.text.empty()) continue;
        const auto at = p.text.data() - p.name.data();
        if (at < 0 || at > UINT16_MAX || p.text.size() > UINT32_MAX) return false;
    }
    // At least one place is asked for so that packed_ is not null even without given properties; a
    // null there means not packed.
    PackedEntry* const first = PackedRoom(d, std::max<std::size_t>(given.size(), 1));
    PackedEntry* out = first;
    const auto find = [&](std::string_view name) {
        PackedEntry* e = first;
        while (e != out && !SameName(e->Name(), name)) ++e;
        return e;
    };
    // Most controls repeat no name: a name's size and first letter say which might.
    const auto mark = [](std::string_view name) {
        const unsigned char c = name.empty() ? 0 : FoldAscii(static_cast<unsigned char>(name[0]));
        return std::uint64_t{1} << ((name.size() * 31 + c) & 63);
    };
    std::uint64_t seen = 0;
    std::uint16_t implied = kImpliesName | kImpliesIndex;
    for (const SourceProperty& p : given) {
        const std::uint64_t bit = mark(p.name);
        // A set bit is a hint, and find decides: Top and Tag share length and first letter, hence
        // the bit, but are different names.
        if ((seen & bit) && find(p.name) != out) continue;  // a repeat: the first one counts
        seen |= bit;
        *out = {p.name.data(), 0, 0, static_cast<std::uint8_t>(p.name.size()),
                static_cast<PropertyEntry::Form>(p.form)};
        if (!p.text.empty()) {
            out->textAt = static_cast<std::uint16_t>(p.text.data() - p.name.data());
            out->textSize = static_cast<std::uint32_t>(p.text.size());
        }
        // A given Name or Index is listed as an entry, so it must not be implied as well.
        if (SameName(p.name, "Name")) implied &= ~kImpliesName;
        if (SameName(p.name, "Index")) implied &= ~kImpliesIndex;
        ++out;
    }
    n->packed_ = first;
    // The flags share the field with the count, which works as long as kMaxPacked stays below the
    // flag bits.
    n->packedCount_ = static_cast<std::uint16_t>((out - first) | implied);
    // Claims just the entries written, so places asked for but skipped as repeats go to the next
    // control.
    d.index_->packedNext = out;
    return true;
}

// May unpack the node or grow its vector, so entry pointers and other PropertyRefs taken before
// are no longer valid. The returned slot has its own allocation and stays where it is.
PropertySlot& NodeAccess::Make(const Node* n, const PropertyRef& p) {
    if (p.packed) {
        // Its own entry of that name, which it has once.
        const std::string_view name = p.packed->Name();
        Unpack(n);
        return Make(n, *Entry(n, name).entry);
    }
    if (p.entry) return Make(n, *p.entry);
    // Comes first so that the given entries are in the vector before the default is appended.
    Unpack(n);
    // A class default gets its entry now, after the given ones, where it is listed.
    PropertyEntry e;
    e.name = p.def->name.data();
    e.nameSize = static_cast<std::uint32_t>(p.def->name.size());
    e.form = PropertyEntry::Form::Default;
    e.implicit = true;
    Own(n).push_back(std::move(e));
    return Make(n, Own(n).back());
}

Variant NodeAccess::ValueOf(const Node* n, const PropertyEntry& e) {
    // Once a slot exists it holds the current value, and the source text no longer counts.
    if (e.slot) return Read(*e.slot);
    return ValueOf(n, e.Name(), e.form, e.Text());
}

Variant NodeAccess::ValueOf(const Node* n, std::string_view name, PropertyEntry::Form form,
                            std::string_view text) {
    // Answered from the node, so the text given in the source for these two is ignored after a
    // rename.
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
            // Relies on the class having a definition of that name, as Make ensures by building
            // Default entries from one.
            return ClassOf(n)->Find(name)->defaultValue;
        case Form::Key:
            break;
    }
    return Variant();
}

Variant NodeAccess::ValueOf(const Node* n, const PropertyRef& p) {
    if (p.entry) return ValueOf(n, *p.entry);
    if (p.packed) return ValueOf(n, p.packed->Name(), p.packed->form, p.packed->Text());
    // A page property that was not given still has to be computed; its class default would be
    // wrong once pages exist.
    const SlotKind kind = KindOf(n, p.def->name);
    if (kind == SlotKind::FirstPage || kind == SlotKind::LastPage) return DerivedPage(n, kind);
    return p.def->defaultValue;
}

// Index is listed where VB writes it, after Height (alphabetical for every class's extender).
void NodeAccess::PlaceIndexSlot(Node* n) {
    auto& props = Own(n);
    auto at = std::find_if(props.begin(), props.end(), [](const PropertyEntry& e) {
        return platform::EqualsNoCase(e.Name(), "Height");
    });
    if (at == props.end())
        at = std::find_if(props.begin(), props.end(), [](const PropertyEntry& e) {
            return platform::EqualsNoCase(e.Name(), "Name");
        });
    // Steps past the entry found, as insert places before its position. With neither name present,
    // Index goes at the end.
    if (at != props.end()) ++at;
    PropertyEntry e;
    // A literal outlives the entry, and no text is needed because ValueOf takes Index from the
    // node.
    e.name = "Index";
    e.nameSize = 5;
    props.insert(at, std::move(e));
}

// ---------------------------------------------------------------------------------------
// The platform objects

Variant PropertySlot::Value() const {
    // Raises when the control is gone, so a property object that outlived it is not read.
    NodeAccess::Live(node_);
    return NodeAccess::Read(*this);
}

void PropertySlot::SetValue(const Variant& value) {
    NodeAccess::Write(*this, value);
}

Ref<platform::Property> NodeProperties::Item(std::string_view name) {
    NodeAccess::Live(node_);
    // The Ref shares ownership of the node while pointing to the property, so a held property
    // keeps its control in memory.
    return Ref<platform::Property>(NodeAccess::RefOf(node_), NodeAccess::PropertyOf(node_, name));
}

std::string KeyProperty::Name() const {
    return std::string(NodeAccess::KeyEntry(*this).Name());
}

Variant KeyProperty::Value() const {
    NodeAccess::Live(node_);
    // Read straight from the node, which spares making a slot.
    return NodeAccess::ReadKey(node_, NodeAccess::IsIndex(*this));
}

void KeyProperty::SetValue(const Variant& value) {
    // Write works on a slot, so a write does need one.
    NodeAccess::Write(NodeAccess::KeySlot(*this), value);
}

std::int32_t NodeProperties::Count() {
    const Node* n = node_;
    NodeAccess::Live(n);
    std::int32_t count = 0;
    NodeAccess::ForEachProperty(n, [&](const PropertyRef& p) {
        // Counts what ItemAt can return; both skip the same unlisted properties.
        if (NodeAccess::Listed(n, p)) ++count;
    });
    return count;
}

Ref<platform::Property> NodeProperties::ItemAt(std::int32_t position) {
    const Node* n = node_;
    NodeAccess::Live(n);
    PropertyRef found;
    if (position >= 0)
        NodeAccess::ForEachProperty(n, [&](const PropertyRef& p) {
            // position counts down over listed properties, starting from 0 for the first. With
            // position 2 the third one finds it at zero; testing found first keeps later
            // properties from replacing it.
            if (!found && NodeAccess::Listed(n, p) && position-- == 0) found = p;
        });
    if (!found) Raise(platform::kErrSubscriptOutOfRange);
    // Made after the walk has ended, because Make can unpack the node and move the entries being
    // walked.
    return Ref<platform::Property>(NodeAccess::RefOf(node_), &NodeAccess::Make(n, found));
}

}  // namespace detail

using detail::NodeAccess;
using detail::SlotKind;
using platform::Variant;

// ---------------------------------------------------------------------------------------
// Read-only for hosts

std::vector<PropertyInfo> ControlNode::PropertyInfos() const {
    std::vector<PropertyInfo> out;
    out.reserve((properties_ ? properties_->size() : 0) + NodeAccess::Packed(this).size() + 2);
    const auto* cls = NodeAccess::ClassOf(this);
    NodeAccess::ForEachProperty(this, [&](const detail::PropertyRef& p) {
        if (!NodeAccess::Listed(this, p)) return;
        const std::string_view name = p.Name();
        const detail::PropDef* def = p.def                 ? p.def
                                     : p.Implicit() && cls ? cls->Find(name)
                                                           : nullptr;
        const SlotKind kind =
            p.entry && p.entry->slot ? p.entry->slot->kind_ : NodeAccess::KindOf(this, name);
        out.push_back({name, NodeAccess::ValueOf(this, p), NodeAccess::Changed(this, p),
                       p.Implicit(), kind == SlotKind::FirstPage || kind == SlotKind::LastPage,
                       def ? &def->defaultValue : nullptr});
    });
    return out;
}

bool ControlNode::HasChangedProperty() const noexcept {
    if (packedCount_ & NodeAccess::kTabRenumbered) return true;
    return properties_ &&
           std::any_of(properties_->begin(), properties_->end(),
                       [](const detail::PropertyEntry& e) { return NodeAccess::Changed(e); });
}

std::optional<Variant> ControlNode::PropertyValue(std::string_view name) const {
    auto p = NodeAccess::Find(this, name);
    // An unlisted property is treated like a missing one.
    if (!p || !NodeAccess::Listed(this, p)) return std::nullopt;
    return NodeAccess::ValueOf(this, p);
}

std::optional<std::int32_t> LongPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    if (!value || value->IsObject()) return std::nullopt;
    // A value that is no number, such as a text, counts as absent instead of raising.
    try {
        return value->ToLong();
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
}

std::string StringPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    // Missing, object and failed values all give an empty string, so callers cannot tell them from
    // a property that is empty.
    if (!value || value->IsObject()) return {};
    try {
        return value->ToString();
    } catch (const platform::VbError&) {
        return {};
    }
}

}  // namespace host
