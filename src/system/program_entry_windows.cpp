#include "system/program_entry.h"

#include <array>

#include "system/paths_windows.h"
#include "system/stop_signals.h"

namespace {

// A command line holds 32767 UTF-16 units at most: in UTF-8 three bytes
// each at most, and a zero after each argument, which takes two units of
// the line at least (itself and a space).
constexpr std::size_t COMMAND_LINE_UNITS = 32767;
constexpr std::size_t ARGUMENT_BYTES = 3 * COMMAND_LINE_UNITS + COMMAND_LINE_UNITS;
constexpr std::size_t MOST_ARGUMENTS = COMMAND_LINE_UNITS / 2 + 1;

} // namespace

// Built with -municode: the arguments come as the system holds them.
int wmain(int argc, wchar_t** argv)
{
    set_signal_actions();
    // Static, as the programs' other buffers: nothing is allocated.
    static std::array<char, ARGUMENT_BYTES> text;
    static std::array<char*, MOST_ARGUMENTS + 1> arguments;
    if (argc < 0 || static_cast<std::size_t>(argc) > MOST_ARGUMENTS)
        return 1;
    std::size_t used = 0;
    for (int i = 0; i < argc; ++i) {
        char* const start = text.data() + used;
        const std::size_t length = wide_to_utf8(argv[i], start, text.size() - used);
        if (length == WIDE_TEXT_TOO_LONG)
            return 1;
        arguments[static_cast<std::size_t>(i)] = start;
        used += length + 1;
    }
    arguments[static_cast<std::size_t>(argc)] = nullptr;
    return program_main(argc, arguments.data());
}
