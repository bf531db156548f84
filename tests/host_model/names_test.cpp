// Name and Index writes: identifiers, joining arrays, refusals, events.
#include <gtest/gtest.h>

#include "model_test_support.h"
#include "support/fake_services.h"

namespace {

using namespace model_test;
using host::Designer;

// Every test starts from five controls: an array Page with members 1, 2 and 5, so there is a gap
// to write into, and two single controls, Text1 and Check1.
class NamesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = Designer::Create("Form1");
        form->AddControl("VB.PictureBox", "Page", 1, nullptr);
        form->AddControl("VB.PictureBox", "Page", 2, nullptr);
        form->AddControl("VB.PictureBox", "Page", 5, nullptr);
        form->AddControl("VB.TextBox", "Text1", std::nullopt, nullptr);
        form->AddControl("VB.CheckBox", "Check1", std::nullopt, nullptr);
        controls = form->Controls();
        // Two tests call SetUp again for each row, so events of the row before must go.
        // Subscribing comes after the AddControl calls, which keeps the building of the form out
        // of the record.
        sink.events.clear();
        subscription = form->AdviseControlEvents(&sink);
    }
    Ref<Designer> form;
    Ref<platform::VBControls> controls;
    RecordingSink sink;
    // Declared after sink, so it is destroyed before it and the subscription ends while the sink
    // it points to still exists.
    platform::Subscription subscription;
};

// Each row writes one Name on a newly built form, then checks the error, the control's name and
// index, the lookup and the event. A refused write must leave all of these as they were.
TEST_F(NamesTest, NameWrites) {
    // Forty characters is the longest name accepted; the row that adds one more expects a refusal.
    const std::string forty(40, 'a');
    struct Case {
        const char* target;  // "Text1" or "Page" (index 1)
        Variant value;
        std::int32_t error;
        std::string name;    // afterwards
        std::int32_t index;  // afterwards
    } cases[] = {
        {"Text1", "txtName", 0, "txtName", -1},
        {"Text1", "TEXT1", 0, "TEXT1", -1},  // the same control, spelled otherwise
        {"Text1", forty, 0, forty, -1},
        {"Text1", forty + "a", platform::kErrInvalidPropertyValue, "Text1", -1},
        {"Text1", "x_1", 0, "x_1", -1},
        {"Text1", "\xE9t\xE9", 0, "\xE9t\xE9", -1},                // bytes above 127 are letters
        {"Text1", "\xB5\x5B\xB6\x40", 0, "\xB5\x5B\xB6\x40", -1},  // double-byte characters
        {"Text1", "", platform::kErrInvalidPropertyValue, "Text1", -1},
        {"Text1", "1abc", platform::kErrInvalidPropertyValue, "Text1", -1},
        {"Text1", "_abc", platform::kErrInvalidPropertyValue, "Text1", -1},
        {"Text1", "a b", platform::kErrInvalidPropertyValue, "Text1", -1},
        {"Text1", "a-b", platform::kErrInvalidPropertyValue, "Text1", -1},
        {"Text1", "Check1", platform::kErrAmbiguousName, "Text1", -1},
        {"Text1", "cHECK1", platform::kErrAmbiguousName, "Text1", -1},
        {"Text1", "page", 0, "page", 6},  // joins the array above its highest index
        {"Page", "Text1", platform::kErrAmbiguousName, "Page", 1},
        {"Page", "Pane", 0, "Pane", 1},  // a member renamed to a free name keeps its index
        {"Page", "PAGE", 0, "PAGE", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " <- " + c.value.ToString());
        // Rebuilds the form for the row. Without this, Text1 would already be called txtName in
        // the second row and the lookup below would raise.
        SetUp();
        // The reference is taken before the write and stays on the same control, whatever it is
        // called afterwards.
        auto target =
            std::string(c.target) == "Page" ? controls->Item("Page", 1) : controls->Item(c.target);
        EXPECT_EQ(ErrorOf([&] { Let(target, "Name", c.value); }), c.error);
        EXPECT_EQ(NameOf(target), c.name);
        // For the "page" row this is 6: the array's highest index is 5, and the free indexes 3 and
        // 4 are not filled.
        EXPECT_EQ(IndexOf(target), c.index);
        // Lookups follow the control.
        EXPECT_EQ(controls->Item(c.name, c.index < 0 ? Variant() : Variant(c.index)), target);
        EXPECT_EQ(controls->Count(), 5);
        if (c.error) {
            EXPECT_TRUE(sink.events.empty());
        } else {
            // Exactly one event is expected even when only the case changed, as in Text1 to TEXT1.
            // The assertion stops the test before events[0] is read from an empty list.
            ASSERT_EQ(sink.events.size(), 1u);
            EXPECT_EQ(sink.events[0].kind, "renamed");
            EXPECT_EQ(sink.events[0].control, target);
            EXPECT_EQ(sink.events[0].oldName, c.target);
            // The old index is -1 for a control that was in no array, the same convention IndexOf
            // uses.
            EXPECT_EQ(sink.events[0].oldIndex, std::string(c.target) == "Page" ? 1 : -1);
            EXPECT_EQ(sink.events[0].nameWhenFired, c.name);  // fired after the change
        }
    }
}

