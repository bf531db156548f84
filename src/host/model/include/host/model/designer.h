#pragma once
// The design host's model of one form (or user control, user document) under design: a tree
// of controls in file order, each with its ordered design-time properties, reached by the
// add-in through the platform's VBControls / VBControl / Properties / Property interfaces and
// by the host's own layers (files, command line, studio) through a read-only walk.
//
// Rules the host keeps (callers and files rely on them):
// - Enumeration is file order, depth first: a container before the controls it holds. On a
//   form with several wizard controls the host may lead with one of them (SetLeadWizard):
//   the add-in's walk then meets that wizard first and every other control in file order
//   after it, so that the add-in, which takes the first wizard it meets, works on the wizard
//   the user chose. The read-only walk for hosts stays in file order.
// - Names are compared case-insensitively (ASCII letters only) for lookups and uniqueness.
// - VBControls.Item(name) with the index omitted on a control array gives the first member in
//   enumeration order; finding nothing raises 9.
// - VBControls.Add places the new control right after the relative control (after everything
//   that control holds) in the relative's container, or inside relative when container is
//   true. With no relative: a page control goes into the form's first wizard control (the
//   lead wizard, when one is set) at Left 0, Top 0 with the wizard's Width and Height; a menu goes
//   to the end of the top level; any other control goes to the end of the top level but before the
//   first top-level menu. The new control is named after its class with the lowest number that
//   makes it unique and has no Index. An unknown ProgID raises 429.
// - Name writes: a valid identifier of at most 40 characters (bytes above 127 count as
//   letters). A name held by a control array joins that array with the index one above its
//   highest; a name held by any other control raises. A member renamed to a free name keeps
//   its Index (an array of one).
// - Index writes: 0..32767 (380 otherwise); an index another member of the same array holds is
//   refused with 380 and nothing changes; writing a control's own index is allowed. Every
//   control answers Properties.Item("Index") so that it can be made an array member; the
//   property is listed (Count, ItemAt, the walk) only while the control is one.
// - A Property object written as a value gives that property's value.
// - Remove takes the control and everything it contains; every call on a removed control
//   raises kErrObjectDisconnected.
// - ItemAdded, ItemRenamed (old name, old index or -1) and ItemRemoved fire synchronously
//   after the change.
// - TabIndex stays dense per form: a new control that has one takes the next number, a
//   removal renumbers the higher ones down, a TabIndex write moves the others as VB does.
//   That bookkeeping is not an add-in write and is not logged.
// - ActiveX controls keep _ExtentX/_ExtentY (HIMETRIC) in step with Width/Height.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/events.h"
#include "platform/vbide.h"

namespace host {

/// Raised by every call on a removed control (RPC_E_DISCONNECTED, as COM reports it).
inline constexpr std::int32_t kErrObjectDisconnected = -2147417848;

/// The ProgIDs of the wizard control library.
inline constexpr std::string_view kWizardProgId = "VellumWizardControl.FolioCtl";
inline constexpr std::string_view kPageProgId = "VellumWizardControl.FolioPage";

/// One entry of a designer's record of design-time changes, in the order they happened.
struct LogEntry {
    enum class Kind {
        Write,    ///< a Property.Value write that the host accepted
        Added,    ///< VBControls.Add
        Removed,  ///< VBControls.Remove (one entry for the control removed, not its children)
        Refused,  ///< a Property.Value write that raised; nothing changed
    };
    Kind kind;
    /// The control's Name before the write (Write, Refused); the new control's name (Added);
    /// the removed control's name (Removed).
    std::string control;
    /// The control's Index before the write, or -1 for a control that was no array member.
    std::int32_t index = -1;
    /// The property written (Write, Refused); empty for Added and Removed.
    std::string property;
    /// The value written, as the add-in gave it (a Property object's value is taken);
    /// Empty for Added and Removed.
    platform::Variant value;
    /// The control's ProgID (Added, Removed); empty otherwise.
    std::string progId;
    /// The error number raised (Refused); 0 otherwise.
    std::int32_t error = 0;
};

/// The pages a wizard control reports and how it takes ActivePage writes. The default derives
/// the range from the form's controls and clamps ActivePage into it. Test fixtures replace it
/// to reach states the default control never produces.
class WizardBehaviour {
  public:
    struct Range {
        bool any = false;  ///< whether any control of the page array holds an Index
        std::int32_t first = 0;
        std::int32_t last = 0;
    };
    virtual ~WizardBehaviour() = default;
    /// FirstPage and LastPage as the wizard reports them; derived is what the pages give.
    virtual Range Pages(const Range& derived) const { return derived; }
    /// The value ActivePage takes for a write of requested, given the range the wizard
    /// reports. Raises to refuse the write (nothing changes).
    virtual std::int32_t TakeActivePage(std::int32_t requested, const Range& reported) const;
};

/// A property as the read-only walk shows it.
struct PropertyInfo {
    std::string_view name;
    platform::Variant value;  ///< the live value (derived ones computed)
    bool changed = false;     ///< written since load (or since AcceptChanges)
    bool implicit = false;    ///< not given when the control was built: the class default
    bool derived = false;     ///< computed by the control (FirstPage, LastPage); never saved
    /// The known class's default for an implicit property (the value VB leaves out of the
    /// file); nullptr otherwise.
    const platform::Variant* classDefault = nullptr;
};

/// A property as a form file gives it to the builder. The views must stay valid while the
/// designer lives (Designer::HoldSource keeps their buffer): the designer reads a value from
/// them when it is first asked for, instead of holding a copy of every value of the form.
struct SourceProperty {
    enum class Form : std::uint8_t {
        Text,    ///< kept as the text written
        Whole,   ///< a Long when it fits in one, its text otherwise
        Quoted,  ///< a string in quotes: quotes removed, doubled quotes halved
    };
    std::string_view name;
    std::string_view text;  ///< as written: `"Next"`, `-1`, `&H8000000F&`
    Form form = Form::Text;

