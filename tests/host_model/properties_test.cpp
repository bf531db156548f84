// Properties and Property: lookups, conversions, Property objects written as values.
#include <gtest/gtest.h>

#include "model_test_support.h"

namespace {

using namespace model_test;
using host::Designer;

// A form with one wizard and one page at index 1. The page's starting values are what the tests
// expect to find again after a refused write.
class PropertiesTest : public ::testing::Test {
  protected:
    // Replaces every member, so a test may call it again in mid-run to start from a fresh form.
    void SetUp() override {
        form = Designer::Create("Form1");
        wizard = form->AddControl(host::kWizardProgId, "Wizard1", std::nullopt, nullptr,
                                  {{"PageControl", Variant("Page")}});
        // The extents are the sizes in hundredths of a millimetre, 2540 to the inch against 1440
        // twips: 4500 * 2540 / 1440 = 7937.5, held as 7938, and 3000 gives 5291.67, held as 5292.
        template_ = form->AddControl(host::kPageProgId, "Page", 1, wizard,
                                     {{"Height", 3000},
                                      {"Left", 120},
                                      {"Top", 240},
                                      {"Width", 4500},
                                      {"_ExtentX", 7938},
                                      {"_ExtentY", 5292}});
        controls = form->Controls();
    }
    Ref<Designer> form;
    Ref<VBControl> wizard, template_;
    Ref<platform::VBControls> controls;
};

TEST_F(PropertiesTest, PropertyObjectWrittenAsValueGivesItsValue) {
    auto page = controls->Add(host::kPageProgId, template_, false);
    // Each Variant wraps the template's Property object itself, not its value. Name comes last:
    // the new page then takes a name that index 1 already uses, and so becomes element 2 of the
    // array.
    for (const char* name : {"Width", "Height", "Top", "Left", "Name"})
        page->GetProperties()->Item(name)->SetValue(
            Variant(template_->GetProperties()->Item(name)));
    EXPECT_EQ(Get(page, "Width").ToLong(), 4500);
    EXPECT_EQ(Get(page, "Height").ToLong(), 3000);
    EXPECT_EQ(Get(page, "Top").ToLong(), 240);
    EXPECT_EQ(Get(page, "Left").ToLong(), 120);
    EXPECT_EQ(NameOf(page), "Page");
    EXPECT_EQ(IndexOf(page), 2);                      // joined the array
    EXPECT_EQ(Get(page, "_ExtentX").ToLong(), 7938);  // kept in step with Width
    EXPECT_EQ(Get(page, "_ExtentY").ToLong(), 5292);
    // The record holds the values, not the objects.
    for (const auto& entry : form->Log()) {
        // Only writes are checked here; entries of other kinds are passed over.
        if (entry.kind == host::LogEntry::Kind::Write) {
            EXPECT_FALSE(entry.value.IsObject());
        }
    }
    // Name was the last property written, so the newest entry carries its value.
    EXPECT_EQ(form->Log().back().value.ToString(), "Page");
}

TEST_F(PropertiesTest, WritesConvertToThePropertysType) {
    // For a refused write, expected is the value from before it: 120 and 4500 come from the
    // fixture, "x" from the page added below, and true for Visible is the class default, since the
    // fixture gives none.
    struct Case {
        const char* property;
        Variant value;
        std::int32_t error;
        Variant expected;  // afterwards
    } cases[] = {
        {"Left", "360", 0, 360},
        {"Left", 2.5, 0, 2},  // rounds half to even, as CLng
        {"Left", true, 0, -1},
        {"Left", "abc", platform::kErrTypeMismatch, 120},
        {"Width", -15, platform::kErrInvalidPropertyValue, 4500},
        {"Width", 0, 0, 0},
        {"Visible", "False", 0, false},
        {"Visible", 0, 0, false},
        {"Visible", "maybe", platform::kErrTypeMismatch, true},
        {"Tag", 12, 0, 12},  // a property the host has no type for keeps what it is given
        // A file holds a string on one line: a line break is refused at the write.
        {"Tag", "two\r\nlines", platform::kErrInvalidPropertyValue, "x"},
        {"Tag", "two\nlines", platform::kErrInvalidPropertyValue, "x"},
        {"Tag", "two\rlines", platform::kErrInvalidPropertyValue, "x"},
        {"Tag", "one line", 0, "one line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.property) + " <- " + c.value.ToString());
        // Each case gets a new form, so a value written by one case cannot be taken for the
        // untouched value of the next.
        SetUp();
        // The fixture's page has no Tag, so these cases use a second page that starts with "x".
        if (std::string(c.property) == "Tag")
            template_ = form->AddControl(host::kPageProgId, "Other", std::nullopt, wizard,
                                         {{"Tag", Variant("x")}});
        EXPECT_EQ(ErrorOf([&] { Let(template_, c.property, c.value); }), c.error);
        auto after = Get(template_, c.property);
        // The type is compared by itself, so the check does not rest on how == treats values of
        // different types: the Tag written as 12 has to stay a number, and the Left written as
        // "360" has to become one.
        EXPECT_EQ(after.Type(), c.expected.Type());
        EXPECT_TRUE(after == c.expected);
    }
}

TEST_F(PropertiesTest, WritingAnObjectThatIsNoPropertyIsRefused) {
    // An object is accepted as a value only when it is a Property; the wizard is an object of
    // another kind. Nothing holds no object to read from, and has a different error.
    EXPECT_EQ(ErrorOf([&] { Let(template_, "Left", Variant(wizard)); }),
              platform::kErrTypeMismatch);
    EXPECT_EQ(ErrorOf([&] { Let(template_, "Left", Variant::Nothing()); }),
              platform::kErrObjectVariableNotSet);
    // Neither refused write touched the value.
    EXPECT_EQ(Get(template_, "Left").ToLong(), 120);
}

TEST_F(PropertiesTest, WidthAndHeightKeepTheExtentsOfActiveXControls) {
    // One inch and half an inch in twips, so the extents come out exact: 1440 gives 2540 and 720
    // gives 1270.
    Let(template_, "Width", 1440);
    Let(template_, "Height", 720);
    EXPECT_EQ(Get(template_, "_ExtentX").ToLong(), 2540);
    EXPECT_EQ(Get(template_, "_ExtentY").ToLong(), 1270);
}

TEST_F(PropertiesTest, ItemFindsWithoutCaseAndRaisesForAPropertyTheControlLacks) {
    auto props = template_->GetProperties();
    EXPECT_EQ(props->Item("left")->Name(), "Left");
    EXPECT_EQ(props->Item("LEFT")->Value().ToLong(), 120);
    // An unknown name, an empty name and a position out of range all raise the same error.
    // Positions run from 0 to Count() - 1, so Count() itself is the first one past the end.
    EXPECT_EQ(ErrorOf([&] { props->Item("Caption"); }), platform::kErrSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { props->Item(""); }), platform::kErrSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { props->ItemAt(props->Count()); }), platform::kErrSubscriptOutOfRange);
    EXPECT_EQ(ErrorOf([&] { props->ItemAt(-1); }), platform::kErrSubscriptOutOfRange);
}

