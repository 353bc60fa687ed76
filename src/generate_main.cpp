// tableau2c-generate INPUT OUTPUT: the converter's table for build tools.

#include <unistd.h>

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view USAGE = "usage: tableau2c-generate INPUT OUTPUT\n";

bool put(int descriptor, std::string_view text)
{
    return write(descriptor, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
        return put(STDOUT_FILENO, "tableau2c-generate 1.1.0\n") ? 0 : 1;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
        return put(STDOUT_FILENO, USAGE) ? 0 : 1;
    put(STDERR_FILENO, USAGE);
    return 2;
}
