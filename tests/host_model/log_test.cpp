// The record of design-time changes, and the read-only walk the host's own layers use.
#include <gtest/gtest.h>

#include "model_test_support.h"

namespace {

using namespace model_test;
using host::Designer;
using host::LogEntry;
using Kind = host::LogEntry::Kind;

// Turns an entry into one line, leaving out the parts it does not use: adds and removals have no
// property, successful changes have no error. A refused write reads "refused Page(2).Index=3
// !380".
std::string Describe(const LogEntry& e) {
    std::string kind = e.kind == Kind::Write     ? "write"
                       : e.kind == Kind::Added   ? "added"
                       : e.kind == Kind::Removed ? "removed"
                                                 : "refused";
    std::string out = kind + " " + e.control + "(" + std::to_string(e.index) + ")";
    // Tests the property name and not the value, so a write of an empty value would still be
    // shown.
    if (!e.property.empty()) out += "." + e.property + "=" + e.value.ToString();
    if (!e.progId.empty()) out += " " + e.progId;
    if (e.error) out += " !" + std::to_string(e.error);
    return out;
}

std::vector<std::string> Record(const Ref<Designer>& form) {
    std::vector<std::string> out;
    for (const auto& e : form->Log()) out.push_back(Describe(e));
    return out;
}

// Each write is recorded under the name and index that the control had before it. That is why
// setting Index on Page(2) reads "Page(2).Index=3", and the rename reads
// "FolioPage1(-1).Name=Page".
TEST(LogTest, RecordsWritesAddsAndRemovesInOrderWithTheStateBeforeEachWrite) {
    auto form = Designer::Create("Form1");
    auto wizard = form->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                   {{"PageControl", Variant("Page")}, {"TabIndex", 0}});
    auto page1 = form->AddControl(host::kPageProgId, "Page", 1, wizard, {{"TabIndex", 1}});
    form->AddControl(host::kPageProgId, "Page", 2, wizard, {{"TabIndex", 2}});
    EXPECT_TRUE(form->Log().empty());  // building is no design-time change

    auto controls = form->Controls();
    // Moves the member from 2 to 3, leaving the indexes 1 and 3 in use and 2 free.
    Let(controls->Item("Page", 2), "Index", 3);
    auto added = controls->Add(host::kPageProgId, page1, false);
    // Hands over the Property object and not its value; the record shows 4800, the value read from
    // it.
    Let(added, "Width", Variant(page1->GetProperties()->Item("Width")));
    // Taking the array's name makes the page a member. It gets the index after the highest, 4, not
    // the free 2, as the next write in the record shows.
    Let(added, "Name", "Page");
    Let(added, "Index", 2);
    // Index 3 belongs to the page moved above. The refused write stays in the record with its
    // error number, and the page keeps index 2.
    EXPECT_NE(ErrorOf([&] { Let(added, "Index", 3); }), 0);
    controls->Remove(page1);  // renumbers TabIndex: bookkeeping, not in the record
    // No page has this number, yet the write is accepted and recorded like any other.
    Let(wizard, "ActivePage", 9);

    EXPECT_EQ(Record(form), (std::vector<std::string>{
                                "write Page(2).Index=3",
                                "added FolioPage1(-1) VellumWizardControl.FolioPage",
                                "write FolioPage1(-1).Width=4800",
                                "write FolioPage1(-1).Name=Page",
                                "write Page(4).Index=2",
                                "refused Page(2).Index=3 !380",
                                "removed Page(1) VellumWizardControl.FolioPage",
                                "write Wizard1(-1).ActivePage=9",
                            }));
    form->ClearLog();
    EXPECT_TRUE(form->Log().empty());
}

