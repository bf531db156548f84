#pragma once
// The in-process server ABI: what a self-registering module exports and how a host creates
// its classes. Mirrors COM's four DLL entry points.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/object.h"

namespace platform {

/// A 128-bit identifier (library, class or interface), written {XXXXXXXX-XXXX-...}.
struct QUIRE_PLATFORM_API Guid {
    std::uint32_t data1 = 0;
    std::uint16_t data2 = 0, data3 = 0;
    std::array<std::uint8_t, 8> data4{};

    /// "{01234567-89AB-CDEF-0123-456789ABCDEF}", upper-case hex.
    std::string ToString() const;
    /// Parses the form ToString writes (braces optional, either case).
    static std::optional<Guid> Parse(std::string_view text);
    friend bool operator==(const Guid&, const Guid&) = default;
};

/// Result codes of the module entry points (HRESULT values).
using HResult = std::int32_t;
inline constexpr HResult kS_OK = 0;
inline constexpr HResult kS_FALSE = 1;
inline constexpr HResult kE_FAIL = static_cast<HResult>(0x80004005u);
inline constexpr HResult kE_POINTER = static_cast<HResult>(0x80004003u);
inline constexpr HResult kE_NOINTERFACE = static_cast<HResult>(0x80004002u);
inline constexpr HResult kCLASS_E_CLASSNOTAVAILABLE = static_cast<HResult>(0x80040111u);
inline constexpr HResult kSELFREG_E_CLASS = static_cast<HResult>(0x80040201u);

/// The interface identifier a host asks DllGetClassObject for.
inline constexpr Guid kIID_IClassFactory{
    0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

/// Creates the objects of one class. Factories live as long as the module; LockServer keeps
/// the module loaded while a host holds a lock.
class ClassFactory {
  public:
    virtual ~ClassFactory() = default;
    /// A new object of the class; raises on failure.
    virtual Ref<Object> CreateInstance() = 0;
    virtual void LockServer(bool lock) = 0;
};

/// The module entry points, with C linkage, as the host resolves them by name.
extern "C" {
using DllRegisterServerFn = HResult(QUIRE_MODULE_CALL*)();
using DllUnregisterServerFn = HResult(QUIRE_MODULE_CALL*)();
/// *ppv receives a ClassFactory* owned by the module.
using DllGetClassObjectFn = HResult(QUIRE_MODULE_CALL*)(const Guid* clsid, const Guid* iid,
                                                        void** ppv);
/// kS_OK when no object of the module is alive and no lock is held, else kS_FALSE.
using DllCanUnloadNowFn = HResult(QUIRE_MODULE_CALL*)();
}

/// A module's version resource.
struct ModuleVersionInfo {
    const char* fileVersion;  ///< "1.00"
    bool oleSelfRegister;     ///< the "OLESelfRegister" entry
};
extern "C" {
using DllGetVersionInfoFn = const ModuleVersionInfo* (*)();
}

}  // namespace platform
