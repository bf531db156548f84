// The built module QuireAdd.so, loaded as a host loads it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "host/ide/registry_file.h"
#include "platform/extensibility.h"
#include "platform/module.h"
#include "platform/services.h"
#include "platform/userdocument.h"

namespace {

const std::filesystem::path kModule = std::filesystem::path(QUIRE_BIN_DIR) / "QuireAdd.so";

// The module's entry points, resolved by name.
class ModuleTest : public ::testing::Test {
  protected:
    // Resolves the entry points before each test and then saves the services, which tests
    // redirect. Binding all symbols at load time makes an unresolved one fail here and not in the
    // middle of a test.
    void SetUp() override {
        if (!std::filesystem::exists(kModule)) GTEST_SKIP() << "the add-in module is not built";
        handle_ = ::dlopen(kModule.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_TRUE(handle_) << ::dlerror();
        registerServer = Resolve<platform::DllRegisterServerFn>("DllRegisterServer");
        unregisterServer = Resolve<platform::DllUnregisterServerFn>("DllUnregisterServer");
        getClassObject = Resolve<platform::DllGetClassObjectFn>("DllGetClassObject");
        canUnloadNow = Resolve<platform::DllCanUnloadNowFn>("DllCanUnloadNow");
        versionInfo = Resolve<platform::DllGetVersionInfoFn>("DllGetVersionInfo");
        saved_ = platform::Os();
    }
    // Runs after the test body, whose local registry is gone by then; restoring the services keeps
    // later tests from reaching it through the old pointer.
    void TearDown() override {
        platform::Os() = saved_;
        // Left loaded: a module is never unloaded while the process may hold its objects.
    }
    // Needs the handle from SetUp. A missing name is recorded as a failure and gives a null
    // pointer; a fatal assertion cannot be used in a function that returns a value.
    template <class Fn>
    Fn Resolve(const char* name) {
        auto fn = reinterpret_cast<Fn>(::dlsym(handle_, name));
        EXPECT_TRUE(fn) << name;
        return fn;
    }
    // The text must be a valid GUID, because the parsed result is dereferenced at once. The
    // factory comes back through an untyped pointer and is cast to its real type.
    platform::ClassFactory* Factory(const char* clsid) {
        auto id = platform::Guid::Parse(clsid);
        void* factory = nullptr;
        EXPECT_EQ(getClassObject(&*id, &platform::kIID_IClassFactory, &factory), platform::kS_OK);
        return static_cast<platform::ClassFactory*>(factory);
    }

    platform::DllRegisterServerFn registerServer = nullptr;
    platform::DllUnregisterServerFn unregisterServer = nullptr;
    platform::DllGetClassObjectFn getClassObject = nullptr;
    platform::DllCanUnloadNowFn canUnloadNow = nullptr;
    platform::DllGetVersionInfoFn versionInfo = nullptr;

  private:
    void* handle_ = nullptr;
    platform::Services saved_;
};

// Used to request the classes and also compared with registry text, so braces and upper case must
// be exactly as registration writes them.
constexpr const char* kConnectClsid = "{08B6BB3C-DD4F-42EC-80E4-563FC30A01C4}";
constexpr const char* kDocQuireClsid = "{BECA1338-8AF8-4BF9-829D-F7AF93A76264}";

TEST_F(ModuleTest, ClassFactoriesMakeBothClassesAndRefuseEverythingElse) {
    auto connect = Factory(kConnectClsid)->CreateInstance();
    EXPECT_TRUE(dynamic_cast<platform::IDTExtensibility2*>(connect.get()));
    std::vector<platform::Variant> none;
    EXPECT_TRUE(connect->Invoke("NonModalApp", platform::CallKind::PropertyGet, none).ToBool());
    auto document = Factory(kDocQuireClsid)->CreateInstance();
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::UserDocument>(document));

