// VBControls.Remove: the control and everything it holds, disconnected afterwards.
#include <gtest/gtest.h>

#include "model_test_support.h"

namespace {

using namespace model_test;
using host::Designer;

// Checks that removing a control takes its whole subtree out of the collection, disconnects the
// objects already handed out and raises a single event. SetUp builds a form of seven controls:
// Frame1 holds Check1 and Picture1, and Picture1 holds Image1, so removing the frame takes four
// controls over two levels. Six of the controls share the tab places 0 to 5, and Image1 is given
// none. The source ids 11 to 17 let a test recognise controls that no longer answer to calls, and
// the sink is subscribed last, so it counts just the events of the test's own calls.
class RemoveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = Designer::Create("Form1");
        form->AddControl("VB.TextBox", "Text1", std::nullopt, nullptr, {{"TabIndex", 0}}, 11);
        // Kept in a member because the tests still need the reference after the frame has left the
        // collection and can't be looked up.
        frame =
            form->AddControl("VB.Frame", "Frame1", std::nullopt, nullptr, {{"TabIndex", 3}}, 12);
        form->AddControl("VB.CheckBox", "Check1", std::nullopt, frame, {{"TabIndex", 1}}, 13);
        auto picture = form->AddControl("VB.PictureBox", "Picture1", std::nullopt, frame,
                                        {{"TabIndex", 4}}, 14);
        form->AddControl("VB.Image", "Image1", std::nullopt, picture, {}, 15);
        form->AddControl("VB.CommandButton", "Command1", std::nullopt, nullptr, {{"TabIndex", 2}},
                         16);
        form->AddControl("VB.Label", "Label1", std::nullopt, nullptr, {{"TabIndex", 5}}, 17);
        controls = form->Controls();
        subscription = form->AdviseControlEvents(&sink);
    }
    Ref<Designer> form;
    Ref<VBControl> frame;
    Ref<platform::VBControls> controls;
    RecordingSink sink;
    // Declared after sink, so it is destroyed first, while the sink it was given still exists.
    platform::Subscription subscription;
};

TEST_F(RemoveTest, TakesTheControlAndEverythingItHolds) {
    controls->Remove(frame);
    EXPECT_EQ(Enumerate(controls), (std::vector<std::string>{"Text1", "Command1", "Label1"}));
    EXPECT_EQ(controls->Count(), 3);
    for (const char* gone : {"Frame1", "Check1", "Picture1", "Image1"})
        EXPECT_EQ(ErrorOf([&] { controls->Item(gone); }), platform::kErrSubscriptOutOfRange)
            << gone;
    // The names are free again.
    EXPECT_EQ(NameOf(controls->Add("VB.Frame", nullptr, false)), "Frame1");

    ASSERT_EQ(sink.events.size(), 2u);  // one for the removal, one for the Add above
    EXPECT_EQ(sink.events[0].kind, "removed");
    // The one removal event names the frame that was passed to Remove; its three contained
    // controls get no events of their own.
    EXPECT_EQ(sink.events[0].control, frame);

    std::vector<std::uint64_t> removedIds;
    for (const auto& n : form->RemovedControls()) {
        EXPECT_TRUE(n->IsRemoved());
        removedIds.push_back(n->SourceId());
    }
    // The holder comes before what it holds, and Image1 (15) comes after Picture1 (14).
    EXPECT_EQ(removedIds, (std::vector<std::uint64_t>{12, 13, 14, 15}));
}

