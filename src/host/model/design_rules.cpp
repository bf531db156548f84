// VB's design-time rules: what a write of Name, Index, TabIndex, Width or Height, or a wizard's
// ActivePage does to the control and the others; the tab order Add and Remove keep; the pages a
// wizard derives and its behaviours. How the values are kept is the property store's
// (property_store.cpp); the names and arrays are in name_index.cpp.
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
        renamed = Apply(s, value);
    } catch (const platform::VbError& e) {
        NA::Record(designer_,
                   {LogEntry::Kind::Refused, oldName, oldIndex, s.name_, value, {}, e.Number()});
        throw;
    }
    NA::Record(designer_, {LogEntry::Kind::Write, oldName, oldIndex, s.name_, value, {}, 0});
    if (renamed) NA::FireRenamed(designer_, n, oldName, oldIndex);
}

bool DesignRules::Apply(PropertySlot& s, const Variant& value) {
    switch (s.kind_) {
        case SlotKind::Name:
            return WriteName(s, value);
        case SlotKind::Index:
            return WriteIndex(s, value);
        case SlotKind::TabIndex:
            WriteTabIndex(s, value);
            return false;
        case SlotKind::FirstPage:
        case SlotKind::LastPage:
            Raise(platform::kErrReadOnlyProperty);
        case SlotKind::ActivePage: {
            const std::int32_t requested = value.ToLong();
            const auto range = ReportedRange(s.node_);
            PS::Store(s, Variant(BehaviourOf(s.node_).TakeActivePage(requested, range)));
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

bool DesignRules::WriteName(PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    std::string name = value.ToString();
    if (!IsValidIdentifier(name)) Raise(platform::kErrInvalidPropertyValue);
    if (platform::EqualsNoCase(name, n->ControlName())) {
        if (name == n->ControlName()) return false;
        // Another spelling keeps the group, whose key compares without case.
        NA::SetKey(n, std::move(name), n->ArrayIndex());
        PS::MarkChanged(s);
        return true;
    }
    std::optional<std::int32_t> index = n->ArrayIndex();
    if (const Group* g = FindGroup(name)) {
        if (g->plain) Raise(platform::kErrAmbiguousName);
        const std::int32_t highest = *g->array->indexes.rbegin();
        if (highest >= kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
        index = highest + 1;
    }
    const bool indexChanged = Rekey(n, std::move(name), index);
    PS::MarkChanged(s);
    if (indexChanged)
        if (auto* slot = PS::Slot(n, "Index")) PS::MarkChanged(*slot);
    return true;
}

bool DesignRules::WriteIndex(PropertySlot& s, const Variant& value) {
    Node* n = s.node_;
    const std::int32_t index = value.ToLong();
    if (index < 0 || index > kMaxIndex) Raise(platform::kErrInvalidPropertyValue);
    if (n->ArrayIndex() == index) return false;
    const Group* g = FindGroup(n->ControlName());
    if (g && g->Holds(index)) Raise(platform::kErrInvalidPropertyValue);
    Rekey(n, n->ControlName(), index);
    PS::MarkChanged(s);
    return true;
}

// VB's TabIndex: the control moves to that place in the tab order and the controls between
// its old and new place close up behind it, so the numbers stay 0..n-1.
void DesignRules::WriteTabIndex(PropertySlot& s, const Variant& value) {
    std::int32_t wanted = value.ToLong();
    if (wanted < 0) Raise(platform::kErrInvalidPropertyValue);
    const auto count = static_cast<std::int32_t>(tabCount_);
    wanted = std::min(wanted, std::max(count - 1, 0));
    const std::int32_t old = s.value_.IsNumeric() ? s.value_.ToLong() : wanted;
    if (wanted != old) {
        for (const auto& other : NA::Attached(designer_)) {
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

WizardBehaviour::Range DesignRules::DerivedRange(const Node* wizard) {
    WizardBehaviour::Range range;
    auto pc = PS::Find(wizard, "PageControl");
    if (!pc) return range;
    const Variant value = PS::ValueOf(wizard, pc);
    if (value.IsObject()) return range;
    const std::string pageControl = value.ToString();
    const Group* g = pageControl.empty() ? nullptr : FindGroup(pageControl);
    if (!g) return range;
    // The group holds every spelling of the name, as Item finds them all: so does the wizard.
    if (!g->HasIndexes()) return range;
    range.any = true;
    range.first = *g->array->indexes.begin();
    range.last = *g->array->indexes.rbegin();
    return range;
}

const WizardBehaviour& DesignRules::BehaviourOf(const Node* wizard) const noexcept {
    static const WizardBehaviour kDefault;
    if (!behaviours_.empty())
        if (const auto it = behaviours_.find(wizard); it != behaviours_.end() && it->second)
            return *it->second;
    return behaviour_ ? *behaviour_ : kDefault;
}

std::shared_ptr<WizardBehaviour> DesignRules::OwnBehaviour(const Node* wizard) const {
    const auto it = behaviours_.find(wizard);
    return it == behaviours_.end() ? nullptr : it->second;
}

void DesignRules::SetBehaviour(const Node* wizard, std::shared_ptr<WizardBehaviour> behaviour) {
    if (behaviour)
        behaviours_.insert_or_assign(wizard, std::move(behaviour));
    else
        behaviours_.erase(wizard);
}

// ---------------------------------------------------------------------------------------
// The tab order: VB keeps TabIndex 0..n-1 on a form as controls come and go.

void DesignRules::StartNew(Node* n) {
    if (auto* tab = PS::Slot(n, "TabIndex"))
        PS::StartWith(*tab, Variant(static_cast<std::int32_t>(tabCount_)));
    if (auto* w = PS::Slot(n, "Width"); w && w->value_.IsNumeric())
        if (auto* e = PS::Slot(n, "_ExtentX"))
            PS::StartWith(*e, Variant(TwipsToHimetric(w->value_.ToLong())));
    if (auto* h = PS::Slot(n, "Height"); h && h->value_.IsNumeric())
        if (auto* e = PS::Slot(n, "_ExtentY"))
            PS::StartWith(*e, Variant(TwipsToHimetric(h->value_.ToLong())));
}

void DesignRules::Joined(Node* n, Group* group, bool looked) {
    AddToGroup(n, group, looked);
    if (PS::Entry(n, "TabIndex")) ++tabCount_;
}

void DesignRules::Removed(std::span<Node* const> gone) {
    std::vector<std::int32_t> tabs;
    for (Node* n : gone) {
        RemoveFromGroup(n);
        if (const PropertyRef t = PS::Entry(n, "TabIndex")) {
            --tabCount_;
            if (const Variant v = PS::ValueOf(n, t); v.IsNumeric()) tabs.push_back(v.ToLong());
        }
    }
    if (tabs.empty()) return;
    std::sort(tabs.begin(), tabs.end());
    auto& store = NA::StoreOf(designer_);
    for (const auto& other : NA::Attached(designer_)) {
        const PropertyRef t = PS::Entry(other.get(), "TabIndex");
        if (!t) continue;
        const Variant current = PS::ValueOf(other.get(), t);
        if (!current.IsNumeric()) continue;
        const std::int32_t v = current.ToLong();
        const auto below = std::lower_bound(tabs.begin(), tabs.end(), v) - tabs.begin();
        if (!below) continue;
        const std::int32_t renumbered = v - static_cast<std::int32_t>(below);
        if (!(t.packed && store.RenumberPacked(other.get(), *t.packed, renumbered)))
            PS::Store(PS::Make(other.get(), t), Variant(renumbered));
    }
}

}  // namespace host::detail
