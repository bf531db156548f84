// VBControls: design-time Add and Remove, and the walk that survives them. Where a new control
// goes and what it starts with are decided here; its name, its TabIndex and extents, and the
// numbers a removal moves, are the rules'.
#include "host/model/design_rules.h"

namespace host {
namespace detail {

namespace {

using PS = PropertyStore;

}  // namespace

// ---------------------------------------------------------------------------------------
// Add and Remove

Ref<Node> NodeAccess::AddDesignTime(Designer& d, std::string_view progId,
                                    const Ref<platform::VBControl>& relative, bool container) {
    // A class the host has no table for can still be added when the designer already holds a
    // control of it: that control then serves as the model for the type token and the starting
    // properties.
    const ControlClass* cls = FindControlClass(progId);
    const Node* model = nullptr;  // a control of a class the host has no table for
    if (!cls) {
        // The search runs in walk order and stops at the first match, so an earlier control wins
        // over a later one of the same class. Nothing has been changed yet when it raises.
        for (Node* m = d.firstTop_; m && !model; m = Next(m))
            if (platform::EqualsNoCase(m->type_->progId, progId)) model = m;
        if (!model) Raise(platform::kErrCannotCreateObject);
    }
    const bool menu = cls && cls->menu;
    DesignRules& rules = RulesOf(d);

    // The place is a pair: parent, null for the top level, and prev, the sibling to follow, null
    // for the first position.
    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* wizard = nullptr;
    if (relative) {
        Node* rel = Own(d, relative);
        if (container) {
            const ControlClass* relClass = ClassOf(rel);
            // The two menu flags must agree: a menu goes into a menu, and any other control into a
            // container that is no menu. A relative without a class table is not checked.
            if (relClass && (!relClass->container || relClass->menu != menu))
                Raise(platform::kErrInvalidProcedureCall);
            parent = rel;
            prev = rel->lastChild_;
        } else {
            parent = rel->parent_;
            prev = rel;
        }
    } else if (cls && cls->page && !d.index_->wizards.empty()) {
        // A page added without a relative becomes the last child of the lead wizard. The wizard is
        // remembered because the page takes its size below. The set is not empty here, so
        // LeadWizard does not return null.
        wizard = const_cast<Node*>(d.LeadWizard());
        parent = wizard;
        prev = wizard->lastChild_;
    } else if (!menu && !d.index_->topMenus.empty()) {
        // A control that is no menu goes in front of the top-level menus. If the first menu has no
        // sibling before it, prev is null and the control comes first on the form.
        prev = (*d.index_->topMenus.begin())->prevSibling_;
    } else {
        prev = d.lastTop_;
    }

    const std::string_view typeToken = cls ? cls->progId : std::string_view(model->type_->progId);
    // The part after the last dot is the base for the name: "VB.CommandButton" gives
    // "CommandButton". A token without a dot is used whole.
    const auto dot = typeToken.rfind('.');
    const std::string name =
        rules.DefaultName(dot == std::string_view::npos ? typeToken : typeToken.substr(dot + 1));
    Ref<Node> n = NewNode(d, typeToken, name, std::nullopt, 0);
    n->added_ = true;
    // The slot holds no value because the name itself was handed to NewNode. It is added first so
    // that Name leads the list.
    PS::AddSlot(n.get(), "Name", Variant(), false);
    if (cls) {
        for (const auto& def : cls->properties) {
            Variant value = def.defaultValue;
            // The class's name property starts with the chosen name instead of the table's
            // default, and is not implicit even where the table would omit a default.
            if (def.name == cls->nameProperty) value = Variant(name);
            const bool implicit = def.omittedAtDefault && def.name != cls->nameProperty;
            PS::AddSlot(n.get(), std::string(def.name), std::move(value), implicit);
        }
    } else {
        // Name and Index belong to the model alone and are skipped; the other properties are
        // copied with their values and their implicit flags.
        PS::ForEachProperty(model, [&](const PropertyRef& p) {
            const std::string_view prop = p.Name();
            if (!platform::EqualsNoCase(prop, "Name") && !platform::EqualsNoCase(prop, "Index"))
                PS::AddSlot(n.get(), std::string(prop), PS::ValueOf(model, p), p.Implicit());
        });
    }
    PS::PlaceIndexSlot(n.get());
    if (wizard) {
        const auto set = [&](std::string_view prop, const Variant& v) {
            // The page fills its wizard: position 0, 0 and the wizard's Width and Height. A
            // property the page has no slot for is passed over. This comes before StartNew, which
            // works out the extents from the size set here.
            if (auto* s = PS::Slot(n.get(), prop)) PS::StartWith(*s, v);
        };
        set("Left", Variant(std::int32_t{0}));
        set("Top", Variant(std::int32_t{0}));
        for (std::string_view prop : {"Width", "Height"})
            if (auto w = PS::Find(wizard, prop)) set(prop, PS::ValueOf(wizard, w));
    }
    // The control must not be counted yet: it takes the present tab count as its TabIndex, so with
    // 0..4 in use it gets 5.
    rules.StartNew(n.get());

    Attach(d, n, parent, prev);
    // The log entry is written after the attach and before the event, so a sink finds the control
    // in place and the addition recorded.
    d.log_.push_back({LogEntry::Kind::Added, name, -1, {}, Variant(), n->type_->progId, 0});
    d.sinks_.Fire([&](platform::ControlsEventsSink& sink) { sink.ItemAdded(n); });
    return n;
}

// Removes a control with everything inside it. The order matters: the subtree and its follower are
// read while the links stand, the nodes change lists, the rules renumber those left, and the sinks
// hear of it last. Own raises first for a null, foreign or already removed control.
void NodeAccess::RemoveDesignTime(Designer& d, const Ref<platform::VBControl>& control) {
    Node* root = Own(d, control);
    Ref<Node> keep = RefOf(root);
    // Parents come before their children: for A holding B and C, with D inside B, the list is A,
    // B, D, C. The climb stops at root, so root's own siblings are not taken.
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
    // Must be found before Unlink takes root out of the tree. It is null when nothing follows the
    // subtree.
    Node* follower = After(root);
    Ref<Node> resume = follower ? RefOf(follower) : nullptr;

    for (Node* n : gone) {
        d.index_->wizards.erase(n);
        d.index_->topMenus.erase(n);
    }
    Unlink(d, root);
    for (Node* n : gone) {
        n->removed_ = true;
        if (!n->extras_) n->extras_ = std::make_unique<NodeExtras>();
        // The whole subtree shares one follower, so a walk standing on a nested control leaves the
        // subtree too. The link is weak and does not keep the follower alive.
        n->extras_->resumeAfter = resume;
        const std::uint32_t slot = n->slot_;
        Ref<Node> owned = std::move(d.attached_[slot]);
        // The last node fills the gap, so removal needs no shifting: with six attached and slot 2
        // leaving, the node in slot 5 moves to 2 and its slot_ is corrected. The order of
        // attached_ is therefore not file order. A node already in the last slot is just popped.
        if (slot + 1 != d.attached_.size()) {
            d.attached_[slot] = std::move(d.attached_.back());
            d.attached_[slot]->slot_ = slot;
        }
        d.attached_.pop_back();
        d.removed_.push_back(std::move(owned));
    }
    // Runs once the nodes have left attached_, since the rules renumber what they find there. With
    // tabs 0..5 and 2 and 3 gone, 4 becomes 2 and 5 becomes 3.
    RulesOf(d).Removed(gone);
    d.log_.push_back({LogEntry::Kind::Removed,
                      root->name_,
                      root->index_.value_or(-1),
                      {},
                      Variant(),
                      root->type_->progId});
    d.sinks_.Fire([&](platform::ControlsEventsSink& sink) { sink.ItemRemoved(keep); });
}

// ---------------------------------------------------------------------------------------
// The walk

Ref<Node> NodeAccess::Successor(const Ref<Node>& current) {
    if (!current->removed_) {
        Node* next = Next(current.get());
        return next ? RefOf(next) : nullptr;
    }
    // Gives null when nothing followed the control or the follower has since been destroyed;
    // either way the walk ends.
    const auto resume = [](const Node* n) {
        return n->extras_ ? n->extras_->resumeAfter.lock() : nullptr;
    };
    // The follower may have been removed later, so the links are followed to one still on the
    // form: if B went while C followed it, and then C while D followed, a walk on B goes on with
    // D.
    Ref<Node> next = resume(current.get());
    while (next && next->removed_) next = resume(next.get());
    return next;
}

}  // namespace detail

using detail::Node;
using detail::NodeAccess;
using platform::Ref;
using platform::Variant;

namespace {

// A walk that survives removals: standing on a removed control it goes on with the control
// that followed it when it was removed. A lead wizard comes first and is passed over where
// file order has it.
class ControlWalk final : public platform::ControlEnumerator {
  public:
    explicit ControlWalk(Ref<Designer> designer) : designer_(std::move(designer)) {}