TEST_F(PropertiesTest, NameAndIndexFromItemAreTheListedPropertiesReadAndWritten) {
    auto props = template_->GetProperties();
    // The listed property of that name, through ItemAt.
    const auto listed = [&](std::string_view name) -> Ref<platform::Property> {
        // Compares the spelling exactly, unlike Item, so it finds a property only under the name
        // the list shows. It searches anew on each call and keeps no object between the steps
        // below.
        for (int i = 0; i < props->Count(); ++i)
            if (props->ItemAt(i)->Name() == name) return props->ItemAt(i);
        return nullptr;
    };
    // asked differs from name in case only, so the lookup has to ignore case while the Property it
    // returns still reports the listed spelling.
    struct Case {
        const char* asked;
        const char* name;
        Variant before, written;
    };
    for (const Case& c : {Case{"name", "Name", Variant("Page"), Variant("Other")},
                          Case{"INDEX", "Index", Variant(1), Variant(7)}}) {
        SCOPED_TRACE(c.asked);
        auto item = props->Item(c.asked);
        ASSERT_TRUE(listed(c.name));
        EXPECT_EQ(item->Name(), c.name);
        EXPECT_EQ(item->Value(), c.before);
        // The write goes in through Item's object and is read through the list, then the other way
        // round. If either object kept a copy of its own, one of the reads would show the old
        // value.
        item->SetValue(c.written);
        EXPECT_EQ(listed(c.name)->Value(), c.written);
        EXPECT_EQ(item->Value(), c.written);
        listed(c.name)->SetValue(c.before);
        EXPECT_EQ(item->Value(), c.before);
    }
    // Both cases ended by writing the old value back, so the designer's node has to show the
    // page's first name and index again.
    auto node = form->NodeOf(template_);
    ASSERT_TRUE(node);
    EXPECT_EQ(node->ControlName(), "Page");
    EXPECT_EQ(node->ArrayIndex(), 1);
}