// Follows the freed names in both directions: the old key no longer finds anything, and another
// control may take it.
TEST_F(NamesTest, RenamedAwayTheOldNameIsFree) {
    auto text = controls->Item("Text1");
    Let(text, "Name", "txtName");
    EXPECT_EQ(ErrorOf([&] { controls->Item("Text1"); }), platform::kErrSubscriptOutOfRange);
    auto page1 = controls->Item("Page", 1);
    Let(page1, "Name", "Other");
    EXPECT_EQ(ErrorOf([&] { controls->Item("Page", 1); }), platform::kErrSubscriptOutOfRange);
    // With member 1 renamed away, Page holds 2 and 5, and a lookup without an index gives member
    // 2.
    EXPECT_EQ(IndexOf(controls->Item("Page")), 2);
    // Check1 can take the name Text1 only because the first write released it; otherwise this
    // would be an ambiguous name.
    Let(controls->Item("Check1"), "Name", "Text1");
    EXPECT_EQ(NameOf(controls->Item("text1")), "Text1");
}

// Joining takes the highest index plus one. Here that would be 32768, past the largest index
// 32767, so the rename is refused and the control keeps its name.
TEST_F(NamesTest, JoiningAFullArrayIsRefused) {
    form->AddControl("VB.Label", "Full", 32767, nullptr);
    auto text = controls->Item("Text1");
    EXPECT_EQ(ErrorOf([&] { Let(text, "Name", "Full"); }), platform::kErrInvalidPropertyValue);
    EXPECT_EQ(NameOf(text), "Text1");
}

// The value is first converted to a Long and then checked. "4" converts, "two" is a type mismatch
// and 3e10 overflows, while 32768 converts but lies outside 0 to 32767. Indexes 2 and 5 are
// refused because other members hold them.
TEST_F(NamesTest, IndexWrites) {
    struct Case {
        const char* target;
        Variant value;
        std::int32_t error;
        std::int32_t index;  // afterwards
        bool renamed;        // ItemRenamed fired
    } cases[] = {
        {"Page", 3, 0, 3, true},
        {"Page", Variant(std::int16_t{0}), 0, 0, true},
        {"Page", "4", 0, 4, true},
        {"Page", 32767, 0, 32767, true},
        {"Page", 1, 0, 1, false},  // its own index
        {"Page", 2, platform::kErrInvalidPropertyValue, 1, false},
        {"Page", 5, platform::kErrInvalidPropertyValue, 1, false},
        {"Page", -1, platform::kErrInvalidPropertyValue, 1, false},
        {"Page", 32768, platform::kErrInvalidPropertyValue, 1, false},
        {"Page", "two", platform::kErrTypeMismatch, 1, false},
        {"Page", 3e10, platform::kErrOverflow, 1, false},
        {"Text1", 0, 0, 0, true},  // a single control becomes an array member
        {"Text1", 7, 0, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " <- " + c.value.ToString());
        SetUp();
        const bool page = std::string(c.target) == "Page";
        auto target = page ? controls->Item("Page", 1) : controls->Item(c.target);
        EXPECT_EQ(ErrorOf([&] { Let(target, "Index", c.value); }), c.error);
        EXPECT_EQ(IndexOf(target), c.index);
        // Each row ends with an index of 0 or more, so the lookup can pass it directly, also for
        // Text1, which has become an array member by then.
        EXPECT_EQ(controls->Item(c.target, c.index), target);
        // Only the rows writing 2 and 5 get past this condition. The error is tested first, so
        // ToLong is not called on "two" or 3e10, which do not convert.
        if (c.error == platform::kErrInvalidPropertyValue && page && c.value.ToLong() != 1 &&
            c.value.ToLong() >= 0 && c.value.ToLong() <= 32767) {
            // The member that holds the index keeps it.
            EXPECT_EQ(IndexOf(controls->Item("Page", c.value)), c.value.ToLong());
        }
        // Writing the index a control already has succeeds without an event, unlike a Name write
        // that changes only the case.
        ASSERT_EQ(sink.events.size(), c.renamed ? 1u : 0u);
        if (c.renamed) {
            EXPECT_EQ(sink.events[0].oldName, c.target);
            EXPECT_EQ(sink.events[0].oldIndex, page ? 1 : -1);
        }
    }
}

