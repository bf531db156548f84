#include "host/model/designer_internal.h"

namespace host::detail {

namespace {

// The text of a name argument without copying a String variant.
std::string_view NameArgument(const Variant& v, std::string& buffer) {
    if (const auto* s = std::get_if<std::string>(&v.Raw())) return *s;
    buffer = v.ToString();
    return buffer;
}

}  // namespace

NodeAccess::Group* NodeAccess::FindGroup(Designer& d, std::string_view name) {
    auto it = d.index_->groups.find(name);
    return it == d.index_->groups.end() ? nullptr : &it->second;
}

void NodeAccess::AddToGroup(Designer& d, Node* n, Group* found, bool looked) {
    if (!looked) found = FindGroup(d, n->name_);
    Group& g = found ? *found : d.index_->groups.emplace(n->name_, Group()).first->second;
    if (n->index_) {
        if (!g.array) g.array = std::make_unique<Group::Array>(&d.index_->memory);
        g.array->byIndex.emplace(*n->index_, n);
        g.array->indexes.insert(*n->index_);
        g.array->inOrder.insert(n);
    } else {
        g.plain = n;
    }
}

void NodeAccess::RemoveFromGroup(Designer& d, Node* n) {
    auto it = d.index_->groups.find(std::string_view(n->name_));
    if (it == d.index_->groups.end()) return;
    Group& g = it->second;
    if (n->index_) {
        if (g.array) {
            g.array->byIndex.erase(*n->index_);
            g.array->indexes.erase(*n->index_);
            g.array->inOrder.erase(n);
        }
    } else if (g.plain == n) {
        g.plain = nullptr;
    }
    if (!g.plain && !g.HasIndexes()) d.index_->groups.erase(it);
}

void NodeAccess::Attach(Designer& d, const Ref<Node>& node, Node* parent, Node* prev, Group* group,
                        bool looked) {
    Link(d, node.get(), parent, prev);
    AddToGroup(d, node.get(), group, looked);
    if (IsWizard(node.get())) d.index_->wizards.insert(node.get());
    if (IsMenu(node.get()) && !parent) d.index_->topMenus.insert(node.get());
    if (Entry(node.get(), "TabIndex")) ++d.index_->tabCount;
    node->slot_ = static_cast<std::uint32_t>(d.attached_.size());
    d.attached_.push_back(node);
}

std::string NodeAccess::DefaultName(Designer& d, std::string_view base) {
    for (std::int32_t number = 1;; ++number) {
        std::string candidate = std::string(base) + std::to_string(number);
        if (!FindGroup(d, candidate)) return candidate;
    }
}

Ref<Node> NodeAccess::Item(Designer& d, const Variant& name, const Variant& index) {
    if (name.IsObject()) Raise(platform::kErrTypeMismatch);
    std::string buffer;
    Group* g = FindGroup(d, NameArgument(name, buffer));
    if (!g) Raise(platform::kErrSubscriptOutOfRange);
    if (index.IsEmpty()) return RefOf(g->plain ? g->plain : *g->array->inOrder.begin());
    const std::int32_t i = index.ToLong();
    if (!g->array) Raise(platform::kErrSubscriptOutOfRange);
    auto it = g->array->byIndex.find(i);
    if (it == g->array->byIndex.end()) Raise(platform::kErrSubscriptOutOfRange);
    return RefOf(it->second);
}

// The group's own index: no walk, and the same answer as Item gives index by index.
std::vector<std::int32_t> NodeAccess::ArrayIndexes(Designer& d, std::string_view name) {
    Group* g = FindGroup(d, name);
    if (!g || !g->array) return {};
    return std::vector<std::int32_t>(g->array->indexes.begin(), g->array->indexes.end());
}

}  // namespace host::detail
