/*
 * Stands in front of a model's controls as a chain of wrappers that count, record and optionally
 * fail what passes through them. Controls, collections, enumerators and properties reached from a
 * wrapped control are wrapped in turn, and they share one State holding faults, counters and
 * record. A call bumps its counter first, then meets any fault set for it, then goes to the inner
 * object. Results leave through Wrapped, and controls handed back come in through Unwrap, so the
 * model is given its own objects.
 */
#include "recording_host.h"

#include <utility>

namespace oracle {

using platform::Ref;
using platform::Variant;
using platform::VBControl;
using platform::VbError;

// Wrappers hold this through a shared_ptr, so a control kept after its RecordingHost is gone still
// has valid counters and faults.
struct RecordingHost::State {
    Faults faults;
    HostCalls calls;
    std::vector<std::string> record;
};

namespace {

using State = RecordingHost::State;

// The control's own view, read past the counters: the record names controls as they were.
std::string Peek(const Ref<VBControl>& control, std::string_view property) {
    // Expects the model's own control; a wrapped one would add navigation and read counts. A
    // property that raises gives empty text, the same as one that is empty.
    try {
        return control->GetProperties()->Item(property)->Value().ToString();
    } catch (const VbError&) {
        return {};
    }
}

std::string Describe(const Ref<VBControl>& control) {
    // With Name "Pages" and Index "4" this gives "Pages(4)"; with no Index it gives plain "Pages".
    std::string index = Peek(control, "Index");
    return Peek(control, "Name") + (index.empty() ? "" : "(" + index + ")");
}

// Declared early because the enumerator and the collection hand out wrapped controls before
// WrappedControl is defined.
Ref<VBControl> Wrapped(const std::shared_ptr<State>& state, Ref<VBControl> inner);

class WrappedProperty final : public platform::Property {
  public:
    WrappedProperty(std::shared_ptr<State> state, Ref<VBControl> control,
                    Ref<platform::Property> inner)
        : state_(std::move(state)), control_(std::move(control)), inner_(std::move(inner)) {}

    std::string Name() const override {
        ++state_->calls.navigation;
        return inner_->Name();
    }
    Variant Value() const override {
        ++state_->calls.reads;
        return inner_->Value();
    }
    void SetValue(const Variant& value) override {
        ++state_->calls.writes;
        // Asks the inner property, since the wrapper's own Name() would count as navigation by the
        // add-in.
        const std::string name = inner_->Name();
        std::string shown;
        // An object value has no text of its own to show, so a wrapped property is shown by its
        // inner value and another object as "?".
        if (value.IsObject()) {
            auto* source = dynamic_cast<WrappedProperty*>(value.ToObject().get());
            shown = source ? source->inner_->Value().ToString() : "?";
        } else {
            shown = value.ToString();
        }
        // Built before the write, because writing Index or Name changes what Describe returns:
        // moving Pages(4) to 3 must read "Pages(4).Index=3", not "Pages(3).Index=3".
        const std::string line = Describe(control_) + "." + name + "=" + shown;
        try {
            // Raised inside the try and ahead of the inner write, so the refusal is recorded like
            // one from the model while the model keeps its old Index.
            if (platform::EqualsNoCase(name, "Index") &&
                state_->faults.stuckTags.contains(Peek(control_, "Tag")))
                platform::Raise(platform::kErrInvalidPropertyValue);
            inner_->SetValue(value);
        } catch (const VbError& e) {
            state_->record.push_back("!" + line + " #" + std::to_string(e.Number()));
            throw;
        }
        state_->record.push_back(line);
    }

  private:
    std::shared_ptr<State> state_;
    Ref<VBControl> control_;  // the model's
    Ref<platform::Property> inner_;
};

class WrappedProperties final : public platform::Properties {
  public:
    WrappedProperties(std::shared_ptr<State> state, Ref<VBControl> control,
                      Ref<platform::Properties> inner)
        : state_(std::move(state)), control_(std::move(control)), inner_(std::move(inner)) {}

