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

}  // namespace host
