// Enumeration order and VBControls.Item lookups.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <random>

#include "model_test_support.h"

namespace {

using namespace model_test;
using host::Designer;

// An array written in descending order, interleaved with other controls and spread over
// two containers, as real forms have them.
class LookupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        form = Designer::Create("Form1");
        auto wizard = form->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                       {{"PageControl", Variant("Page")}});
        auto page3 = form->AddControl(host::kPageProgId, "Page", 3, wizard);
        form->AddControl("VB.CommandButton", "cmdA", std::nullopt, page3);
        form->AddControl(host::kPageProgId, "Page", 1, wizard);
        form->AddControl(host::kPageProgId, "Page", 2, wizard);
        form->AddControl("VB.Label", "Label1", std::nullopt, nullptr);
        form->AddControl("VB.CommandButton", "cmdNav", 2, nullptr);
        auto frame = form->AddControl("VB.Frame", "Frame1", std::nullopt, nullptr);
        form->AddControl("VB.CommandButton", "cmdNav", 0, frame);
        form->AddControl("VB.Menu", "mnuFile", std::nullopt, nullptr);
        controls = form->Controls();
    }
    Ref<Designer> form;
    Ref<platform::VBControls> controls;
};

TEST_F(LookupTest, EnumeratesInFileOrderDepthFirst) {
    EXPECT_EQ(Enumerate(controls),
              (std::vector<std::string>{"Wizard1", "Page(3)", "cmdA", "Page(1)", "Page(2)",
                                        "Label1", "cmdNav(2)", "Frame1", "cmdNav(0)", "mnuFile"}));
    EXPECT_EQ(controls->Count(), 10);
}

TEST_F(LookupTest, ItemFindsByNameWithoutCaseAndByIndex) {
    struct Case {
        Variant name, index;
        std::string expected;  // "Name(index)", or "" when the lookup raises 9
    } cases[] = {
        {"Page", 1, "Page(1)"},
        {"PAGE", 2, "Page(2)"},
        {"page", Variant(), "Page(3)"},      // omitted index: first member in file order
        {"cmdnav", Variant(), "cmdNav(2)"},  // first in file order, not lowest index
        {"CMDNAV", 0, "cmdNav(0)"},
        {"label1", Variant(), "Label1"},
        {"Page", Variant("1"), "Page(1)"},  // numeric text converts
        {"Page", 7, ""},
        {"Label1", 0, ""},  // an index on a control that is no array member
        {"Nope", Variant(), ""},
        {"", Variant(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.ToString() + " / " + c.index.ToString());
        if (c.expected.empty()) {
            EXPECT_EQ(ErrorOf([&] { controls->Item(c.name, c.index); }),
                      platform::kErrSubscriptOutOfRange);
            continue;
        }
        auto found = controls->Item(c.name, c.index);
        ASSERT_TRUE(found);
        auto index = IndexOf(found);
        EXPECT_EQ(NameOf(found) + (index < 0 ? "" : "(" + std::to_string(index) + ")"), c.expected);
    }
}

// The host answers from its own index; the contract's default walks the controls. Both name
// the indexes where Item finds a member, whatever the spelling and the container.
TEST_F(LookupTest, ArrayIndexesAreWhereItemFindsTheMembers) {
    using Indexes = std::vector<std::int32_t>;
    form->AddControl(host::kPageProgId, "PAGE", 7, nullptr);
    Let(controls->Item(Variant("Page"), Variant(2)), "Index", 5);
    const struct {
        const char* name;
        Indexes indexes;
    } cases[] = {
        {"Page", {1, 3, 5, 7}}, {"page", {1, 3, 5, 7}},
        {"cmdNav", {0, 2}},     {"Label1", {}},  // a control of that name, not an array
        {"Missing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(controls->ArrayIndexes(c.name), c.indexes);
        EXPECT_EQ(controls->VBControls::ArrayIndexes(c.name), c.indexes);
        for (std::int32_t i : c.indexes)
            EXPECT_NO_THROW(controls->Item(Variant(c.name), Variant(i)));
    }
}

TEST_F(LookupTest, ItemRejectsArgumentsOfTheWrongType) {
    EXPECT_EQ(ErrorOf([&] { controls->Item("Page", "x"); }), platform::kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([&] { controls->Item(Variant(controls), Variant()); }),
              platform::kErrTypeMismatch);
}

TEST_F(LookupTest, FirstMemberFollowsChangesToTheArray) {
    controls->Remove(controls->Item("Page", 3));
    EXPECT_EQ(IndexOf(controls->Item("Page")), 1);
    // A member placed before the others in file order becomes the first.
    auto added = controls->Add("VB.CommandButton", controls->Item("Wizard1"), false);
    Let(added, "Name", "cmdNav");
    EXPECT_EQ(IndexOf(added), 3);
    EXPECT_EQ(controls->Item("cmdNav"), added);
    // And a renamed-away first member hands over to the next one.
    Let(added, "Name", "cmdOther");
    EXPECT_EQ(IndexOf(controls->Item("cmdNav")), 2);
    EXPECT_EQ(controls->Item("cmdOther"), added);
}

TEST_F(LookupTest, WalkGoesOnAfterTheControlItStandsOnIsRemoved) {
    auto walk = controls->NewEnum();
    std::vector<std::string> seen;
    while (auto c = walk->Next()) {
        const std::string name = NameOf(c);
        seen.push_back(name + "/" + std::to_string(IndexOf(c)));
        if (name == "Page" && IndexOf(c) == 3) controls->Remove(c);        // takes cmdA with it
        if (name == "Label1") controls->Remove(controls->Item("Frame1"));  // not yet seen
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"Wizard1/-1", "Page/3", "Page/1", "Page/2",
                                              "Label1/-1", "cmdNav/2", "mnuFile/-1"}));
}

