#include "platform/object.h"

#include "platform/services.h"

namespace platform {

Object::~Object() = default;

Variant Object::Invoke(std::string_view, CallKind, std::span<Variant>) {
    Raise(kErrNotSupported);
}

bool EqualsNoCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    const int codePage = AnsiCodePage();
    const auto fold = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
    };
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (fold(x) != fold(y)) return false;
        // A lead byte is no letter, so x == y here, and the trail byte after it must match
        // exactly: it may look like a letter of either case.
        if (IsLeadByte(codePage, x) && i + 1 < a.size()) {
            ++i;
            if (a[i] != b[i]) return false;
        }
    }
    return true;
}

}  // namespace platform
