// The design surface: controls to scale inside their containers, a wizard showing its active
// page only.
#include "studio/design_surface.h"
#include "studio_fixture.h"
#include "support/fixture_wizard.h"

namespace {

using namespace studio_test;
using platform::Variant;

// Builds forms in memory with host::Designer, gives them to a studio::DesignSurface and checks its
// list of drawn controls, its menu bar, its page text or the pixels of the grabbed widget.
// Positions go in as twips and come out as pixels at 15 twips each, so a control of 3000 by 1500
// is drawn 200 by 100. Some tests read the surface directly; those that look at pixels go through
// Drawn, which needs SetDesigner on its surface and then Render before its rectangles and image
// can be used.
std::vector<std::pair<std::string, Variant>> Box(int left, int top, int width, int height) {
    return {{"Left", Variant(left)},
            {"Top", Variant(top)},
            {"Width", Variant(width)},
            {"Height", Variant(height)}};
}

// Matches name and array index together, because the wizard's pages share one name; without an
// index only a control outside a control array is found. The result points into the given vector,
// so it must not outlive it, and null means the control is not drawn.
const studio::DrawnControl* Item(const std::vector<studio::DrawnControl>& items,
                                 const std::string& name, std::optional<int> index = {}) {
    for (const auto& item : items)
        if (item.node->ControlName() == name && item.node->ArrayIndex() == index) return &item;
    return nullptr;
}

TEST(DesignSurface, DrawsToScaleInsideContainersAndOnlyTheActivePage) {
    App();
    auto designer = host::Designer::Create("frmTest");
    auto frame =
        designer->AddControl("VB.Frame", "fraOptions", {}, nullptr, Box(150, 300, 3000, 1500));
    auto label = designer->AddControl("VB.Label", "lblInside", {}, frame, Box(150, 150, 1500, 300));
    // A doubled ampersand stands for one real character and a single one marks the access key, so
    // this is to be drawn as "Save & Close".
    label->GetProperties()->Item("Caption")->SetValue(Variant("Save && &Close"));
    // Parked far left, as an inactive SSTab tab parks its controls: outside what it shows.
    designer->AddControl("VB.CommandButton", "cmdParked", {}, frame, Box(-75000, 150, 900, 300));
    auto wizardProps = Box(0, 2000, 4500, 3000);
    wizardProps.emplace_back("PageControl", Variant("fpgPage"));
    wizardProps.emplace_back("ActivePage", Variant(1));
    auto wizard =
        designer->AddControl(std::string(host::kWizardProgId), "wizMain", {}, nullptr, wizardProps);
    // Each page carries a text box with a name of its own, so the walk shows whether a hidden page
    // takes its children with it.
    for (int page = 0; page < 3; ++page) {
        auto node = designer->AddControl(std::string(host::kPageProgId), "fpgPage", page, wizard,
                                         Box(0, 0, 4500, 3000));
        designer->AddControl("VB.TextBox", "txtOnPage" + std::to_string(page), {}, node,
                             Box(300, 300, 1200, 300));
    }

    studio::DesignSurface surface;
    surface.SetDesigner(designer, QSize(6000, 6000), QStringLiteral("Test"));
    const QRect form = surface.FormRect();
    EXPECT_EQ(form.size(), QSize(400, 400));
    // Kept in a local because the pointers from Item refer to its elements.
    const auto items = surface.Items();

    const auto* fra = Item(items, "fraOptions");
    ASSERT_NE(fra, nullptr);
    // 150 and 300 twips are 10 and 20 pixels, counted from the form's corner and not from the
    // widget's.
    EXPECT_EQ(fra->rect, QRect(form.topLeft() + QPoint(10, 20), QSize(200, 100)));
    const auto* lbl = Item(items, "lblInside");
    ASSERT_NE(lbl, nullptr);
    // A child's position counts from its container's corner, so the label's 150 twips add 10
    // pixels to the frame's own offset.
    EXPECT_EQ(lbl->rect, QRect(fra->rect.topLeft() + QPoint(10, 10), QSize(100, 20)));
    EXPECT_EQ(lbl->clip, fra->rect);
    EXPECT_EQ(lbl->text, QStringLiteral("Save & Close"));
    EXPECT_EQ(lbl->depth, 1);
    const auto* parked = Item(items, "cmdParked");
    ASSERT_NE(parked, nullptr);
    // The parked button is still listed, but -75000 twips puts it 5000 pixels to the left, where
    // its rectangle cannot meet the frame's clip.
    EXPECT_FALSE(parked->clip.intersects(parked->rect));

    EXPECT_EQ(Item(items, "fpgPage", 0), nullptr);
    EXPECT_EQ(Item(items, "fpgPage", 2), nullptr);
    EXPECT_EQ(Item(items, "txtOnPage0"), nullptr);
    EXPECT_EQ(Item(items, "txtOnPage2"), nullptr);
    ASSERT_NE(Item(items, "fpgPage", 1), nullptr);
    ASSERT_NE(Item(items, "txtOnPage1"), nullptr);
    EXPECT_EQ(Item(items, "fpgPage", 1)->text, QStringLiteral("fpgPage(1)"));

    // Writing ActivePage shows another page at the next walk.
    wizard->GetProperties()->Item("ActivePage")->SetValue(Variant(2));
    // The earlier list is a copy and still holds page 1, so the surface has to be walked again.
    const auto after = surface.Items();
    EXPECT_EQ(Item(after, "txtOnPage1"), nullptr);
    EXPECT_NE(Item(after, "txtOnPage2"), nullptr);
}

}  // namespace

