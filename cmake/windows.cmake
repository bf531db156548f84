# Settings of the Windows build, included by the top-level CMakeLists.txt.

# Test programs run under Wine in a private 32-bit prefix inside the build folder.
set(QUIRE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run ${QUIRE_WINEPREFIX})

# Everything the add-in needs is inside its DLL or in Windows itself: the compiler's runtime
# is linked in, and 32-bit stdcall exports are named by .def files.
add_link_options(-static-libgcc -static-libstdc++ -static -Wl,--enable-stdcall-fixup)
# Windows XP SP3 is the oldest system the DLL runs on: its API level hides every later call
# from the headers, so that using one fails at compile time.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0501 WINVER=0x0501
                        NTDDI_VERSION=0x05010300)

# 32-bit mingw-w64 unwinds with DWARF tables, and an exception that leaves a function from the
# cold part GCC splits off it (the clean-up of a refused Name write in the model, for one) ends
# the process in std::terminate instead of reaching its handler: in the DLL, the IDE's process.
# Every function is kept in one piece.
add_compile_options(-fno-reorder-blocks-and-partition)

# The resource generator runs on the build machine: it is built there with the native
# compiler, not cross-compiled.
set(QUIRE_NATIVE_CXX c++ CACHE STRING "Native C++ compiler for build-time tools")

# GoogleTest from Debian's sources, cross-compiled with the rest.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