    // With A, W1, W2, B in file order and W2 chosen as lead, the calls give W2, A, W1, B and then
    // null. Once null is reached, later calls stay null.
    Ref<platform::VBControl> Next() override {
        if (!started_) {
            started_ = true;
            // Asked once, at the first call: choosing another lead in mid-walk does not change
            // this walk, so no control is repeated or lost through it.
            lead_ = NodeAccess::ChosenLead(*designer_);
            if (lead_) {
                current_ = lead_;
                onLead_ = true;
                return current_;
            }
            current_ = NodeAccess::First(*designer_);
        } else if (onLead_) {
            onLead_ = false;
            current_ = NodeAccess::First(*designer_);
        } else if (current_) {
            current_ = NodeAccess::Successor(current_);
        }
        if (lead_ && current_ == lead_) current_ = NodeAccess::Successor(current_);
        return current_;
    }

  private:
    // An owning reference, so the designer stays alive for as long as someone holds the walk.
    Ref<Designer> designer_;
    Ref<Node> current_;
    Ref<Node> lead_;
    bool started_ = false;
    bool onLead_ = false;
};

// Keeps no state but the designer: every call is passed on to the rules or to NodeAccess, so two
// such objects for one designer would behave alike.
class ControlsObject final : public platform::VBControls {
  public:
    explicit ControlsObject(Ref<Designer> designer) : designer_(std::move(designer)) {}

