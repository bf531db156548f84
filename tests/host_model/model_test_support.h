#pragma once
// Helpers for the designer model tests: property access through the platform interfaces,
// VB error expectations, and a sink that records control events.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/model/designer.h"

namespace model_test {

using platform::Ref;
using platform::Variant;
using platform::VBControl;

inline Variant Get(const Ref<VBControl>& c, std::string_view name) {
    return c->GetProperties()->Item(name)->Value();
}
inline void Let(const Ref<VBControl>& c, std::string_view name, const Variant& v) {
    c->GetProperties()->Item(name)->SetValue(v);
}
inline std::string NameOf(const Ref<VBControl>& c) {
    return Get(c, "Name").ToString();
}
inline std::int32_t IndexOf(const Ref<VBControl>& c) {
    auto v = Get(c, "Index");
    return v.IsEmpty() ? -1 : v.ToLong();
}

/// The VB error number that call raises, or 0 when it raises nothing.
inline std::int32_t ErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const platform::VbError& e) {
        return e.Number();
    }
    return 0;
}

/// "Name" or "Name(3)" for each control, in enumeration order.
inline std::vector<std::string> Enumerate(const Ref<platform::VBControls>& controls) {
    std::vector<std::string> out;
    auto walk = controls->NewEnum();
    while (auto c = walk->Next()) {
        auto index = IndexOf(c);
        out.push_back(NameOf(c) + (index < 0 ? "" : "(" + std::to_string(index) + ")"));
    }
    return out;
}

struct RecordedEvent {
    std::string kind;  // "added", "renamed", "removed"
    Ref<VBControl> control;
    std::string oldName;
    std::int32_t oldIndex = -1;
    std::string nameWhenFired;  // the control's Name as the sink read it (renamed, added)
};

class RecordingSink : public platform::ControlsEventsSink {
  public:
    void ItemAdded(const Ref<VBControl>& c) override {
        events.push_back({"added", c, {}, -1, NameOf(c)});
    }
    void ItemRemoved(const Ref<VBControl>& c) override {
        events.push_back({"removed", c, {}, -1, {}});
    }
    void ItemRenamed(const Ref<VBControl>& c, const std::string& oldName,
                     std::int32_t oldIndex) override {
        events.push_back({"renamed", c, oldName, oldIndex, NameOf(c)});
    }
    std::vector<RecordedEvent> events;
};

}  // namespace model_test
