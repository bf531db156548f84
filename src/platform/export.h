#pragma once
// Symbol visibility for the shared platform library: the rest is built with hidden visibility.
#define QUIRE_PLATFORM_API __attribute__((visibility("default")))
