// The record scanner alone, on each of its paths, against one fscanf per
// record, on the same bytes held in memory (so that neither waits on the
// disk).

#include <benchmark/benchmark.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "scanner/record_scanner.h"
#include "vector/code_path.h"

namespace {

// The texts: 100,000 tab-separated records.
enum text_kind {
    MIXED,      // like the benchmark's: most stored, some beyond the triangle with zeros, the rest with data
    PRINTED,    // every record beyond the triangle with data, as in the diagnostic-heavy input
    ALL_WIDTHS, // y of every width from 1 to 10 digits and both signs, as in the full table
};

std::string table_text(text_kind text)
{
    std::mt19937 random(12345);
    std::string out;
    for (int i = 0; i < 100000; ++i) {
        const unsigned kind = text == PRINTED ? 9 : text == ALL_WIDTHS ? 0 : random() % 10;
        const int a = kind < 7 ? 1 + static_cast<int>(random() % 64) : 65 + static_cast<int>(random() % 200);
        const int b = kind < 7 ? 1 + static_cast<int>(random() % 64) : 65 + static_cast<int>(random() % 200);
        const int x = kind == 8 ? 0 : static_cast<int>(random() % 1000);
        int y = kind == 8 ? 0 : static_cast<int>(random() % 200000) - 100000;
        if (text == ALL_WIDTHS) {
            // A width of 1 to 10 digits: 10^(w-1) to 10^w - 1 (0 to 9 for
            // one digit), cut to the 32-bit range, with either sign.
            const unsigned width = 1 + random() % 10;
            std::int64_t lowest = 1;
            for (unsigned k = 1; k < width; ++k)
                lowest *= 10;
            const std::int64_t span = width == 1 ? 10 : 9 * lowest;
            const std::int64_t magnitude =
                std::min<std::int64_t>((width == 1 ? 0 : lowest) + static_cast<std::int64_t>(random()) % span,
                                       2147483647);
            y = static_cast<int>(random() % 2 != 0 ? -magnitude : magnitude);
        }
        out += std::to_string(a) + '\t' + std::to_string(b) + '\t' + std::to_string(x) + '\t' + std::to_string(y) +
               '\n';
    }
    return out;
}

// Arguments: the scan path, and the kind of text.
void scan_with_record_scanner(benchmark::State& state)
{
    const auto path = static_cast<code_path>(state.range(0));
    if (!code_path_supported(path)) {
        state.SkipWithError("this processor lacks the path's instructions");
        return;
    }
    state.SetLabel(code_path_name(path));
    static record_scanner scanner;
    std::string text = table_text(static_cast<text_kind>(state.range(1)));
    std::int64_t sum = 0;
    // The scanner reads a descriptor: an unnamed file in memory, read from
    // its start each time.
    const int input = memfd_create("table", MFD_CLOEXEC);
    if (input < 0 || write(input, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        state.SkipWithError("no file in memory for the text");
        return;
    }
    for (auto _ : state) {
        lseek(input, 0, SEEK_SET);
        record_scanner_start(scanner, input, operations_of_path(path).scanner);
        const record* records;
        std::size_t count;
        while (read_batch(scanner, records, count) == SCAN_RECORD)
            for (std::size_t i = 0; i < count; ++i)
                sum += records[i].y;
    }
    close(input);
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void scan_with_fscanf(benchmark::State& state)
{
    std::string text = table_text(MIXED);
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

// Every path of the build.
std::vector<std::int64_t> build_code_paths()
{
    return {BUILD_CODE_PATHS.begin(), BUILD_CODE_PATHS.end()};
}

BENCHMARK(scan_with_record_scanner)
    ->ArgNames({"path", "text"})
    ->ArgsProduct({build_code_paths(), {MIXED, PRINTED, ALL_WIDTHS}});
BENCHMARK(scan_with_fscanf);
BENCHMARK_MAIN();
