#include <algorithm>
#include <utility>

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

NameTable::Group* NameTable::Find(std::string_view name) noexcept {
    if (slots_.empty()) return nullptr;
    const std::size_t hash = NoCaseHash()(name);
    for (std::size_t i = Home(hash); !Empty(slots_[i]); i = Next(i))
        if (slots_[i].hash == hash && SameName(NameOf(slots_[i].group), name))
            return &slots_[i].group;
    return nullptr;
}

NameTable::Group& NameTable::Insert(std::string_view name) {
    if ((count_ + 1) * 4 > slots_.size() * 3) Rehash(std::max<std::size_t>(16, slots_.size() * 2));
    const std::size_t hash = NoCaseHash()(name);
    std::size_t i = Home(hash);
    while (!Empty(slots_[i])) i = Next(i);
    slots_[i].hash = hash;
    ++count_;
    return slots_[i].group;
}

// Backward shift: the slots after it that would be found sooner move up, so that no probe
// stops early at the hole.
void NameTable::Erase(Group* group) noexcept {
    const auto* base = reinterpret_cast<const char*>(&slots_[0].group);
    std::size_t hole =
        static_cast<std::size_t>(reinterpret_cast<const char*>(group) - base) / sizeof(Slot);
    slots_[hole] = Slot();
    --count_;
    for (std::size_t i = Next(hole); !Empty(slots_[i]); i = Next(i)) {
        const std::size_t home = Home(slots_[i].hash);
        // Stays when its home lies cyclically in (hole, i].
        const bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        if (stays) continue;
        slots_[hole] = std::move(slots_[i]);
        slots_[i] = Slot();
        hole = i;
    }
}

void NameTable::Reserve(std::size_t count) {
    std::size_t capacity = 16;
    while (capacity * 3 < count * 4) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
}

void NameTable::Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (Slot& s : old) {
        if (Empty(s)) continue;
        std::size_t i = Home(s.hash);
        while (!Empty(slots_[i])) i = Next(i);
        slots_[i] = std::move(s);
    }
}

NodeAccess::Group* NodeAccess::FindGroup(Designer& d, std::string_view name) {
    return d.index_->groups.Find(name);
}

void NodeAccess::AddToGroup(Designer& d, Node* n, Group* found, bool looked) {
    if (!looked) found = FindGroup(d, n->name_);
    Group& g = found ? *found : d.index_->groups.Insert(n->name_);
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
    Group* found = FindGroup(d, n->name_);
    if (!found) return;
    Group& g = *found;
    if (n->index_) {
        if (g.array) {
            g.array->byIndex.erase(*n->index_);
            g.array->indexes.erase(*n->index_);
            g.array->inOrder.erase(n);
        }
    } else if (g.plain == n) {
        g.plain = nullptr;
    }
    if (!g.plain && !g.HasIndexes()) d.index_->groups.Erase(&g);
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

std::size_t NodeAccess::TabCount(const Designer& d) noexcept {
    return d.index_->tabCount;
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
