/*
 * Models the IDE's command bars in memory: a set of named bars, each with an ordered list of
 * buttons that callers can extend. The collection from Controls is a thin view made on each call,
 * and all views of a bar work on the same list. Deleting a button marks it and takes it off its
 * bar; checked members then fail through references still held. Clicks travel from Ide::Click to
 * the sinks that CommandBarEventsSource added to the button.
 */
#include <algorithm>

#include "host/ide/ide_state.h"

namespace host {

using platform::CallKind;
using platform::EqualsNoCase;
using platform::Ref;
using platform::Variant;

namespace {

// Office's failure of a method on a command bar control.
constexpr std::int32_t kOfficeMethodFailed = static_cast<std::int32_t>(0x80004005u);
[[noreturn]] void RaiseButtonMethodFailed(std::string_view member) {
    platform::Raise(kOfficeMethodFailed,
                    "Method '" + std::string(member) + "' of object '_CommandBarButton' failed");
}

bool IsBitmapFile(const std::vector<std::uint8_t>& data) {
    // The 14-byte file header and the smallest info header of 12 bytes make 26, the least length
    // and also the least offset at which pixel data can begin.
    if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return false;
    // The pixel offset, stored low byte first: 36 04 00 00 gives 1078. The last byte is widened to
    // unsigned before the shift because it could reach the sign bit of an int.
    std::uint32_t offBits = data[10] | (data[11] << 8) | (data[12] << 16) |
                            (static_cast<std::uint32_t>(data[13]) << 24);
    return offBits >= 26 && offBits <= data.size();
}

class CommandBarImpl;

class CommandBarControlsImpl final : public platform::CommandBarControls {
  public:
    // The view owns a reference to its bar, so the bar lives as long as a caller keeps the view.
    explicit CommandBarControlsImpl(Ref<CommandBarImpl> bar) : bar_(std::move(bar)) {}
    std::int32_t Count() override;
    Ref<platform::CommandBarControl> Item(std::int32_t index) override;
    Ref<platform::CommandBarControl> Add(const Variant& type, const Variant& id,
                                         const Variant& parameter, const Variant& before,
                                         const Variant& temporary) override;

  private:
    Ref<CommandBarImpl> bar_;
};

class CommandBarImpl final : public platform::CommandBar {
  public:
    CommandBarImpl(std::string name, bool visible) : name_(std::move(name)), visible_(visible) {}
    std::string Name() override { return name_; }
    bool Visible() override { return visible_; }
    void SetVisible(bool visible) override { visible_ = visible; }
    Ref<platform::CommandBarControls> Controls() override {
        return std::make_shared<CommandBarControlsImpl>(
            std::static_pointer_cast<CommandBarImpl>(shared_from_this()));
    }

    // Makes a button that can take itself off this bar but does not add it; the caller puts it in
    // controls. The bar must already be owned by a shared_ptr, as shared_from_this needs one.
    Ref<IdeButton> NewButton(std::string caption) {
        // Weak, because the bar owns its buttons and a strong reference back would keep both alive
        // for good. If the bar is gone, a deletion only marks the button.
        std::weak_ptr<CommandBarImpl> weak =
            std::static_pointer_cast<CommandBarImpl>(shared_from_this());
        return std::make_shared<IdeButton>(std::move(caption), [weak](IdeButton& button) {
            if (auto bar = weak.lock())
                std::erase_if(bar->controls, [&](const auto& c) { return c.get() == &button; });
        });
    }

    std::vector<Ref<IdeButton>> controls;

  private:
    std::string name_;
    bool visible_;
};

std::int32_t CommandBarControlsImpl::Count() {
    return static_cast<std::int32_t>(bar_->controls.size());
}

Ref<platform::CommandBarControl> CommandBarControlsImpl::Item(std::int32_t index) {
    // Indexes count from 1. The test for values below 1 comes first, since a negative number cast
    // to size_t would be huge.
    if (index < 1 || static_cast<std::size_t>(index) > bar_->controls.size())
        platform::Raise(platform::kErrSubscriptOutOfRange);
    return bar_->controls[static_cast<std::size_t>(index - 1)];
}

// Only a button can be added: the type must be empty or 1. The id, parameter and temporary
// arguments are ignored, and the new button starts with an empty caption.
Ref<platform::CommandBarControl> CommandBarControlsImpl::Add(const Variant& type, const Variant&,
                                                             const Variant&, const Variant& before,
                                                             const Variant&) {
    if (!type.IsEmpty() && type.ToLong() != 1) platform::Raise(platform::kErrInvalidProcedureCall);
    auto& list = bar_->controls;
    std::size_t position = list.size();
    if (!before.IsEmpty()) {
        std::int32_t b = before.ToLong();
        // One past the end is allowed and appends: with 11 buttons, 1 inserts at the front, 12
        // appends and 13 raises an error.
        if (b < 1 || static_cast<std::size_t>(b) > list.size() + 1)
            platform::Raise(platform::kErrInvalidProcedureCall);
        position = static_cast<std::size_t>(b - 1);
    }
    auto button = bar_->NewButton("");
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(position), button);
    return button;
}

class CommandBarsImpl final : public platform::CommandBars {
  public:
    std::int32_t Count() override { return static_cast<std::int32_t>(bars.size()); }
    Ref<platform::CommandBar> Item(const Variant& index) override {
        return ItemOf(bars, index, [](CommandBarImpl& b) { return b.Name(); });
    }
    std::vector<Ref<CommandBarImpl>> bars;
};

}  // namespace

