// Writes a benchmark input of N records to standard output.
//
//   generate_input RECORDS LAYOUT MIX
//
// LAYOUT: tabs (a tab between numbers, \n after a record), blanks (one space
// between numbers), crlf (tabs, \r\n after a record).
// MIX: mixed (70% stored, 20% beyond the triangle with x = y = 0, 10% beyond
// with data), diagnostic (every record beyond the triangle with data, so
// every one is printed).
// The same arguments always give the same bytes.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: generate_input RECORDS tabs|blanks|crlf mixed|diagnostic\n", stderr);
        return 2;
    }
    const long long records = std::atoll(argv[1]);
    const bool blanks = std::strcmp(argv[2], "blanks") == 0;
    const bool crlf = std::strcmp(argv[2], "crlf") == 0;
    const bool diagnostic = std::strcmp(argv[3], "diagnostic") == 0;
    const char* separator = blanks ? " " : "\t";
    const char* line_end = crlf ? "\r\n" : "\n";

    std::mt19937 random(12345);
    for (long long i = 0; i < records; ++i) {
        const unsigned kind = diagnostic ? 9 : random() % 10;
        int a, b, x, y;
        if (kind < 7) { // stored
            a = 1 + static_cast<int>(random() % 127);
            b = 1 + static_cast<int>(random() % static_cast<unsigned>(128 - a));
            x = static_cast<int>(random() % 1000);
            y = static_cast<int>(random() % 200000) - 100000;
        } else { // beyond the triangle
            a = 65 + static_cast<int>(random() % 200);
            b = 65 + static_cast<int>(random() % 200);
            x = kind == 9 ? static_cast<int>(random() % 1000) : 0;
            y = kind == 9 ? static_cast<int>(random() % 200000) - 100000 : 0;
        }
        std::printf("%d%s%d%s%d%s%d%s", a, separator, b, separator, x, separator, y, line_end);
    }
    return std::fclose(stdout) == 0 ? 0 : 1;
}
