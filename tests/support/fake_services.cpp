/*
 * Replaces the message box, clipboard and settings store that code reaches through platform::Os().
 * While a FakeServices object lives, that shared record points at its three members. A test
 * scripts answers or fills values on them, runs the code, then reads back what they recorded.
 */
#include "support/fake_services.h"

namespace testing_support {

namespace {
// The buttons of each MsgBox button set, first to last.
std::vector<int> ButtonsOf(int style) {
    // The low three bits select the button set; other bits, such as the default-button bits Show
    // reads, must be masked off for a case to match.
    switch (style & 7) {
        case platform::vbOKCancel:
            return {platform::vbOK, platform::vbCancel};
        case platform::vbAbortRetryIgnore:
            return {platform::vbAbort, platform::vbRetry, platform::vbIgnore};
        case platform::vbYesNoCancel:
            return {platform::vbYes, platform::vbNo, platform::vbCancel};
        case platform::vbYesNo:
            return {platform::vbYes, platform::vbNo};
        case platform::vbRetryCancel:
            return {platform::vbRetry, platform::vbCancel};
        // Unlisted values also land here, so the list is never empty and Show can always fall back
        // to index 0.
        default:
            return {platform::vbOK};
    }
}
}  // namespace

int ScriptedMessageBox::Show(std::string_view text, int style, std::string_view title) {
    int answer;
    // A scripted answer wins over the default button and is not checked against the buttons in
    // style.
    if (!answers_.empty()) {
        answer = answers_.front();
        answers_.pop_front();
    } else {
        auto buttons = ButtonsOf(style);
        // Bits 8 and 9 hold the zero-based default button: vbYesNo + vbDefaultButton2 (4 + 256)
        // gives 1, so vbNo. An index past the set picks the first button.
        std::size_t def = static_cast<std::size_t>((style >> 8) & 3);
        answer = buttons[def < buttons.size() ? def : 0];
    }
    shown_.push_back({std::string(text), style, std::string(title), answer});
    return answer;
}

void MemoryClipboard::SetData(std::string_view format, std::vector<std::uint8_t> data) {
    format_ = format;
    data_ = std::move(data);
    has_ = true;
    ++sets_;
}

std::optional<std::vector<std::uint8_t>> MemoryClipboard::GetData(std::string_view format) {
    // has_ tells a clipboard holding empty data from one holding nothing.
    if (!has_ || format != format_) return std::nullopt;
    return data_;
}

platform::ClipboardContents MemoryClipboard::Contents() {
    platform::ClipboardContents contents;
    if (has_) contents.formats.emplace_back(format_, data_);
    return contents;
}

// Keeps only the first format, which is all Contents ever produces, and leaves sets_ alone so
// SetCount counts SetData calls only.
void MemoryClipboard::Restore(const platform::ClipboardContents& contents) {
    has_ = !contents.formats.empty();
    format_ = has_ ? contents.formats.front().first : std::string();
    data_ = has_ ? contents.formats.front().second : std::vector<std::uint8_t>();
}

std::string MemorySettings::GetSetting(std::string_view app, std::string_view section,
                                       std::string_view key, std::string_view def) {
    auto it = values.find({std::string(app), std::string(section), std::string(key)});
    return it == values.end() ? std::string(def) : it->second;
}

void MemorySettings::SaveSetting(std::string_view app, std::string_view section,
                                 std::string_view key, std::string_view value) {
    values[{std::string(app), std::string(section), std::string(key)}] = std::string(value);
}

// saved_ copies the record before the body overwrites its pointers. Nested instances must end in
// reverse order, or a stale record comes back.
FakeServices::FakeServices() : saved_(platform::Os()) {
    platform::Os().messageBox = &messageBox;
    platform::Os().clipboard = &clipboard;
    platform::Os().settings = &settings;
}

FakeServices::~FakeServices() {
    platform::Os() = saved_;
}

}  // namespace testing_support
