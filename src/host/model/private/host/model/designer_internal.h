#pragma once
// The designer's own structure, which its store and its rules build on: the controls' tree and
// file order, building a control and the design-time Add and Remove (NodeAccess), the lead
// wizard, and the helpers every part of the model shares. Not for use outside src/host/model.
//
// Where a change goes:
//   a change of how controls are linked, built, added or removed: here (NodeAccess), in
//       control_tree.cpp, designer.cpp and design_edits.cpp
//   a change of how a property is kept (entries, packed records, slots, reading the file's
//       text): property_store.h and property_store.cpp
//   a change of what VB allows or does (Name, Index, TabIndex, extents, the wizard's pages),
//       or of the rules' own records (the name index, the tab order, wizard behaviours):
//       design_rules.h, design_rules.cpp and name_index.cpp
// The rules keep their state in their own object and reach a control's properties through the
// store's calls and the tree through NodeAccess's; the store keeps no rule.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/control_classes.h"
#include "host/model/designer.h"

namespace host::detail {

using platform::Raise;
using platform::Ref;
using platform::Variant;

inline constexpr std::int32_t kMaxIndex = 32767;

[[noreturn]] inline void RaiseDisconnected() {
    Raise(kErrObjectDisconnected,
          "Automation error: the object invoked has disconnected from its clients");
}

inline unsigned char FoldAscii(unsigned char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// The names of controls and properties compared as VB compares them; most differ in size or
// in their first letter, or are spelled alike, which decide without the code page.
inline bool SameName(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    if (FoldAscii(static_cast<unsigned char>(a[0])) != FoldAscii(static_cast<unsigned char>(b[0])))
        return false;
    return platform::EqualsNoCase(a, b);
}

// Case-insensitive (ASCII) hashing, transparent so that lookups take a string_view. It
// folds every byte, trail bytes too, so that names equal under any code page hash alike;
// two that differ only in the case of a trail byte share a bucket, and NoCaseEqual tells
// them apart.
struct NoCaseHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : s) {
            h ^= FoldAscii(static_cast<unsigned char>(c));
            h *= 1099511628211ull;
        }
        return static_cast<std::size_t>(h);
    }
};
struct NoCaseEqual {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const noexcept {
        return SameName(a, b);
    }
};

inline bool SameValue(const Variant& a, const Variant& b) {
    if (a.Type() != b.Type()) return false;
    if (a.IsObject()) return a.ToObject() == b.ToObject();
    return a == b;
}

inline constexpr std::uint32_t kWideSourceId = UINT32_MAX;

// What few controls use: a removed control's place for a walk, a file id beyond 32 bits.
struct NodeExtras {
    std::uint64_t sourceId = 0;
    std::weak_ptr<ControlNode> resumeAfter;  // a walk standing on a removed node goes on here
};

// The process's one record of a ProgID as written.
const ControlType& TypeOf(std::string_view progId);

class PropertyStore;
class DesignRules;
struct NameGroup;

// The model's access to the nodes and the designer's tree: links and file order, building a
// node, the design-time edits and the walk. A friend of the control and the designer for those
// members; what it asks of the properties goes through the store, what it asks of the names
// and the tab order through the rules.
struct NodeAccess {
    using Node = ControlNode;

    struct ByOrder {
        bool operator()(const Node* a, const Node* b) const noexcept {
            return a->order_ < b->order_;
        }
    };

    static Ref<Node> RefOf(Node* n) {
        return std::static_pointer_cast<Node>(n->shared_from_this());
    }

    static Ref<Designer> Live(const Node* n) {
        if (n->removed_) RaiseDisconnected();
        auto d = n->designer_.lock();
        if (!d) RaiseDisconnected();
        return d;
    }
    // The designer of a control that is still on it, else nullptr.
    static Ref<Designer> DesignerOf(const Node* n) {
        return n->removed_ ? nullptr : n->designer_.lock();
    }

    static PropertyStore& StoreOf(Designer& d) noexcept { return *d.store_; }
    static DesignRules& RulesOf(Designer& d) noexcept { return *d.rules_; }

