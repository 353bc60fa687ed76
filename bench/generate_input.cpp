// Writes a benchmark input of N records to standard output.
//
//   generate_input RECORDS LAYOUT MIX
//
// LAYOUT: tabs (a tab between numbers, \n after a record), blanks (one space
// between numbers), crlf (tabs, \r\n after a record).
// MIX: mixed (70% stored, 20% beyond the triangle with x = y = 0, 10% beyond
// with data), diagnostic (every record beyond the triangle with data, so
// every one is printed), table (each of the 8,128 keys of the triangle once,
// in a shuffled order, with y of every width from 1 to 10 digits and of
// both signs: the converter's real job; beyond 8,128 records the keys come
// again in a new order).
// The same arguments always give the same bytes.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

struct key {
    int a;
    int b;
};

// A value of 1 to 10 digits, as likely as each other, of either sign; the
// 10-digit ones keep to the 32-bit range, -2147483648..2147483647.
int value_of_any_width(std::mt19937& random)
{
    const int digits = 1 + static_cast<int>(random() % 10);
    const bool negative = random() % 2 == 0;
    if (digits == 10) {
        // The ten-digit values below 2^31, and 2^31 itself when negative.
        const unsigned long count = negative ? 1147483649UL : 1147483648UL;
        const long long magnitude = 1000000000LL + static_cast<long long>(random() % count);
        return static_cast<int>(negative ? -magnitude : magnitude);
    }
    long long low = 1;
    for (int i = 1; i < digits; ++i)
        low *= 10;
    const long long magnitude = digits == 1 ? random() % 10 : low + random() % (9 * low);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: generate_input RECORDS tabs|blanks|crlf mixed|diagnostic|table\n", stderr);
        return 2;
    }
    const long long records = std::atoll(argv[1]);
    const bool blanks = std::strcmp(argv[2], "blanks") == 0;
    const bool crlf = std::strcmp(argv[2], "crlf") == 0;
    const bool diagnostic = std::strcmp(argv[3], "diagnostic") == 0;
    const bool table = std::strcmp(argv[3], "table") == 0;
    const char* separator = blanks ? " " : "\t";
    const char* line_end = crlf ? "\r\n" : "\n";

    std::mt19937 random(12345);
    // The keys of the triangle a >= 1, b >= 1, a + b <= 128.
    static std::array<key, 8128> keys;
    std::size_t next_key = keys.size();
    for (long long i = 0; i < records; ++i) {
        int a, b, x, y;
        if (table) {
            if (next_key == keys.size()) {
                std::size_t k = 0;
                for (int kb = 1; kb <= 127; ++kb)
                    for (int ka = 1; ka + kb <= 128; ++ka)
                        keys[k++] = {ka, kb};
                std::shuffle(keys.begin(), keys.end(), random);
                next_key = 0;
            }
            a = keys[next_key].a;
            b = keys[next_key].b;
            ++next_key;
            x = static_cast<int>(random() % 1000);
            y = value_of_any_width(random);
            std::printf("%d%s%d%s%d%s%d%s", a, separator, b, separator, x, separator, y, line_end);
            continue;
        }
        const unsigned kind = diagnostic ? 9 : random() % 10;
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
