// VBControls.Add: placement, default names, the page class path, a new control's properties.
#include <gtest/gtest.h>

#include "model_test_support.h"

namespace {

using namespace model_test;
using host::Designer;

// The form starts with six controls in file order: Frame1 holding Check1, Text1, mnuFile holding
// mnuOpen, and mnuHelp. TabIndex runs from 0 to 2, so the next free number is 3. The tests depend
// on these counts and names.
class AddTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = Designer::Create("Form1");
        // The arguments after the name are the array index (nullopt for no array), the container
        // (nullptr for the top level) and the starting properties.
        auto frame =
            form->AddControl("VB.Frame", "Frame1", std::nullopt, nullptr, {{"TabIndex", 0}});
        form->AddControl("VB.CheckBox", "Check1", std::nullopt, frame, {{"TabIndex", 1}});
        form->AddControl("VB.TextBox", "Text1", std::nullopt, nullptr, {{"TabIndex", 2}});
        // The menus come last at the top level, which lets the placement test see whether a new
        // control lands before them.
        auto file = form->AddControl("VB.Menu", "mnuFile", std::nullopt, nullptr);
        form->AddControl("VB.Menu", "mnuOpen", std::nullopt, file);
        form->AddControl("VB.Menu", "mnuHelp", std::nullopt, nullptr);
        controls = form->Controls();
    }
    Ref<VBControl> Control(std::string_view name) { return controls->Item(name); }
    // Held for the whole test because controls are disconnected once their Designer is destroyed.
    Ref<Designer> form;
    Ref<platform::VBControls> controls;
};

// The first three cases expect the same flat order: after Frame1 and its contents, after Check1,
// and inside Frame1 at the end all put Label1 between Check1 and Text1. Only the expected
// container tells them apart.
TEST_F(AddTest, PlacesTheNewControlByItsRelative) {
    struct Case {
        const char* progId;
        const char* relative;  // nullptr: Nothing
        // Passed as the last argument of Add: true places the control inside the relative, false
        // after it. Without a relative both give the same result.
        bool container;
        std::vector<std::string> order;
        const char* parent;  // expected container, nullptr for the top level
    } cases[] = {
        // Right after the relative and everything it holds, in the relative's container.
        {"VB.Label",
         "Frame1",
         false,
         {"Frame1", "Check1", "Label1", "Text1", "mnuFile", "mnuOpen", "mnuHelp"},
         nullptr},
        {"VB.Label",
         "Check1",
         false,
         {"Frame1", "Check1", "Label1", "Text1", "mnuFile", "mnuOpen", "mnuHelp"},
         "Frame1"},
        // Inside the relative, after what it already holds.
        {"VB.Label",
         "Frame1",
         true,
         {"Frame1", "Check1", "Label1", "Text1", "mnuFile", "mnuOpen", "mnuHelp"},
         "Frame1"},
        // No relative: end of the top level, but before the menus.
        {"VB.Label",
         nullptr,
         false,
         {"Frame1", "Check1", "Text1", "Label1", "mnuFile", "mnuOpen", "mnuHelp"},
         nullptr},
        {"VB.Label",
         nullptr,
         true,
         {"Frame1", "Check1", "Text1", "Label1", "mnuFile", "mnuOpen", "mnuHelp"},
         nullptr},
        // A menu goes after the menus.
        {"VB.Menu",
         nullptr,
         false,
         {"Frame1", "Check1", "Text1", "mnuFile", "mnuOpen", "mnuHelp", "Menu1"},
         nullptr},
        {"VB.Menu",
         "mnuFile",
         true,
         {"Frame1", "Check1", "Text1", "mnuFile", "mnuOpen", "Menu1", "mnuHelp"},
         "mnuFile"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.progId) + " relative " + (c.relative ? c.relative : "-") +
                     (c.container ? " inside" : " after"));
        // Rebuilds the form for each case. Otherwise the Label1 of the previous case would still
        // be there, and the next label would be named Label2.
        SetUp();
        auto added =
            controls->Add(c.progId, c.relative ? Control(c.relative) : nullptr, c.container);
        EXPECT_EQ(Enumerate(controls), c.order);
        // Compares the objects themselves, so a container that merely has the right name would not
        // pass.
        EXPECT_EQ(added->Container(), c.parent ? Control(c.parent) : nullptr);
        EXPECT_EQ(controls->Count(), static_cast<std::int32_t>(c.order.size()));
    }
}

