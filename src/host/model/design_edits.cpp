#include <algorithm>

#include "host/model/designer_internal.h"

namespace host {
namespace detail {

// ---------------------------------------------------------------------------------------
// Add and Remove

Ref<Node> NodeAccess::AddDesignTime(Designer& d, std::string_view progId,
                                    const Ref<platform::VBControl>& relative, bool container) {
    const ControlClass* cls = FindControlClass(progId);
    const Node* model = nullptr;  // a control of a class the host has no table for
    if (!cls) {
        for (Node* m = d.firstTop_; m && !model; m = Next(m))
            if (platform::EqualsNoCase(m->type_->progId, progId)) model = m;
        if (!model) Raise(platform::kErrCannotCreateObject);
    }
    const bool menu = cls && cls->menu;

    Node* parent = nullptr;
    Node* prev = nullptr;
    Node* wizard = nullptr;
    if (relative) {
        Node* rel = Own(d, relative);
        if (container) {
            const ControlClass* relClass = ClassOf(rel);
            if (relClass && (!relClass->container || relClass->menu != menu))
                Raise(platform::kErrInvalidProcedureCall);
            parent = rel;
            prev = rel->lastChild_;
        } else {
            parent = rel->parent_;
            prev = rel;
        }
    } else if (cls && cls->page && !d.index_->wizards.empty()) {
        wizard = *d.index_->wizards.begin();
        parent = wizard;
        prev = wizard->lastChild_;
    } else if (!menu && !d.index_->topMenus.empty()) {
        prev = (*d.index_->topMenus.begin())->prevSibling_;
    } else {
        prev = d.lastTop_;
    }

    const std::string_view typeToken = cls ? cls->progId : std::string_view(model->type_->progId);
    const auto dot = typeToken.rfind('.');
    const std::string name =
        DefaultName(d, dot == std::string_view::npos ? typeToken : typeToken.substr(dot + 1));
    Ref<Node> n = NewNode(d, typeToken, name, std::nullopt, 0);
    n->added_ = true;
    AddSlot(n.get(), "Name", Variant(), false);
    if (cls) {
        for (const auto& def : cls->properties) {
            Variant value = def.defaultValue;
            if (def.name == cls->nameProperty) value = Variant(name);
            const bool implicit = def.omittedAtDefault && def.name != cls->nameProperty;
            AddSlot(n.get(), std::string(def.name), std::move(value), implicit);
        }
    } else {
        ForEachProperty(model, [&](const PropertyRef& p) {
            const std::string_view prop = p.Name();
            if (!platform::EqualsNoCase(prop, "Name") && !platform::EqualsNoCase(prop, "Index"))
                AddSlot(n.get(), std::string(prop), ValueOf(model, p), p.Implicit());
        });
    }
    PlaceIndexSlot(n.get());
    if (auto* tab = Slot(n.get(), "TabIndex"))
        tab->value_ = Variant(static_cast<std::int32_t>(d.index_->tabCount));
    if (wizard) {
        const auto set = [&](std::string_view prop, const Variant& v) {
            if (auto* s = Slot(n.get(), prop)) s->value_ = v;
        };
        set("Left", Variant(std::int32_t{0}));
        set("Top", Variant(std::int32_t{0}));
        for (std::string_view prop : {"Width", "Height"})
            if (auto w = Find(wizard, prop)) set(prop, ValueOf(wizard, w));
    }
    if (auto* w = Slot(n.get(), "Width"); w && w->value_.IsNumeric())
        if (auto* e = Slot(n.get(), "_ExtentX"))
            e->value_ = Variant(TwipsToHimetric(w->value_.ToLong()));
    if (auto* h = Slot(n.get(), "Height"); h && h->value_.IsNumeric())
        if (auto* e = Slot(n.get(), "_ExtentY"))
            e->value_ = Variant(TwipsToHimetric(h->value_.ToLong()));

    Attach(d, n, parent, prev);
    d.log_.push_back({LogEntry::Kind::Added, name, -1, {}, Variant(), n->type_->progId, 0});
    d.sinks_.Fire([&](platform::ControlsEventsSink& sink) { sink.ItemAdded(n); });
    return n;
}

void NodeAccess::RemoveDesignTime(Designer& d, const Ref<platform::VBControl>& control) {
    Node* root = Own(d, control);
    Ref<Node> keep = RefOf(root);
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
    Node* follower = After(root);
    Ref<Node> resume = follower ? RefOf(follower) : nullptr;

    std::vector<std::int32_t> tabs;
    for (Node* n : gone) {
        RemoveFromGroup(d, n);
        d.index_->wizards.erase(n);
        d.index_->topMenus.erase(n);
        if (const PropertyRef t = Entry(n, "TabIndex")) {
            --d.index_->tabCount;
            if (const Variant v = ValueOf(n, t); v.IsNumeric()) tabs.push_back(v.ToLong());
        }
    }
    Unlink(d, root);
    for (Node* n : gone) {
        n->removed_ = true;
        if (!n->extras_) n->extras_ = std::make_unique<NodeExtras>();
        n->extras_->resumeAfter = resume;
        const std::uint32_t slot = n->slot_;
        Ref<Node> owned = std::move(d.attached_[slot]);
        if (slot + 1 != d.attached_.size()) {
            d.attached_[slot] = std::move(d.attached_.back());
            d.attached_[slot]->slot_ = slot;
        }
        d.attached_.pop_back();
        d.removed_.push_back(std::move(owned));
    }
    if (!tabs.empty()) {
        std::sort(tabs.begin(), tabs.end());
        for (const auto& other : d.attached_) {
            const PropertyRef t = Entry(other.get(), "TabIndex");
            if (!t) continue;
            const Variant current = ValueOf(other.get(), t);
            if (!current.IsNumeric()) continue;
            const std::int32_t v = current.ToLong();
            const auto below = std::lower_bound(tabs.begin(), tabs.end(), v) - tabs.begin();
            if (!below) continue;
            const std::int32_t renumbered = v - static_cast<std::int32_t>(below);
            if (!(t.packed && RenumberPacked(d, other.get(), *t.packed, renumbered)))
                Store(Make(other.get(), t), Variant(renumbered));
        }
    }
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
    const auto resume = [](const Node* n) {
        return n->extras_ ? n->extras_->resumeAfter.lock() : nullptr;
    };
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
// that followed it when it was removed.
class ControlWalk final : public platform::ControlEnumerator {
  public:
    explicit ControlWalk(Ref<Designer> designer) : designer_(std::move(designer)) {}

    Ref<platform::VBControl> Next() override {
        if (!started_) {
            started_ = true;
            current_ = NodeAccess::First(*designer_);
        } else if (current_) {
            current_ = NodeAccess::Successor(current_);
        }
        return current_;
    }

  private:
    Ref<Designer> designer_;
    Ref<Node> current_;
    bool started_ = false;
};

class ControlsObject final : public platform::VBControls {
  public:
    explicit ControlsObject(Ref<Designer> designer) : designer_(std::move(designer)) {}

    std::int32_t Count() override { return static_cast<std::int32_t>(designer_->ControlCount()); }
    std::unique_ptr<platform::ControlEnumerator> NewEnum() override {
        return std::make_unique<ControlWalk>(designer_);
    }
    Ref<platform::VBControl> Item(const Variant& name, const Variant& index) override {
        return NodeAccess::Item(*designer_, name, index);
    }
    Ref<platform::VBControl> Add(std::string_view progId, const Ref<platform::VBControl>& relative,
                                 bool container) override {
        return NodeAccess::AddDesignTime(*designer_, progId, relative, container);
    }
    void Remove(const Ref<platform::VBControl>& control) override {
        NodeAccess::RemoveDesignTime(*designer_, control);
    }
    std::vector<std::int32_t> ArrayIndexes(std::string_view name) override {
        return NodeAccess::ArrayIndexes(*designer_, name);
    }

  private:
    Ref<Designer> designer_;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// The designer's VBControls

Ref<platform::VBControls> Designer::Controls() {
    if (auto c = controls_.lock()) return c;
    auto c =
        std::make_shared<ControlsObject>(std::static_pointer_cast<Designer>(shared_from_this()));
    controls_ = c;
    return c;
}

Variant Designer::Invoke(std::string_view member, platform::CallKind kind,
                         std::span<Variant> args) {
    if (platform::EqualsNoCase(member, "VBControls") && args.empty() &&
        (kind == platform::CallKind::PropertyGet || kind == platform::CallKind::Method))
        return Variant(Controls());
    return Object::Invoke(member, kind, args);
}

platform::Subscription Designer::AdviseControlEvents(platform::ControlsEventsSink* sink) {
    return sinks_.Add(sink);
}

}  // namespace host