TEST_F(PropertiesTest, BuilderKeepsWhatItIsGivenInOrderAndAddsClassDefaults) {
    // The given properties keep their order, with Name put in front. No class defaults are listed
    // for this ProgID, so the expected list is complete. The parentheses and the dot in the last
    // name are plain characters of it.
    auto loaded = form->AddControl(
        "MSComDlg.CommonDialog", "comFile", std::nullopt, nullptr,
        {{"Left", 1320}, {"Top", 360}, {"_ExtentX", 847}, {"Tab(0).Caption", Variant("A")}});
    std::vector<std::string> names;
    auto props = loaded->GetProperties();
    for (int i = 0; i < props->Count(); ++i) names.push_back(props->ItemAt(i)->Name());
    EXPECT_EQ(names,
              (std::vector<std::string>{"Name", "Left", "Top", "_ExtentX", "Tab(0).Caption"}));
    EXPECT_EQ(Get(loaded, "tab(0).caption").ToString(), "A");

    // A known class answers for what the file left out, with its default.
    auto node = form->NodeOf(template_);
    ASSERT_TRUE(node);
    // Without this flag the test would also pass if Visible were not listed at all, since the
    // checks in the loop would not run.
    bool sawVisible = false;
    for (const auto& info : node->PropertyInfos())
        if (info.name == "Visible") {
            sawVisible = true;
            EXPECT_TRUE(info.implicit);
            EXPECT_TRUE(info.value.ToBool());
        } else if (info.name == "Width") {
            // Width was given when the page was built, so it does not count as a default.
            EXPECT_FALSE(info.implicit);
        }
    EXPECT_TRUE(sawVisible);
}

TEST_F(PropertiesTest, BuilderRefusesNamesAndIndexesAFormCannotHold) {
    // Clashes with Wizard1, because names are compared without case.
    EXPECT_EQ(ErrorOf([&] { form->AddControl("VB.Label", "wizard1", std::nullopt, nullptr); }),
              platform::kErrAmbiguousName);
    // Page(1) is already taken, and a different control class does not make the pair free.
    EXPECT_EQ(ErrorOf([&] { form->AddControl("VB.Label", "Page", 1, nullptr); }),
              platform::kErrAmbiguousName);
    // A control without an index cannot share its name with an array, even one of a single
    // element.
    EXPECT_EQ(ErrorOf([&] { form->AddControl("VB.Label", "Page", std::nullopt, nullptr); }),
              platform::kErrAmbiguousName);
    // An index has to fit a 16-bit Integer, whose largest value is 32767.
    EXPECT_EQ(ErrorOf([&] { form->AddControl("VB.Label", "X", 32768, nullptr); }),
              platform::kErrInvalidPropertyValue);
    // Still the wizard and the page: a refused control leaves nothing behind on the form.
    EXPECT_EQ(controls->Count(), 2);
}

}  // namespace

