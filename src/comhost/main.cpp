// quire-comhost: a test host that plays the IDE for QuireAdd.dll, the way the IDE drives an
// add-in. It opens a project with the design host, shows the IDE's main window (a toolbar for
// the command bar add-ins use, tool windows docked as panes), creates the add-in's connection
// class by ProgID through the registry (regsvr32 registered it), connects it through
// IDTExtensibility2 in the connect mode asked for, hands it the environment through
// IDispatch (events through connection points), selects the form, presses the navigator's
// buttons through its document, answers message boxes from the script, saves, shuts down and
// checks that COM unloads the DLL.
//
//   quire-comhost PROJECT [--mode 0|1|2|3] [--component NAME] [--answer BUTTON]... [--show]
//                 [--reconnect] [--track] [--script FILE.vbs] [--click [--tab N]]
//                 [--screenshot FILE.bmp] [INDEX]...
//
// INDEX is a navigator button, 0 to 8. --show clicks the add-in's toolbar button with the
// mouse after connecting, before the form is selected. --reconnect then disconnects the
// add-in and connects it again in mode 0, as the Add-In Manager does, and goes on with the
// window of the new connection. --track, after the form is selected, fires each event source
// the add-in tracks the selected wizard through (component selected and activated, a control
// added, renamed and removed, each after a click on the add-in's toolbar button, which waits
// for the next tracking event; then the project removed) and prints how many navigator
// buttons are enabled before and after each. --script, after the form is selected, runs the
// VBScript file in the system's script control with the environment's root object as VBE,
// a client of the object model that is none of ours, and prints what its function Check
// returns. --click presses the navigator's
// buttons with the mouse on the button windows of the document docked in its pane (the
// window must be shown), and reads the label from its window; without it, presses go
// through the document's _docQuireSite interface, which works with the window hidden.
// --tab presses Tab N times with the keyboard after the presses and prints the window that
// has the focus after each. --screenshot writes the main window as the screen shows it after
// the presses.
//
// Exit status: 0 done; 1 a press was refused, the label's window did not show what the
// document holds, or the DLL stayed loaded; 2 a usage, file or set-up error, or a click that
// was not handled. Needs a display.
#include <ole2.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
// windows.h turns RegisterClass into RegisterClassA; the environment's is meant here.
#undef RegisterClass

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "com/adaptors.h"
#include "com/dispatch.h"
#include "com/ptr.h"
#include "com/win32_services.h"
#include "com/win32_window.h"
#include "comhost/addin_client.h"
#include "comhost/main_window.h"
#include "comhost/message_boxes.h"
#include "comhost/model_dispatch.h"
#include "formfile/text.h"
#include "host/files/project_document.h"
#include "host/ide/ide.h"
#include "host/model/designer.h"
#include "host/session/session.h"
#include "platform/error.h"
#include "platform/services.h"

