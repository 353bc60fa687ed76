#pragma once

#include <string_view>

// GCC's colours for the generator's diagnostics (tableau2c-generate(1),
// "Colour"), as gcc -fdiagnostics-color=always prints them: the place in
// bold, each kind in its colour, each closed by the same sequence.
inline constexpr std::string_view COLOR_PLACE = "\x1b[01m\x1b[K";
inline constexpr std::string_view COLOR_END = "\x1b[m\x1b[K";
inline constexpr std::string_view COLOR_ERROR = "\x1b[01;31m\x1b[K";
inline constexpr std::string_view COLOR_WARNING = "\x1b[01;35m\x1b[K";
inline constexpr std::string_view COLOR_NOTE = "\x1b[01;36m\x1b[K";