// Add must check everything before it changes anything: after each refusal the form still has its
// six controls and an empty log.
TEST_F(AddTest, RefusesWhatItCannotCreateOrPlace) {
    auto other = Designer::Create("Form2");
    // Has the same name as this form's own Frame1, so a check that looked only at names would
    // accept it.
    auto foreign = other->AddControl("VB.Frame", "Frame1", std::nullopt, nullptr);
    struct Case {
        const char* what;
        // Stored as a function so that the call runs inside ErrorOf, which catches the error. The
        // lambdas capture by reference and run while this test's variables are still alive.
        std::function<void()> call;
        std::int32_t error;
    } cases[] = {
        {"unknown ProgID", [&] { controls->Add("VB.NoSuchThing", nullptr, false); },
         platform::kErrCannotCreateObject},
        {"inside a control that holds none",
         [&] { controls->Add("VB.Label", Control("Text1"), true); },
         platform::kErrInvalidProcedureCall},
        {"a control inside a menu", [&] { controls->Add("VB.Label", Control("mnuFile"), true); },
         platform::kErrInvalidProcedureCall},
        {"a menu inside a frame", [&] { controls->Add("VB.Menu", Control("Frame1"), true); },
         platform::kErrInvalidProcedureCall},
        {"relative of another form", [&] { controls->Add("VB.Label", foreign, false); },
         platform::kErrInvalidProcedureCall},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorOf(c.call), c.error);
        // The count is never reset between cases, so a control left behind by one refusal would
        // fail the later cases too.
        EXPECT_EQ(controls->Count(), 6);
        EXPECT_TRUE(form->Log().empty());
    }
}

TEST_F(AddTest, NamesTheNewControlAfterItsClassWithTheLowestFreeNumber) {
    // Takes the numbers 1, 3 and 5 in three spellings, leaving 2, 4 and 6 as the lowest free ones.
    // Names are compared without case, so "label3" and "LABEL5" block Label3 and Label5.
    form->AddControl("VB.Label", "Label1", std::nullopt, nullptr);
    form->AddControl("VB.Label", "label3", std::nullopt, nullptr);
    form->AddControl("VB.Label", "LABEL5", 0, nullptr);  // an array holds the name too
    std::vector<std::string> names;
    // The ProgID is given in lower case, yet the names and the ProgId below use the class's own
    // spelling.
    for (int i = 0; i < 3; ++i) names.push_back(NameOf(controls->Add("vb.label", nullptr, false)));
    EXPECT_EQ(names, (std::vector<std::string>{"Label2", "Label4", "Label6"}));
    auto label = controls->Item("Label2");
    EXPECT_EQ(label->ProgId(), "VB.Label");
    EXPECT_EQ(IndexOf(label), -1);  // no Index, and not listed
    for (int i = 0; i < label->GetProperties()->Count(); ++i)
        EXPECT_NE(label->GetProperties()->ItemAt(i)->Name(), "Index");
}

TEST_F(AddTest, NewControlStartsWithItsClassProperties) {
    auto button = controls->Add("VB.CommandButton", nullptr, false);
    // The caption starts as the control's new name, as does the text of the TextBox further down.
    EXPECT_EQ(Get(button, "Caption").ToString(), "CommandButton1");
    EXPECT_EQ(Get(button, "TabIndex").ToLong(), 3);  // the next number after 0, 1, 2
    EXPECT_EQ(Get(button, "Visible").ToBool(), true);
    EXPECT_TRUE(Get(button, "Width").ToLong() > 0);
    auto image = controls->Add("VB.Image", nullptr, false);
    // An image takes no part in the tab order, so it has no TabIndex property and asking for one
    // raises an error. It also uses up no number: the text box added next gets 4, right after the
    // button's 3.
    EXPECT_EQ(ErrorOf([&] { Get(image, "TabIndex"); }), platform::kErrSubscriptOutOfRange);
    auto text = controls->Add("VB.TextBox", nullptr, false);
    EXPECT_EQ(Get(text, "Text").ToString(), "TextBox1");
    EXPECT_EQ(Get(text, "TabIndex").ToLong(), 4);
    auto toolbar = controls->Add("MSComctlLib.Toolbar", nullptr, false);
    // In twips, at 1440 to the inch; HIMETRIC has 2540 to the inch, so 4680 * 2540 / 1440 = 8255.
    EXPECT_EQ(Get(toolbar, "Width").ToLong(), 4680);
    EXPECT_EQ(Get(toolbar, "_ExtentX").ToLong(), 8255);  // the same length in HIMETRIC
}

