// The floor of the full-table job: only the work no converter can avoid.
// It prints the greeting, reads tableau.txt to its end through one buffer
// of 128 KiB, and writes BYTES bytes (as many as the converter's out_x.txt)
// to out_x.txt with one fwrite.  The converter's time over this one's is
// what its own work costs.
//
//   floor BYTES

#include <array>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    static std::array<char, std::size_t{1} << 17> buffer;
    const long long bytes = argc == 2 ? std::atoll(argv[1]) : -1;
    if (bytes < 0 || static_cast<unsigned long long>(bytes) > buffer.size()) {
        std::fputs("usage: floor BYTES (at most 131072)\n", stderr);
        return 2;
    }
    std::fputs("bonjour\n", stdout);
    std::FILE* input = std::fopen("tableau.txt", "r");
    if (input == nullptr)
        return 1;
    while (std::fread(buffer.data(), 1, buffer.size(), input) == buffer.size()) {
    }
    std::fclose(input);
    std::FILE* output = std::fopen("out_x.txt", "w");
    if (output == nullptr)
        return 1;
    // The bytes are whatever the buffer holds: only their number matters.
    std::fwrite(buffer.data(), 1, static_cast<std::size_t>(bytes), output);
    return std::fclose(output) == 0 && std::fclose(stdout) == 0 ? 0 : 1;
}