    static const ControlClass* ClassOf(const Node* n) noexcept { return n->type_->known; }
    static bool IsWizard(const Node* n) noexcept {
        auto* c = ClassOf(n);
        return c && c->wizard;
    }
    static bool IsMenu(const Node* n) noexcept {
        auto* c = ClassOf(n);
        return c && c->menu;
    }

    // ---- Tree and file order.

    static Node* LastDescendant(Node* n) noexcept {
        while (n->lastChild_) n = n->lastChild_;
        return n;
    }
    static Node* Next(Node* n) noexcept {
        if (n->firstChild_) return n->firstChild_;
        return After(n);
    }
    // The node after n and everything n holds.
    static Node* After(Node* n) noexcept {
        for (; n; n = n->parent_)
            if (n->nextSibling_) return n->nextSibling_;
        return nullptr;
    }

    static Node*& FirstOf(Designer& d, Node* parent) {
        return parent ? parent->firstChild_ : d.firstTop_;
    }
    static Node*& LastOf(Designer& d, Node* parent) {
        return parent ? parent->lastChild_ : d.lastTop_;
    }

    // Links node into parent's controls right after prev (first when prev is null).
    static void Link(Designer& d, Node* node, Node* parent, Node* prev);
    static void Unlink(Designer& d, Node* node);
    // Order keys only ever grow in file order, so relabelling keeps every ordered set valid.
    static void AssignOrder(Designer& d, Node* node);
    static void SetSourceId(Node* n, std::uint64_t id);
    static void ClearLinks(Node* n) {
        n->parent_ = n->firstChild_ = n->lastChild_ = n->prevSibling_ = n->nextSibling_ = nullptr;
    }
    // Links the node after prev, puts it on the designer's list and tells the rules it came.
    // With looked, group is what the rules found for its name (DesignRules::Admit).
    static void Attach(Designer& d, const Ref<Node>& node, Node* parent, Node* prev,
                       NameGroup* group = nullptr, bool looked = false);

    // ---- What the rules change, and see, of a control and its designer.

    // The control's name and index; the rules keep their index of names in step.
    static void SetKey(Node* n, std::string name, std::optional<std::int32_t> index) {
        n->name_ = std::move(name);
        n->index_ = index;
    }
    static const std::vector<Ref<Node>>& Attached(const Designer& d) noexcept {
        return d.attached_;
    }
    static void Record(Designer& d, LogEntry entry) { d.log_.push_back(std::move(entry)); }
    static void FireRenamed(Designer& d, Node* n, const std::string& oldName,
                            std::int32_t oldIndex) {
        auto self = RefOf(n);
        d.sinks_.Fire(
            [&](platform::ControlsEventsSink& sink) { sink.ItemRenamed(self, oldName, oldIndex); });
    }

    // ---- Building nodes.

    static Ref<Node> NewNode(Designer& d, std::string_view progId, std::string_view name,
                             std::optional<std::int32_t> index, std::uint64_t sourceId);
    static Node* Own(Designer& d, const Ref<platform::VBControl>& control);

    // ---- Design-time edits and the walk.

    static Ref<Node> First(Designer& d) { return d.firstTop_ ? RefOf(d.firstTop_) : nullptr; }
    /// The lead wizard set on d when it is not the first in file order anyway: the walk then
    /// leads with it. nullptr otherwise.
    static Ref<Node> ChosenLead(Designer& d);
    static Ref<Node> Successor(const Ref<Node>& current);
    static Ref<Node> AddDesignTime(Designer& d, std::string_view progId,
                                   const Ref<platform::VBControl>& relative, bool container);
    static void RemoveDesignTime(Designer& d, const Ref<platform::VBControl>& control);
};

using Node = ControlNode;

}  // namespace host::detail

namespace host {

// The tree's own indexes.
struct Designer::Index {
    std::set<ControlNode*, detail::NodeAccess::ByOrder> wizards;   // in file order
    std::set<ControlNode*, detail::NodeAccess::ByOrder> topMenus;  // top-level menus, in file order
    const detail::ControlType* lastType = nullptr;  // the one the last control was of
};

}  // namespace host