// A control built from a file's lines holds views of them and reads a value when asked.
TEST(FileBuiltControls, ReadTheirValuesFromTheTextAsWritten) {
    using Form = host::SourceProperty::Form;
    // The form tells how the text is read. Whole gives a Long when the number fits and the text
    // otherwise; Quoted drops the outer quotes and turns each doubled quote into one; Text is kept
    // exactly as written, quotes included.
    struct Case {
        const char* name;
        const char* text;
        Form form;
        Variant expected;
    } cases[] = {
        {"Left", "-120", Form::Whole, std::int32_t{-120}},
        {"Top", "+45", Form::Whole, std::int32_t{45}},
        {"HelpContextID", "4294967296", Form::Whole, "4294967296"},  // beyond a Long
        {"Caption", "\"Say \"\"hi\"\"\"", Form::Quoted, "Say \"hi\""},
        {"Tag", "\"\"", Form::Quoted, ""},
        {"BackColor", "&H8000000F&", Form::Text, "&H8000000F&"},
        {"Picture", "\"frmA.frx\":0000", Form::Text, "\"frmA.frx\":0000"},
    };
    // The buffer is the designer's alone, as a document gives it.
    auto source = std::make_shared<std::string>();
    // Offsets rather than views, because the string is still growing and may move its characters.
    // Each case adds two entries: its name at 2 * i and its text at 2 * i + 1.
    std::vector<std::pair<std::size_t, std::size_t>> at;
    for (const Case& c : cases) {
        at.emplace_back(source->size(), std::string_view(c.name).size());
        *source += c.name;
        at.emplace_back(source->size(), std::string_view(c.text).size());
        *source += c.text;
    }
    // The views are made only now that the buffer has its full length, and nothing is appended to
    // it afterwards.
    std::vector<host::SourceProperty> properties;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        properties.push_back(
            {std::string_view(*source).substr(at[2 * i].first, at[2 * i].second),
             std::string_view(*source).substr(at[2 * i + 1].first, at[2 * i + 1].second),
             cases[i].form});
    auto form = Designer::Create("Form1");
    // The form shares ownership of the buffer from here on, so the views stay valid when the test
    // drops its own pointer below.
    form->HoldSource(source);
    auto label = form->AddControlFromFile("VB.Label", "lblA", std::nullopt, nullptr, properties);
    source.reset();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read from the node first and through the Property object second; both ways have to give
        // the same value.
        EXPECT_EQ(label->PropertyValue(c.name), c.expected);
        EXPECT_EQ(Get(label, c.name), c.expected);
    }

    // A control that outlives its designer keeps its values, not views of a freed buffer.
    auto kept = form->AddControlFromFile("VB.Label", "lblB", std::nullopt, nullptr, properties);
    // The views could serve for lblB too, since the form still held the buffer. From here the
    // control has to answer without the designer.
    form.reset();
    for (const Case& c : cases) EXPECT_EQ(kept->PropertyValue(c.name), c.expected) << c.name;
}

// The bookkeeping that moves other controls' TabIndex reads and writes controls whose slots
// were never made.
TEST(FileBuiltControls, TabIndexWritesAndRemovalsRenumberTheOthers) {
    // Each entry takes nine characters, eight for the name and one for the digit, so the third has
    // its name at 18 and its digit at 26. The string is declared before the form and the labels
    // and therefore outlives them, which the views need.
    const std::string source = "TabIndex0TabIndex1TabIndex2";
    auto form = Designer::Create("Form1");
    std::vector<Ref<host::ControlNode>> labels;
    for (int i = 0; i < 3; ++i) {
        const host::SourceProperty tab{std::string_view(source).substr(9 * i, 8),
                                       std::string_view(source).substr(9 * i + 8, 1),
                                       host::SourceProperty::Form::Whole};
        labels.push_back(form->AddControlFromFile("VB.Label", "lbl" + std::to_string(i),
                                                  std::nullopt, nullptr, {&tab, 1}));
    }
    // Gives the values in the order the labels were built, not in tab order, and skips removed
    // ones.
    auto tabs = [&] {
        std::vector<std::int32_t> out;
        for (const auto& l : labels)
            if (!l->IsRemoved()) out.push_back(l->PropertyValue("TabIndex")->ToLong());
        return out;
    };
    // The last label moves to the front and the two it passes shift up by one: 0, 1, 2 becomes 1,
    // 2, 0.
    Let(labels[2], "TabIndex", 0);
    EXPECT_EQ(tabs(), (std::vector<std::int32_t>{1, 2, 0}));
    // The removed label held 1. The one at 2 closes the gap, while the one at 0 lies before it and
    // stays.
    form->Controls()->Remove(labels[0]);
    EXPECT_EQ(tabs(), (std::vector<std::int32_t>{1, 0}));
}

