// `quire addin export-reg` and `quire addin list --json`: the store as REGEDIT4 text for
// Windows, and the add-in entries as JSON.
#include <gtest/gtest.h>

#include "cli/regedit.h"
#include "run_quire.h"

namespace cli_test {
namespace {

using Entry = host::MemoryRegistry::Entry;

// The kind stays at its default, which the exporter writes as a quoted string, so only Number has
// to set it.
platform::RegistryValue Text(std::string text) {
    platform::RegistryValue v;
    v.text = std::move(text);
    return v;
}

// Kind has to be set along with the number, since it makes the exporter write a dword. 0x1A comes
// out padded to eight lower-case hex digits, dword:0000001a.
platform::RegistryValue Number(std::uint32_t number) {
    platform::RegistryValue v;
    v.kind = platform::RegistryValue::Kind::DWord;
    v.number = number;
    return v;
}

// A registration as the module writes it, small: one class, its type library, the add-in.
const std::vector<Entry> kRegistration = {
    {"HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", "", Text("/opt/q/lib/QuireAdd.so")},
    {"HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32", "ThreadingModel", Text("Apartment")},
    {"HKEY_CLASSES_ROOT\\TypeLib\\{2}\\1.0\\0\\linux", "", Text("/opt/q/lib/QuireAdd.so")},
    {"HKEY_CLASSES_ROOT\\TypeLib\\{2}\\1.0\\HELPDIR", "", Text("/opt/q/lib")},
    {"HKEY_CURRENT_USER\\Software\\Addins\\Q.Connect", "Description", Text("Say \"hi\" to C:\\x")},
    {"HKEY_CURRENT_USER\\Software\\Addins\\Q.Connect", "LoadBehavior", Number(0x1A)},
};

// Both cases start from the same six entries, which give four sections because neighbouring
// entries with the same key share one header. With a DLL path the module's path is replaced in
// both places, the linux subkey becomes win32 and HELPDIR becomes the DLL's folder. The
// Description also holds a path but is left alone.
TEST(ExportReg, WritesRegedit4TextAndMapsTheModuleToTheDllPath) {
    const struct {
        const char* name;
        std::optional<std::string> dllPath;
        // Compared byte for byte. Lines end in CR LF, a blank line stands before each header and
        // another closes the text. Backslashes and quotes are escaped in values but not in key
        // names, so C:\x is written as C:\\x while the headers keep single backslashes.
        std::string expected;
    } cases[] = {
        {"as stored", std::nullopt,
         "REGEDIT4\r\n"
         "\r\n[HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32]\r\n"
         "@=\"/opt/q/lib/QuireAdd.so\"\r\n"
         "\"ThreadingModel\"=\"Apartment\"\r\n"
         "\r\n[HKEY_CLASSES_ROOT\\TypeLib\\{2}\\1.0\\0\\linux]\r\n"
         "@=\"/opt/q/lib/QuireAdd.so\"\r\n"
         "\r\n[HKEY_CLASSES_ROOT\\TypeLib\\{2}\\1.0\\HELPDIR]\r\n"
         "@=\"/opt/q/lib\"\r\n"
         "\r\n[HKEY_CURRENT_USER\\Software\\Addins\\Q.Connect]\r\n"
         "\"Description\"=\"Say \\\"hi\\\" to C:\\\\x\"\r\n"
         "\"LoadBehavior\"=dword:0000001a\r\n"
         "\r\n"},
        {"for a DLL", std::string("C:\\Program Files\\Quire\\QuireAdd.dll"),
         "REGEDIT4\r\n"
         "\r\n[HKEY_CLASSES_ROOT\\CLSID\\{1}\\InprocServer32]\r\n"
         "@=\"C:\\\\Program Files\\\\Quire\\\\QuireAdd.dll\"\r\n"
         "\"ThreadingModel\"=\"Apartment\"\r\n"
         "\r\n[HKEY_CLASSES_ROOT\\TypeLib\\{2}\\1.0\\0\\win32]\r\n"
         "@=\"C:\\\\Program Files\\\\Quire\\\\QuireAdd.dll\"\r\n"
         "\r\n[HKEY_CLASSES_ROOT\\TypeLib\\{2}\\1.0\\HELPDIR]\r\n"
         "@=\"C:\\\\Program Files\\\\Quire\"\r\n"
         "\r\n[HKEY_CURRENT_USER\\Software\\Addins\\Q.Connect]\r\n"
         "\"Description\"=\"Say \\\"hi\\\" to C:\\\\x\"\r\n"
         "\"LoadBehavior\"=dword:0000001a\r\n"
         "\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cli::RegeditText(kRegistration, c.dllPath), c.expected) << c.name;
    // With no entries, only the signature and the closing blank line are left.
    EXPECT_EQ(cli::RegeditText({}, std::nullopt), "REGEDIT4\r\n\r\n");
}

TEST(ExportReg, RefusesValuesThatRegedit4CannotHold) {
    // The explicit length 6 keeps the bytes after the NUL. Built from the literal alone, the
    // string would end at "nul" and be an ordinary value with no reason to be refused.
    for (const std::string& bad :
         {std::string("two\nlines"), std::string("cr\rhere"), std::string("nul\0in", 6)}) {
        // A fresh copy each round leaves the pushed entry as the only one that can be refused; the
        // six before it export without error in the test above.
        auto entries = kRegistration;
        entries.push_back({"HKEY_CURRENT_USER\\Software\\X", "Note", Text(bad)});
        // A try block rather than EXPECT_THROW, because the message is checked too: it must give
        // the key in brackets and the value name in quotes, so that the entry can be found.
        try {
            cli::RegeditText(entries, std::nullopt);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const cli::RegeditError& e) {
            EXPECT_NE(std::string(e.what()).find("[HKEY_CURRENT_USER\\Software\\X] \"Note\""),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(ExportReg, TheRegisteredStoreBecomesARegistrationOfTheDll) {
    Scratch scratch;
    // Registering comes first because it fills the store that export-reg reads.
    ASSERT_EQ(scratch.Run({"addin", "register"}).status, 0);
    const std::string dll = "C:\\Program Files\\Quire\\QuireAdd.dll";
    auto run = scratch.Run({"addin", "export-reg", "quire.reg", "--dll-path", dll});
    ASSERT_EQ(run.status, 0) << run.err;
    const auto text = ReadBytes(scratch.Dir() / "quire.reg");
    // rfind with position 0 can match only at the very start, so nothing may precede the
    // signature.
    EXPECT_EQ(text.rfind("REGEDIT4\r\n\r\n[", 0), 0u) << text;
    EXPECT_EQ(text.find(".so"), std::string::npos) << text;
    for (std::size_t pos = text.find('\n'); pos != std::string::npos;
         pos = text.find('\n', pos + 1))
        ASSERT_EQ(text[pos - 1], '\r') << "a line without CR at " << pos;
    // Both classes point at the DLL; the add-in entry for the IDE is there with its options.
    const std::string server =
        "\\InprocServer32]\r\n@=\"C:\\\\Program Files\\\\Quire\\\\QuireAdd.dll\"";
    // The needle runs from the end of the header through the default value. The second search
    // starts one past the first hit, so one section cannot count for both classes.
    const auto first = text.find(server);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(server, first + 1), std::string::npos) << text;
    // The first text stops after the opening brace, so the class id itself is not pinned.
    for (const std::string expected :
         {"[HKEY_CLASSES_ROOT\\QuireAddin.Connect\\Clsid]\r\n@=\"{",
          "[HKEY_CURRENT_USER\\Software\\Microsoft\\Visual Basic\\6.0\\Addins\\QuireAddin.Connect]"
          "\r\n",
          "\"LoadBehavior\"=dword:00000001\r\n", "\\0\\win32]\r\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Without --dll-path the store's own paths are written; a folder that cannot be written
    // is a set-up error.
    ASSERT_EQ(scratch.Run({"addin", "export-reg", "plain.reg"}).status, 0);
    // The quote after the name means that the value ends with the module's file name.
    EXPECT_NE(ReadBytes(scratch.Dir() / "plain.reg").find("QuireAdd.so\""), std::string::npos);
    EXPECT_EQ(scratch.Run({"addin", "export-reg", "no/such/dir/x.reg"}).status, 2);
    EXPECT_EQ(scratch.Run({"addin", "export-reg"}).status, 2);
}

TEST(AddinList, JsonNamesTheStoreAndEachEntry) {
    Scratch scratch;
    auto empty = scratch.Run({"addin", "list", "--json"});
    ASSERT_EQ(empty.status, 0) << empty.err;
    // Before anything is registered the command still succeeds, and gives an empty array rather
    // than leaving the key out.
    EXPECT_EQ(empty.Json(), (nlohmann::json{{"registry", scratch.Registry().string()},
                                            {"addins", nlohmann::json::array()}}));

    ASSERT_EQ(scratch.Run({"addin", "register"}).status, 0);
    auto list = scratch.Run({"addin", "list", "--json"});
    ASSERT_EQ(list.status, 0) << list.err;
    const auto module = fs::weakly_canonical(fs::path(QUIRE_BIN_DIR) / "QuireAdd.so").string();
    // The whole array is compared, so a second entry or an extra key would fail too. The path is
    // spliced into raw JSON text and so must not contain a quote or a backslash.
    EXPECT_EQ(list.Json().at("addins"),
              nlohmann::json::parse(R"([{"progId": "QuireAddin.Connect", "name": "Quire Addin",
                  "description": "Helps you create and maintain wizards written using Larkspur's Vellum Wizard Control.",
                  "loadBehavior": 1, "module": ")" +
                                    module + R"("}])"));
}

TEST(Version, NamesTheModuleAPressWouldLoadAndWhereItWasFound) {
    Scratch scratch;
    const auto module = fs::weakly_canonical(fs::path(QUIRE_BIN_DIR) / "QuireAdd.so").string();
    const auto store = scratch.Registry().string();
    // EXPECT rather than ASSERT inside the lambda: a fatal assertion returns without a value,
    // which does not compile in a function that returns a string.
    auto version = [&] {
        auto run = scratch.Run({"--version"});
        EXPECT_EQ(run.status, 0) << run.err;
        return run.out;
    };
    EXPECT_EQ(version(), "quire " + std::string(QUIRE_VERSION) + "\nadd-in module: " + module +
                             " (installed with quire; not registered in " + store + ")\n");

    ASSERT_EQ(scratch.Run({"addin", "register"}).status, 0);
    EXPECT_EQ(version(), "quire " + std::string(QUIRE_VERSION) + "\nadd-in module: " + module +
                             " (registered in " + store + ")\n");

    // A store that cannot be read is named; the module installed with quire is still found.
    scratch.Write("registry.txt", "[HKEY_CURRENT_USER\\x]\nbroken line\n");
    const auto broken = version();
    EXPECT_NE(broken.find(module + " (installed with quire"), std::string::npos) << broken;
    EXPECT_NE(broken.find("registry store: " + store + ":2"), std::string::npos) << broken;
}

}  // namespace
}  // namespace cli_test