    Ref<platform::Property> Item(std::string_view name) override {
        ++state_->calls.navigation;
        return Wrap(inner_->Item(name));
    }
    std::int32_t Count() override {
        ++state_->calls.navigation;
        return inner_->Count();
    }
    Ref<platform::Property> ItemAt(std::int32_t position) override {
        ++state_->calls.navigation;
        return Wrap(inner_->ItemAt(position));
    }

  private:
    Ref<platform::Property> Wrap(Ref<platform::Property> p) {
        // A null property stays null rather than becoming a wrapper around nothing.
        if (!p) return nullptr;
        return std::make_shared<WrappedProperty>(state_, control_, std::move(p));
    }

    std::shared_ptr<State> state_;
    Ref<VBControl> control_;
    Ref<platform::Properties> inner_;
};

class WrappedControl;

// The model's control behind a control the add-in hands back (a relative, a removal).
Ref<VBControl> Unwrap(const Ref<VBControl>& control);

class WrappedEnumerator final : public platform::ControlEnumerator {
  public:
    WrappedEnumerator(std::shared_ptr<State> state,
                      std::unique_ptr<platform::ControlEnumerator> inner)
        : state_(std::move(state)), inner_(std::move(inner)) {}

    Ref<VBControl> Next() override {
        ++state_->calls.enumerated;
        // Wrapped passes null through, so a null that ends the walk still ends it for the caller.
        // That last call is counted too: three controls and the end make four.
        return Wrapped(state_, inner_->Next());
    }

  private:
    std::shared_ptr<State> state_;
    std::unique_ptr<platform::ControlEnumerator> inner_;
};

class WrappedControls final : public platform::VBControls {
  public:
    WrappedControls(std::shared_ptr<State> state, Ref<platform::VBControls> inner)
        : state_(std::move(state)), inner_(std::move(inner)) {}

    std::int32_t Count() override {
        ++state_->calls.navigation;
        return inner_->Count();
    }
    std::unique_ptr<platform::ControlEnumerator> NewEnum() override {
        ++state_->calls.navigation;
        auto walk = inner_->NewEnum();
        if (!walk) return nullptr;
        return std::make_unique<WrappedEnumerator>(state_, std::move(walk));
    }
    Ref<VBControl> Item(const Variant& name, const Variant& index) override {
        // An empty index means a lookup by name alone, which neither the budget nor the blind
        // indexes affect.
        if (index.IsEmpty()) {
            ++state_->calls.namedItems;
            return Wrapped(state_, inner_->Item(name, index));
        }
        // Counts before comparing, so a budget of 2 lets two lookups through and the third throws.
        // That third one is in lookups but not in failedLookups.
        if (++state_->calls.lookups > state_->faults.lookupBudget) throw LookupBudgetExhausted();
        try {
            // ToLong runs inside the try, so an index that cannot be converted also counts as a
            // failed lookup.
            if (state_->faults.blindIndexes.contains(index.ToLong()))
                platform::Raise(platform::kErrSubscriptOutOfRange);
            return Wrapped(state_, inner_->Item(name, index));
        } catch (const VbError&) {
            ++state_->calls.failedLookups;
            throw;
        }
    }
    // The model's answer, blind indexes included: only lookups fail there.
    std::vector<std::int32_t> ArrayIndexes(std::string_view name) override {
        ++state_->calls.arrayIndexes;
        if (state_->faults.noArrayIndexes) platform::Raise(platform::kErrInvalidProcedureCall);
        return inner_->ArrayIndexes(name);
    }
    Ref<VBControl> Add(std::string_view progId, const Ref<VBControl>& relative,
                       bool container) override {
        ++state_->calls.structural;
        std::string line = "+" + std::string(progId);
        try {
            auto added = inner_->Add(progId, Unwrap(relative), container);
            // The new control can only be described after the model has made it, and this must
            // come before added is moved into its wrapper below.
            state_->record.push_back(line + " " + (added ? Describe(added) : "Nothing"));
            return Wrapped(state_, std::move(added));
        } catch (const VbError& e) {
            state_->record.push_back("!" + line + " #" + std::to_string(e.Number()));
            throw;
        }
    }
    void Remove(const Ref<VBControl>& control) override {
        ++state_->calls.structural;
        const Ref<VBControl> inner = Unwrap(control);
        // Described while the control is still in the model. A null control is recorded as
        // "Nothing" and still passed on, leaving the outcome to the model.
        const std::string line = "-" + (inner ? Describe(inner) : "Nothing");
        try {
            // The Tag is read from the model's control, so this check leaves the counters alone.
            // Raising here skips the inner Remove, and the control stays in place.
            if (inner && state_->faults.fixedTags.contains(Peek(inner, "Tag")))
                platform::Raise(platform::kErrPermissionDenied);
            inner_->Remove(inner);
        } catch (const VbError& e) {
            state_->record.push_back("!" + line + " #" + std::to_string(e.Number()));
            throw;
        }
        state_->record.push_back(line);
    }