    /// The value the designer holds for it.
    platform::Variant Value() const;
};

class Designer;
class ControlNode;
namespace detail {
struct NodeAccess;
class PropertyStore;
class DesignRules;
class PropertySlot;
struct PropertyEntry;
struct PackedEntry;
struct NodeExtras;
struct ControlClass;

/// A control's Properties object, held inside the control.
class NodeProperties final : public platform::Properties {
  public:
    explicit NodeProperties(ControlNode* node) : node_(node) {}
    platform::Ref<platform::Property> Item(std::string_view name) override;
    std::int32_t Count() override;
    platform::Ref<platform::Property> ItemAt(std::int32_t position) override;

    ControlNode* node_;
};

/// A control's Name or Index as Properties.Item gives it, held inside the control: a walk of
/// the add-in reads both at every control, and reads them from the control alone (objects made
/// for each call cost a press a third of its time). Writes and the name go through the
/// control's own slot, which the listing (ItemAt) gives.
class KeyProperty final : public platform::Property {
  public:
    explicit KeyProperty(ControlNode* node) : node_(node) {}
    std::string Name() const override;
    platform::Variant Value() const override;
    void SetValue(const platform::Variant& value) override;

    ControlNode* node_;
};

/// An Index of 0..32767 or none, in the four bytes of one.
class CompactIndex {
  public:
    CompactIndex() = default;
    CompactIndex(std::optional<std::int32_t> index) noexcept : value_(index.value_or(-1)) {}
    CompactIndex(std::int32_t index) noexcept : value_(index) {}
    operator std::optional<std::int32_t>() const noexcept {
        return value_ < 0 ? std::nullopt : std::optional<std::int32_t>(value_);
    }
    explicit operator bool() const noexcept { return value_ >= 0; }
    bool has_value() const noexcept { return value_ >= 0; }
    std::int32_t operator*() const noexcept { return value_; }
    std::int32_t value_or(std::int32_t none) const noexcept { return value_ < 0 ? none : value_; }
    friend bool operator==(CompactIndex a, std::optional<std::int32_t> b) noexcept {
        return std::optional<std::int32_t>(a) == b;
    }

  private:
    std::int32_t value_ = -1;
};

/// A control's class as the process knows it: its ProgID as written, shared by every control
/// of that spelling, and the host's table for it, if any.
struct ControlType {
    std::string progId;
    const ControlClass* known = nullptr;
};
}  // namespace detail

/// One control on a designer. Hosts read it through the const accessors below (which never
/// raise); the add-in reaches it as a platform::VBControl.
class ControlNode final : public platform::VBControl {
  public:
    // platform::VBControl (raise kErrObjectDisconnected once removed)
    std::string ClassName() override;
    std::string ProgId() override;
    platform::Ref<platform::VBControls> Collection() override;
    platform::Ref<platform::Properties> GetProperties() override;
    platform::Ref<platform::VBControl> Container() override;