// A class default the file left out is listed after the given properties in the class's
// order, and stays in its place once it is read or written.
TEST(FileBuiltControls, ClassDefaultsKeepTheirPlaceWhenFirstUsed) {
    const std::string source = "Left120";
    const host::SourceProperty left{std::string_view(source).substr(0, 4),
                                    std::string_view(source).substr(4),
                                    host::SourceProperty::Form::Whole};
    auto form = Designer::Create("Form1");
    auto label = form->AddControlFromFile("VB.Label", "lblA", std::nullopt, nullptr, {&left, 1});
    auto names = [&] {
        std::vector<std::string> out;
        auto props = label->GetProperties();
        for (int i = 0; i < props->Count(); ++i) out.push_back(props->ItemAt(i)->Name());
        return out;
    };
    // Name comes first, then Left as the file gave it, then the class defaults.
    const std::vector<std::string> listed{"Name",   "Left", "Caption", "Enabled",
                                          "Height", "Top",  "Visible", "Width"};
    EXPECT_EQ(names(), listed);
    // Two defaults are written and one between them is only read, so the list would show it if
    // first use moved a property to the front or the end.
    Let(label, "Visible", false);
    EXPECT_EQ(Get(label, "Enabled"), Variant(true));
    Let(label, "Width", 900);
    EXPECT_EQ(names(), listed);
    for (const auto& info : label->PropertyInfos()) {
        SCOPED_TRACE(std::string(info.name));
        // The two flags are independent. A write sets changed, and a read such as that of Enabled
        // does not; implicit tells that the file left the property out, and it stays set after a
        // write.
        const bool written = info.name == "Visible" || info.name == "Width";
        EXPECT_EQ(info.changed, written);
        EXPECT_EQ(info.implicit, info.name != "Name" && info.name != "Left");
    }
    EXPECT_EQ(label->PropertyValue("Visible"), Variant(false));
    EXPECT_EQ(label->PropertyValue("Width"), Variant(std::int32_t{900}));
    // Height was not touched before this, so the answer is the default of the class.
    EXPECT_EQ(label->PropertyValue("Height"), Variant(std::int32_t{255}));
    // Only the written ones, in the same order and as the whole list gives them.
    std::vector<std::pair<std::string, Variant>> changed;
    // With true, the list holds changed properties only, so Left, given by the file but not
    // written, is absent.
    for (const auto& info : label->PropertyInfos(true)) {
        EXPECT_TRUE(info.changed);
        changed.emplace_back(info.name, info.value);
    }
    EXPECT_EQ(changed, (std::vector<std::pair<std::string, Variant>>{
                           {"Visible", Variant(false)}, {"Width", Variant(std::int32_t{900})}}));
}

// A removal renumbers the TabIndex of every later control without giving it slots; the
// changed properties of such a control are that TabIndex alone.
TEST(FileBuiltControls, ARenumberedTabIndexIsTheOneChangedProperty) {
    // The second entry starts at 9, after eight letters and a digit, so its own digit is at 17.
    const std::string source = "TabIndex0TabIndex1";
    const host::SourceProperty first{std::string_view(source).substr(0, 8),
                                     std::string_view(source).substr(8, 1),
                                     host::SourceProperty::Form::Whole};
    const host::SourceProperty second{std::string_view(source).substr(9, 8),
                                      std::string_view(source).substr(17, 1),
                                      host::SourceProperty::Form::Whole};
    auto form = Designer::Create("Form1");
    auto a = form->AddControlFromFile("VB.TextBox", "txtA", std::nullopt, nullptr, {&first, 1});
    auto b = form->AddControlFromFile("VB.TextBox", "txtB", std::nullopt, nullptr, {&second, 1});
    // Values that come from the file do not count as changes.
    EXPECT_TRUE(b->PropertyInfos(true).empty());
    // txtA held 0, so txtB moves from 1 to 0. That is a change to txtB although nothing wrote to
    // it directly.
    form->Controls()->Remove(a);
    const auto changed = b->PropertyInfos(true);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].name, "TabIndex");
    EXPECT_EQ(changed[0].value, Variant(std::int32_t{0}));
}

