#pragma once
// Symbol visibility for the shared platform library: the rest is built with hidden visibility.
// On Windows the platform is linked into each module that uses it, so nothing is exported.
#ifdef _WIN32
#define QUIRE_PLATFORM_API
#else
#define QUIRE_PLATFORM_API __attribute__((visibility("default")))
#endif