namespace {

// The surface on its own, grabbed as an image.
struct Drawn {
    studio::DesignSurface surface;
    QImage image;
    std::vector<studio::DrawnControl> items;
    // Resizes first, so that the grab has the surface's preferred size, and lists the controls
    // last, so that their rectangles belong to the picture just taken. Call it again after a
    // change to the form, as image and items do not follow by themselves. The rectangles serve
    // directly as image coordinates, which holds while one widget pixel is one image pixel.
    void Render() {
        surface.resize(surface.sizeHint());
        image = surface.grab().toImage().convertToFormat(QImage::Format_RGB32);
        items = surface.Items();
    }
    // Takes the first control of that name, whatever its array index. A missing one is recorded as
    // a failure without ending the test; the empty rectangle returned then makes DarkPixels give 0
    // and AllOf give true.
    QRect RectOf(const std::string& name) const {
        for (const auto& item : items)
            if (item.node->ControlName() == name) return item.rect;
        ADD_FAILURE() << name << " is not drawn";
        return {};
    }
    // QRect's right and bottom are the last pixels inside, hence the inclusive loops. The limit of
    // 96 counts black text but neither the 192 grey of the face nor the 128 grey of a frame's
    // border.
    int DarkPixels(QRect area) const {
        int dark = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qGray(image.pixel(x, y)) < 96) ++dark;
        return dark;
    }
    // The masks drop the alpha byte, so only red, green and blue are compared. An empty area
    // counts as matching.
    bool AllOf(QRect area, QRgb colour) const {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) return false;
        return true;
    }
};

constexpr QRgb kFace = qRgb(192, 192, 192);

// Puts the extra properties after the four of the position and adds a control without an array
// index; without a container it sits directly on the form.
platform::Ref<host::ControlNode> Add(
    host::Designer& designer, const char* progId, const std::string& name, int left, int top,
    int width, int height, std::vector<std::pair<std::string, Variant>> extra = {},
    const platform::Ref<platform::VBControl>& container = nullptr) {
    auto props = Box(left, top, width, height);
    for (auto& p : extra) props.push_back(std::move(p));
    return designer.AddControl(progId, name, {}, container, props);
}