// The properties of controls built from a file lie side by side in the designer's store; a
// write gives one control a list of its own and leaves the others as they were, across the
// store's blocks and for a control of more properties than a block holds.
TEST(FileBuiltControls, KeepTheirValuesAndOrderBesideControlsThatWereWritten) {
    using Form = host::SourceProperty::Form;
    // Positions in the source text, kept as numbers because the text grows until all the controls
    // are described.
    struct Given {
        std::size_t name, nameSize, text, textSize;
        Form form;
    };
    std::string source;
    std::vector<std::vector<Given>> controls;
    auto add = [&](std::vector<Given>& to, std::string_view name, std::string_view text,
                   Form form) {
        // Runs before the text is appended: the present size is where the name will start, and the
        // value follows it directly.
        to.push_back({source.size(), name.size(), source.size() + name.size(), text.size(), form});
        source += name;
        source += text;
    };
    // The five are Name, Index, Left, Top and Tag, so 1500 labels make 7500 entries.
    constexpr int kLabels = 1500;  // five entries each: more than a block
    for (int i = 0; i < kLabels; ++i) {
        auto& given = controls.emplace_back();
        add(given, "Left", std::to_string(i), Form::Whole);
        add(given, "Top", std::to_string(2 * i), Form::Whole);
        add(given, "Tag", "\"t" + std::to_string(i) + "\"", Form::Quoted);
        // One control in the middle gets 5000 further properties, so that it has ordinary
        // neighbours on both sides.
        if (i == kLabels / 2)
            for (int k = 0; k < 5000; ++k)
                add(given, "P" + std::to_string(k), std::to_string(k), Form::Whole);
    }
    auto buffer = std::make_shared<const std::string>(std::move(source));
    auto form = Designer::Create("Form1");
    form->HoldSource(buffer);
    std::vector<Ref<host::ControlNode>> labels;
    for (int i = 0; i < kLabels; ++i) {
        std::vector<host::SourceProperty> properties;
        for (const Given& g : controls[i])
            properties.push_back({std::string_view(*buffer).substr(g.name, g.nameSize),
                                  std::string_view(*buffer).substr(g.text, g.textSize), g.form});
        // The index runs through 0, 1, 2, but each name is different, so no two labels clash.
        labels.push_back(form->AddControlFromFile("VB.Label", "lbl" + std::to_string(i), i % 3,
                                                  nullptr, properties));
    }
    // Every seventh label, and the large one, which has to be named because 750 is not a multiple
    // of 7.
    auto written = [](int i) { return i % 7 == 0 || i == kLabels / 2; };
    // The result is below zero for every label, 0 included, so a written Left cannot be mistaken
    // for one from the file.
    for (int i = 0; i < kLabels; ++i)
        if (written(i)) Let(labels[i], "Left", -i - 1);

    // Derives all expected values from the label's number. For 7, which is written, Left is -8,
    // Top 14, Tag "t7" and Index 1; for 8, which is not, Left is still 8.
    auto check = [&](const Ref<host::ControlNode>& label, int i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(label->PropertyValue("Left"), Variant(written(i) ? -i - 1 : i));
        EXPECT_EQ(label->PropertyValue("Top"), Variant(2 * i));
        EXPECT_EQ(label->PropertyValue("Tag"), Variant("t" + std::to_string(i)));
        EXPECT_EQ(label->PropertyValue("Index"), Variant(i % 3));
        EXPECT_EQ(label->HasChangedProperty(), written(i));
        const auto infos = label->PropertyInfos();
        ASSERT_GE(infos.size(), 5u);
        std::vector<std::string_view> first;
        for (std::size_t k = 0; k < 5; ++k) first.push_back(infos[k].name);
        EXPECT_EQ(first, (std::vector<std::string_view>{"Name", "Index", "Left", "Top", "Tag"}));
        if (i == kLabels / 2) {
            EXPECT_EQ(label->PropertyValue("P0"), Variant(0));
            EXPECT_EQ(label->PropertyValue("P4999"), Variant(4999));
        }
    };
    for (int i = 0; i < kLabels; ++i) check(labels[i], i);

    // Controls held after the designer is gone answer with their values, written or not.
    const std::vector<int> held{0, 1, kLabels / 2, kLabels / 2 + 1, kLabels - 1};
    std::vector<Ref<host::ControlNode>> kept;
    for (int i : held) kept.push_back(labels[i]);
    // Lets go of the other labels before the designer and the buffer, so only the five in kept are
    // left to answer.
    labels.clear();
    form.reset();
    buffer.reset();
    for (std::size_t k = 0; k < held.size(); ++k) check(kept[k], held[k]);
}

// A control keeps its ProgID as the file spelled it, and the class it names whatever the case,
// beside controls of the same class spelled otherwise; it keeps both after its designer.
TEST(FileBuiltControls, KeepTheirProgIdAsWrittenWithTheClassItNames) {
    auto form = Designer::Create("Form1");
    std::vector<Ref<host::ControlNode>> built;
    for (const char* progId :
         {"VB.Label", "vb.label", "VB.Label", "vellumwizardcontrol.folioctl", "Other.Thing"})
        built.push_back(form->AddControlFromFile(progId, "c" + std::to_string(built.size()),
                                                 std::nullopt, nullptr, {}));
    // Run once with the designer and once after it is gone, so both rounds expect the same
    // answers.
    auto check = [&] {
        EXPECT_EQ(built[0]->TypeToken(), "VB.Label");
        EXPECT_EQ(built[1]->TypeToken(), "vb.label");
        EXPECT_EQ(built[2]->TypeToken(), "VB.Label");
        EXPECT_EQ(built[3]->TypeToken(), "vellumwizardcontrol.folioctl");
        EXPECT_EQ(built[1]->Class(), "label");
        EXPECT_TRUE(built[3]->IsWizard());
        EXPECT_FALSE(built[4]->IsWizard());
        // A known class answers for its defaults, in any spelling; another has none.
        EXPECT_EQ(built[1]->PropertyValue("Caption"), Variant(""));
        // No value at all, which differs from the empty text that a label's Caption has by
        // default.
        EXPECT_FALSE(built[4]->PropertyValue("Caption"));
    };
    check();
    form.reset();
    check();
}

