// Deleting a whole registry key with what Windows XP offers: every subkey and value below it
// goes, its siblings stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/win32_services.h"

namespace {

platform::RegistryValue Text(std::string text) {
    platform::RegistryValue v;
    v.text = std::move(text);
    return v;
}

TEST(RegistryTree, DeletingAKeyTakesEverythingBelowItAndLeavesItsSiblings) {
    com::Win32Registry registry;
    const std::string root = "HKEY_CURRENT_USER\\Software\\QuireTest\\RegistryTree";
    registry.DeleteKey(root);
    // Several subkeys on each level: a walk that deleted while enumerating by position would
    // skip every second one and leave the key standing.
    for (const char* key : {"Gone", "Gone\\A", "Gone\\A\\X", "Gone\\A\\Y", "Gone\\B", "Gone\\C\\D",
                            "Gone\\E", "Sibling"})
        registry.SetValue(root + "\\" + key, "Value", Text(key));

    registry.DeleteKey(root + "\\Gone");
    EXPECT_FALSE(registry.KeyExists(root + "\\Gone"));
    EXPECT_EQ(registry.SubKeys(root), std::vector<std::string>{"Sibling"});
    registry.DeleteKey(root + "\\Absent");  // nothing there: no error

    registry.DeleteKey(root);
    EXPECT_FALSE(registry.KeyExists(root));
}

}  // namespace
