// The straightforward converter, kept only as the benchmark's baseline: one
// fscanf per record, one printf per diagnostic line, one fprintf per cell.
// It has none of the real program's checks of the input.

#include <cstdint>
#include <cstdio>

int main()
{
    std::printf("bonjour\n");
    std::FILE* input = std::fopen("tableau.txt", "r+");
    if (input == nullptr) {
        std::printf("erreur");
        return 1;
    }
    std::FILE* output = std::fopen("out_x.txt", "w+");
    if (output == nullptr) {
        std::printf("erreur2");
        return 1;
    }
    static int table[64][127];
    for (auto& row : table)
        for (int& cell : row)
            cell = 999;
    int a, b, x, y;
    int index = 0;
    // Stops at anything but a complete record, so that it cannot hang.
    while (std::fscanf(input, "%d\t%d\t%d\t%d", &a, &b, &x, &y) == 4) {
        if (std::int64_t{a} + b > 128) {
            if (x != 0 || y != 0)
                std::printf("%d   a:%d, b:%d, x:%d, y:%d\n", index, a, b, x, y);
        } else if (a >= 1 && b >= 1) {
            if (b <= 64)
                table[b - 1][a - 1] = y;
            else
                table[128 - b][127 - a] = y;
        }
        ++index;
    }
    std::fclose(input);
    std::fprintf(output, "{");
    for (auto& row : table) {
        std::fprintf(output, "{");
        for (int column = 0; column < 126; ++column)
            std::fprintf(output, "%d,", row[column]);
        std::fprintf(output, "%d},\n", row[126]);
    }
    std::fprintf(output, "\b};");
    std::fclose(output);
    return 0;
}
