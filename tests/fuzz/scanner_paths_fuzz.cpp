// libFuzzer target: the vector paths of the record scanner against the
// scalar path and the plain reference, on every input: the same records, and
// the same fault on the same line in the same words, read a record at a
// time and in batches.  Each path this build has and the processor runs is
// checked; with none but the scalar one, the target stops.

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "record_scanner.h"
#include "reference.h"
#include "text_descriptor.h"

namespace {

struct scanned {
    std::vector<std::array<std::int64_t, 4>> records;
    bool faulted;
    std::int64_t fault_line;
    std::string message;
};

scanned scan(std::string& text, code_path path, bool in_batches)
{
    static record_scanner scanner;
    const int input = test_files::descriptor_holding(text);
    record_scanner_start(scanner, input, path);
    scanned result{};
    scan_status status;
    if (in_batches) {
        const record* records;
        std::size_t count;
        while ((status = read_records(scanner, records, count)) == SCAN_RECORD)
            for (std::size_t i = 0; i < count; ++i)
                result.records.push_back({records[i].a, records[i].b, records[i].x, records[i].y});
    } else {
        record r;
        while ((status = read_record(scanner, r)) == SCAN_RECORD)
            result.records.push_back({r.a, r.b, r.x, r.y});
    }
    close(input);
    result.faulted = status == SCAN_FAULT;
    if (result.faulted) {
        std::array<char, FAULT_TEXT_BYTES> words;
        result.message.assign(words.data(), describe_fault(scanner, words));
        result.fault_line = scanner.fault_line;
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    if (fastest_code_path() == PATH_SCALAR) {
        std::fputs("scanner_paths_fuzz: SKIPPED: this processor has no vector path\n", stderr);
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The vector path reads only from sixteen bytes into the buffer and where
    // 65 bytes lie ahead: most inputs come after plain records, some near
    // the first fill's edge, some as they are.
    // The padding to the edge is rare, as it slows each run down.
    std::string text;
    const unsigned choice = size > 0 ? data[0] % 16 : 0;
    if (choice == 1)
        text.assign(SCAN_START_FILL_BYTES - 100 - data[0], data[0] % 32 == 1 ? ' ' : '\n');
    else if (choice != 0)
        for (unsigned i = 0; i < 2 * choice; ++i)
            text += "12 -345 +6 7890\n";
    text.append(reinterpret_cast<const char*>(data), size);

    const reference::outcome expected = reference::scan(text);
    for (const code_path path : {PATH_SCALAR, PATH_AVX2, PATH_NEON}) {
        if (!code_path_supported(path))
            continue;
        for (const bool in_batches : {false, true}) {
            const scanned s = scan(text, path, in_batches);
            if (s.records != expected.records || s.faulted != expected.faulted)
                std::abort();
            if (expected.faulted && (s.fault_line != expected.fault_line || s.message != expected.message))
                std::abort();
        }
    }
    return 0;
}
