// Events out through connection points, received by the add-in's own event adaptors: the
// event interface and its DISPIDs come from the source's type information, arguments arrive
// in order, by-reference flags come back, a sink's error reaches the source, and a source
// listens to what it forwards only while a sink is advised.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/adaptors.h"
#include "com/connection_points.h"
#include "com/dispatch.h"
#include "platform/vbide.h"

using platform::Ref;
using platform::Variant;

namespace {

// The test host's type library names the environment's event interfaces.
ITypeInfo* HostInfo(const wchar_t* name) {
    // The library is loaded at the first call and kept for the rest of the process. A failed load
    // is remembered too: later calls return null at once.
    static ITypeLib* library = [] {
        ITypeLib* loaded = nullptr;
        std::wstring path = std::wstring(L"" QUIRE_BIN_DIR_W) + L"/quire-comhost.exe";
        // REGKIND_NONE loads the library without registering it on the machine.
        return SUCCEEDED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, &loaded)) ? loaded : nullptr;
    }();
    if (!library) return nullptr;
    ITypeInfo* info = nullptr;
    MEMBERID id = 0;
    // Goes in as the number of matches wanted and comes back as the number found, so 0 afterwards
    // means that the name is unknown.
    USHORT found = 1;
    // FindName takes a writable buffer, so the constant name is copied first.
    std::wstring text(name);
    library->FindName(text.data(), 0, &info, &id, &found);
    return found ? info : nullptr;
}

class Source : public com::EventSource {
  public:
    using EventSource::EventSource;
    // Count how often the source is told that its first sink has come and that its last one has
    // gone.
    int first = 0, last = 0;

  protected:
    void FirstAdvised() override { ++first; }
    void LastUnadvised() override { ++last; }
};

class Project : public platform::VBProject {
  public:
    std::string Name() override { return "Project1"; }
    std::int32_t ComponentCount() override { return 0; }
    Ref<platform::VBComponent> Component(const Variant&) override { return nullptr; }
};

// Writes what it hears into a list of strings, so the order, number and arguments of events can be
// compared at once.
struct Heard : platform::ProjectsEventsSink, platform::CommandBarEventsSink {
    std::vector<std::string> events;
    bool fail = false;
    void ItemAdded(const Ref<platform::VBProject>& p) override {
        events.push_back("added " + (p ? p->Name() : std::string("Nothing")));
    }
    void ItemRenamed(const Ref<platform::VBProject>& p, const std::string& old) override {
        events.push_back("renamed " + p->Name() + " from " + old);
        // The event is recorded before the error is raised, so a failing call still appears in the
        // list.
        if (fail) platform::Raise(380, "Invalid property value");
    }
    void Click(const Ref<platform::Object>&, bool& handled, bool& cancelDefault) override {
        events.push_back(std::string("click ") + (handled ? "handled" : "new"));
        // Changes both flags whatever they were: handled becomes true and cancelDefault is
        // inverted. A test can then tell whether each write came back.
        handled = true;
        cancelDefault = !cancelDefault;
    }
};

template <class Adaptor>
Ref<Adaptor> Import(IDispatch* dispatch, const std::string& name) {
    // Gives null both when the name has no adaptor and when the adaptor is of another type.
    return std::dynamic_pointer_cast<Adaptor>(com::AdaptByName(dispatch, name));
}

TEST(ConnectionPoints, EventsReachTheAddInsSinksByNameWithTheirArguments) {
    ITypeInfo* info = HostInfo(L"VBProjectsEvents");
    ITypeInfo* events = HostInfo(L"_dispVBProjectsEvents");
    ASSERT_TRUE(info && events);
    // Created with new and held by a plain pointer, so the test owns one reference and gives it
    // back with Release at the end.
    auto* source = new Source(std::make_shared<platform::Object>(), info, events);
    auto adaptor = Import<platform::VBProjectsEvents>(source, "VBProjectsEvents");
    ASSERT_TRUE(adaptor);
    Heard heard;
    {
        auto subscription = adaptor->Advise(&heard);
        // The same sink may be advised twice; each subscription is a connection of its own and
        // receives its own copy of an event.
        auto again = adaptor->Advise(&heard);
        EXPECT_EQ(source->SinkCount(), 2u);
        EXPECT_EQ(source->first, 1);  // the source subscribes once, for all its sinks

        Variant added[] = {Variant(std::make_shared<Project>())};
        source->Fire("ItemAdded", added);
        // One connection remains, so the next event arrives once and LastUnadvised has not been
        // called yet.
        again.Reset();
        Variant renamed[] = {Variant(std::make_shared<Project>()), Variant("OldName")};
        source->Fire("ItemRenamed", renamed);
        EXPECT_EQ(source->last, 0);

        // From here the sink answers with an error, which must cross the COM boundary and leave
        // Fire as a VbError with its number and text intact.
        heard.fail = true;
        try {
            source->Fire("ItemRenamed", renamed);
            ADD_FAILURE() << "the sink's error was lost";
        } catch (const platform::VbError& e) {
            EXPECT_EQ(e.Number(), 380);
            EXPECT_EQ(e.Description(), "Invalid property value");
        }
    }
    // The end of the block destroyed the remaining subscription, which disconnected the last sink.
    EXPECT_EQ(source->SinkCount(), 0u);
    EXPECT_EQ(source->last, 1);
    Variant none[] = {Variant::Nothing()};
    source->Fire("ItemAdded", none);  // nobody listens: nothing is called
    // Two entries for the event heard over two connections, one for the rename, and one for the
    // rename that failed. The event fired without sinks adds nothing.
    EXPECT_EQ(heard.events, (std::vector<std::string>{"added Project1", "added Project1",
                                                      "renamed Project1 from OldName",
                                                      "renamed Project1 from OldName"}));
    source->Release();
}

TEST(ConnectionPoints, ByReferenceArgumentsComeBackFromTheSinks) {
    ITypeInfo* info = HostInfo(L"CommandBarEvents");
    ITypeInfo* events = HostInfo(L"_dispCommandBarControlEvents");
    ASSERT_TRUE(info && events);
    auto* source = new Source(std::make_shared<platform::Object>(), info, events);
    auto adaptor = Import<platform::CommandBarEvents>(source, "CommandBarEvents");
    ASSERT_TRUE(adaptor);
    Heard heard;
    auto subscription = adaptor->Advise(&heard);
    Variant args[] = {Variant::Nothing(), Variant(false), Variant(true)};
    // Runs parallel to args: the control goes by value, the two flags by reference.
    const bool byRef[] = {false, true, true};
    source->Fire("Click", args, byRef);
    // The sink turned false into true for handled and true into false for cancelDefault.
    EXPECT_TRUE(args[1].ToBool());
    EXPECT_FALSE(args[2].ToBool());
    // Without by-reference passing the sink's writes stay with the sink.
    Variant plain[] = {Variant::Nothing(), Variant(false), Variant(true)};
    source->Fire("Click", plain);
    EXPECT_FALSE(plain[1].ToBool());
    EXPECT_EQ(heard.events, (std::vector<std::string>{"click new", "click new"}));
    // Disconnects the sink before the test gives up its own reference to the source.
    subscription.Reset();
    source->Release();
}

}  // namespace
