/*
 * Maps fixed numeric ids and indexes to string literals and embedded picture bytes. Each lookup
 * returns a view, not a copy, or raises a VB error, so a failed lookup never returns.
 */
#include "resources/resources.h"

#include <string>

#include "platform/error.h"
#include "resources/embedded.h"

namespace resources {
namespace {

// Being noreturn, it lets LoadResString end its default case without a return value.
[[noreturn]] void RaiseNotFound(int id) {
    platform::Raise(platform::kErrResourceNotFound,
                    "Resource with identifier '" + std::to_string(id) + "' not found");
}

}  // namespace

std::string_view LoadResString(int id) {
    switch (id) {
        case kResToolWindowCaption:
            return "QuireAddin";
        case kResButtonCaption:
            return "QuireAddin Window";
        default:
            RaiseNotFound(id);
    }
}

std::span<const std::uint8_t> LoadResPicture(int id) {
    if (id != kResButtonFace) RaiseNotFound(id);
    return embedded::ToolbarPicture();
}

std::span<const std::uint8_t> ButtonPicture(int index) {
    if (index < 0 || index > 8) platform::Raise(platform::kErrSubscriptOutOfRange);
    return embedded::ButtonPicture(index);
}

}  // namespace resources
