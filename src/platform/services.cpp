/*
 * Holds the process-wide service pointers and the ANSI code page. Each wrapper fetches its pointer
 * from Os() at the time of the call and passes it through Need, so a service installed later is
 * picked up and a null one raises error 429 instead of being dereferenced.
 */
#include "platform/services.h"

#include <atomic>

#include "platform/error.h"

namespace platform {

namespace {
template <class T>
T& Need(T* service) {
    if (!service) Raise(kErrCannotCreateObject);
    return *service;
}
}  // namespace

Services& Os() {
    // Built on the first call, so static initialisers elsewhere can already use it.
    static Services services;
    return services;
}

int MsgBox(std::string_view text, int style, std::string_view title, std::string_view appTitle) {
    return Need(Os().messageBox).Show(text, style, title.empty() ? appTitle : title);
}

std::string GetSetting(std::string_view appName, std::string_view section, std::string_view key,
                       std::string_view defaultValue) {
    return Need(Os().settings).GetSetting(appName, section, key, defaultValue);
}

void SaveSetting(std::string_view appName, std::string_view section, std::string_view key,
                 std::string_view value) {
    Need(Os().settings).SaveSetting(appName, section, key, value);
}

ClipboardService& Clipboard() {
    return Need(Os().clipboard);
}
RegistryStore& Registry() {
    return Need(Os().registry);
}

namespace {
// Relaxed order is enough for this number because no other data is published along with it.
std::atomic<int> ansiCodePage{1252};
}  // namespace

void SetAnsiCodePage(int codePage) noexcept {
    ansiCodePage.store(codePage, std::memory_order_relaxed);
}

int AnsiCodePage() noexcept {
    return ansiCodePage.load(std::memory_order_relaxed);
}

bool IsLeadByte(int codePage, unsigned char byte) noexcept {
    switch (codePage) {
        case 932:
            // Bytes 0xA0 to 0xDF stand alone in this code page: 0x83 starts a pair, 0xB1 does not.
            return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
        case 936:
        case 949:
        case 950:
            return byte >= 0x81 && byte <= 0xFE;
        default:
            return false;
    }
}

}  // namespace platform