TEST_F(NamesTest, IndexIsListedOnlyWhileTheControlIsAnArrayMember) {
    // Walks the collection by position, because Item answers for Index even when it is not listed.
    auto listed = [](const Ref<VBControl>& c) {
        auto props = c->GetProperties();
        for (int i = 0; i < props->Count(); ++i)
            if (props->ItemAt(i)->Name() == "Index") return true;
        return false;
    };
    auto text = controls->Item("Text1");
    EXPECT_FALSE(listed(text));
    // Reading Index on a single control gives Empty and raises nothing; IndexOf relies on this to
    // return -1.
    EXPECT_TRUE(Get(text, "Index").IsEmpty());
    Let(text, "Index", 0);
    EXPECT_TRUE(listed(text));
    EXPECT_TRUE(listed(controls->Item("Page", 2)));
}

// In 932, 0x83 0x41 and 0x83 0x61 are two katakana: names that differ only there are two
// names to Item, to uniqueness and to renames. Under 1252 the same bytes are one name.
// (\203 is 0x83 in octal, so that a letter can follow.)
TEST(DoubleByteNames, ATrailByteIsNeverFolded) {
    const std::string upper = "\203Ab", lower = "\203ab";
    for (int codePage : {932, 1252}) {
        SCOPED_TRACE(codePage);
        // Declared first in the loop body, so it is destroyed after the form and its controls, on
        // the continue path too. The names are compared under one code page throughout.
        testing_support::ScopedAnsiCodePage inForce(codePage);
        auto form = Designer::Create("Form1");
        auto controls = form->Controls();
        Ref<VBControl> first = form->AddControl("VB.TextBox", upper, std::nullopt, nullptr);
        // Here 0x41 and 0x61 are plain letters after a separate byte, so the second name collides
        // with the first and the lookup by either spelling finds the one control.
        if (codePage == 1252) {
            EXPECT_EQ(
                ErrorOf([&] { form->AddControl("VB.TextBox", lower, std::nullopt, nullptr); }),
                platform::kErrAmbiguousName);
            EXPECT_EQ(controls->Item(lower), first);
            continue;
        }
        Ref<VBControl> second = form->AddControl("VB.TextBox", lower, std::nullopt, nullptr);
        // The letter after the character folds.
        EXPECT_EQ(controls->Item("\203AB"), first);
        EXPECT_EQ(controls->Item("\203aB"), second);

        // Only the final b differs in case from the first control's name, and that letter does
        // fold, so the name is taken.
        EXPECT_EQ(ErrorOf([&] { Let(second, "Name", "\203AB"); }), platform::kErrAmbiguousName);
        EXPECT_EQ(NameOf(second), lower);
        Let(first, "Name", "\203AB");  // the same control, spelled otherwise
        EXPECT_EQ(controls->Item(upper), first);

        // Looks up by the lower spelling, so this removes the second control and must leave the
        // first, whose name differs only in the trail byte.
        controls->Remove(controls->Item(lower));
        EXPECT_EQ(Enumerate(controls), std::vector<std::string>{"\203AB"});
        EXPECT_EQ(ErrorOf([&] { controls->Item(lower); }), platform::kErrSubscriptOutOfRange);
    }
}

}  // namespace