TEST_F(LookupTest, DesignerIsReachedLateBound) {
    auto result = form->Invoke("vbcontrols", platform::CallKind::PropertyGet, {});
    auto viaDispatch = platform::QueryInterface<platform::VBControls>(result.ToObject());
    EXPECT_EQ(viaDispatch->Count(), 10);
    EXPECT_EQ(NameOf(viaDispatch->Item("Label1")), "Label1");
    EXPECT_EQ(ErrorOf([&] { form->Invoke("Controls", platform::CallKind::PropertyGet, {}); }),
              platform::kErrNotSupported);
}

TEST_F(LookupTest, ControlsKnowTheirContainerAndCollection) {
    auto cmdA = controls->Item("cmdA");
    EXPECT_EQ(cmdA->Container(), controls->Item("Page", 3));
    EXPECT_EQ(controls->Item("Label1")->Container(), nullptr);
    EXPECT_EQ(cmdA->Collection()->Count(), 10);
    EXPECT_EQ(cmdA->ClassName(), "CommandButton");
    EXPECT_EQ(controls->Item("Wizard1")->ClassName(), "FolioCtl");
    EXPECT_EQ(controls->Item("Page", 1)->ProgId(), "VellumWizardControl.FolioPage");
}

}  // namespace

// Many names added, renamed (in another case too) and removed in a random order: every
// lookup finds what a plain record of the names says, as the table of names grows and
// closes up behind the names that go.
TEST(LookupTable, FindsEveryNameAfterManyAddsRenamesAndRemovals) {
    auto form = Designer::Create("Form1");
    auto controls = form->Controls();
    std::mt19937 random(16);
    std::map<std::string, std::map<std::int32_t, Ref<VBControl>>> expected;  // -1: no array
    std::vector<Ref<VBControl>> live;
    auto key = [](std::string name) {
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    for (int i = 0; i < 3000; ++i) {
        // Plain names first, then arrays of a few members each.
        const bool member = i >= 1700;
        const std::string name = member ? "a" + std::to_string(i % 300) : "c" + std::to_string(i);
        std::optional<std::int32_t> index;
        if (member) index = i;
        auto c = form->AddControl("VB.Label", name, index, nullptr);
        expected[key(name)][index.value_or(-1)] = c;
        live.push_back(c);
        if (i % 5 == 4 && !live.empty()) {  // remove one
            const std::size_t at = random() % live.size();
            auto gone = live[at];
            expected[key(NameOf(gone))].erase(IndexOf(gone));
            controls->Remove(gone);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (i % 7 == 6 && !live.empty()) {  // rename one to a fresh name, in capitals
            auto c = live[random() % live.size()];
            expected[key(NameOf(c))].erase(IndexOf(c));
            const std::string fresh = "R" + std::to_string(i);
            Let(c, "Name", Variant(fresh));
            expected[key(fresh)][IndexOf(c)] = c;
        }
    }
    for (const auto& [name, members] : expected) {
        SCOPED_TRACE(name);
        if (members.empty()) {
            EXPECT_EQ(ErrorOf([&] { controls->Item(Variant(name), Variant()); }),
                      platform::kErrSubscriptOutOfRange);
            continue;
        }
        for (const auto& [index, control] : members) {
            const Variant given = index < 0 ? Variant() : Variant(index);
            EXPECT_EQ(controls->Item(Variant(name), given), control);
        }
    }
    EXPECT_EQ(controls->Count(), static_cast<std::int32_t>(live.size()));
}
