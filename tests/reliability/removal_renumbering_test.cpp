// A page deleted from a form read from a file: every control after it takes a lower TabIndex,
// which the designer keeps in its packed records rather than in slots of their own. The values
// read, the save, a second save, a snapshot and an undo all see the renumbered controls.
#include <gtest/gtest.h>

#include "host/files/form_document.h"
#include "quire_process.h"

namespace reliability {
namespace {

using platform::Variant;

// A wizard whose page holds three labels (TabIndex 1 to 4 with the page), then four labels
// from firstOfLast on; without the page when withPage is false.
std::string Form(int firstOfLast, bool withPage = true) {
    auto label = [](const std::string& indent, const std::string& name, int tab) {
        return indent + "Begin VB.Label " + name + " \r\n" + indent + "   Caption         =   \"" +
               name + "\"\r\n" + indent + "   TabIndex        =   " + std::to_string(tab) + "\r\n" +
               indent + "End\r\n";
    };
    std::string out =
        "VERSION 5.00\r\nBegin VB.Form frmTabs \r\n   Caption         =   \"Tabs\"\r\n"
        "   Begin VellumWizardControl.FolioCtl wizMain \r\n"
        "      PageControl     =   \"fpgPage\"\r\n"
        "      TabIndex        =   0\r\n";
    if (withPage) {
        out +=
            "      Begin VellumWizardControl.FolioPage fpgPage \r\n"
            "         Index           =   0\r\n"
            "         TabIndex        =   1\r\n";
        for (int k = 0; k < 3; ++k) out += label("         ", "lblGone" + std::to_string(k), 2 + k);
        out += "      End\r\n";
    }
    out += "   End\r\n";
    for (int k = 0; k < 4; ++k) out += label("   ", "lblKept" + std::to_string(k), firstOfLast + k);
    out += "End\r\nAttribute VB_Name = \"frmTabs\"\r\n";
    return out;
}

std::int32_t TabOf(host::files::FormDocument& doc, const std::string& name) {
    auto control = doc.GetDesigner()->Controls()->Item(Variant(name), Variant());
    return control->GetProperties()->Item("TabIndex")->Value().ToLong();
}

TEST(RemovalRenumbering, ControlsAfterARemovedPageKeepTheirNewTabIndexThroughSaveAndUndo) {
    TempDir dir;
    const fs::path path = dir / "frmTabs.frm";
    WriteAll(path, Form(5));
    auto doc = host::files::FormDocument::Open(path);
    const auto designer = doc->GetDesigner();
    const host::DesignerSnapshot before = designer->TakeSnapshot();
    auto controls = designer->Controls();
    controls->Remove(controls->Item(Variant("fpgPage"), Variant(0)));

    // Read without making a slot: the record the save and a snapshot read.
    std::vector<std::int32_t> packed;
    designer->ForEachControl([&](const host::ControlNode& c, int) {
        if (c.ControlName().rfind("lblKept", 0) != 0) return;
        EXPECT_TRUE(c.HasChangedProperty()) << c.ControlName();
        for (const auto& info : c.PropertyInfos())
            if (info.name == "TabIndex") {
                EXPECT_TRUE(info.changed) << c.ControlName();
                packed.push_back(info.value.ToLong());
            }
    });
    EXPECT_EQ(packed, (std::vector<std::int32_t>{1, 2, 3, 4}));
    const host::DesignerSnapshot after = designer->TakeSnapshot();
    // A slot made now reads the new value, as the add-in and the studio read it.
    EXPECT_EQ(TabOf(*doc, "lblKept1"), 2);

    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(ReadBytes(path), Form(1, false));
    EXPECT_FALSE(doc->HasChanges());
    EXPECT_FALSE(doc->Save());

    // Undo: the snapshot from before the removal brings the page and the old numbers back.
    designer->Restore(before);
    EXPECT_EQ(TabOf(*doc, "lblKept0"), 5);
    ASSERT_TRUE(doc->Save());
    EXPECT_EQ(ReadBytes(path), Form(5));
    // And redo: the snapshot taken with the packed records renumbered.
    designer->Restore(after);
    EXPECT_EQ(TabOf(*doc, "lblKept3"), 4);
}

}  // namespace
}  // namespace reliability
