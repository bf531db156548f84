// The rules' index of names: the groups of controls of one name, the control arrays, and the
// lookups VBControls answers from them.
#include <algorithm>
#include <utility>

#include "host/model/design_rules.h"

namespace host::detail {

namespace {

// The text of a name argument without copying a String variant.
std::string_view NameArgument(const Variant& v, std::string& buffer) {
    // The view points into v itself or into buffer, so the caller keeps both alive while it uses
    // the result.
    if (const auto* s = std::get_if<std::string>(&v.Raw())) return *s;
    buffer = v.ToString();
    return buffer;
}

}  // namespace

// Probes slot by slot from the name's home until an empty slot. Insert keeps a quarter of the
// slots empty, so the loop ends.
NameTable::Group* NameTable::Find(std::string_view name) noexcept {
    if (slots_.empty()) return nullptr;
    const std::size_t hash = NoCaseHash()(name);
    for (std::size_t i = Home(hash); !Empty(slots_[i]); i = Next(i))
        if (slots_[i].hash == hash && SameName(NameOf(slots_[i].group), name))
            return &slots_[i].group;
    return nullptr;
}

// Does not look for the name first: inserting one already there would give it two groups. Only the
// hash is stored, so the caller must put a control in the group before the next lookup, which
// reads the name from it.
NameTable::Group& NameTable::Insert(std::string_view name) {
    // Grows above three quarters full: with 16 slots the 13th name (52 > 48) moves the table to
    // 32. Growing invalidates every Group pointer.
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
    // The slot number comes from the address, so group must point into the present slots_.
    const auto* base = reinterpret_cast<const char*>(&slots_[0].group);
    std::size_t hole =
        static_cast<std::size_t>(reinterpret_cast<const char*>(group) - base) / sizeof(Slot);
    slots_[hole] = Slot();
    --count_;
    for (std::size_t i = Next(hole); !Empty(slots_[i]); i = Next(i)) {
        const std::size_t home = Home(slots_[i].hash);
        // Stays when its home lies cyclically in (hole, i].
        const bool stays = hole < i ? (home > hole && home <= i) : (home > hole || home <= i);
        // With the hole at 3, an entry at 5 whose home is 4 stays, and one whose home is 2 moves
        // into 3. Wrapped, with the hole at 14 and an entry at 1, home 15 stays and home 14 moves.
        if (stays) continue;
        slots_[hole] = std::move(slots_[i]);
        slots_[i] = Slot();
        hole = i;
    }
}

void NameTable::Reserve(std::size_t count) {
    // Uses Insert's limit, so a table of count names in total never grows on the way: 12 names fit
    // 16 slots, 13 need 32.
    std::size_t capacity = 16;
    while (capacity * 3 < count * 4) capacity *= 2;
    if (capacity > slots_.size()) Rehash(capacity);
}

void NameTable::Rehash(std::size_t capacity) {
    std::vector<Slot> old = std::exchange(slots_, std::vector<Slot>(capacity));
    // Ends as 64 less the power of two in capacity: 60 for 16 slots, 59 for 32.
    shift_ = 64;
    for (std::size_t c = capacity; c > 1; c >>= 1) --shift_;
    for (Slot& s : old) {
        if (Empty(s)) continue;
        std::size_t i = Home(s.hash);
        while (!Empty(slots_[i])) i = Next(i);
        slots_[i] = std::move(s);
    }
}

// Changes nothing, so a refusal leaves the index as it was. The result can go to AddToGroup with
// looked set, as long as no name is inserted or erased between.
DesignRules::Group* DesignRules::Admit(std::string_view name, std::optional<std::int32_t> index) {
    if (index && (*index < 0 || *index > kMaxIndex)) Raise(platform::kErrInvalidPropertyValue);
    Group* group = FindGroup(name);
    if (group && (!index || group->plain || group->Holds(*index)))
        Raise(platform::kErrAmbiguousName);
    return group;
}

// With looked set, a null found means the name is known to be new.
void DesignRules::AddToGroup(Node* n, Group* found, bool looked) {
    if (!looked) found = FindGroup(n->ControlName());
    Group& g = found ? *found : names_.Insert(n->ControlName());
    if (const auto index = n->ArrayIndex()) {
        if (!g.array) g.array = std::make_unique<Group::Array>(&memory_);
        g.array->byIndex.emplace(*index, n);
        g.array->indexes.insert(*index);
        g.array->inOrder.insert(n);
    } else {
        g.plain = n;
    }
}

// Must run while the control still has its old name and index, which are the keys it is found by.
void DesignRules::RemoveFromGroup(Node* n) {
    Group* found = FindGroup(n->ControlName());
    if (!found) return;
    Group& g = *found;
    if (const auto index = n->ArrayIndex()) {
        if (g.array) {
            g.array->byIndex.erase(*index);
            g.array->indexes.erase(*index);
            g.array->inOrder.erase(n);
        }
    } else if (g.plain == n) {
        g.plain = nullptr;
    }
    // An empty group must go: it has no control to read a name from, and Item counts on a member.
    // Erasing can move other groups.
    if (!g.plain && !g.HasIndexes()) names_.Erase(&g);
}

// Checks no uniqueness itself. The lookup is made afresh after the removal, which may have erased
// or moved groups.
bool DesignRules::Rekey(Node* n, std::string name, std::optional<std::int32_t> index) {
    RemoveFromGroup(n);
    const bool indexChanged = index != n->ArrayIndex();
    NodeAccess::SetKey(n, std::move(name), index);
    AddToGroup(n, nullptr, false);
    return indexChanged;
}

// Gives the lowest free number: with Label1 and Label3 taken, Label2. A control array's name
// counts as taken.
std::string DesignRules::DefaultName(std::string_view base) {
    for (std::int32_t number = 1;; ++number) {
        std::string candidate = std::string(base) + std::to_string(number);
        if (!FindGroup(candidate)) return candidate;
    }
}

Ref<Node> DesignRules::Item(const Variant& name, const Variant& index) {
    if (name.IsObject()) Raise(platform::kErrTypeMismatch);
    std::string buffer;
    Group* g = FindGroup(NameArgument(name, buffer));
    if (!g) Raise(platform::kErrSubscriptOutOfRange);
    // Without a plain control the array has at least one member, since RemoveFromGroup drops empty
    // groups.
    if (index.IsEmpty()) return NodeAccess::RefOf(g->plain ? g->plain : *g->array->inOrder.begin());
    const std::int32_t i = index.ToLong();
    // An index given for a control that is no array member raises, even 0.
    if (!g->array) Raise(platform::kErrSubscriptOutOfRange);
    auto it = g->array->byIndex.find(i);
    if (it == g->array->byIndex.end()) Raise(platform::kErrSubscriptOutOfRange);
    return NodeAccess::RefOf(it->second);
}

// The group's own index: no walk, and the same answer as Item gives index by index.
std::vector<std::int32_t> DesignRules::ArrayIndexes(std::string_view name) {
    Group* g = FindGroup(name);
    // An unknown name or a plain control gives an empty list, where Item would raise.
    if (!g || !g->array) return {};
    return std::vector<std::int32_t>(g->array->indexes.begin(), g->array->indexes.end());
}

}  // namespace host::detail