TEST(WalkTest, HostsSeeTheTreeWithChangedAddedAndRemovedMarks) {
    auto form = Designer::Create("frmMain", "VB.Form");
    // The last argument is the source id, by which the host can match a control to where it came
    // from; the walk below prints it after the class.
    auto frame = form->AddControl("VB.Frame", "Frame1", std::nullopt, nullptr,
                                  {{"Caption", Variant("Options")}, {"Height", 900}}, 1);
    form->AddControl("VB.CheckBox", "Check1", std::nullopt, frame, {{"Height", 255}}, 2);
    form->AddControl("VB.TextBox", "Text1", std::nullopt, nullptr, {{"Height", 495}}, 3);
    EXPECT_EQ(form->Name(), "frmMain");
    EXPECT_EQ(form->TypeToken(), "VB.Form");

    std::vector<std::string> tree;
    // Visits a control before its children and passes its depth, 0 at the top level, which becomes
    // two spaces of indent per level.
    form->ForEachControl([&](const host::ControlNode& n, int depth) {
        tree.push_back(std::string(depth * 2, ' ') + n.ControlName() + ":" +
                       std::string(n.Class()) + ":" + std::to_string(n.SourceId()));
    });
    EXPECT_EQ(tree, (std::vector<std::string>{"Frame1:Frame:1", "  Check1:CheckBox:2",
                                              "Text1:TextBox:3"}));
    const host::ControlNode* first = form->FirstTopLevel();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->FirstChild()->Parent(), first);
    EXPECT_EQ(first->NextSibling()->ControlName(), "Text1");
    // Goes to the first child if there is one. Check1 has none, so the next step climbs back to
    // Frame1 and moves on to its sibling Text1.
    EXPECT_EQ(Designer::NextInFileOrder(first)->ControlName(), "Check1");
    EXPECT_EQ(Designer::NextInFileOrder(first->FirstChild())->ControlName(), "Text1");

    auto controls = form->Controls();
    Let(controls->Item("Check1"), "Caption", "Bold");
    // Text1 is removed below, so this write matters only for the log, where it counts even though
    // it changes nothing.
    Let(controls->Item("Text1"), "Height", 495);  // the same value: nothing changed
    auto added = controls->Add("VB.Label", frame, true);
    controls->Remove(controls->Item("Text1"));

    // Lists the properties marked as changed since the form was built or last accepted, as
    // name=value.
    auto changed = [](const host::ControlNode& n) {
        std::vector<std::string> out;
        for (const auto& p : n.PropertyInfos())
            if (p.changed) out.push_back(std::string(p.name) + "=" + p.value.ToString());
        return out;
    };
    auto check = form->NodeOf(controls->Item("Check1"));
    EXPECT_EQ(changed(*check), (std::vector<std::string>{"Caption=Bold"}));
    EXPECT_FALSE(check->IsAdded());
    auto label = form->NodeOf(added);
    EXPECT_TRUE(label->IsAdded());
    // A control added at design time has no source yet, which is shown as 0 until SetSourceId
    // gives it one.
    EXPECT_EQ(label->SourceId(), 0u);
    EXPECT_EQ(label->PropertyValue("caption")->ToString(), "Label1");
    // An unknown property gives an empty result here, where a lookup through GetProperties raises
    // an error.
    EXPECT_FALSE(label->PropertyValue("Nope").has_value());
    ASSERT_EQ(form->RemovedControls().size(), 1u);
    // A removed control stays reachable with its source id until the changes are accepted, so the
    // host can still tell what to delete.
    EXPECT_EQ(form->RemovedControls()[0]->SourceId(), 3u);
    // Frame1, Check1 and the new Label1; removed controls are not counted.
    EXPECT_EQ(form->ControlCount(), 3u);

    form->SetSourceId(added, 4);
    // Makes the present state the new starting point: the changed and added marks are cleared and
    // the removed controls are let go.
    form->AcceptChanges();
    EXPECT_TRUE(changed(*check).empty());
    EXPECT_FALSE(label->IsAdded());
    EXPECT_EQ(label->SourceId(), 4u);
    EXPECT_TRUE(form->RemovedControls().empty());
    // The two writes, the add and the removal; the Height write that changed nothing is one of
    // them.
    EXPECT_EQ(form->Log().size(), 4u);  // the record is kept

    // Every id comes back as it was given, those beyond 32 bits too, and through an undo.
    for (std::uint64_t id : {std::uint64_t{0xFFFFFFFE}, std::uint64_t{0xFFFFFFFF},
                             std::uint64_t{1} << 40, std::uint64_t{5}}) {
        form->SetSourceId(added, id);
        EXPECT_EQ(label->SourceId(), id);
        const auto snapshot = form->TakeSnapshot();
        form->Restore(snapshot);
        // Looked up through the collection again, because objects obtained before Restore are not
        // relied on to be the form's current ones.
        EXPECT_EQ(form->NodeOf(controls->Item("Label1"))->SourceId(), id);
        added = controls->Item("Label1");
        // The next pass sets and reads the id through these, so both must refer to the restored
        // control.
        label = form->NodeOf(added);
    }
}

// The control and its property are declared outside the block and outlive the form. They must then
// raise an error when used, and not reach into freed memory.
TEST(WalkTest, ControlsOutlivingTheirDesignerAreDisconnected) {
    Ref<VBControl> kept;
    Ref<platform::Property> property;
    {
        auto form = Designer::Create("Form1");
        auto frame = form->AddControl("VB.Frame", "Frame1", std::nullopt, nullptr);
        kept = form->AddControl("VB.Label", "Label1", std::nullopt, frame);
        // Held separately because a Property has to notice the loss of the form by itself, not
        // only through its control.
        property = kept->GetProperties()->Item("Caption");
    }
    EXPECT_EQ(ErrorOf([&] { kept->ClassName(); }), host::kErrObjectDisconnected);
    EXPECT_EQ(ErrorOf([&] { property->Value(); }), host::kErrObjectDisconnected);
    auto node = std::dynamic_pointer_cast<host::ControlNode>(kept);
    ASSERT_TRUE(node);
    // Label1 was inside Frame1, which is gone too, so its parent must read as null and not as a
    // stale pointer. Unlike the calls above, this one raises no error.
    EXPECT_EQ(node->Parent(), nullptr);
}

}  // namespace