    std::int32_t Count() override { return static_cast<std::int32_t>(designer_->ControlCount()); }
    std::unique_ptr<platform::ControlEnumerator> NewEnum() override {
        return std::make_unique<ControlWalk>(designer_);
    }
    Ref<platform::VBControl> Item(const Variant& name, const Variant& index) override {
        return NodeAccess::RulesOf(*designer_).Item(name, index);
    }
    Ref<platform::VBControl> Add(std::string_view progId, const Ref<platform::VBControl>& relative,
                                 bool container) override {
        return NodeAccess::AddDesignTime(*designer_, progId, relative, container);
    }
    void Remove(const Ref<platform::VBControl>& control) override {
        NodeAccess::RemoveDesignTime(*designer_, control);
    }
    std::vector<std::int32_t> ArrayIndexes(std::string_view name) override {
        return NodeAccess::RulesOf(*designer_).ArrayIndexes(name);
    }

  private:
    Ref<Designer> designer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The designer's VBControls

Ref<platform::VBControls> Designer::Controls() {
    // The designer holds this object weakly because the object owns the designer; two owning
    // references would keep both alive for good. Callers share one object while any of them holds
    // it, and a new one is made after that.
    if (auto c = controls_.lock()) return c;
    auto c =
        std::make_shared<ControlsObject>(std::static_pointer_cast<Designer>(shared_from_this()));
    controls_ = c;
    return c;
}

Variant Designer::Invoke(std::string_view member, platform::CallKind kind,
                         std::span<Variant> args) {
    // A call with arguments is not answered here, even for this name, and goes on to the base
    // class like any other member.
    if (platform::EqualsNoCase(member, "VBControls") && args.empty() &&
        (kind == platform::CallKind::PropertyGet || kind == platform::CallKind::Method))
        return Variant(Controls());
    return Object::Invoke(member, kind, args);
}

platform::Subscription Designer::AdviseControlEvents(platform::ControlsEventsSink* sink) {
    return sinks_.Add(sink);
}

}  // namespace host