    // Read-only walk for hosts.
    const std::string& TypeToken() const noexcept { return type_->progId; }  ///< "VB.Label"
    std::string_view Class() const noexcept;                                 ///< "Label"
    /// Of the wizard control's class, or of its page class: the ProgID decides, as it decides
    /// how the designer treats the control, not the class name alone.
    bool IsWizard() const noexcept;
    bool IsWizardPage() const noexcept;
    const std::string& ControlName() const noexcept { return name_; }
    std::optional<std::int32_t> ArrayIndex() const noexcept { return index_; }
    std::uint64_t SourceId() const noexcept;
    bool IsRemoved() const noexcept { return removed_; }
    /// Created at design time through VBControls.Add (not by the builder).
    bool IsAdded() const noexcept { return added_; }
    /// The containing control, nullptr at the top level. Inside a removed subtree the links
    /// are kept as they were at removal.
    const ControlNode* Parent() const noexcept { return parent_; }
    const ControlNode* FirstChild() const noexcept { return firstChild_; }
    const ControlNode* NextSibling() const noexcept { return nextSibling_; }
    /// The listed properties in order, with their live values; with changedOnly, only those
    /// written since load (or since AcceptChanges), whose values alone are then built: a save
    /// after a renumbering of every TabIndex needs no other.
    std::vector<PropertyInfo> PropertyInfos(bool changedOnly = false) const;
    /// The live value of a listed property, or nullopt when the control has none of that
    /// name (case-insensitive).
    std::optional<platform::Variant> PropertyValue(std::string_view name) const;
    /// True when a property of this control, Name and Index included, was written since load
    /// (or since AcceptChanges). Reads no value.
    bool HasChangedProperty() const noexcept;

    /// Made by the designer only (the key is its own); public for std::make_shared.
    class Key {
        friend struct detail::NodeAccess;
        Key() = default;
    };
    explicit ControlNode(Key);
    ControlNode(const ControlNode&) = delete;
    ControlNode& operator=(const ControlNode&) = delete;
    ~ControlNode() override;

  private:
    friend class Designer;
    friend struct detail::NodeAccess;
    friend class detail::PropertyStore;

    // What every walk of the add-in reads at every control comes first, in as few cache lines
    // as it takes: on a form of thousands of controls the walks are bound by memory, not work.
    // A form holds tens of thousands, so what few controls use is made on demand.
    std::weak_ptr<Designer> designer_;
    bool removed_ = false;
    bool added_ = false;
    mutable std::uint16_t packedCount_ = 0;  // see packed_
    std::uint32_t slot_ = 0;                 // position in the designer's list of attached nodes
    // Tree and file order.
    ControlNode* parent_ = nullptr;
    ControlNode* firstChild_ = nullptr;
    ControlNode* nextSibling_ = nullptr;
    detail::CompactIndex index_;
    std::uint32_t sourceId_ = 0;  // kWideSourceId: the extras hold it
    std::string name_;
    detail::NodeProperties propertiesObject_{this};
    detail::KeyProperty nameProperty_{this};
    detail::KeyProperty indexProperty_{this};
    const detail::ControlType* type_ = nullptr;
    ControlNode* lastChild_ = nullptr;
    ControlNode* prevSibling_ = nullptr;
    std::uint64_t order_ = 0;  // increases in file order among attached nodes
    // In their listed order, packed or its own; a property's slot is made when it is first
    // used.
    mutable const detail::PackedEntry* packed_ = nullptr;
    mutable std::unique_ptr<std::vector<detail::PropertyEntry>> properties_;
    std::unique_ptr<detail::NodeExtras> extras_;
};

/// A listed property read as a whole number for display, or nullopt when the control has no
/// such property or its value is no number. Never raises.
std::optional<std::int32_t> LongPropertyOf(const ControlNode& node, std::string_view name);
/// A listed property read as text for display; empty when the control has no such property or
/// its value cannot be shown as text. Never raises.
std::string StringPropertyOf(const ControlNode& node, std::string_view name);

/// The designer's wizard controls, in file order.
std::vector<const ControlNode*> WizardControlsOf(const Designer& designer);

/// Whether two control names are the same name, as the designer, the wizard control and
/// VBControls.Item compare them: ASCII letters without case, every other byte exactly, and the
/// trail byte of a double-byte character under platform::AnsiCodePage() never folded. Every
/// host and front end that matches names uses this, so that none sees other pages than the
/// navigator acts on.
bool SameControlName(std::string_view a, std::string_view b) noexcept;
/// Whether node is one of the pages of a wizard whose PageControl is pageControl: a member of
/// the control array of that name.
bool IsPageOf(const ControlNode& node, std::string_view pageControl) noexcept;

/// A designer's controls at one moment: each control's class, name, index, container, file
/// id and properties (values, changed and default marks, in their order), and the controls
/// removed since load. Taken and restored by the designer, for undo; equal when the designer
/// was the same.
class DesignerSnapshot {
  public:
    bool operator==(const DesignerSnapshot&) const = default;

