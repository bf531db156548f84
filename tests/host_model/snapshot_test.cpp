// A designer restored from a snapshot is what it was when the snapshot was taken, in place.
#include "model_test_support.h"
#include "support/fixture_wizard.h"

namespace {

using namespace model_test;

// Every control with its class, place, marks and listed properties, in file order, and the
// controls removed since load.
std::string Walk(const host::Designer& designer) {
    std::string out;
    designer.ForEachControl([&](const host::ControlNode& node, int depth) {
        const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
        out += indent + node.TypeToken() + " " + node.ControlName();
        if (auto index = node.ArrayIndex()) out += "(" + std::to_string(*index) + ")";
        out += " id " + std::to_string(node.SourceId()) + (node.IsAdded() ? " added" : "") + "\n";
        for (const auto& p : node.PropertyInfos())
            out += indent + "  " + std::string(p.name) + "=" + p.value.ToString() +
                   (p.changed ? " changed" : "") + (p.implicit ? " implicit" : "") + "\n";
    });
    for (const auto& removed : designer.RemovedControls())
        out += "removed " + removed->ControlName() + " id " + std::to_string(removed->SourceId()) +
               "\n";
    return out;
}

TEST(DesignerSnapshot, RestoreGivesBackTheControlsPropertiesAndMarksInPlace) {
    auto designer = host::Designer::Create("frmTest");
    auto frame = designer->AddControl("VB.Frame", "fraBox", std::nullopt, nullptr,
                                      {{"Caption", Variant("Box")}}, 1);
    designer->AddControl("VB.CommandButton", "cmdGo", std::nullopt, frame,
                         {{"Caption", Variant("Go")}, {"TabIndex", Variant(std::int32_t{0})}}, 2);
    designer->AddControl("VB.Label", "lblStep", 0, nullptr, {{"Caption", Variant("One")}}, 3);
    designer->AddControl("VB.Label", "lblStep", 1, nullptr, {{"Caption", Variant("Two")}}, 4);
    auto controls = designer->Controls();
    // State worth keeping: a changed value, a control added and one removed since load.
    Let(controls->Item(Variant("lblStep"), Variant(std::int32_t{1})), "Caption", Variant("2"));
    const std::string added = NameOf(controls->Add("VB.TextBox", frame, true));
    controls->Remove(controls->Item(Variant("lblStep"), Variant(std::int32_t{0})));
    const std::string taken = Walk(*designer);
    const auto snapshot = designer->TakeSnapshot();
    EXPECT_EQ(designer->TakeSnapshot(), snapshot);

    auto button = controls->Item(Variant("cmdGo"), Variant());
    Let(button, "Caption", Variant("Went"));
    Let(frame, "Name", Variant("fraOther"));
    controls->Add("VB.Label", nullptr, false);
    controls->Remove(controls->Item(Variant(added), Variant()));
    ASSERT_NE(Walk(*designer), taken);
    EXPECT_FALSE(designer->TakeSnapshot() == snapshot);

    RecordingSink sink;
    auto subscription = designer->AdviseControlEvents(&sink);
    const std::size_t logged = designer->Log().size();
    designer->Restore(snapshot);
    EXPECT_EQ(Walk(*designer), taken);
    EXPECT_EQ(designer->TakeSnapshot(), snapshot);
    EXPECT_TRUE(sink.events.empty());
    EXPECT_EQ(designer->Log().size(), logged);
    // The controls of the state left are disconnected; the designer's own objects stay.
    EXPECT_EQ(designer->Controls(), controls);
    EXPECT_EQ(ErrorOf([&] { button->ClassName(); }), host::kErrObjectDisconnected);
    // Lookups, containment and the rules on names work on the restored controls.
    auto restored = controls->Item(Variant("cmdGo"), Variant());
    EXPECT_EQ(Get(restored, "Caption").ToString(), "Go");
    EXPECT_EQ(NameOf(restored->Container()), "fraBox");
    EXPECT_EQ(Enumerate(controls),
              (std::vector<std::string>{"fraBox", "cmdGo", added, "lblStep(1)"}));
    EXPECT_EQ(ErrorOf([&] { Let(restored, "Name", Variant("fraBox")); }),
              platform::kErrAmbiguousName);
    controls->Add("VB.Label", nullptr, false);
    EXPECT_EQ(sink.events.size(), 1u);
}

// What the rules keep besides the controls' own values comes back with them: each wizard's own
// behaviour as the snapshot had it, the place in the tab order a new control takes. The
// designer's behaviour for every wizard is the fixture's and stays.
TEST(DesignerSnapshot, RestoreKeepsTheRulesRecords) {
    using testing_support::FixtureWizardBehaviour;
    auto designer = host::Designer::Create("frmTest");
    auto own = designer->AddControl(host::kWizardProgId, "wizOwn", std::nullopt, nullptr,
                                    {{"PageControl", Variant("Page")}, {"TabIndex", 0}});
    designer->AddControl(host::kWizardProgId, "wizShared", std::nullopt, nullptr,
                         {{"PageControl", Variant("Page")}, {"TabIndex", 1}});
    designer->AddControl(host::kPageProgId, "Page", 4, own, {{"TabIndex", 2}});
    designer->SetWizardBehaviour(own, FixtureWizardBehaviour::FixedRange(3, 8));
    designer->SetWizardBehaviour(FixtureWizardBehaviour::FixedRange(1, 10));
    auto controls = designer->Controls();
    const auto snapshot = designer->TakeSnapshot();

    designer->SetWizardBehaviour(own, nullptr);
    controls->Add("VB.TextBox", nullptr, false);
    controls->Add("VB.TextBox", nullptr, false);
    designer->Restore(snapshot);

    auto range = [&](const char* wizard) {
        auto w = controls->Item(Variant(wizard), Variant());
        return std::make_pair(Get(w, "FirstPage").ToLong(), Get(w, "LastPage").ToLong());
    };
    EXPECT_EQ(range("wizOwn"), std::make_pair(3, 8));
    EXPECT_EQ(range("wizShared"), std::make_pair(1, 10));
    auto added = controls->Add("VB.CommandButton", nullptr, false);
    EXPECT_EQ(Get(added, "TabIndex").ToLong(), 3);
    Let(controls->Item(Variant("wizOwn"), Variant()), "TabIndex", 99);  // the last place
    EXPECT_EQ(Get(controls->Item(Variant("wizOwn"), Variant()), "TabIndex").ToLong(), 3);
    EXPECT_EQ(Get(added, "TabIndex").ToLong(), 2);
}

}  // namespace
