/*
 * Holds one item as a format name and its bytes, where an empty name means that nothing is held.
 * SetData replaces the earlier item, while Contents and Restore copy it out and back, so that a
 * caller can borrow the clipboard.
 */
#include "host/ide/clipboard.h"

namespace host {

void Clipboard::SetData(std::string_view format, std::vector<std::uint8_t> data) {
    format_ = std::string(format);
    data_ = std::move(data);
}

std::optional<std::vector<std::uint8_t>> Clipboard::GetData(std::string_view format) {
    if (format_.empty() || format != format_) return std::nullopt;
    return data_;
}

platform::ClipboardContents Clipboard::Contents() {
    platform::ClipboardContents contents;
    if (!format_.empty()) contents.formats.emplace_back(format_, data_);
    return contents;
}

void Clipboard::Restore(const platform::ClipboardContents& contents) {
    format_.clear();
    data_.clear();
    if (contents.formats.empty()) return;
    format_ = contents.formats.front().first;
    data_ = contents.formats.front().second;
}

}  // namespace host
