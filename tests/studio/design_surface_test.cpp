// The design surface: controls to scale inside their containers, a wizard showing its active
// page only.
#include "studio/design_surface.h"
#include "studio_fixture.h"

namespace {

using namespace studio_test;
using platform::Variant;

std::vector<std::pair<std::string, Variant>> Box(int left, int top, int width, int height) {
    return {{"Left", Variant(left)},
            {"Top", Variant(top)},
            {"Width", Variant(width)},
            {"Height", Variant(height)}};
}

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
    label->GetProperties()->Item("Caption")->SetValue(Variant("Save && &Close"));
    // Parked far left, as an inactive SSTab tab parks its controls: outside what it shows.
    designer->AddControl("VB.CommandButton", "cmdParked", {}, frame, Box(-75000, 150, 900, 300));
    auto wizardProps = Box(0, 2000, 4500, 3000);
    wizardProps.emplace_back("PageControl", Variant("fpgPage"));
    wizardProps.emplace_back("ActivePage", Variant(1));
    auto wizard =
        designer->AddControl(std::string(host::kWizardProgId), "wizMain", {}, nullptr, wizardProps);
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
    const auto items = surface.Items();

    const auto* fra = Item(items, "fraOptions");
    ASSERT_NE(fra, nullptr);
    EXPECT_EQ(fra->rect, QRect(form.topLeft() + QPoint(10, 20), QSize(200, 100)));
    const auto* lbl = Item(items, "lblInside");
    ASSERT_NE(lbl, nullptr);
    EXPECT_EQ(lbl->rect, QRect(fra->rect.topLeft() + QPoint(10, 10), QSize(100, 20)));
    EXPECT_EQ(lbl->clip, fra->rect);
    EXPECT_EQ(lbl->text, QStringLiteral("Save & Close"));
    EXPECT_EQ(lbl->depth, 1);
    const auto* parked = Item(items, "cmdParked");
    ASSERT_NE(parked, nullptr);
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
    const auto after = surface.Items();
    EXPECT_EQ(Item(after, "txtOnPage1"), nullptr);
    EXPECT_NE(Item(after, "txtOnPage2"), nullptr);
}

}  // namespace
