#pragma once
// Fakes of the operating-system services, for tests: message boxes answered from a script
// and recorded, an in-memory clipboard and settings store. Install() puts them in force and
// the destructor takes them out again.
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/services.h"

namespace testing_support {

/// One message box shown.
struct ShownBox {
    std::string text;
    int style = 0;
    std::string title;
    int answer = 0;
};

/// Answers each box with the next scripted answer; with none left, with the box's default
/// button (vbDefaultButton2 picks the second button). Every box is recorded.
class ScriptedMessageBox : public platform::MessageBoxService {
  public:
    int Show(std::string_view text, int style, std::string_view title) override;
    /// Queues answers (platform::vbYes, vbNo, ...).
    void Answer(std::initializer_list<int> answers) { answers_.insert(answers_.end(), answers); }
    const std::vector<ShownBox>& Shown() const { return shown_; }
    void Clear() {
        shown_.clear();
        answers_.clear();
    }

  private:
    std::deque<int> answers_;
    std::vector<ShownBox> shown_;
};

class MemoryClipboard : public platform::ClipboardService {
  public:
    void SetData(std::string_view format, std::vector<std::uint8_t> data) override;
    std::optional<std::vector<std::uint8_t>> GetData(std::string_view format) override;
    platform::ClipboardContents Contents() override;
    void Restore(const platform::ClipboardContents& contents) override;
    int SetCount() const { return sets_; }

  private:
    std::string format_;
    std::vector<std::uint8_t> data_;
    bool has_ = false;
    int sets_ = 0;
};

class MemorySettings : public platform::SettingsStore {
  public:
    std::string GetSetting(std::string_view app, std::string_view section, std::string_view key,
                           std::string_view def) override;
    void SaveSetting(std::string_view app, std::string_view section, std::string_view key,
                     std::string_view value) override;
    std::map<std::tuple<std::string, std::string, std::string>, std::string> values;
};

/// Installs the three fakes (the registry is left as it was) for the life of the object.
class FakeServices {
  public:
    FakeServices();
    ~FakeServices();
    FakeServices(const FakeServices&) = delete;
    FakeServices& operator=(const FakeServices&) = delete;

    ScriptedMessageBox messageBox;
    MemoryClipboard clipboard;
    MemorySettings settings;

  private:
    platform::Services saved_;
};

/// Puts an ANSI code page in force for a scope; the one before comes back at its end.
class ScopedAnsiCodePage {
  public:
    explicit ScopedAnsiCodePage(int codePage) : saved_(platform::AnsiCodePage()) {
        platform::SetAnsiCodePage(codePage);
    }
    ~ScopedAnsiCodePage() { platform::SetAnsiCodePage(saved_); }
    ScopedAnsiCodePage(const ScopedAnsiCodePage&) = delete;
    ScopedAnsiCodePage& operator=(const ScopedAnsiCodePage&) = delete;

  private:
    int saved_;
};

}  // namespace testing_support
