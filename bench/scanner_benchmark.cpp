// The record scanner alone, on each of its paths, against one fscanf per
// record, on the same bytes held in memory (so that neither waits on the
// disk).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "record_scanner.h"

namespace {

// 100,000 tab-separated records, a mix like the benchmark's: most stored,
// some beyond the triangle with zeros, the rest beyond with data.  With
// every_record_printed, every record is beyond the triangle with data, as in
// the diagnostic-heavy input.
std::string table_text(bool every_record_printed)
{
    std::mt19937 random(12345);
    std::string out;
    for (int i = 0; i < 100000; ++i) {
        const unsigned kind = every_record_printed ? 9 : random() % 10;
        const int a = kind < 7 ? 1 + static_cast<int>(random() % 64) : 65 + static_cast<int>(random() % 200);
        const int b = kind < 7 ? 1 + static_cast<int>(random() % 64) : 65 + static_cast<int>(random() % 200);
        const int x = kind == 8 ? 0 : static_cast<int>(random() % 1000);
        const int y = kind == 8 ? 0 : static_cast<int>(random() % 200000) - 100000;
        out += std::to_string(a) + '\t' + std::to_string(b) + '\t' + std::to_string(x) + '\t' + std::to_string(y) +
               '\n';
    }
    return out;
}

// Arguments: the scan path, and whether every record is printed.
void scan_with_record_scanner(benchmark::State& state)
{
    const auto path = static_cast<scan_path>(state.range(0));
    if (!scan_path_supported(path)) {
        state.SkipWithError("this processor lacks the path's instructions");
        return;
    }
    static record_scanner scanner;
    std::string text = table_text(state.range(1) != 0);
    std::int64_t sum = 0;
    for (auto _ : state) {
        std::FILE* input = fmemopen(text.data(), text.size(), "r");
        record_scanner_start(scanner, input, path);
        record r;
        while (read_record(scanner, r) == SCAN_RECORD)
            sum += r.y;
        std::fclose(input);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void scan_with_fscanf(benchmark::State& state)
{
    std::string text = table_text(false);
    std::int64_t sum = 0;
    for (auto _ : state) {
        std::FILE* input = fmemopen(text.data(), text.size(), "r");
        int a, b, x, y;
        while (std::fscanf(input, "%d\t%d\t%d\t%d", &a, &b, &x, &y) == 4)
            sum += y;
        std::fclose(input);
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

} // namespace

BENCHMARK(scan_with_record_scanner)
    ->ArgNames({"path", "printed"})
    ->ArgsProduct({{SCAN_PATH_SCALAR, SCAN_PATH_AVX2, SCAN_PATH_AVX512}, {0, 1}});
BENCHMARK(scan_with_fscanf);
BENCHMARK_MAIN();