  private:
    std::shared_ptr<State> state_;
    Ref<platform::VBControls> inner_;
};

class WrappedControl final : public VBControl {
  public:
    WrappedControl(std::shared_ptr<State> state, Ref<VBControl> inner)
        : state_(std::move(state)), inner_(std::move(inner)) {}

    std::string ClassName() override {
        ++state_->calls.navigation;
        return inner_->ClassName();
    }
    std::string ProgId() override {
        ++state_->calls.navigation;
        return inner_->ProgId();
    }
    Ref<platform::VBControls> Collection() override {
        ++state_->calls.navigation;
        auto controls = inner_->Collection();
        if (!controls) return nullptr;
        return std::make_shared<WrappedControls>(state_, std::move(controls));
    }
    Ref<platform::Properties> GetProperties() override {
        ++state_->calls.navigation;
        auto properties = inner_->GetProperties();
        if (!properties) return nullptr;
        // Hands on the model's control, not this wrapper, so that the properties can describe it
        // and read its Tag uncounted.
        return std::make_shared<WrappedProperties>(state_, inner_, std::move(properties));
    }
    Ref<VBControl> Container() override {
        ++state_->calls.navigation;
        return Wrapped(state_, inner_->Container());
    }

    const Ref<VBControl>& Inner() const { return inner_; }

  private:
    std::shared_ptr<State> state_;
    Ref<VBControl> inner_;
};

// Makes a new wrapper each time, so two wrappers of one control are different pointers and cannot
// be compared for identity. Wrapping a control that is already wrapped adds a second layer and
// counts its calls twice.
Ref<VBControl> Wrapped(const std::shared_ptr<State>& state, Ref<VBControl> inner) {
    if (!inner) return nullptr;
    return std::make_shared<WrappedControl>(state, std::move(inner));
}

Ref<VBControl> Unwrap(const Ref<VBControl>& control) {
    // Takes off one layer. Null and controls of another class fail the cast and are returned
    // unchanged.
    if (auto* wrapped = dynamic_cast<WrappedControl*>(control.get())) return wrapped->Inner();
    return control;
}

}  // namespace

RecordingHost::RecordingHost(Faults faults) : state_(std::make_shared<State>()) {
    state_->faults = std::move(faults);
}

RecordingHost::~RecordingHost() = default;

Ref<VBControl> RecordingHost::Wrap(const Ref<VBControl>& control) {
    return Wrapped(state_, control);
}

const HostCalls& RecordingHost::Calls() const {
    // A reference to the live counters: later calls change it, so copy it to compare before and
    // after.
    return state_->calls;
}

void RecordingHost::ResetCalls() {
    // Also restarts the lookup budget, which is measured against the lookups counter. The faults
    // and the record are kept.
    state_->calls = {};
}

const std::vector<std::string>& RecordingHost::Record() const {
    return state_->record;
}

void RecordingHost::ClearRecord() {
    state_->record.clear();
}

Faults& RecordingHost::GetFaults() {
    // Wrappers read the faults at each call, so a change made here also reaches controls that were
    // wrapped earlier.
    return state_->faults;
}

}  // namespace oracle
