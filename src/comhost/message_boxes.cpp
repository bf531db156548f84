/*
 * Answers message boxes from inside a CBT hook on the thread that creates the ScriptedBoxes. Hook
 * recognises a dialog as it is activated and hands it to Answer, which records it, picks a button
 * and posts the click. The hook procedure takes no context argument, so gActive leads it to the
 * object; a second ScriptedBoxes would take that place, so they must not overlap.
 */
#include "comhost/message_boxes.h"

#include <cctype>

#include "com/win32_window.h"

namespace comhost {

namespace {

ScriptedBoxes* gActive = nullptr;

using com::ClassOf;
using com::TextOf;

bool SameWord(std::string a, std::string b) {
    auto lower = [](std::string& s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A button's mnemonic ampersand is no part of its name.
        std::erase(s, '&');
    };
    lower(a);
    lower(b);
    return a == b;
}

struct Button {
    int id;
    const char* name;
};
constexpr Button kButtons[] = {
    {IDOK, "OK"},         {IDCANCEL, "Cancel"}, {IDABORT, "Abort"}, {IDRETRY, "Retry"},
    {IDIGNORE, "Ignore"}, {IDYES, "Yes"},       {IDNO, "No"},
};

}  // namespace

ScriptedBoxes::ScriptedBoxes(std::deque<std::string> answers, HWND mainWindow)
    : answers_(std::move(answers)), mainWindow_(mainWindow) {
    gActive = this;
    hook_ = SetWindowsHookExW(WH_CBT, Hook, nullptr, GetCurrentThreadId());
}

ScriptedBoxes::~ScriptedBoxes() {
    if (hook_) UnhookWindowsHookEx(hook_);
    gActive = nullptr;
}

LRESULT CALLBACK ScriptedBoxes::Hook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE && gActive) {
        HWND window = reinterpret_cast<HWND>(wParam);
        // #32770 is the window class of the system's dialogs, message boxes among them; other
        // windows pass untouched.
        if (ClassOf(window) == "#32770") gActive->Answer(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void ScriptedBoxes::Answer(HWND box) {
    SeenBox seen;
    seen.title = TextOf(box);
    seen.ownedByMainWindow = mainWindow_ && GetWindow(box, GW_OWNER) == mainWindow_;
    // The text is the static control that holds words (the icon's holds none).
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (SameWord(ClassOf(child), "Static") && !TextOf(child).empty() && seen.text.empty())
            seen.text = TextOf(child);
    }
    std::vector<const Button*> present;
    for (const Button& button : kButtons)
        if (GetDlgItem(box, button.id)) {
            present.push_back(&button);
            seen.buttons.push_back(button.name);
        }
    const Button* chosen = nullptr;
    // Only the front answer is tried. With "yes" in front, a box that has just OK takes its
    // default button and leaves "yes" for a later box.
    if (!answers_.empty())
        for (const Button* button : present)
            if (SameWord(button->name, answers_.front())) chosen = button;
    if (chosen) {
        answers_.pop_front();
    } else {
        // The default button, as Enter would take it.
        const LRESULT id = SendMessageW(box, DM_GETDEFID, 0, 0);
        for (const Button* button : present)
            if (HIWORD(id) == DC_HASDEFID && LOWORD(id) == button->id) chosen = button;
        // With no default reported, the first button in kButtons order is taken.
        if (!chosen && !present.empty()) chosen = present.front();
    }
    if (chosen) {
        seen.answer = chosen->name;
        // Posted, not sent: the box is still being activated inside the hook, and its own message
        // loop handles the click afterwards.
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(chosen->id, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, chosen->id)));
    }
    seen_.push_back(std::move(seen));
}

}  // namespace comhost
