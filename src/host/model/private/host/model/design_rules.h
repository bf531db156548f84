#pragma once
// VB's design-time rules and the records they keep. A rule change goes here: what a write of
// Name, Index, TabIndex, Width or Height (with the extents) or a wizard's ActivePage may do
// (design_rules.cpp), the names and control arrays and their lookups (name_index.cpp), the tab
// order that Add and Remove keep dense, the pages a wizard reports and how it takes ActivePage.
// The rules' object, one per designer, holds what they consult: the index of names, how many
// controls are in the tab order, the wizards' behaviours. They read and change a property only
// through the store's calls (property_store.h) and the tree only through NodeAccess's, so a
// layout change leaves them alone. Not for use outside src/host/model.
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/model/property_store.h"

namespace host::detail {

// The controls of one name. Most names on a form are no array's: their group holds the
// control alone, and the array's tables are made for a first member.
struct NameGroup {
    struct Array {
        explicit Array(std::pmr::memory_resource* memory)
            : byIndex(memory), indexes(memory), inOrder(memory) {}
        std::pmr::unordered_map<std::int32_t, Node*> byIndex;
        std::pmr::set<std::int32_t> indexes;
        std::pmr::set<Node*, NodeAccess::ByOrder> inOrder;  // every member, in file order
    };
    Node* plain = nullptr;  // the control of that name, no array
    std::unique_ptr<Array> array;

    bool Holds(std::int32_t index) const { return array && array->byIndex.contains(index); }
    bool HasIndexes() const noexcept { return array && !array->indexes.empty(); }
};

// The groups by name, in one array probed from the name's hash: a form's build looks up every
// name once and finds most of them absent, which here costs one cache line, not a bucket and
// a node of its own for each. A group is keyed by its members' name, so it holds no copy.
class NameTable {
  public:
    using Group = NameGroup;
    Group* Find(std::string_view name) noexcept;
    // The new group of a name that has none; the caller gives it its first member at once.
    Group& Insert(std::string_view name);
    // Pointers to other groups may move.
    void Erase(Group* group) noexcept;
    void Reserve(std::size_t count);

  private:
    struct Slot {
        std::size_t hash = 0;
        Group group;
    };
    static bool Empty(const Slot& s) noexcept { return !s.group.plain && !s.group.array; }
    static std::string_view NameOf(const Group& g) noexcept {
        return g.plain ? g.plain->ControlName() : (*g.array->inOrder.begin())->ControlName();
    }
    std::size_t Home(std::size_t hash) const noexcept {
        return static_cast<std::size_t>((std::uint64_t{hash} * 0x9E3779B97F4A7C15ull) >> shift_);
    }
    std::size_t Next(std::size_t i) const noexcept { return (i + 1) & (slots_.size() - 1); }
    void Rehash(std::size_t capacity);

    std::vector<Slot> slots_;  // a power of two of them, at most three quarters used
    std::size_t count_ = 0;
    unsigned shift_ = 64;
};

class DesignRules {
  public:
    using Group = NameGroup;

    explicit DesignRules(Designer& designer) : designer_(designer) {}
    DesignRules(const DesignRules&) = delete;
    DesignRules& operator=(const DesignRules&) = delete;

    // ---- Names and control arrays.

    Group* FindGroup(std::string_view name) noexcept { return names_.Find(name); }
    // The builder's check of a new control's key: 380 for an index outside 0..32767, 40060
    // for a name another control holds outside that array or an index the array holds. Gives
    // the group of the name, for Attach.
    Group* Admit(std::string_view name, std::optional<std::int32_t> index);
    void Reserve(std::size_t count) { names_.Reserve(count); }
    // VBControls.Item: the control of that name, the first member of an array when index is
    // Empty; 9 when there is none.
    Ref<Node> Item(const Variant& name, const Variant& index);
    std::vector<std::int32_t> ArrayIndexes(std::string_view name);
    // The base followed by the lowest number that no control's name holds.
    std::string DefaultName(std::string_view base);

    // ---- Controls that come and go.

    // A control now on the form: its name's group (with looked, the group Admit gave) and,
    // when it has a TabIndex, a place in the tab order.
    void Joined(Node* n, Group* group = nullptr, bool looked = false);
    // A control made by VBControls.Add, before it joins: the next TabIndex, and the extents of
    // its Width and Height.
    void StartNew(Node* n);
    // Controls VBControls.Remove took, already off the designer's list: their names leave the
    // index and the TabIndex of the controls after them closes up, as VB keeps it dense.
    void Removed(std::span<Node* const> gone);

    // ---- Writes.

    // The add-in's write of a property: taken or refused (raising, with nothing changed),
    // logged either way; a rename is told to the designer's sinks.
    void Write(PropertySlot& slot, const Variant& value);

    // ---- The wizard control.

    // The range a wizard's pages give: the indexes of the control array its PageControl names.
    WizardBehaviour::Range DerivedRange(const Node* wizard);
    // FirstPage and LastPage as the wizard reports them.
    WizardBehaviour::Range ReportedRange(const Node* wizard) {
        return BehaviourOf(wizard).Pages(DerivedRange(wizard));
    }
    const WizardBehaviour& BehaviourOf(const Node* wizard) const noexcept;
    // Every wizard's behaviour unless one has its own; nullptr for the default.
    const std::shared_ptr<WizardBehaviour>& Behaviour() const noexcept { return behaviour_; }
    void SetBehaviour(std::shared_ptr<WizardBehaviour> behaviour) {
        behaviour_ = std::move(behaviour);
    }
    // One wizard's own behaviour (nullptr: the designer's).
    std::shared_ptr<WizardBehaviour> OwnBehaviour(const Node* wizard) const;
    void SetBehaviour(const Node* wizard, std::shared_ptr<WizardBehaviour> behaviour);
    // The designer let go of the control: no record of it may outlive it.
    void Forget(const Node* n) noexcept {
        if (!behaviours_.empty()) behaviours_.erase(n);
    }

  private:
    // True when the control's name or index changed.
    bool Apply(PropertySlot& s, const Variant& value);
    bool WriteName(PropertySlot& s, const Variant& value);
    bool WriteIndex(PropertySlot& s, const Variant& value);
    void WriteTabIndex(PropertySlot& s, const Variant& value);
    static void KeepExtent(Node* n, std::string_view extent, std::int32_t twips);

    void AddToGroup(Node* n, Group* group, bool looked);
    void RemoveFromGroup(Node* n);
    // Moves the control to the group of name at index; true when its index changed.
    bool Rekey(Node* n, std::string name, std::optional<std::int32_t> index);

    Designer& designer_;
    // The groups' arrays come from one pool, so that entries made one after another lie side
    // by side, not each between the blocks of its control: a press reads an array's indexes
    // and members in a row. Declared before the names, which give their entries back to it.
    std::pmr::unsynchronized_pool_resource memory_;
    NameTable names_;
    std::size_t tabCount_ = 0;  // controls that have a TabIndex: the tab order runs 0..n-1
    std::shared_ptr<WizardBehaviour> behaviour_;
    std::unordered_map<const Node*, std::shared_ptr<WizardBehaviour>> behaviours_;
};

}  // namespace host::detail