// The class has no built-in description here, so the new control takes its class spelling and its
// Level of 7 from Gauge1, the one already on the form. TabIndex is not copied: Gauge1 has 3, so
// the new control gets 4.
TEST_F(AddTest, ControlOfAClassTheFormAlreadyUsesCanBeAdded) {
    form->AddControl("prjFarm.uctlGauge", "Gauge1", std::nullopt, nullptr,
                     {{"Left", 120}, {"Level", 7}, {"TabIndex", 3}});
    auto added = controls->Add("PRJFARM.uctlGauge", nullptr, false);
    EXPECT_EQ(added->ClassName(), "uctlGauge");
    EXPECT_EQ(NameOf(added), "uctlGauge1");
    EXPECT_EQ(Get(added, "Level").ToLong(), 7);
    EXPECT_EQ(Get(added, "TabIndex").ToLong(), 4);
}

TEST(AddPageTest, PageWithoutRelativeGoesIntoTheFirstWizard) {
    auto form = Designer::Create("Form1");
    form->AddControl("VB.Label", "Label1", std::nullopt, nullptr);
    // Position and size differ from those of the existing page, so the checks below show which of
    // the two the new page takes its values from.
    auto wizard =
        form->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                         {{"Left", 300}, {"Top", 200}, {"Width", 6000}, {"Height", 4000}});
    auto existing = form->AddControl(host::kPageProgId, "Page", 1, wizard,
                                     {{"Left", 15}, {"Top", 30}, {"Width", 10}, {"Height", 20}});
    form->AddControl("VB.CommandButton", "cmdIn", std::nullopt, existing);
    // A second wizard with an unlike width, so that choosing the wrong one would show in the
    // container and in the width.
    form->AddControl(host::kWizardProgId, "Wizard2", std::nullopt, nullptr, {{"Width", 99}});
    auto controls = form->Controls();

    auto page = controls->Add(host::kPageProgId, nullptr, false);
    EXPECT_EQ(page->Container(), wizard);
    // cmdIn sits inside Page(1), so the new page follows all that the wizard holds and still comes
    // before Wizard2.
    EXPECT_EQ(Enumerate(controls), (std::vector<std::string>{"Label1", "Wizard1", "Page(1)",
                                                             "cmdIn", "FolioPage1", "Wizard2"}));
    // Left and Top are measured inside the wizard, so the page starts at 0, 0 and not at the
    // wizard's 300, 200 or the other page's 15, 30.
    EXPECT_EQ(Get(page, "Left").ToLong(), 0);
    EXPECT_EQ(Get(page, "Top").ToLong(), 0);
    EXPECT_EQ(Get(page, "Width").ToLong(), 6000);
    EXPECT_EQ(Get(page, "Height").ToLong(), 4000);
    EXPECT_EQ(Get(page, "_ExtentX").ToLong(), 10583);  // 6000 twips in HIMETRIC
    // 4000 * 2540 / 1440 is 7055.56, so the result is rounded to the nearest unit; cutting off the
    // fraction would give 7055.
    EXPECT_EQ(Get(page, "_ExtentY").ToLong(), 7056);
    // The page gets a name of its own and does not join the existing Page array.
    EXPECT_EQ(IndexOf(page), -1);

    // Without a wizard on the form the page is an ordinary new control.
    auto plain = Designer::Create("Form2");
    plain->AddControl("VB.Menu", "mnuFile", std::nullopt, nullptr);
    auto lone = plain->Controls()->Add(host::kPageProgId, nullptr, false);
    EXPECT_EQ(lone->Container(), nullptr);
    // Without a wizard the usual rule for new controls holds: the end of the top level, but before
    // the menus.
    EXPECT_EQ(Enumerate(plain->Controls()), (std::vector<std::string>{"FolioPage1", "mnuFile"}));
}

TEST(AddEventsTest, ItemAddedFiresAfterTheControlIsInPlace) {
    auto form = Designer::Create("Form1");
    // Declared before the subscription, so it is destroyed after it and the form never holds a
    // pointer to a dead sink.
    RecordingSink sink;
    auto subscription = form->AdviseControlEvents(&sink);
    form->AddControl("VB.Label", "Built", std::nullopt, nullptr);  // the builder fires nothing
    EXPECT_TRUE(sink.events.empty());
    auto added = form->Controls()->Add("VB.Label", nullptr, false);
    ASSERT_EQ(sink.events.size(), 1u);
    EXPECT_EQ(sink.events[0].kind, "added");
    EXPECT_EQ(sink.events[0].control, added);
    // The sink noted this name while the event was firing, so the control already had its final
    // name by then. A check on the control afterwards could not show that.
    EXPECT_EQ(sink.events[0].nameWhenFired, "Label1");
    // Ends the subscription; the add that follows must leave the event count at 1.
    subscription.Reset();
    form->Controls()->Add("VB.Label", nullptr, false);
    EXPECT_EQ(sink.events.size(), 1u);
}

}  // namespace
