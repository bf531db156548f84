#pragma once
// Message boxes answered as a user would: every box that opens on the host's thread (the
// add-in's included, which runs on it) is seen when it is activated, recorded, and closed by
// a click on the next scripted answer's button, or on its default button when the script
// has none left. Needs windows, so a display.
#include <windows.h>

#include <deque>
#include <string>
#include <vector>

namespace comhost {

struct SeenBox {
    std::string title, text;
    std::vector<std::string> buttons;  ///< "OK", "Cancel", "Yes", "No" ...
    std::string answer;                ///< the button clicked
    bool ownedByMainWindow = false;
};

class ScriptedBoxes {
  public:
    /// Answers are button names ("yes", "no", "ok" ...), taken in turn by the boxes that
    /// have such a button. mainWindow: the window boxes should belong to.
    ScriptedBoxes(std::deque<std::string> answers, HWND mainWindow);
    ~ScriptedBoxes();
    ScriptedBoxes(const ScriptedBoxes&) = delete;
    ScriptedBoxes& operator=(const ScriptedBoxes&) = delete;

    const std::vector<SeenBox>& Seen() const noexcept { return seen_; }

  private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam);
    void Answer(HWND box);

    std::deque<std::string> answers_;
    HWND mainWindow_;
    HHOOK hook_ = nullptr;
    std::vector<SeenBox> seen_;
};

}  // namespace comhost
