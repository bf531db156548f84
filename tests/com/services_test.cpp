// The Win32 services: the registry as the platform's store, VB's settings, the clipboard.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "com/win32_services.h"
#include "resources/resources.h"

namespace {

// Every key of a test lives below a key of its own, which the fixture removes: the tests run
// in parallel in one registry.
class Registry : public ::testing::Test {
  protected:
    void SetUp() override {
        root = std::string("HKEY_CURRENT_USER\\Software\\QuireTest\\") +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Clears what an interrupted run may have left behind. On a first run there is nothing to
        // delete, so DeleteKey has to accept an absent key.
        registry.DeleteKey(root);
    }
    void TearDown() override { registry.DeleteKey(root); }
    std::string Key(const std::string& below) const { return root + "\\" + below; }
    com::Win32Registry registry;
    std::string root;
};

platform::RegistryValue Text(std::string text) {
    platform::RegistryValue v;
    v.text = std::move(text);
    return v;
}

TEST_F(Registry, ValuesAreWrittenAndReadInBothKinds) {
    platform::RegistryValue number;
    number.kind = platform::RegistryValue::Kind::DWord;
    // Wider than 16 bits on purpose: a value cut to a word would come back as 0x191.
    number.number = 0x20191;
    // An empty name means the key's default value. The keys on the way down do not exist yet, so
    // SetValue has to create them.
    registry.SetValue(Key("CLSID\\{X}\\MiscStatus"), "", Text("0"));
    registry.SetValue(Key("CLSID\\{X}\\MiscStatus"), "Level", number);

    auto text = registry.GetValue(Key("clsid\\{x}\\miscstatus"), "");  // any letter case
    ASSERT_TRUE(text);
    EXPECT_EQ(text->kind, platform::RegistryValue::Kind::String);
    EXPECT_EQ(text->text, "0");
    auto dword = registry.GetValue(Key("CLSID\\{X}\\MiscStatus"), "Level");
    ASSERT_TRUE(dword);
    EXPECT_EQ(dword->kind, platform::RegistryValue::Kind::DWord);
    EXPECT_EQ(dword->number, 0x20191u);
    // This key exists just as a parent of MiscStatus, so the case is a missing value in a key that
    // is there.
    EXPECT_FALSE(registry.GetValue(Key("CLSID\\{X}"), "Absent"));
    // Only direct children are listed: MiscStatus lies one level deeper and must not appear. The
    // name keeps the letter case it was written with.
    EXPECT_EQ(registry.SubKeys(Key("CLSID")), std::vector<std::string>{"{X}"});
    // The short names of the roots work too.
    EXPECT_TRUE(registry.KeyExists("HKCU" + root.substr(root.find('\\')) + "\\CLSID"));
}

TEST_F(Registry, DeletingTheLastValueRemovesTheKeysLeftEmptyAndNoOthers) {
    registry.SetValue(Key("Keep"), "Name", Text("stays"));
    registry.SetValue(Key("Keep\\A\\B\\C"), "", Text("goes"));
    registry.SetValue(Key("Keep\\A\\B\\C"), "Other", Text("goes too"));

    registry.DeleteValue(Key("Keep\\A\\B\\C"), "");
    EXPECT_TRUE(registry.KeyExists(Key("Keep\\A\\B\\C")));  // it still holds a value
    registry.DeleteValue(Key("Keep\\A\\B\\C"), "Other");
    // Removing the last value of C takes C, then B, then A, since each is left empty in turn. The
    // climb stops at Keep, which still has the value Name.
    EXPECT_FALSE(registry.KeyExists(Key("Keep\\A")));
    EXPECT_TRUE(registry.KeyExists(Key("Keep")));   // it holds a value of its own
    registry.DeleteValue(Key("Absent\\Key"), "x");  // no error
    registry.DeleteValue(Key("Keep"), "Name");
    // Without Name, Keep is empty as well, so the climb now goes past it and takes the test's root
    // too.
    EXPECT_FALSE(registry.KeyExists(root));
}

TEST_F(Registry, SettingsLiveWhereVbKeepsThem) {
    com::Win32Settings settings(registry);
    const std::string app = "QuireSettingsTest", section = "QuireAddin";
    EXPECT_EQ(settings.GetSetting(app, section, "DisplayOnConnect", "0"), "0");
    settings.SaveSetting(app, section, "DisplayOnConnect", "1");
    EXPECT_EQ(settings.GetSetting(app, section, "DisplayOnConnect", "0"), "1");
    auto stored = registry.GetValue(
        "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\QuireSettingsTest\\QuireAddin",
        "DisplayOnConnect");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text, "1");
    // This key lies outside the fixture's root, so TearDown would not remove it.
    registry.DeleteKey(
        "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\QuireSettingsTest");
}

TEST(Clipboard, TheButtonFaceGoesOnAsADibAndTheUsersContentsComeBack) {
    com::Win32Clipboard clipboard;
    clipboard.SetData("Text", {'m', 'i', 'n', 'e'});
    // The snapshot must be taken before the next SetData, which empties the clipboard.
    auto kept = clipboard.Contents();
    ASSERT_FALSE(kept.formats.empty());

    auto face = resources::LoadResPicture(101);
    clipboard.SetData("Bitmap", {face.begin(), face.end()});
    auto back = clipboard.GetData("Bitmap");
    ASSERT_TRUE(back);
    // A whole .bmp file goes in and must come back byte for byte, including the file header that a
    // DIB on the clipboard does not carry.
    EXPECT_TRUE(std::equal(back->begin(), back->end(), face.begin(), face.end()));
    EXPECT_FALSE(clipboard.GetData("Text"));  // setting one format empties the others

    clipboard.Restore(kept);
    auto text = clipboard.GetData("Text");
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string(text->begin(), text->end()), "mine");
    // Restore replaces the contents and does not add to them, so the picture set in between is
    // gone.
    EXPECT_FALSE(clipboard.GetData("Bitmap"));
}

}  // namespace
