#include <algorithm>

#include "host/model/designer_internal.h"

namespace host {
namespace detail {

namespace {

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

// ---------------------------------------------------------------------------------------
// Reads and the write rules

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
        if (auto* slot = Slot(n, "Index")) slot->changed_ = true;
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
            auto* t = Entry(other.get(), "TabIndex");
            if (!t || t->slot.get() == &s) continue;
            const Variant current = ValueOf(other.get(), *t);
            if (!current.IsNumeric()) continue;
            const std::int32_t v = current.ToLong();
            if (wanted < old && v >= wanted && v < old)
                Store(Make(other.get(), *t), Variant(v + 1));
            if (wanted > old && v > old && v <= wanted)
                Store(Make(other.get(), *t), Variant(v - 1));
        }
    }
    Store(s, Variant(wanted));
}

// ---------------------------------------------------------------------------------------
// The wizard control's pages

WizardBehaviour::Range NodeAccess::DerivedRange(Designer& d, const Node* wizard) {
    WizardBehaviour::Range range;
    auto* pc = Entry(wizard, "PageControl");
    if (!pc) return range;
    const Variant value = ValueOf(wizard, *pc);
    if (value.IsObject()) return range;
    const std::string pageControl = value.ToString();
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
// A control's slots as it is built

SlotKind NodeAccess::KindOf(const Node* n, std::string_view name, PropType* type) {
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
    const std::string_view slotName = slot->name_;
    n->properties_.push_back({slotName, {}, std::move(slot), PropertyEntry::Form::Key, implicit});
}

PropertySlot& NodeAccess::Make(const Node* n, PropertyEntry& e) {
    if (e.slot) return *e.slot;
    PropType type = PropType::Any;
    const SlotKind kind = KindOf(n, e.name, &type);
    Variant value = HoldsNoValue(kind) ? Variant() : ValueOf(n, e);
    e.slot = std::make_unique<PropertySlot>(const_cast<Node*>(n), std::string(e.name),
                                            std::move(value), kind, type);
    e.name = e.slot->name_;
    return *e.slot;
}

Variant NodeAccess::ValueOf(const Node* n, const PropertyEntry& e) {
    if (e.slot) return Read(*e.slot);
    if (platform::EqualsNoCase(e.name, "Name")) return Variant(n->name_);
    if (platform::EqualsNoCase(e.name, "Index")) return n->index_ ? Variant(*n->index_) : Variant();
    using Form = PropertyEntry::Form;
    switch (e.form) {
        case Form::Text:
        case Form::Whole:
        case Form::Quoted: {
            const SlotKind kind = KindOf(n, e.name);
            // The pages a wizard reports are its own to compute.
            if (kind == SlotKind::FirstPage || kind == SlotKind::LastPage)
                return Read(Make(n, const_cast<PropertyEntry&>(e)));
            return SourceProperty{e.name, e.text, static_cast<SourceProperty::Form>(e.form)}
                .Value();
        }
        case Form::Default: {
            const SlotKind kind = KindOf(n, e.name);
            if (kind == SlotKind::FirstPage || kind == SlotKind::LastPage)
                return Read(Make(n, const_cast<PropertyEntry&>(e)));
            const auto* def = ClassOf(n)->Find(e.name);
            return def->defaultValue;
        }
        case Form::Key:
            break;
    }
    return Variant();
}

// Index is listed where VB writes it, after Height (alphabetical for every class's extender).
void NodeAccess::PlaceIndexSlot(Node* n) {
    auto& props = n->properties_;
    auto at = std::find_if(props.begin(), props.end(), [](const PropertyEntry& e) {
        return platform::EqualsNoCase(e.name, "Height");
    });
    if (at == props.end())
        at = std::find_if(props.begin(), props.end(), [](const PropertyEntry& e) {
            return platform::EqualsNoCase(e.name, "Name");
        });
    if (at != props.end()) ++at;
    props.insert(at, PropertyEntry{"Index", {}, nullptr, PropertyEntry::Form::Key, false});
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
    return std::string(NodeAccess::KeyEntry(*this).name);
}

Variant KeyProperty::Value() const {
    NodeAccess::Live(node_);
    return NodeAccess::ReadKey(*this);
}

void KeyProperty::SetValue(const Variant& value) {
    NodeAccess::Write(NodeAccess::KeySlot(*this), value);
}

std::int32_t NodeProperties::Count() {
    NodeAccess::Live(node_);
    const auto& props = NodeAccess::Props(node_);
    return static_cast<std::int32_t>(std::count_if(
        props.begin(), props.end(), [&](const auto& e) { return NodeAccess::Listed(node_, e); }));
}

Ref<platform::Property> NodeProperties::ItemAt(std::int32_t position) {
    NodeAccess::Live(node_);
    if (position >= 0)
        for (auto& e : NodeAccess::Props(node_))
            if (NodeAccess::Listed(node_, e) && position-- == 0)
                return Ref<platform::Property>(NodeAccess::RefOf(node_),
                                               &NodeAccess::Make(node_, e));
    Raise(platform::kErrSubscriptOutOfRange);
}

}  // namespace detail

using detail::NodeAccess;
using detail::SlotKind;
using platform::Variant;

// ---------------------------------------------------------------------------------------
// Read-only for hosts

std::vector<PropertyInfo> ControlNode::PropertyInfos() const {
    std::vector<PropertyInfo> out;
    out.reserve(properties_.size());
    const auto* cls = NodeAccess::ClassOf(this);
    for (const auto& e : properties_) {
        if (!NodeAccess::Listed(this, e)) continue;
        const detail::PropDef* def = e.implicit && cls ? cls->Find(e.name) : nullptr;
        const SlotKind kind = e.slot ? e.slot->kind_ : NodeAccess::KindOf(this, e.name);
        out.push_back({e.name, NodeAccess::ValueOf(this, e), NodeAccess::Changed(e), e.implicit,
                       kind == SlotKind::FirstPage || kind == SlotKind::LastPage,
                       def ? &def->defaultValue : nullptr});
    }
    return out;
}

bool ControlNode::HasChangedProperty() const noexcept {
    return std::any_of(properties_.begin(), properties_.end(), NodeAccess::Changed);
}

std::optional<Variant> ControlNode::PropertyValue(std::string_view name) const {
    auto* e = NodeAccess::Entry(this, name);
    if (!e || !NodeAccess::Listed(this, *e)) return std::nullopt;
    return NodeAccess::ValueOf(this, *e);
}

std::optional<std::int32_t> LongPropertyOf(const ControlNode& node, std::string_view name) {
    auto value = node.PropertyValue(name);
    if (!value || value->IsObject()) return std::nullopt;
    try {
        return value->ToLong();
    } catch (const platform::VbError&) {
        return std::nullopt;
    }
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