// Each call builds a separate set, so a change made through one result does not show in another.
Ref<platform::CommandBars> MakeCommandBars() {
    auto bars = std::make_shared<CommandBarsImpl>();
    auto add = [&](const char* name, bool visible, std::initializer_list<const char*> buttons) {
        // The bar is made before its buttons because NewButton needs the finished shared_ptr.
        auto bar = std::make_shared<CommandBarImpl>(name, visible);
        for (const char* caption : buttons) bar->controls.push_back(bar->NewButton(caption));
        bars->bars.push_back(bar);
    };
    add("Menu Bar", true,
        {"&File", "&Edit", "&View", "&Project", "F&ormat", "&Debug", "&Run", "&Tools", "&Add-Ins",
         "&Window", "&Help"});
    add("Standard", true,
        {"Add Standard EXE Project", "Add Form", "Menu Editor", "Open Project", "Save Project",
         "Start", "Break", "End", "Project Explorer", "Properties Window", "Toolbox"});
    add("Edit", false, {"List Properties/Methods", "Quick Info", "Indent", "Outdent"});
    add("Debug", false, {"Start", "Break", "End", "Step Into", "Step Over"});
    add("Form Editor", false, {"Bring to Front", "Send to Back", "Align Lefts", "Lock Controls"});
    return bars;
}

IdeButton::IdeButton(std::string caption, std::function<void(IdeButton&)> remove)
    : caption_(std::move(caption)), remove_(std::move(remove)) {}

void IdeButton::CheckLive(std::string_view member) const {
    if (deleted_) RaiseButtonMethodFailed(member);
}

std::string IdeButton::Caption() {
    CheckLive("Caption");
    return caption_;
}

void IdeButton::SetCaption(std::string_view caption) {
    CheckLive("Caption");
    caption_ = std::string(caption);
}

void IdeButton::Delete() {
    CheckLive("Delete");
    // Marked before the removal, because erasing it from the bar may drop a reference to this
    // button. The caller must hold its own across the call, and nothing here may use the button
    // afterwards.
    deleted_ = true;
    if (remove_) remove_(*this);
}

// Answers calls by member name, compared without case. A call whose kind or argument count does
// not fit, such as Caption with an index, falls through to the base class; Delete does not look at
// its arguments.
Variant IdeButton::Invoke(std::string_view member, CallKind kind, std::span<Variant> args) {
    if (EqualsNoCase(member, "PasteFace") && kind == CallKind::Method && args.empty()) {
        CheckLive("PasteFace");
        auto data = platform::Clipboard().GetData("Bitmap");
        // Checked before face_ is assigned, so a clipboard without a usable bitmap raises the
        // error and leaves the earlier face in place.
        if (!data || !IsBitmapFile(*data)) RaiseButtonMethodFailed("PasteFace");
        face_ = std::move(*data);
        return {};
    }
    if (EqualsNoCase(member, "Caption")) {
        if (kind == CallKind::PropertyGet && args.empty()) return Variant(Caption());
        if (kind == CallKind::PropertyLet && args.size() == 1) {
            SetCaption(args[0].ToString());
            return {};
        }
    }
    if (EqualsNoCase(member, "Delete") && kind == CallKind::Method) {
        Delete();
        return {};
    }
    return platform::Object::Invoke(member, kind, args);
}

platform::Subscription CommandBarEventsSource::Advise(platform::CommandBarEventsSink* sink) {
    // The sink is added to the button's own list, so it hears the clicks of this button alone.
    return button_->clicks_.Add(sink);
}

void Ide::Click(const Ref<platform::CommandBarControl>& button) {
    auto clicked = std::dynamic_pointer_cast<IdeButton>(button);
    // The cast also gives null for a null reference or a control of another class, so these are
    // refused like a deleted button.
    if (!clicked || clicked->deleted_) platform::Raise(platform::kErrInvalidProcedureCall);
    // Shared by all sinks of this click: a later sink sees what an earlier one set. The final
    // values are not used after the call.
    bool handled = false, cancelDefault = false;
    clicked->clicks_.Fire([&](platform::CommandBarEventsSink& sink) {
        // Caught inside the callback, so a sink that throws is reported and the exception does not
        // break off Fire.
        try {
            sink.Click(clicked, handled, cancelDefault);
        } catch (const std::exception& error) {
            state_->Failed("CommandBarEvents.Click", error);
        }
    });
}

}  // namespace host