// Where the builder lists Name and Index beside the properties a file gives, the first of a
// repeated name counting, whether the lines are packed or too far apart to be.
TEST(FileBuiltControls, ListNameAndIndexWhereTheBuilderPlacesThem) {
    // An Index the file does not give goes right after Height, or after Name when there is no
    // Height. A missing Name goes first. Either one keeps its place when the file gives it, and
    // later spellings of a repeated name are dropped.
    struct Case {
        std::vector<std::string> given;
        std::vector<std::string_view> listed;
    } cases[] = {
        {{"Left", "Height", "Top"}, {"Name", "Left", "Height", "Index", "Top"}},
        {{"Left", "Top"}, {"Name", "Index", "Left", "Top"}},
        {{"Left", "Name", "Height"}, {"Left", "Name", "Height", "Index"}},
        {{"Index", "Left", "Height"}, {"Name", "Index", "Left", "Height"}},
        {{"Left", "LEFT", "Top", "left"}, {"Name", "Index", "Left", "Top"}},
        {{std::string(300, 'L'), "Height"}, {"Name", std::string_view(), "Height", "Index"}},
    };
    for (bool far : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.given.front() + (far ? ", values far from their names" : ""));
            // Each name followed by its value, or by a gap wider than a packed entry spans.
            std::string source;
            std::vector<std::pair<std::size_t, std::size_t>> at;
            for (std::size_t i = 0; i < c.given.size(); ++i) {
                source += c.given[i];
                if (far) source += std::string(70000, ' ');
                // Taken after the gap, so it marks the value itself. The values are 1, 2, 3 and so
                // on in the order given.
                at.emplace_back(source.size(), std::to_string(i + 1).size());
                source += std::to_string(i + 1);
            }
            auto buffer = std::make_shared<const std::string>(std::move(source));
            std::vector<host::SourceProperty> properties;
            std::size_t from = 0;
            for (std::size_t i = 0; i < c.given.size(); ++i) {
                const std::string_view all(*buffer);
                properties.push_back({all.substr(from, c.given[i].size()),
                                      all.substr(at[i].first, at[i].second),
                                      host::SourceProperty::Form::Whole});
                // The next name starts where this value ends, with no gap between them.
                from = at[i].first + at[i].second;
            }
            auto form = Designer::Create("Form1");
            form->HoldSource(buffer);
            // The class is not a known one, so no defaults follow and the expected lists are
            // complete.
            auto control = form->AddControlFromFile("Test.Thing", "x", 1, nullptr, properties);
            std::vector<std::string_view> listed;
            for (const auto& info : control->PropertyInfos())
                listed.push_back(info.name.size() == 300 ? std::string_view()
                                                         : info.name);  // shown short
            EXPECT_EQ(listed, c.listed);
            // The first given property has the text 1. For the repeated Left this also shows that
            // the first line counts, as the later ones hold 2 and 4.
            EXPECT_EQ(control->PropertyValue(c.given.front()), Variant(1));
            // The name passed to the builder wins: in the case that gives a Name, its text is 2
            // and the answer is still "x".
            EXPECT_EQ(control->PropertyValue("Name"), Variant("x"));
            EXPECT_EQ(control->PropertyValue("Index"), Variant(1));
            auto props = control->GetProperties();
            ASSERT_EQ(props->Count(), static_cast<std::int32_t>(c.listed.size()));
            for (std::size_t i = 0; i < c.listed.size(); ++i)
                EXPECT_EQ(props->ItemAt(static_cast<std::int32_t>(i))->Name(),
                          control->PropertyInfos()[i].name);
        }
    }
}