TEST_F(RemoveTest, RemovedControlsRaiseOnEveryCall) {
    // These references have to be taken before the removal; afterwards Item("Check1") would raise
    // on the lookup itself.
    auto check = controls->Item("Check1");
    auto props = check->GetProperties();
    auto left = props->Item("Left");
    controls->Remove(frame);
    const std::int32_t gone = host::kErrObjectDisconnected;
    // The frame was removed directly and Check1 only as its content, yet both must answer alike.
    for (const auto& c : {frame, check}) {
        EXPECT_EQ(ErrorOf([&] { c->ClassName(); }), gone);
        EXPECT_EQ(ErrorOf([&] { c->ProgId(); }), gone);
        EXPECT_EQ(ErrorOf([&] { c->Collection(); }), gone);
        EXPECT_EQ(ErrorOf([&] { c->Container(); }), gone);
        EXPECT_EQ(ErrorOf([&] { c->GetProperties(); }), gone);
        // A removed control is refused as an argument too, with the disconnected error and not the
        // one for a control of another form.
        EXPECT_EQ(ErrorOf([&] { controls->Remove(c); }), gone);
        EXPECT_EQ(ErrorOf([&] { controls->Add("VB.Label", c, false); }), gone);
    }
    EXPECT_EQ(ErrorOf([&] { props->Item("Left"); }), gone);
    EXPECT_EQ(ErrorOf([&] { props->Count(); }), gone);
    EXPECT_EQ(ErrorOf([&] { left->Value(); }), gone);
    EXPECT_EQ(ErrorOf([&] { left->SetValue(5); }), gone);
    // Just the removal of the frame; the refused Remove and Add calls raise no event.
    EXPECT_EQ(sink.events.size(), 1u);
}

TEST_F(RemoveTest, ClassNameAlreadyRaisesInsideTheEvent) {
    // Calls back into the control during the notification and keeps the error, because after
    // Remove returns it would be too late to tell when the control was disconnected.
    struct Probe : platform::ControlsEventsSink {
        void ItemRemoved(const Ref<VBControl>& c) override {
            error = ErrorOf([&] { c->ClassName(); });
        }
        std::int32_t error = 0;
    } probe;
    auto s = form->AdviseControlEvents(&probe);
    controls->Remove(controls->Item("Label1"));
    EXPECT_EQ(probe.error, host::kErrObjectDisconnected);
}

TEST_F(RemoveTest, RefusesWhatIsNotOneOfItsControls) {
    auto other = Designer::Create("Form2");
    // Has the same name as a control of Form1, so a Remove that went by name would take the wrong
    // Label1.
    auto foreign = other->AddControl("VB.Label", "Label1", std::nullopt, nullptr);
    EXPECT_EQ(ErrorOf([&] { controls->Remove(foreign); }), platform::kErrInvalidProcedureCall);
    EXPECT_EQ(ErrorOf([&] { controls->Remove(nullptr); }), platform::kErrObjectVariableNotSet);
    EXPECT_EQ(other->Controls()->Count(), 1);
    EXPECT_EQ(controls->Count(), 7);
}

TEST_F(RemoveTest, TabIndexStaysDense) {
    // Gives "Name=TabIndex" in enumeration order, not in tab order; images are left out.
    auto tabs = [&] {
        std::vector<std::string> out;
        auto walk = controls->NewEnum();
        while (auto c = walk->Next())
            if (c->ClassName() != "Image")
                out.push_back(NameOf(c) + "=" + Get(c, "TabIndex").ToString());
        return out;
    };
    controls->Remove(frame);  // held 3, 1 and 4
    // The places left were 0, 2 and 5, and they close up to 0, 1 and 2.
    EXPECT_EQ(tabs(), (std::vector<std::string>{"Text1=0", "Command1=1", "Label1=2"}));
    auto added = controls->Add("VB.CommandButton", nullptr, false);
    EXPECT_EQ(Get(added, "TabIndex").ToLong(), 3);
    // A write moves the control in the tab order; the others close up.
    Let(added, "TabIndex", 0);
    // The new button goes from 3 to 0 and pushes the others up by one, but it is still enumerated
    // last.
    EXPECT_EQ(tabs(),
              (std::vector<std::string>{"Text1=1", "Command1=2", "Label1=3", "CommandButton1=0"}));
    Let(controls->Item("Text1"), "TabIndex", 99);  // past the end: the last place
    EXPECT_EQ(tabs(),
              (std::vector<std::string>{"Text1=3", "Command1=1", "Label1=2", "CommandButton1=0"}));
    // A negative place is refused, while one past the end is moved to the last place.
    EXPECT_EQ(ErrorOf([&] { Let(added, "TabIndex", -1); }), platform::kErrInvalidPropertyValue);
    // Only the writes themselves are in the record.
    std::size_t writes = 0;
    // Three values were written: 0, 99 and the refused -1. Neither the refused one nor the
    // renumbering of the other controls counts as a Write.
    for (const auto& e : form->Log()) writes += e.kind == host::LogEntry::Kind::Write;
    EXPECT_EQ(writes, 2u);
}

}  // namespace