  private:
    friend class Designer;
    struct Property {
        std::string name;
        platform::Variant value;
        bool changed = false;
        bool implicit = false;
        bool operator==(const Property&) const = default;
    };
    struct Control {
        std::string progId;
        std::string name;
        std::optional<std::int32_t> index;
        std::optional<std::size_t> container;  // into controls, which holds it earlier
        std::uint64_t sourceId = 0;
        bool added = false;
        std::vector<Property> properties;
        std::shared_ptr<WizardBehaviour> behaviour;
        bool operator==(const Control&) const = default;
    };
    std::vector<Control> controls_;  // in file order
    std::vector<Control> removed_;   // in removal order, without properties or container
};

/// One form, user control or user document under design. Also the late-bound designer object
/// of its component: Invoke("VBControls", PropertyGet) gives its controls; any other member
/// raises 438.
class Designer final : public platform::Object {
  public:
    /// A new empty designer. typeToken is the designer's own class ("VB.Form",
    /// "VB.UserControl", "VB.UserDocument").
    static platform::Ref<Designer> Create(std::string name, std::string typeToken = "VB.Form");

    const std::string& Name() const noexcept { return name_; }
    const std::string& TypeToken() const noexcept { return typeToken_; }

    // ---- Builder (file loader, tests): no log entries, no events, no TabIndex bookkeeping.

    /// Appends a control at the end of container's controls (the top level when container is
    /// Nothing), which must be a control of this designer. Any ProgID and any properties are
    /// accepted, in the order given; name and index are authoritative (a "Name" or "Index"
    /// entry in properties only fixes where that property is listed). Properties a known
    /// class has that are not given are added with the class default, marked implicit.
    /// Raises 40060 when the name is taken by a control that is no member of the same array,
    /// or when that array already has the index; 380 for an index outside 0..32767.
    platform::Ref<ControlNode> AddControl(
        std::string_view progId, std::string_view name, std::optional<std::int32_t> index,
        const platform::Ref<platform::VBControl>& container,
        std::vector<std::pair<std::string, platform::Variant>> properties = {},
        std::uint64_t sourceId = 0);
    /// The same with the properties as a file wrote them; their values are read when asked
    /// for. The views must stay valid while the designer lives (see HoldSource).
    platform::Ref<ControlNode> AddControlFromFile(
        std::string_view progId, std::string_view name, std::optional<std::int32_t> index,
        const platform::Ref<platform::VBControl>& container,
        std::span<const SourceProperty> properties, std::uint64_t sourceId = 0);
    /// Makes room for count controls, as a builder that knows how many it adds.
    void ReserveControls(std::size_t count);
    /// Keeps source alive as long as the designer: the buffer that AddControlFromFile's views
    /// point into.
    void HoldSource(std::shared_ptr<const void> source) { sources_.push_back(std::move(source)); }

    // ---- The add-in's view.

    /// The designer's VBControls.
    platform::Ref<platform::VBControls> Controls();
    platform::Variant Invoke(std::string_view member, platform::CallKind kind,
                             std::span<platform::Variant> args) override;
    /// Subscribes to ItemAdded / ItemRenamed / ItemRemoved of this designer's controls.
    platform::Subscription AdviseControlEvents(platform::ControlsEventsSink* sink);

    // ---- The host's choice among wizard controls.

    /// Makes a wizard control of this designer the one the add-in's walk meets first (and the
    /// one a first page goes into); nullptr goes back to file order. Fires no event: the host
    /// tells the add-in as it tells it of any new choice, by selecting the component again.
    /// Raises 5 for a control that is no wizard of this designer. An undo keeps the choice
    /// while a wizard of that name and index is there.
    void SetLeadWizard(const ControlNode* wizard);
    /// The wizard control the add-in's walk meets first: the one set, else the first in file
    /// order; nullptr on a designer without wizard controls.
    const ControlNode* LeadWizard() const noexcept;

