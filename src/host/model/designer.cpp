/*
 * Builds a designer's controls, records them in a snapshot, rebuilds them from it and lets them
 * go. Both ways of adding a control run through Build, which checks first, fills in the properties
 * next and attaches last. Nodes are owned by attached_ while on the form and by removed_ after a
 * removal, until AcceptChanges drops them. A node may read its values from the store, so before it
 * is cut loose, a node still referenced elsewhere is given values of its own with MakeAll. Restore
 * replaces the index, store and rules, so pointers into them do not outlive it.
 */
#include "host/model/designer.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "host/model/design_rules.h"

namespace host {
namespace detail {

Ref<Node> NodeAccess::NewNode(Designer& d, std::string_view progId, std::string_view name,
                              std::optional<std::int32_t> index, std::uint64_t sourceId) {
    // The node and its count in one block: a walk touches both at every control.
    auto n = std::make_shared<Node>(Node::Key());
    // Needs a designer already owned by a Ref, so no node can be made from the constructor. The
    // node's link back is weak and does not keep the designer alive.
    n->designer_ = std::static_pointer_cast<Designer>(d.shared_from_this());
    // A form's controls come in runs of one class.
    const ControlType*& type = d.index_->lastType;
    // type refers to the index's own field, so a miss also updates what the next call compares
    // with. The comparison is by exact spelling; another casing goes through TypeOf again.
    if (!type || type->progId != progId) type = &TypeOf(progId);
    n->type_ = type;
    n->name_ = std::string(name);
    n->index_ = index;
    NodeAccess::SetSourceId(n.get(), sourceId);
    return n;
}

// The gate for a control handed in by a caller. Null, a control of another designer and a removed
// one raise different errors, and the removed test comes last, so a foreign control is reported as
// an invalid call even if it is also removed. The pointer returned is borrowed.
Node* NodeAccess::Own(Designer& d, const Ref<platform::VBControl>& control) {
    if (!control) Raise(platform::kErrObjectVariableNotSet);
    auto* n = dynamic_cast<Node*>(control.get());
    if (!n || n->designer_.lock().get() != &d) Raise(platform::kErrInvalidProcedureCall);
    if (n->removed_) RaiseDisconnected();
    return n;
}

}  // namespace detail

using detail::DesignRules;
using detail::Node;
using detail::NodeAccess;
using detail::PropertyStore;
using platform::Raise;
using platform::Ref;
using platform::Variant;

Designer::Designer(std::string name, std::string typeToken)
    : name_(std::move(name)),
      typeToken_(std::move(typeToken)),
      index_(std::make_unique<Index>()),
      store_(std::make_unique<PropertyStore>()),
      rules_(std::make_unique<DesignRules>(*this)) {}

Designer::~Designer() {
    // Controls still referenced elsewhere outlive the designer: leave them disconnected and
    // pointing at nothing that dies here.
    for (auto* list : {&attached_, &removed_})
        for (auto& n : *list) {
            // A count above 1 means someone besides this list holds the node. Others die at the
            // reset below, so the cost of making their values is spared.
            if (n.use_count() > 1) {
                n->removed_ = true;
                NodeAccess::ClearLinks(n.get());
                // Its values must not be read from a source that dies here.
                PropertyStore::MakeAll(n.get());
            }
            n.reset();  // in one pass over the nodes, not a second one
        }
}

// Gives the designer its owning Ref at once; NewNode and Controls call shared_from_this, which
// fails without one.
Ref<Designer> Designer::Create(std::string name, std::string typeToken) {
    return Ref<Designer>(new Designer(std::move(name), std::move(typeToken)));
}

Variant SourceProperty::Value() const {
    switch (form) {
        case Form::Whole: {
            std::string_view digits = text;
            // from_chars takes a minus sign but no plus, so a plus is dropped first.
            if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
            std::int32_t value = 0;
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
            // The whole text must be used up: "+120" gives the number 120, while "12x" stops early
            // and stays text.
            if (ec == std::errc() && end == digits.data() + digits.size()) return Variant(value);
            return Variant(std::string(text));  // beyond 32 bits: kept as its text
        }
        case Form::Quoted: {
            std::string out;
            out.reserve(text.size());
            // Starts after the opening quote and stops before the closing one. For "a""b" it takes
            // a, then one quote while skipping its twin, then b, giving a"b. A pair of quotes with
            // nothing between gives an empty string.
            for (std::size_t i = 1; i + 1 < text.size(); ++i) {
                out += text[i];
                if (text[i] == '"') ++i;  // the second quote of a doubled pair
            }
            return Variant(std::move(out));
        }
        case Form::Text:
            break;
    }
    return Variant(std::string(text));
}

// The shared path of both adders, which differ in addProperties and in whether the finished list
// is packed. The callback runs before the node is attached, so if it throws, the tree is
// unchanged.
template <typename AddProperties>
Ref<ControlNode> Designer::Build(std::string_view progId, std::string_view name,
                                 std::optional<std::int32_t> index,
                                 const Ref<platform::VBControl>& container, std::uint64_t sourceId,
                                 bool pack, const AddProperties& addProperties) {
    Node* parent = container ? NodeAccess::Own(*this, container) : nullptr;
    // The group found for the name is handed on to Attach below, with true to say the lookup has
    // been done.
    auto* group = rules_->Admit(name, index);

    Ref<Node> n = NodeAccess::NewNode(*this, progId, name, index, sourceId);
    addProperties(n.get());
    if (!n->packed_) {  // a list of its own, which may be packed now
        if (!PropertyStore::Entry(n.get(), "Name")) {
            PropertyStore::AddEntry(n.get(), "Name", {}, detail::PropertyEntry::Form::Key, false);
            auto& own = PropertyStore::Own(n.get());
            // The entry was appended; the rotation brings it to the front and keeps the others in
            // order: Caption, Left, Name becomes Name, Caption, Left.
            std::rotate(own.begin(), own.end() - 1, own.end());
        }
        if (!PropertyStore::Entry(n.get(), "Index")) PropertyStore::PlaceIndexSlot(n.get());
        if (pack) store_->PackBuilt(n.get());
    }
    // The control becomes the last child of its container, or the last at top level, so callers
    // must add controls in file order, with a container before its contents.
    NodeAccess::Attach(*this, n, parent, parent ? parent->lastChild_ : lastTop_, group, true);
    return n;
}

Ref<ControlNode> Designer::AddControl(std::string_view progId, std::string_view name,
                                      std::optional<std::int32_t> index,
                                      const Ref<platform::VBControl>& container,
                                      std::vector<std::pair<std::string, Variant>> properties,
                                      std::uint64_t sourceId) {
    return Build(progId, name, index, container, sourceId, false, [&](Node* n) {
        for (auto& [propName, value] : properties) {
            if (PropertyStore::Entry(n, propName)) continue;  // a repeat: the first one counts
            PropertyStore::AddSlot(n, std::move(propName), std::move(value), false);
        }
    });
}

Ref<ControlNode> Designer::AddControlFromFile(std::string_view progId, std::string_view name,
                                              std::optional<std::int32_t> index,
                                              const Ref<platform::VBControl>& container,
                                              std::span<const SourceProperty> properties,
                                              std::uint64_t sourceId) {
    return Build(progId, name, index, container, sourceId, true, [&](Node* n) {
        // If the store can pack straight from the source, no entry list is built; the steps below
        // are the fallback.
        if (store_->PackFromSource(n, properties)) return;
        store_->LendList(n);
        PropertyStore::Own(n).reserve(properties.size() + 2);  // Name and Index may follow
        for (const SourceProperty& p : properties) {
            if (PropertyStore::Entry(n, p.name)) continue;  // a repeat: the first one counts
            // The entry gets the raw text with its form, not a decoded value. The cast relies on
            // both Form enumerations using the same numbers.
            PropertyStore::AddEntry(n, p.name, p.text,
                                    static_cast<detail::PropertyEntry::Form>(p.form), false);
        }
    });
}

void Designer::ReserveControls(std::size_t count) {
    attached_.reserve(count);
    rules_->Reserve(count);
}

// Sets the behaviour for the whole designer, used for a wizard that has none of its own.
void Designer::SetWizardBehaviour(std::shared_ptr<WizardBehaviour> behaviour) {
    rules_->SetBehaviour(std::move(behaviour));
}

void Designer::SetWizardBehaviour(const Ref<platform::VBControl>& wizard,
                                  std::shared_ptr<WizardBehaviour> behaviour) {
    Node* n = NodeAccess::Own(*this, wizard);
    if (!NodeAccess::IsWizard(n)) Raise(platform::kErrInvalidProcedureCall);
    // This wizard's own behaviour goes before the designer's; passing null removes it, and the
    // designer's applies again.
    rules_->SetBehaviour(n, std::move(behaviour));
}

// Unlike Own this does not raise: null or a foreign control gives null. A removed control of this
// designer is still returned, so callers who care must test removed_.
Ref<ControlNode> Designer::NodeOf(const Ref<platform::VBControl>& control) const {
    auto n = std::dynamic_pointer_cast<Node>(control);
    if (!n || n->designer_.lock().get() != this) return nullptr;
    return n;
}

void Designer::AcceptChanges() {
    for (const auto& n : attached_) {
        n->added_ = false;
        PropertyStore::AcceptChanges(n.get());
    }
    for (const auto& n : removed_) {
        NodeAccess::ClearLinks(n.get());
        // The rules key behaviours by node address, so they are told before the node can be
        // destroyed and its address used again.
        rules_->Forget(n.get());
        if (n.use_count() > 1) PropertyStore::MakeAll(n.get());
    }
    // From here a removed control lives on only through references held elsewhere; its links are
    // cleared, so a walk standing on it finds no follower.
    removed_.clear();
    restored_ = false;
}

DesignerSnapshot Designer::TakeSnapshot() const {
    DesignerSnapshot snapshot;
    auto record = [this](const Node& n) {
        DesignerSnapshot::Control c;
        c.progId = n.type_->progId;
        c.name = n.name_;
        c.index = n.index_;
        c.sourceId = n.SourceId();
        c.added = n.added_;
        // Just the wizard's own behaviour: null here means it used the designer's, which Restore
        // carries over separately.
        c.behaviour = rules_->OwnBehaviour(&n);
        return c;
    };
    // Maps a node to its place in the snapshot, so that a container is stored as a number instead
    // of a pointer. The walk reaches a parent before its children, so at() finds it.
    std::map<const Node*, std::size_t> position;
    for (const Node* n = firstTop_; n; n = NodeAccess::Next(const_cast<Node*>(n))) {
        DesignerSnapshot::Control c = record(*n);
        if (n->parent_) c.container = position.at(n->parent_);
        // Every property, listed or not, so that the order comes back as it was.
        PropertyStore::ForEachProperty(n, [&](const detail::PropertyRef& p) {
            c.properties.push_back({std::string(p.Name()), PropertyStore::ValueOf(n, p),
                                    PropertyStore::Changed(n, p), p.Implicit()});
        });
        position.emplace(n, snapshot.controls_.size());
        snapshot.controls_.push_back(std::move(c));
    }
    // Removed controls are recorded without properties or container; Restore brings them back as
    // bare removed nodes.
    for (const auto& n : removed_) snapshot.removed_.push_back(record(*n));
    return snapshot;
}

void Designer::SetLeadWizard(const ControlNode* wizard) {
    if (!wizard) {
        lead_.reset();
        return;
    }
    // Turns the caller's raw pointer back into a Ref and checks in NodeOf that it belongs here.
    // The control must be owned by a Ref for shared_from_this to work.
    auto node = NodeOf(std::const_pointer_cast<ControlNode>(
        std::dynamic_pointer_cast<const ControlNode>(wizard->shared_from_this())));
    if (!node || node->removed_ || !node->IsWizard())
        platform::Raise(platform::kErrInvalidProcedureCall);
    // Held weakly, so the choice does not keep a control alive, and LeadWizard falls back to
    // another wizard once this one is removed.
    lead_ = node;
}

// The user's choice if it is still on the form, otherwise the first in the wizard set, or null
// without wizards. The pointer is borrowed.
const ControlNode* Designer::LeadWizard() const noexcept {
    if (auto lead = lead_.lock(); lead && !lead->removed_) return lead.get();
    return index_->wizards.empty() ? nullptr : *index_->wizards.begin();
}

// Null also when the choice is already the first wizard; ControlWalk then keeps to plain file
// order instead of putting the lead in front.
Ref<Node> detail::NodeAccess::ChosenLead(Designer& d) {
    auto lead = d.lead_.lock();
    if (!lead || lead->removed_ || d.index_->wizards.empty() ||
        *d.index_->wizards.begin() == lead.get())
        return nullptr;
    return lead;
}

void Designer::Restore(const DesignerSnapshot& snapshot) {
    // The choice of wizard is the user's, not part of the undone edit.
    std::optional<std::pair<std::string, std::optional<std::int32_t>>> lead;
    // The nodes are about to be replaced, so the choice is remembered by name and index and looked
    // up again among the new ones at the end.
    if (auto chosen = lead_.lock(); chosen && !chosen->removed_)
        lead.emplace(chosen->name_, chosen->index_);
    lead_.reset();
    // The old nodes are disconnected while the old store still exists, because MakeAll may have to
    // read from it. References that callers hold to them stay valid but count as removed.
    for (auto* list : {&attached_, &removed_}) {
        for (const auto& n : *list) {
            n->removed_ = true;
            NodeAccess::ClearLinks(n.get());
            if (n.use_count() > 1) PropertyStore::MakeAll(n.get());
        }
        list->clear();
    }
    firstTop_ = lastTop_ = nullptr;
    index_ = std::make_unique<Index>();
    store_ = std::make_unique<PropertyStore>();
    // The designer's own wizard behaviour is a fixture's, not part of the edit.
    auto behaviour = rules_->Behaviour();
    rules_ = std::make_unique<DesignRules>(*this);
    rules_->SetBehaviour(std::move(behaviour));
    restored_ = true;
    std::vector<Ref<Node>> built;
    built.reserve(snapshot.controls_.size());
    // Controls are rebuilt in the order they were recorded, so entry i of built matches entry i of
    // the snapshot and container numbers can be used as they are. Adding each one last restores
    // the order of siblings.
    for (const auto& c : snapshot.controls_) {
        std::vector<std::pair<std::string, Variant>> properties;
        properties.reserve(c.properties.size());
        for (const auto& p : c.properties) properties.emplace_back(p.name, p.value);
        Ref<platform::VBControl> container;
        if (c.container) container = built.at(*c.container);
        Ref<Node> n =
            AddControl(c.progId, c.name, c.index, container, std::move(properties), c.sourceId);
        n->added_ = c.added;
        if (c.behaviour) rules_->SetBehaviour(n.get(), c.behaviour);
        for (const auto& p : c.properties)
            if (auto e = PropertyStore::Entry(n.get(), p.name); e.entry) {
                // AddControl adds every property as explicit and unchanged, so both marks are put
                // back afterwards.
                e.entry->implicit = p.implicit;
                if (p.changed) PropertyStore::Make(n.get(), *e.entry).changed_ = true;
            }
        built.push_back(std::move(n));
    }
    for (const auto& c : snapshot.removed_) {
        Ref<Node> n = NodeAccess::NewNode(*this, c.progId, c.name, c.index, c.sourceId);
        // These are not attached and take no part in names or tab order; they stand in removed_ so
        // that the removals are still on record.
        n->removed_ = true;
        removed_.push_back(std::move(n));
    }
    // The name must match in exact spelling as well as the index. If the restored form has no such
    // wizard, lead_ stays empty and the first wizard leads.
    if (lead)
        for (const auto& n : built)
            if (n->IsWizard() && n->name_ == lead->first && n->index_ == lead->second) lead_ = n;
}

void Designer::SetSourceId(const Ref<platform::VBControl>& control, std::uint64_t sourceId) {
    NodeAccess::SetSourceId(NodeAccess::Own(*this, control), sourceId);
}

}  // namespace host
