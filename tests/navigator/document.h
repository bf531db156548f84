#pragma once
// The navigator document, opened up for tests, and helpers to read what a host shows.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "navigator/docQuire.h"

namespace testing_support {

class Doc : public navigator::docQuire {
  public:
    using docQuire::cmdNav_Click;
    using docQuire::mlngFirstPage;
    using docQuire::mlngLastPage;
    using docQuire::mwizCurrent;
};

/// A document as the host makes it: created, then initialised.
inline std::shared_ptr<Doc> NewDocument() {
    auto doc = std::make_shared<Doc>();
    doc->Initialize();
    return doc;
}

/// Set doc.CurrentWizard = wizard, by name as the connection class does it.
inline void SetCurrentWizard(platform::Object& doc, platform::Ref<platform::Object> wizard) {
    platform::Variant arg(std::move(wizard));
    doc.Invoke("CurrentWizard", platform::CallKind::PropertySet, {&arg, 1});
}

/// doc.Enabled = value, by name.
inline void LetEnabled(platform::Object& doc, bool value) {
    platform::Variant arg(value);
    doc.Invoke("Enabled", platform::CallKind::PropertyLet, {&arg, 1});
}

inline platform::ControlView View(const platform::UserDocument& doc, const std::string& name,
                                  int index = -1) {
    for (auto& v : doc.Controls())
        if (v.name == name && v.index == index) return v;
    ADD_FAILURE() << "no control " << name << "(" << index << ")";
    return {};
}

inline std::string Label(const platform::UserDocument& doc) {
    return View(doc, "lblPage").caption;
}

/// "111111111" for nine enabled buttons, "000000000" for nine disabled ones, by index.
inline std::string ButtonStates(const platform::UserDocument& doc) {
    std::string out;
    for (int i = 0; i < navigator::kButtonCount; ++i)
        out += View(doc, "cmdNav", i).enabled ? '1' : '0';
    return out;
}

}  // namespace testing_support