namespace {

constexpr std::string_view kConnectProgId = "QuireAddin.Connect";
constexpr std::string_view kDocumentProgId = "QuireAddin.docQuire";

struct Options {
    std::string project;
    int mode = platform::kConnectCommandLine;
    std::optional<std::string> component;
    std::deque<std::string> answers;
    std::vector<int> presses;
    bool show = false;
    bool reconnect = false;
    bool track = false;
    bool click = false;
    int tabs = 0;
    std::string screenshot;
    std::string script;
};

[[noreturn]] void Usage(const std::string& why) {
    std::cerr << "quire-comhost: " << why
              << "\nusage: quire-comhost PROJECT [--mode 0|1|2|3] [--component NAME] "
                 "[--answer BUTTON]... [--show] [--reconnect] [--track] [--script FILE.vbs] "
                 "[--click [--tab N]] [--screenshot FILE.bmp] [INDEX]...\n";
    std::exit(2);
}

Options Parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Usage(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--mode") {
            std::string mode = value();
            if (mode.size() != 1 || mode[0] < '0' || mode[0] > '3')
                Usage("no connect mode " + mode);
            options.mode = mode[0] - '0';
        } else if (arg == "--component") {
            options.component = value();
        } else if (arg == "--answer") {
            options.answers.push_back(value());
        } else if (arg == "--show") {
            options.show = true;
        } else if (arg == "--reconnect") {
            options.reconnect = true;
        } else if (arg == "--track") {
            options.track = true;
        } else if (arg == "--click") {
            options.click = true;
        } else if (arg == "--tab") {
            const std::string count = value();
            if (count.size() != 1 || count[0] < '1' || count[0] > '9')
                Usage("--tab takes 1 to 9, not " + count);
            options.tabs = count[0] - '0';
        } else if (arg == "--screenshot") {
            options.screenshot = value();
        } else if (arg == "--script") {
            options.script = value();
        } else if (arg.size() == 1 && arg[0] >= '0' && arg[0] <= '8') {
            options.presses.push_back(arg[0] - '0');
        } else if (options.project.empty() && arg[0] != '-') {
            options.project = arg;
        } else {
            Usage("unknown argument " + arg);
        }
    }
    if (options.project.empty()) Usage("no project");
    return options;
}

using host::NavigatorButtonEnabled;
using host::NavigatorLabel;

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

// The windows of the document's view: every descendant of view, in z-order (tab order).
std::vector<HWND> ViewWindows(HWND view) {
    std::vector<HWND> out;
    EnumChildWindows(view, CollectWindow, reinterpret_cast<LPARAM>(&out));
    return out;
}

using com::ClassOf;
using com::TextOf;

// The button window of cmdNav(index): the document names each button window after its
// tooltip.
HWND ButtonWindow(HWND view, const platform::UserDocument& document, int index) {
    std::string tip;
    for (const auto& control : document.Controls())
        if (control.name == "cmdNav" && control.index == index) tip = control.toolTip;
    for (HWND window : ViewWindows(view))
        if (!tip.empty() && platform::EqualsNoCase(ClassOf(window), "Button") &&
            TextOf(window) == tip)
            return window;
    return nullptr;
}

// lblPage's window: the view's one static text.
HWND LabelWindow(HWND view) {
    for (HWND window : ViewWindows(view))
        if (platform::EqualsNoCase(ClassOf(window), "Static")) return window;
    return nullptr;
}

void PrintBoxes(const comhost::ScriptedBoxes& boxes, std::size_t from) {
    const auto& seen = boxes.Seen();
    for (std::size_t i = from; i < seen.size(); ++i) {
        std::string buttons;
        for (const auto& b : seen[i].buttons) buttons += (buttons.empty() ? "" : "/") + b;
        std::cout << "box: " << seen[i].title << ": " << seen[i].text << " [" << buttons << "] -> "
                  << seen[i].answer
                  << (seen[i].ownedByMainWindow ? ", owned by the main window" : "") << "\n";
    }
}

// The add-in's button on the toolbar: where it is, and whether its face is the add-in's
// bitmap 101 pixel for pixel (it travelled there through the clipboard and PasteFace).
void PrintToolbar(const comhost::MainWindow& main) {
    auto bar = main.Toolbar();
    const auto count = SendMessageW(bar, TB_BUTTONCOUNT, 0, 0);
    for (const auto& control : main.AddInButtons()) {
        const int command = main.ToolbarCommand(control);
        const auto position = SendMessageW(bar, TB_COMMANDTOINDEX, command, 0);
        SIZE size{};
        const auto face = main.ToolbarImage(control, size);
        std::cout << "toolbar: button " << position + 1 << " of " << count << " \""
                  << control->Caption() << "\"";
        HMODULE dll = GetModuleHandleW(L"QuireAdd.dll");
        HANDLE resource =
            dll ? LoadImageW(dll, MAKEINTRESOURCEW(101), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)
                : nullptr;
        SIZE expectedSize{};
        const auto expected = comhost::PixelsOf(static_cast<HBITMAP>(resource), expectedSize);
        if (resource) DeleteObject(resource);
        // The toolbar's images may be taller than the face (16 x 16 for 16 x 15): the face is
        // its top left.
        bool same = !expected.empty() && size.cx >= expectedSize.cx && size.cy >= expectedSize.cy;
        for (LONG y = 0; same && y < expectedSize.cy; ++y)
            for (LONG x = 0; same && x < expectedSize.cx; ++x)
                same = face[static_cast<std::size_t>(y * size.cx + x)] ==
                       expected[static_cast<std::size_t>(y * expectedSize.cx + x)];
        if (face.empty())
            std::cout << ", no face\n";
        else
            std::cout << ", drawn " << size.cx << "x" << size.cy
                      << (same ? " from bitmap 101 of QuireAdd.dll\n"
                               : " unlike bitmap 101 of QuireAdd.dll\n");
    }
}