    auto clsid = platform::Guid::Parse(kConnectClsid);
    // Serves twice: as a class the module does not have, and as an interface its factory does not
    // support. The two mistakes give different error codes.
    auto unknown = platform::Guid::Parse("{00000000-0000-0000-0000-000000000001}");
    // Starts as a non-null dummy, so that finding null after the refused call proves that the
    // module cleared it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(&*clsid, &platform::kIID_IClassFactory, nullptr),
              platform::kE_POINTER);
    EXPECT_EQ(getClassObject(&*unknown, &platform::kIID_IClassFactory, &out),
              platform::kCLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(getClassObject(&*clsid, &*unknown, &out), platform::kE_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ModuleTest, CanUnloadOnlyWithoutLiveObjectsOrLocks) {
    // The module stays loaded from test to test, so this also requires that earlier tests left no
    // object or lock behind.
    ASSERT_EQ(canUnloadNow(), platform::kS_OK);
    auto factory = Factory(kDocQuireClsid);
    auto document = factory->CreateInstance();
    auto alias = document;  // any reference counts, wherever it is held
    document.reset();
    EXPECT_EQ(canUnloadNow(), platform::kS_FALSE);
    alias.reset();
    // The test still has the factory pointer here, so holding a factory alone does not keep the
    // module in use.
    EXPECT_EQ(canUnloadNow(), platform::kS_OK);

    // A lock counts without any live object: the answer changes to "in use" and returns once the
    // lock is released.
    factory->LockServer(true);
    EXPECT_EQ(canUnloadNow(), platform::kS_FALSE);
    factory->LockServer(false);
    EXPECT_EQ(canUnloadNow(), platform::kS_OK);
}

TEST_F(ModuleTest, VersionResourceSaysSelfRegistering) {
    auto info = versionInfo();
    ASSERT_TRUE(info);
    EXPECT_STREQ(info->fileVersion, "1.00");
    EXPECT_TRUE(info->oleSelfRegister);
}

platform::RegistryValue Text(const char* text) {
    platform::RegistryValue v;
    v.text = text;
    return v;
}

TEST_F(ModuleTest, RegistrationRecordsTheModuleAndUnregistrationRestoresTheStoreExactly) {
    host::MemoryRegistry registry;
    // What the store held before: another class, another add-in, and settings.
    registry.SetValue("HKEY_CLASSES_ROOT\\CLSID\\{11111111-2222-3333-4444-555555555555}", "",
                      Text("Other.Class"));
    registry.SetValue(
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Visual Basic\\6.0\\Addins\\Other.Addin",
        "FriendlyName", Text("Other"));
    registry.SetValue(
        "HKEY_CURRENT_USER\\Software\\VB and VBA Program Settings\\Microsoft Visual Basic "
        "AddIns\\QuireAddin",
        "DisplayOnConnect", Text("1"));
    // The whole store as text, taken after the foreign entries were added, is the reference for
    // both unregistrations.
    const std::string before = registry.ToText();
    platform::Os().registry = &registry;

    ASSERT_EQ(registerServer(), platform::kS_OK);
    // Registration is expected to write the resolved absolute path, while the build directory may
    // be given through links or relative parts.
    const std::string path = std::filesystem::canonical(kModule).string();
    // Returns a marker for a missing value, so that an absent entry can be told from an empty one
    // in a failed comparison.
    auto text = [&](const std::string& key, const char* name = "") {
        auto v = registry.GetValue(key, name);
        return v ? v->text : std::string("(none)");
    };
    // Gives -1 for a missing value and for one of another kind. An option expected to be 0
    // therefore has to be present as a number; the text "0" would not do.
    auto number = [&](const std::string& key, const char* name) -> long {
        auto v = registry.GetValue(key, name);
        return v && v->kind == platform::RegistryValue::Kind::DWord ? long(v->number) : -1;
    };
    const std::string root = "HKEY_CLASSES_ROOT\\";
    for (auto [progId, clsid] : {std::pair{"QuireAddin.Connect", kConnectClsid},
                                 std::pair{"QuireAddin.docQuire", kDocQuireClsid}}) {
        SCOPED_TRACE(progId);
        EXPECT_EQ(text(root + progId + "\\CLSID"), clsid);
        EXPECT_EQ(text(root + "CLSID\\" + clsid + "\\InprocServer32"), path);
        EXPECT_EQ(text(root + "CLSID\\" + clsid + "\\ProgID"), progId);
        EXPECT_EQ(text(root + "CLSID\\" + clsid + "\\TypeLib"),
                  "{DCC70736-055B-416C-958F-4572FEA8057D}");
    }
    // The flags are stored as decimal text: 0x20000 is 131072 and 0x191 is 401, together 131473.
    EXPECT_EQ(text(root + "CLSID\\" + kDocQuireClsid + "\\MiscStatus\\1"), "131473");  // 0x20191
    EXPECT_EQ(text(root + "Interface\\{09186929-A3B2-48E7-9522-3F1534863BE8}"), "_Connect");
    EXPECT_EQ(text(root + "Interface\\{CB63EC95-792D-4C40-BFD7-DEF73B9BC4B8}"), "_docQuire");
    EXPECT_EQ(text(root + "Interface\\{BE6AD38A-F1D7-40DB-BC2D-70E36BFB170B}"), "_docQuire");
    EXPECT_EQ(text(root + "TypeLib\\{DCC70736-055B-416C-958F-4572FEA8057D}\\1.1"), "Quire AddIn");

    const std::string entry =
        "HKEY_CURRENT_USER\\Software\\Microsoft\\Visual Basic\\6.0\\Addins\\QuireAddin.Connect";
    EXPECT_EQ(text(entry, "FriendlyName"), "Quire Addin");
    EXPECT_EQ(text(entry, "Description"),
              "Helps you create and maintain wizards written using Larkspur's Vellum Wizard "
              "Control.");
    const std::pair<const char*, long> options[] = {
        {"LoadBehavior", 1},       {"CommandLineSafe", 0}, {"LoadOnDemand", 0},
        {"ShowInAddInManager", 1}, {"UseSatelliteDll", 0}, {"FirstTimeSetup", 0},
        {"Unattended", 0},
    };
    for (auto [name, value] : options) EXPECT_EQ(number(entry, name), value) << name;

    ASSERT_EQ(unregisterServer(), platform::kS_OK);
    // Equal text means that the module's own keys are gone and its neighbours are untouched,
    // including the other add-in under the same parent and the user's display setting, which
    // registration did not write.
    EXPECT_EQ(registry.ToText(), before);

    // Unregistering what is not registered changes nothing either.
    ASSERT_EQ(unregisterServer(), platform::kS_OK);
    EXPECT_EQ(registry.ToText(), before);
}

TEST_F(ModuleTest, RegistrationWithoutARegistryReportsFailure) {
    // With no store to write to, both calls must return an error code and not use the null
    // pointer. TearDown puts the earlier services back.
    platform::Os().registry = nullptr;
    EXPECT_EQ(registerServer(), platform::kSELFREG_E_CLASS);
    EXPECT_EQ(unregisterServer(), platform::kSELFREG_E_CLASS);
}

}  // namespace
