#pragma once
// Symbol visibility for the shared platform library: the rest is built with hidden visibility.
// On Windows the platform is linked into each module that uses it, so nothing is exported.
#ifdef _WIN32
#define QUIRE_PLATFORM_API
#else
#define QUIRE_PLATFORM_API __attribute__((visibility("default")))
#endif

// The calling convention of a module's four COM-style entry points: stdcall on 32-bit
// Windows, as COM's are, and the platform's own elsewhere.
#ifdef _WIN32
#define QUIRE_MODULE_CALL __stdcall
#else
#define QUIRE_MODULE_CALL
#endif