// Runs code in the system's script control, which sees vbe as VBE, and gives what its
// function Check returns, or the error that ended it.
std::string RunScript(const std::string& code, const platform::Ref<platform::VBE>& vbe) {
    CLSID clsid{};
    com::Ptr<IDispatch> control;
    if (FAILED(CLSIDFromProgID(L"MSScriptControl.ScriptControl", &clsid)) ||
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                control.PutVoid())))
        return "(no script control)";
    auto script = com::Import(control.Get());
    try {
        platform::Variant language[] = {platform::Variant("VBScript")};
        script->Invoke("Language", platform::CallKind::PropertyLet, language);
        platform::Variant add[] = {platform::Variant("VBE"), platform::Variant(vbe),
                                   platform::Variant(true)};
        script->Invoke("AddObject", platform::CallKind::Method, add);
        platform::Variant text[] = {platform::Variant(code)};
        script->Invoke("AddCode", platform::CallKind::Method, text);
        platform::Variant check[] = {platform::Variant("Check()")};
        return script->Invoke("Eval", platform::CallKind::Method, check).ToString();
    } catch (const platform::VbError& e) {
        return "error " + std::to_string(e.Number()) + ": " + e.Description();
    }
}

int Run(const Options& options) {
    comhost::MainWindow main;
    HWND mainWindow = main.Handle();
    comhost::ScriptedBoxes boxes(options.answers, mainWindow);

    // The environment's services are Windows' own, as the IDE's are.
    static com::Win32Registry registry;
    static com::Win32Settings settings(registry);
    static com::Win32MessageBox messageBox([mainWindow] { return mainWindow; });
    static com::Win32Clipboard clipboard;
    auto& os = platform::Os();
    os.registry = &registry;
    os.settings = &settings;
    os.messageBox = &messageBox;
    os.clipboard = &clipboard;
    comhost::InstallModelExports(mainWindow);
    com::InstallTypedAdaptors();

    int status = 0;
    {
        host::Ide::Options ideOptions;
        ideOptions.moduleDirectory = std::filesystem::path();  // the registry's classes only
        host::Ide ide(ideOptions);
        ide.RegisterClass(std::string(kConnectProgId),
                          [] { return comhost::CreateConnection(kConnectProgId); });
        ide.RegisterClass(std::string(kDocumentProgId),
                          [] { return comhost::CreateDocument(kDocumentProgId); });
        main.Attach(&ide);
        host::Session session(ide);
        std::size_t entry = 0;
        try {
            session.Open(options.project);
            entry = session.ChooseNavigator({options.component, std::nullopt});
        } catch (const formfile::Error& e) {
            std::cerr << "quire-comhost: " << e.what() << "\n";
            return 2;
        } catch (const host::SessionError& e) {
            std::cerr << "quire-comhost: " << e.what() << "\n";
            return 2;
        }
        const std::string targetName = session.Entries()[entry].name;
        auto* target = session.Document().Components()[entry].form.get();

        if (options.mode == platform::kConnectStartup)
            ide.Startup();  // the entry's LoadBehavior says: connect at start-up
        else
            ide.ConnectAddIn(kConnectProgId, options.mode);
        for (const auto& failure : ide.EventFailures())
            std::cout << "failed: " << failure.event << ": " << failure.description << "\n";
        // A box at connection is the add-in's report of a failure.
        PrintBoxes(boxes, 0);
        platform::Ref<host::IdeWindow> window = host::NavigatorWindowOf(ide, kConnectProgId);
        if (!window) {
            std::cerr << "quire-comhost: the add-in opened no tool window\n";
            return 2;
        }
        auto document = window->Document();
        main.Sync();
        std::cout << "connected in mode " << options.mode << ": window \"" << window->Caption()
                  << "\"" << (window->Visible() ? ", shown" : ", hidden") << "\n";
        PrintToolbar(main);

        if (options.show) {
            auto buttons = main.AddInButtons();
            if (buttons.empty()) {
                std::cerr << "quire-comhost: the add-in put no button on the toolbar\n";
                return 2;
            }
            main.ClickToolbarButton(buttons.back());
            for (const auto& failure : main.Failures()) std::cout << "failed: " << failure << "\n";
            for (const auto& failure : ide.EventFailures())
                std::cout << "failed: " << failure.event << ": " << failure.description << "\n";
            const auto* pane = main.PaneOf(*window);
            std::cout << "clicked \"" << buttons.back()->Caption() << "\": window \""
                      << window->Caption() << "\"" << (window->Visible() ? ", shown" : ", hidden")
                      << (pane && pane->Shown() && IsWindowVisible(pane->Frame()) ? ", docked"
                                                                                  : ", not docked")
                      << "\n";
        }

        if (options.reconnect) {
            ide.DisconnectAddIn(kConnectProgId);
            main.Sync();
            std::cout << "disconnected: " << main.AddInButtons().size()
                      << " add-in buttons on the toolbar\n";
            ide.ConnectAddIn(kConnectProgId, platform::kConnectAfterStartup);
            main.Sync();
            for (const auto& failure : ide.EventFailures())
                std::cout << "failed: " << failure.event << ": " << failure.description << "\n";
            window = host::NavigatorWindowOf(ide, kConnectProgId);
            if (!window) {
                std::cerr << "quire-comhost: the add-in opened no tool window again\n";
                return 2;
            }
            document = window->Document();
            std::cout << "reconnected in mode 0: window \"" << window->Caption() << "\""
                      << (window->Visible() ? ", shown" : ", hidden") << ", "
                      << main.AddInButtons().size() << " add-in button on the toolbar\n";
        }

        session.Select(entry);
        main.SetStatus(targetName + " selected");
        // A click moves the focus into the document by itself.
        if (!options.click) window->Focus();
        std::cout << "selected " << targetName << ": " << NavigatorLabel(*document) << "\n";

        if (options.track) {
            auto buttons = main.AddInButtons();
            if (buttons.empty()) {
                std::cerr << "quire-comhost: the add-in put no button on the toolbar\n";
                return 2;
            }
            auto enabled = [&] {
                int count = 0;
                for (int button = 0; button < 9; ++button)
                    count += NavigatorButtonEnabled(*document, button);
                return count;
            };
            auto track = [&](const char* event, bool show, auto&& fire) {
                if (show) main.ClickToolbarButton(buttons.back());
                const int before = enabled();
                fire();
                main.Sync();
                std::cout << "track " << event << ": " << before << " then " << enabled()
                          << " of 9 buttons enabled\n";
            };
            auto controls = target->GetDesigner()->Controls();
            const auto& selected = session.Entries()[entry].component;
            platform::Ref<platform::VBControl> label;
            track("VBComponentsEvents.ItemSelected", true, [&] { ide.Select(selected); });
            track("VBComponentsEvents.ItemActivated", true, [&] { ide.Activate(selected); });
            track("VBControlsEvents.ItemAdded", true,
                  [&] { label = controls->Add("VB.Label", nullptr, false); });
            track("VBControlsEvents.ItemRenamed", true, [&] {
                label->GetProperties()->Item("Name")->SetValue(platform::Variant("lblTracked"));
            });
            track("VBControlsEvents.ItemRemoved", true, [&] { controls->Remove(label); });
            track("VBProjectsEvents.ItemRemoved", false,
                  [&] { ide.RemoveProject(session.Project()); });
            for (const auto& failure : main.Failures()) std::cout << "failed: " << failure << "\n";
            for (const auto& failure : ide.EventFailures())
                std::cout << "failed: " << failure.event << ": " << failure.description << "\n";
        }

        if (!options.script.empty()) {
            std::ifstream file(options.script, std::ios::binary);
            std::stringstream code;
            code << file.rdbuf();
            if (!file) {
                std::cerr << "quire-comhost: cannot read " << options.script << "\n";
                return 2;
            }
            std::cout << "script: " << RunScript(code.str(), ide.Vbe()) << "\n";
        }

        HWND view = nullptr;
        if (options.click) {
            const auto* pane = main.PaneOf(*window);
            view = pane ? pane->View() : nullptr;
            if (!view || !IsWindowVisible(view)) {
                std::cerr << "quire-comhost: the document is not shown in a pane\n";
                return 2;
            }
        }
        // What the label shows: its window's text when it is clicked through its window,
        // which must be what the document holds.
        auto label = [&]() -> std::string {
            const std::string held = NavigatorLabel(*document);
            if (!view) return held;
            HWND shown = LabelWindow(view);
            const std::string text = shown ? TextOf(shown) : "(no label window)";
            if (text != held) {
                status = 1;
                return text + " (the document holds " + held + ")";
            }
            return text;
        };
        for (int button : options.presses) {
            const std::size_t before = boxes.Seen().size();
            HWND target = view ? ButtonWindow(view, *document, button) : nullptr;
            if (view && !target) {
                std::cerr << "quire-comhost: no window for button " << button << "\n";
                return 2;
            }
            if (view ? !IsWindowEnabled(target) : !NavigatorButtonEnabled(*document, button)) {
                std::cout << "press " << button << ": disabled\n";
                status = 1;
                break;
            }
            if (view)
                comhost::ClickWindow(target);
            else
                document->Click("cmdNav", button);
            main.Sync();
            PrintBoxes(boxes, before);
            std::cout << "press " << button << ": " << label() << "\n";
        }
        for (int i = 0; view && status == 0 && i < options.tabs; ++i) {
            comhost::PressKey(VK_TAB);
            HWND focus = GetFocus();
            std::cout << "tab: " << (focus && IsChild(view, focus) ? TextOf(focus) : "(outside)")
                      << "\n";
        }
        if (!options.screenshot.empty()) {
            main.Sync();
            main.SaveImage(options.screenshot);
            std::cout << "screenshot " << options.screenshot << "\n";
        }
        if (status == 0)
            for (const auto& path : session.Save())
                std::cout << "saved " << path.filename().string() << "\n";

        document.reset();
        window.reset();
        ide.Shutdown();
        main.Attach(nullptr);
        for (const auto& failure : ide.EventFailures())
            std::cout << "failed: " << failure.event << ": " << failure.description << "\n";
        session.Close();
    }
    CoFreeUnusedLibrariesEx(0, 0);
    const bool unloaded = GetModuleHandleW(L"QuireAdd.dll") == nullptr;
    std::cout << (unloaded ? "unloaded QuireAdd.dll\n" : "QuireAdd.dll is still loaded\n");
    if (!unloaded) status = 1;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = Parse(argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 2;
    int status = 2;
    try {
        status = Run(options);
    } catch (const platform::VbError& e) {
        std::cerr << "quire-comhost: error " << e.Number() << ": " << e.Description() << "\n";
    } catch (const std::exception& e) {
        std::cerr << "quire-comhost: " << e.what() << "\n";
    }
    CoUninitialize();
    return status;
}
