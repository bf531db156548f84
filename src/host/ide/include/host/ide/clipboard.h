#pragma once
// The host's clipboard: one item in one named format at a time, as the add-in's button face
// travels from the resource to the command bar, and back to what it held before.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/services.h"

namespace host {

class Clipboard : public platform::ClipboardService {
  public:
    void SetData(std::string_view format, std::vector<std::uint8_t> data) override;
    /// The data when the clipboard holds that format (compared exactly), else nothing.
    std::optional<std::vector<std::uint8_t>> GetData(std::string_view format) override;
    /// The one format held, if any.
    platform::ClipboardContents Contents() override;
    /// Holds the first format of contents again; empty when contents has none.
    void Restore(const platform::ClipboardContents& contents) override;
    /// The format held, empty when the clipboard is empty.
    const std::string& Format() const noexcept { return format_; }

  private:
    std::string format_;
    std::vector<std::uint8_t> data_;
};

}  // namespace host
