// VB's design-time write rules: what a write of Name, Index, TabIndex, Width or Height, or a
// wizard's ActivePage does to the control and the others, and the pages a wizard derives.
// How the values are kept is the property store's (property_store.cpp).
#include <algorithm>

#include "host/model/design_rules.h"

namespace host::detail {

namespace {

using NA = NodeAccess;
using PS = PropertyStore;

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
                if (t >= 0x40 && t <= 0x7E) ++i;
            }
            continue;
        }
        if (!(IsLetter(c) || (c >= '0' && c <= '9') || c == '_')) return false;
    }
    return true;
}

}  // namespace

void DesignRules::Write(PropertySlot& s, const Variant& given) {
    Node* n = s.node_;
    auto d = NA::Live(n);
    const std::string oldName = n->ControlName();
    const std::int32_t oldIndex = n->ArrayIndex().value_or(-1);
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
        NA::Record(*d,
                   {LogEntry::Kind::Refused, oldName, oldIndex, s.name_, value, {}, e.Number()});
        throw;
    }
    NA::Record(*d, {LogEntry::Kind::Write, oldName, oldIndex, s.name_, value, {}, 0});
    if (renamed) NA::FireRenamed(*d, n, oldName, oldIndex);
}

bool DesignRules::Apply(Designer& d, PropertySlot& s, const Variant& value) {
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
            PS::Store(s, Variant(NA::BehaviourOf(d, s.node_).TakeActivePage(requested, range)));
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
    PS::Store(s, stored);
    if ((width || height) && stored.IsNumeric())
        KeepExtent(s.node_, width ? "_ExtentX" : "_ExtentY", stored.ToLong());
    return false;
}

void DesignRules::KeepExtent(Node* n, std::string_view extent, std::int32_t twips) {
    if (auto* e = PS::Slot(n, extent)) PS::Store(*e, Variant(TwipsToHimetric(twips)));
}

bool DesignRules::WriteName(Designer& d, PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    std::string name = value.ToString();
    if (!IsValidIdentifier(name)) Raise(platform::kErrInvalidPropertyValue);
    if (platform::EqualsNoCase(name, n->ControlName())) {
        if (name == n->ControlName()) return false;
        NA::Respell(n, std::move(name));
        s.changed_ = true;
        return true;
    }
    std::optional<std::int32_t> index = n->ArrayIndex();
    if (NA::Group* g = NA::FindGroup(d, name)) {
        if (g->plain) Raise(platform::kErrAmbiguousName);
        const std::int32_t highest = *g->array->indexes.rbegin();
        if (highest >= kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
        index = highest + 1;
    }
    const bool indexChanged = NA::Rekey(d, n, std::move(name), index);
    s.changed_ = true;
    if (indexChanged)
        if (auto* slot = PS::Slot(n, "Index")) slot->changed_ = true;
    return true;
}

bool DesignRules::WriteIndex(Designer& d, PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    const std::int32_t index = value.ToLong();
    if (index < 0 || index > kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
    if (n->ArrayIndex() == index) return false;
    const NA::Group* g = NA::FindGroup(d, n->ControlName());
    if (g && g->Holds(index)) Raise(platform::kErrInvalidPropertyValue);
    NA::Rekey(d, n, n->ControlName(), index);
    s.changed_ = true;
    return true;
}

// VB's TabIndex: the control moves to that place in the tab order and the controls between
// its old and new place close up behind it, so the numbers stay 0..n-1.
void DesignRules::WriteTabIndex(Designer& d, PropertySlot& s, const Variant& value) {
    std::int32_t wanted = value.ToLong();
    if (wanted < 0) Raise(platform::kErrInvalidPropertyValue);
    const auto count = static_cast<std::int32_t>(NA::TabCount(d));
    wanted = std::min(wanted, std::max(count - 1, 0));
    const std::int32_t old = s.value_.IsNumeric() ? s.value_.ToLong() : wanted;
    if (wanted != old) {
        for (const auto& other : NA::Attached(d)) {
            const PropertyRef t = PS::Entry(other.get(), "TabIndex");
            if (!t || (t.entry && t.entry->slot.get() == &s)) continue;
            const Variant current = PS::ValueOf(other.get(), t);
            if (!current.IsNumeric()) continue;
            const std::int32_t v = current.ToLong();
            if (wanted < old && v >= wanted && v < old)
                PS::Store(PS::Make(other.get(), t), Variant(v + 1));
            if (wanted > old && v > old && v <= wanted)
                PS::Store(PS::Make(other.get(), t), Variant(v - 1));
        }
    }
    PS::Store(s, Variant(wanted));
}

// ---------------------------------------------------------------------------------------
// The wizard control's pages

WizardBehaviour::Range DesignRules::DerivedRange(Designer& d, const Node* wizard) {
    WizardBehaviour::Range range;
    auto pc = PS::Find(wizard, "PageControl");
    if (!pc) return range;
    const Variant value = PS::ValueOf(wizard, pc);
    if (value.IsObject()) return range;
    const std::string pageControl = value.ToString();
    const NA::Group* g = pageControl.empty() ? nullptr : NA::FindGroup(d, pageControl);
    if (!g) return range;
    // The group holds every spelling of the name, as Item finds them all: so does the wizard.
    if (!g->HasIndexes()) return range;
    range.any = true;
    range.first = *g->array->indexes.begin();
    range.last = *g->array->indexes.rbegin();
    return range;
}
}  // namespace host::detail