    // ---- Fixtures.

    /// Replaces the behaviour of every wizard control on this designer (nullptr: the default).
    /// A behaviour set on one control (below) takes precedence.
    void SetWizardBehaviour(std::shared_ptr<WizardBehaviour> behaviour);
    /// Replaces the behaviour of one wizard control (nullptr: back to the designer's).
    void SetWizardBehaviour(const platform::Ref<platform::VBControl>& wizard,
                            std::shared_ptr<WizardBehaviour> behaviour);

    // ---- Record.

    const std::vector<LogEntry>& Log() const noexcept { return log_; }
    void ClearLog() { log_.clear(); }

    // ---- Read-only walk for hosts.

    /// Number of controls on the designer, at every depth.
    std::size_t ControlCount() const noexcept { return attached_.size(); }
    /// The first top-level control, nullptr when there is none. Walk a level with
    /// NextSibling, down with FirstChild.
    const ControlNode* FirstTopLevel() const noexcept { return firstTop_; }
    /// The control after node in file order (depth first), nullptr after the last.
    static const ControlNode* NextInFileOrder(const ControlNode* node) noexcept;
    /// Calls visit for every control in file order with its depth (0 at the top level).
    void ForEachControl(const std::function<void(const ControlNode&, int depth)>& visit) const;
    /// Every control removed since load (or since AcceptChanges), the removed control and
    /// the controls it held, in removal order.
    const std::vector<platform::Ref<ControlNode>>& RemovedControls() const noexcept {
        return removed_;
    }
    /// The node behind a control of this designer, or nullptr for any other object.
    platform::Ref<ControlNode> NodeOf(const platform::Ref<platform::VBControl>& control) const;

    // ---- Undo.

    /// The designer as it is now.
    DesignerSnapshot TakeSnapshot() const;
    /// Makes the designer what it was when snapshot was taken, in place: the designer object,
    /// its Controls() object and its subscribers stay; the controls are built anew and the
    /// current ones are disconnected (every call on them raises kErrObjectDisconnected, as on
    /// removed controls). Nothing is logged and no event fires: hosts tell the add-in as the
    /// IDE does after an undo, by selecting the component again.
    void Restore(const DesignerSnapshot& snapshot);

    // ---- After a save.

    /// Forgets what changed: clears every changed flag and the Added marks, drops the removed
    /// controls. The log is kept.
    void AcceptChanges();
    /// True when Restore ran since the designer was built or since AcceptChanges: its values
    /// may then differ from the saved ones without a changed mark.
    bool Restored() const noexcept { return restored_; }
    /// Sets the file layer's id of a control (for controls saved for the first time).
    void SetSourceId(const platform::Ref<platform::VBControl>& control, std::uint64_t sourceId);

    Designer(const Designer&) = delete;
    Designer& operator=(const Designer&) = delete;
    ~Designer() override;

  private:
    friend class ControlNode;
    friend struct detail::NodeAccess;
    struct Index;
    Designer(std::string name, std::string typeToken);
    template <typename AddProperties>
    platform::Ref<ControlNode> Build(std::string_view progId, std::string_view name,
                                     std::optional<std::int32_t> index,
                                     const platform::Ref<platform::VBControl>& container,
                                     std::uint64_t sourceId, bool pack,
                                     const AddProperties& addProperties);

    std::string name_;
    std::string typeToken_;
    std::vector<std::shared_ptr<const void>> sources_;
    std::vector<platform::Ref<ControlNode>> attached_;  // owns the live nodes, any order
    std::vector<platform::Ref<ControlNode>> removed_;
    ControlNode* firstTop_ = nullptr;
    ControlNode* lastTop_ = nullptr;
    // The tree's indexes, the property store and the design rules, each with its own state.
    std::unique_ptr<Index> index_;
    std::unique_ptr<detail::PropertyStore> store_;
    std::unique_ptr<detail::DesignRules> rules_;
    std::weak_ptr<platform::VBControls> controls_;
    platform::SinkList<platform::ControlsEventsSink> sinks_;
    std::vector<LogEntry> log_;
    bool restored_ = false;
    std::weak_ptr<ControlNode> lead_;
};

}  // namespace host
