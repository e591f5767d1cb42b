// The engine's name, version and author, and the build's platform text: the
// one place every banner, identification and feature line takes them from.
#pragma once

namespace version {

constexpr const char* ENGINE_NAME = "Vaskor";
constexpr const char* NUMBER = "1.7";
constexpr const char* AUTHOR = "Orlemund";
// The 64-bit program without the population-count instruction, named by the
// popcnt program when the processor lacks the instruction.
#if defined(_WIN32)
constexpr const char* PLAIN_64_PROGRAM = "vaskor-17-windows-64.exe";
#else
constexpr const char* PLAIN_64_PROGRAM = "vaskor-17-linux-64.exe";
#endif

#if defined(__EMSCRIPTEN__)
constexpr const char* PLATFORM = "wasm";
#elif defined(__i386__)
constexpr const char* PLATFORM = "32 bits";
#else
constexpr const char* PLATFORM = "64 bits";
#endif

}  // namespace version