TEST(DesignSurface, EachControlIsDrawnInVbsLookWithItsValue) {
    App();
    auto designer = host::Designer::Create("frmLook");
    Add(*designer, "VB.Label", "lblPlain", 150, 150, 1500, 300, {{"Caption", Variant("")}});
    Add(*designer, "VB.Label", "lblBorder", 1800, 150, 1500, 300,
        {{"Caption", Variant("")}, {"BorderStyle", Variant(1)}});
    Add(*designer, "VB.CheckBox", "chkOn", 150, 600, 1500, 300, {{"Value", Variant(1)}});
    Add(*designer, "VB.CheckBox", "chkOff", 1800, 600, 1500, 300, {{"Value", Variant(0)}});
    Add(*designer, "VB.OptionButton", "optOn", 150, 1050, 1500, 300, {{"Value", Variant(true)}});
    // Gets no Value, so the comparison with optOn also covers an option button left at its
    // default.
    Add(*designer, "VB.OptionButton", "optOff", 1800, 1050, 1500, 300);
    Add(*designer, "VB.TextBox", "txtEmpty", 150, 1500, 1500, 450, {{"Text", Variant("")}});
    Add(*designer, "VB.TextBox", "txtFull", 1800, 1500, 1500, 450, {{"Text", Variant("Hello")}});
    Add(*designer, "VB.CommandButton", "cmdGo", 150, 2100, 1500, 600, {{"Caption", Variant("")}});
    Add(*designer, "VB.Frame", "fraBox", 1800, 2100, 1800, 1200,
        {{"Caption", Variant("Group of things")}});
    Add(*designer, "VB.CommandButton", "cmdOn", 150, 2850, 1200, 450,
        {{"Caption", Variant("Next")}});
    Add(*designer, "VB.CommandButton", "cmdOff", 150, 3300, 1200, 450,
        {{"Caption", Variant("Next")}, {"Enabled", Variant(0)}});

    Drawn d;
    // The form becomes 300 pixels wide and about 266 high, which leaves room right of and below
    // the frame for the grid check.
    d.surface.SetDesigner(designer, QSize(4500, 4000));
    d.Render();

    // A label has no border unless BorderStyle says so.
    EXPECT_TRUE(d.AllOf(d.RectOf("lblPlain"), kFace));
    EXPECT_LT(qGray(d.image.pixel(d.RectOf("lblBorder").topLeft())), 150);
    // The values show: a check mark, a dot.
    auto glyph = [&](const char* name) {
        QRect r = d.RectOf(name);
        return d.DarkPixels(QRect(r.left() + 2, r.top() + 2, 12, r.height() - 4));
    };
    EXPECT_GT(glyph("chkOn"), glyph("chkOff") + 4);
    EXPECT_GT(glyph("optOn"), glyph("optOff") + 4);
    // A text box shows its text, and nothing when it has none.
    const QRect inside = d.RectOf("txtEmpty").adjusted(3, 3, -3, -3);
    EXPECT_TRUE(d.AllOf(inside, qRgb(255, 255, 255)));
    EXPECT_GT(d.DarkPixels(d.RectOf("txtFull").adjusted(3, 3, -3, -3)), 10);
    // A command button is raised: light above and left, dark below and right.
    const QRect button = d.RectOf("cmdGo");
    // Both samples lie one pixel inside the outer edge, at opposite corners, and must differ by
    // more than 60 grey levels.
    EXPECT_GT(qGray(d.image.pixel(button.left() + 1, button.top() + 1)),
              qGray(d.image.pixel(button.right() - 1, button.bottom() - 1)) + 60);
    // A disabled control's caption is greyed.
    EXPECT_GT(d.DarkPixels(d.RectOf("cmdOn").adjusted(3, 3, -3, -3)), 10);
    // Caption and size equal those of cmdOn, so only Enabled can account for the missing dark
    // pixels.
    EXPECT_EQ(d.DarkPixels(d.RectOf("cmdOff").adjusted(3, 3, -3, -3)), 0);
    // A frame's caption sits on its border, which it interrupts.
    const QRect frame = d.RectOf("fraBox");
    // The border runs at half the font's height, level with the middle of the caption, so its row
    // is worked out from the surface's own font.
    const int border = frame.top() + d.surface.fontMetrics().height() / 2;
    EXPECT_EQ(d.image.pixel(frame.left() + 2, border) & 0xFFFFFF, qRgb(128, 128, 128) & 0xFFFFFF);
    // Twenty pixels in, the caption has taken the border's place; two pixels in, the line was
    // still there.
    EXPECT_NE(d.image.pixel(frame.left() + 20, border) & 0xFFFFFF, qRgb(128, 128, 128) & 0xFFFFFF);
    EXPECT_GT(d.DarkPixels(QRect(frame.left() + 6, frame.top(), 60, 12)), 10);
    // VB's grid: a dot every 120 twips on the form's ground.
    const QRect form = d.surface.FormRect();
    // 120 twips are 8 pixels, so a multiple of 8 falls on a dot. At 240, 240 the point is clear of
    // the frame, which ends at 240 across and 220 down, and 4 pixels further lies midway between
    // dots.
    const QPoint free = form.topLeft() + QPoint(8 * 30, 8 * 30);
    EXPECT_LT(qGray(d.image.pixel(free)), 64);
    EXPECT_EQ(d.image.pixel(free + QPoint(4, 4)) & 0xFFFFFF, kFace & 0xFFFFFF);
}

