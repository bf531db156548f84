#include "host/model/designer.h"

#include <algorithm>
#include <map>

#include "host/model/designer_internal.h"

namespace host {
namespace detail {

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

Node* NodeAccess::Own(Designer& d, const Ref<platform::VBControl>& control) {
    if (!control) Raise(platform::kErrObjectVariableNotSet);
    auto* n = dynamic_cast<Node*>(control.get());
    if (!n || n->designer_.lock().get() != &d) Raise(platform::kErrInvalidProcedureCall);
    if (n->removed_) RaiseDisconnected();
    return n;
}

}  // namespace detail

using detail::kMaxIndex;
using detail::Node;
using detail::NodeAccess;
using platform::Raise;
using platform::Ref;
using platform::Variant;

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
    const auto* cls = NodeAccess::ClassOf(n.get());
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
    if (cls)
        for (const auto& def : cls->properties) {
            // TabIndex and the extents are the file's to give: a default would break them.
            if (def.role == detail::PropRole::TabIndex || def.name.starts_with("_")) continue;
            if (!NodeAccess::Slot(n.get(), def.name))
                NodeAccess::AddSlot(n.get(), std::string(def.name), def.defaultValue, true);
        }
    NodeAccess::Attach(*this, n, parent, parent ? parent->lastChild_ : lastTop_);
    return n;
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
    restored_ = false;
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
    restored_ = true;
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
