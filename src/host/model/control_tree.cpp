// The controls' tree: links, file order keys, attaching a control; the control's VBControl
// members.
#include <limits>

#include "host/model/design_rules.h"

namespace host {
namespace detail {

namespace {

// The gap left between neighbouring keys. Each insertion at the same spot halves it, so 24 fit
// before the tree has to be renumbered.
constexpr std::uint64_t kOrderStep = std::uint64_t{1} << 24;

}  // namespace

// A null prev puts the node first under its parent, and a null parent means top level. A given
// prev must already be a child of that parent.
void NodeAccess::Link(Designer& d, Node* node, Node* parent, Node* prev) {
    node->parent_ = parent;
    node->prevSibling_ = prev;
    node->nextSibling_ = prev ? prev->nextSibling_ : FirstOf(d, parent);
    if (node->nextSibling_)
        node->nextSibling_->prevSibling_ = node;
    else
        LastOf(d, parent) = node;
    if (prev)
        prev->nextSibling_ = node;
    else
        FirstOf(d, parent) = node;
    // Must come last, since the key is worked out from the links set above.
    AssignOrder(d, node);
}

// The node keeps its children and its old order key, and leaves only the sibling list.
void NodeAccess::Unlink(Designer& d, Node* node) {
    if (node->prevSibling_)
        node->prevSibling_->nextSibling_ = node->nextSibling_;
    else
        FirstOf(d, node->parent_) = node->nextSibling_;
    if (node->nextSibling_)
        node->nextSibling_->prevSibling_ = node->prevSibling_;
    else
        LastOf(d, node->parent_) = node->prevSibling_;
    node->prevSibling_ = node->nextSibling_ = nullptr;
    node->parent_ = nullptr;
}

// Picks a key between the nodes just before and after this one in file order, so that comparing
// two keys compares file positions.
void NodeAccess::AssignOrder(Designer& d, Node* node) {
    Node* pred = node->prevSibling_ ? LastDescendant(node->prevSibling_) : node->parent_;
    Node* succ = After(node);
    std::uint64_t lo = pred ? pred->order_ : 0;
    if (!succ) {
        if (lo <= std::numeric_limits<std::uint64_t>::max() - kOrderStep) {
            node->order_ = lo + kOrderStep;
            return;
        }
    } else if (succ->order_ > lo + 1) {
        // Between keys 16777216 and 33554432 the new one is 25165824.
        node->order_ = lo + (succ->order_ - lo) / 2;
        return;
    }
    // No free key is left here, so the whole tree is renumbered, and keys read earlier no longer
    // compare with new ones.
    std::uint64_t key = 0;
    for (Node* n = d.firstTop_; n; n = Next(n)) n->order_ = (key += kOrderStep);
}

void NodeAccess::Attach(Designer& d, const Ref<Node>& node, Node* parent, Node* prev,
                        NameGroup* group, bool looked) {
    Link(d, node.get(), parent, prev);
    RulesOf(d).Joined(node.get(), group, looked);
    if (IsWizard(node.get())) d.index_->wizards.insert(node.get());
    if (IsMenu(node.get()) && !parent) d.index_->topMenus.insert(node.get());
    // The slot is the node's index in attached_, so it has to be taken before the push_back.
    node->slot_ = static_cast<std::uint32_t>(d.attached_.size());
    d.attached_.push_back(node);
}

}  // namespace detail

using detail::Node;
using detail::NodeAccess;
using platform::Ref;

ControlNode::ControlNode(Key) {}

std::uint64_t ControlNode::SourceId() const noexcept {
    return sourceId_ == detail::kWideSourceId ? extras_->sourceId : sourceId_;
}

// Small ids stay in the node's 32-bit field. An id equal to the marker kWideSourceId or above goes
// to extras_, and the marker tells SourceId to look there.
void NodeAccess::SetSourceId(Node* n, std::uint64_t id) {
    if (id < detail::kWideSourceId) {
        n->sourceId_ = static_cast<std::uint32_t>(id);
        return;
    }
    if (!n->extras_) n->extras_ = std::make_unique<detail::NodeExtras>();
    n->extras_->sourceId = id;
    n->sourceId_ = detail::kWideSourceId;
}

ControlNode::~ControlNode() = default;

std::string ControlNode::ClassName() {
    NodeAccess::Live(this);
    return std::string(Class());
}

std::string ControlNode::ProgId() {
    NodeAccess::Live(this);
    return type_->progId;
}

Ref<platform::VBControls> ControlNode::Collection() {
    return NodeAccess::Live(this)->Controls();
}

Ref<platform::Properties> ControlNode::GetProperties() {
    NodeAccess::Live(this);
    return Ref<platform::Properties>(NodeAccess::RefOf(this), &propertiesObject_);
}

// Null for a top-level control, which has no parent node.
Ref<platform::VBControl> ControlNode::Container() {
    NodeAccess::Live(this);
    return parent_ ? NodeAccess::RefOf(parent_) : nullptr;
}

bool ControlNode::IsWizard() const noexcept {
    return NodeAccess::IsWizard(this);
}

bool ControlNode::IsWizardPage() const noexcept {
    auto* c = NodeAccess::ClassOf(this);
    return c && c->page;
}

// The part after the last dot, so VB.Label gives Label. Without a dot the whole ProgID is
// returned.
std::string_view ControlNode::Class() const noexcept {
    std::string_view p = type_->progId;
    const auto dot = p.rfind('.');
    return dot == std::string_view::npos ? p : p.substr(dot + 1);
}

const ControlNode* Designer::NextInFileOrder(const ControlNode* node) noexcept {
    return node ? NodeAccess::Next(const_cast<Node*>(node)) : nullptr;
}

// Walks parents before children without recursion. The links are read after visit returns, so the
// callback must not detach the node.
void Designer::ForEachControl(
    const std::function<void(const ControlNode&, int depth)>& visit) const {
    int depth = 0;
    for (const Node* n = firstTop_; n;) {
        visit(*n, depth);
        if (n->firstChild_) {
            n = n->firstChild_;
            ++depth;
            continue;
        }
        // Climbs until an ancestor has a next sibling. Past the last top-level node n becomes
        // null, which ends the walk.
        while (n && !n->nextSibling_) {
            n = n->parent_;
            --depth;
        }
        if (n) n = n->nextSibling_;
    }
}

std::vector<const ControlNode*> WizardControlsOf(const Designer& designer) {
    std::vector<const ControlNode*> wizards;
    for (auto* node = designer.FirstTopLevel(); node; node = Designer::NextInFileOrder(node))
        if (node->IsWizard()) wizards.push_back(node);
    return wizards;
}

bool SameControlName(std::string_view a, std::string_view b) noexcept {
    return detail::SameName(a, b);
}

// Goes by control array and name alone and does not check the class. An empty pageControl matches
// nothing.
bool IsPageOf(const ControlNode& node, std::string_view pageControl) noexcept {
    return node.ArrayIndex() && !pageControl.empty() &&
           detail::SameName(node.ControlName(), pageControl);
}

}  // namespace host