TEST(DesignSurface, AnSsTabShowsTheActiveTabsControlsBelowItsTabs) {
    App();
    auto designer = host::Designer::Create("frmTabs");
    auto tab = Add(*designer, "TabDlg.SSTab", "tabMain", 0, 0, 4500, 3000,
                   {{"Tabs", Variant(2)},
                    {"Tab", Variant(0)},
                    {"TabCaption(0)", Variant("General")},
                    {"TabCaption(1)", Variant("Advanced")}});
    Add(*designer, "VB.TextBox", "txtShown", 300, 600, 1500, 300, {}, tab);
    // The SSTab parks the other tabs' controls far to the left.
    Add(*designer, "VB.TextBox", "txtParked", -74700, 600, 1500, 300, {}, tab);
    Add(*designer, "VB.TextBox", "txtUnderTabs", 300, 0, 1500, 300, {}, tab);
    Drawn d;
    d.surface.SetDesigner(designer, QSize(6000, 4000));
    d.Render();
    // Gives the part of a control left after clipping. A control that is not listed gives an empty
    // rectangle too, so the parked one may be clipped away or left out.
    auto visible = [&](const char* name) {
        for (const auto& item : d.items)
            if (item.node->ControlName() == name) return item.rect.intersected(item.clip);
        return QRect();
    };
    EXPECT_EQ(visible("txtShown").size(), QSize(100, 20));
    // -74700 is the 300 of the shown box less 75000, the distance by which it is parked.
    EXPECT_TRUE(visible("txtParked").isEmpty());
    // The tabs take the top of the control.
    EXPECT_LT(visible("txtUnderTabs").height(), 20);
    // 4500 twips make the tab row 300 pixels wide; its top 30 pixels are searched.
    const QRect tabs(d.RectOf("tabMain").topLeft(), QSize(300, 30));
    EXPECT_GT(d.DarkPixels(tabs), 20);
}

