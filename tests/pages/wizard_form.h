#pragma once
// A form under design holding one wizard control and its pages, built on the design host's
// model, with readable renderings of the pages and of the host's record for assertions.
#include <algorithm>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "host/model/designer.h"
#include "platform/vbide.h"

namespace testing_support {

/// Form1 with "Wizard1" (PageControl "Pages", ActivePage as given) at the top level, and one
/// page "Pages"(i) inside it per index, tagged "p<i>" so that a page can be told apart after
/// it was renumbered. Every page has Left/Top/Width/Height of its own.
struct WizardForm {
    platform::Ref<host::Designer> designer;
    platform::Ref<host::ControlNode> wizard;

    explicit WizardForm(std::initializer_list<int> indexes, std::string pageControl = "Pages",
                        int activePage = 1, std::string pageName = "Pages",
                        std::string pageProgId = std::string(host::kPageProgId))
        : WizardForm(std::vector<int>(indexes), std::move(pageControl), activePage,
                     std::move(pageName), std::move(pageProgId)) {}

    WizardForm(const std::vector<int>& indexes, std::string pageControl, int activePage,
               std::string pageName, std::string pageProgId) {
        designer = host::Designer::Create("Form1");
        wizard = designer->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                      {{"PageControl", platform::Variant(pageControl)},
                                       {"ActivePage", platform::Variant(activePage)}});
        for (int i : indexes) AddPage(i, pageName, pageProgId);
    }

    platform::Ref<host::ControlNode> AddPage(
        int index, const std::string& name = "Pages",
        const std::string& progId = std::string(host::kPageProgId)) {
        return designer->AddControl(progId, name, index, wizard,
                                    {{"Left", platform::Variant(10 + index)},
                                     {"Top", platform::Variant(20 + index)},
                                     {"Width", platform::Variant(3000 + index)},
                                     {"Height", platform::Variant(2000 + index)},
                                     {"Tag", platform::Variant("p" + std::to_string(index))}});
    }

    /// The pages (controls named name) by index: "1:p1 2:p2 3:p4"; a page that the add-in
    /// added shows its Tag as "new".
    std::string Pages(const std::string& name = "Pages") const {
        std::map<int, std::string> byIndex;
        designer->ForEachControl([&](const host::ControlNode& node, int) {
            if (node.ControlName() != name || !node.ArrayIndex()) return;
            auto tag = node.PropertyValue("Tag");
            std::string text = tag && !tag->ToString().empty() ? tag->ToString() : "new";
            byIndex[*node.ArrayIndex()] = text;
        });
        std::string out;
        for (const auto& [index, tag] : byIndex) {
            if (!out.empty()) out += ' ';
            out += std::to_string(index) + ":" + tag;
        }
        return out;
    }

    /// The wizard's live property, as the add-in would read it.
    platform::Variant Wizard(std::string_view property) const {
        return wizard->GetProperties()->Item(property)->Value();
    }

    /// Writes the wizard's property as a host would (the write is recorded).
    void SetWizard(std::string_view property, const platform::Variant& value) const {
        wizard->GetProperties()->Item(property)->SetValue(value);
    }

    /// The host's record as text, one entry per line item:
    ///   "Pages(3).Index=4", "+VellumWizardControl.FolioPage FolioPage1", "-Pages(3)",
    ///   "!Pages(2).Index=3" (a refused write).
    std::vector<std::string> Record() const {
        std::vector<std::string> out;
        for (const auto& e : designer->Log()) {
            std::string control =
                e.control + (e.index >= 0 ? "(" + std::to_string(e.index) + ")" : "");
            switch (e.kind) {
                case host::LogEntry::Kind::Write:
                    out.push_back(control + "." + e.property + "=" + e.value.ToString());
                    break;
                case host::LogEntry::Kind::Refused:
                    out.push_back("!" + control + "." + e.property + "=" + e.value.ToString());
                    break;
                case host::LogEntry::Kind::Added:
                    out.push_back("+" + e.progId + " " + control);
                    break;
                case host::LogEntry::Kind::Removed:
                    out.push_back("-" + control);
                    break;
            }
        }
        return out;
    }

    /// The record's writes of one property only.
    std::vector<std::string> Writes(std::string_view property) const {
        std::vector<std::string> all = Record(), out;
        std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const std::string& s) {
            auto dot = s.find('.');
            return dot != std::string::npos && s.compare(dot + 1, property.size(), property) == 0 &&
                   s.size() > dot + 1 + property.size() && s[dot + 1 + property.size()] == '=';
        });
        return out;
    }
};

}  // namespace testing_support