TEST(DesignSurface, CaptionsAndTheMenuBarAreDecodedInTheCodePage) {
    App();
    auto designer = host::Designer::Create("frmText");
    // "ページ" in Shift-JIS, "Größe" in Windows-1252.
    Add(*designer, "VB.Label", "lblJapanese", 0, 0, 1500, 300,
        {{"Caption", Variant(std::string("\x83\x79\x81\x5B\x83\x57"))}});
    // The literal is split because a hex escape takes in every hex digit that follows, and the e
    // would be read as part of \xDF.
    Add(*designer, "VB.Label", "lblWestern", 0, 400, 1500, 300,
        {{"Caption", Variant(std::string("Gr\xF6\xDF"
                                         "e"))}});
    auto file =
        designer->AddControl("VB.Menu", "mnuFile", {}, nullptr, {{"Caption", Variant("&Datei")}});
    // Lies under mnuFile, so it must not appear in the menu bar as an entry of its own.
    designer->AddControl("VB.Menu", "mnuOpen", {}, file, {{"Caption", Variant("&Open")}});
    designer->AddControl("VB.Menu", "mnuHidden", {}, nullptr,
                         {{"Caption", Variant("Hidden")}, {"Visible", Variant(false)}});
    designer->AddControl("VB.Menu", "mnuHelp", {}, nullptr, {{"Caption", Variant("&Hilfe")}});

    studio::DesignSurface surface;
    surface.SetDesigner(designer, QSize(3000, 3000));
    const int top = surface.FormRect().top();
    auto caption = [&](const char* name) {
        for (const auto& item : surface.Items())
            if (item.node->ControlName() == name) return item.text;
        return QStringLiteral("<none>");
    };
    EXPECT_EQ(caption("lblWestern"), QString::fromUtf8("Gr\u00F6\u00DFe"));
    // Takes effect on the designer already set; SetDesigner is not called again.
    surface.SetCodePage(formfile::CodePage::Japanese);
    EXPECT_EQ(caption("lblJapanese"), QString::fromUtf8("\u30DA\u30FC\u30B8"));
    // Menus are no controls on the surface; the visible top-level ones make the menu bar,
    // which the client area sits below.
    EXPECT_EQ(caption("mnuFile"), QStringLiteral("<none>"));
    const auto menu = surface.MenuBar();
    // Stops here on another count, since both entries are indexed below.
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_EQ(menu[0].text, QStringLiteral("Datei"));
    EXPECT_EQ(menu[1].text, QStringLiteral("Hilfe"));
    EXPECT_LT(menu[0].rect.right(), menu[1].rect.left());
    EXPECT_LE(menu[0].rect.bottom(), top);
    EXPECT_GE(top, menu[0].rect.height());
}

TEST(DesignSurface, AWizardSaysWhichPageItShowsOrWhyNone) {
    App();
    struct Case {
        const char* pageControl;
        std::vector<int> pages;
        // An array index, not a place in the row of pages.
        int activePage;
        const char* context;
    };
    // The number in brackets is the array index, while "page n of m" counts places: with pages 0,
    // 5 and 9, index 9 is page 3 of 3. When no page matches, the text gives the ActivePage value
    // itself, as in "none is page 4".
    const Case cases[] = {
        {"fpgStep", {0, 1, 2, 3}, 2, "fpgStep(2), page 3 of 4"},
        {"fpgStep", {0, 5, 9}, 9, "fpgStep(9), page 3 of 3"},  // gaps count by place
        {"fpgStep", {0, 1}, 4, "fpgStep: 2 pages, none is page 4"},
        {"fpgStep", {}, 0, "fpgStep: no pages"},
        {"", {0}, 0, "PageControl is empty"},
        // The pages are named as the wizard matches them, without case.
        {"FPGSTEP", {0, 1}, 1, "FPGSTEP(1), page 2 of 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.context);
        auto designer = host::Designer::Create("frmPages");
        auto props = Box(0, 0, 4500, 3000);
        props.emplace_back("PageControl", Variant(c.pageControl));
        props.emplace_back("ActivePage", Variant(c.activePage));
        auto wizard =
            designer->AddControl(std::string(host::kWizardProgId), "wizMain", {}, nullptr, props);
        // The pages are called fpgStep whatever PageControl says, which is what gives the empty
        // and the upper-case name their meaning.
        for (int page : c.pages)
            designer->AddControl(std::string(host::kPageProgId), "fpgStep", page, wizard,
                                 Box(0, 0, 4500, 3000));
        // ActivePage is the wizard's: write it after the pages exist.
        auto fixture = testing_support::FixtureWizardBehaviour::AcceptingActivePage();
        designer->SetWizardBehaviour(fixture);
        wizard->GetProperties()->Item("ActivePage")->SetValue(Variant(c.activePage));
        studio::DesignSurface surface;
        surface.SetDesigner(designer, QSize(6000, 4000));
        EXPECT_EQ(surface.PageContext(*wizard), QString::fromLatin1(c.context));
    }
}

}  // namespace
