// libFuzzer target: the whole run on each input, as the program takes it:
// in a directory of its own, tableau.txt holds the input and out_x.txt an
// old table; the files are opened, out_x.txt emptied and locked, the table
// held and written and the files closed by the program's own calls.
// Checked against the plain reference: the exit status, every message, and
// the exact text of out_x.txt (the table after a complete run, nothing
// after a fault, and nothing from its open on).  Every descriptor and the
// signal mask are as they were after each run.  The run reads on the
// fastest path this processor runs.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "converter/conversion_run.h"
#include "reference.h"
#include "text_descriptor.h"

namespace {

namespace fs = std::filesystem;

const std::string OLD_OUTPUT = "old table\n";

// The directory of the runs, made once and removed at exit.
fs::path run_directory;

void remove_run_directory()
{
    std::error_code ignored;
    fs::remove_all(run_directory, ignored);
}

int open_run_directory()
{
    if (run_directory.empty()) {
        std::string pattern = (fs::temp_directory_path() / "tableau2c-run-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        run_directory = pattern;
        std::atexit(remove_run_directory);
    }
    const int directory = open(run_directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0)
        std::abort();
    return directory;
}

void write_file(const char* name, const std::string& text)
{
    const int descriptor = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0 || write(descriptor, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
        close(descriptor) != 0)
        std::abort();
}

std::string read_file(const char* name)
{
    const int descriptor = open(name, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        std::abort();
    const std::string text = test_files::text_of(descriptor);
    close(descriptor);
    return text;
}

// The lowest free descriptor: the same before and after a run that closes
// everything it opened.
int lowest_free_descriptor()
{
    const int descriptor = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        std::abort();
    close(descriptor);
    return descriptor;
}

// The kernel's signal mask, all 64 signals of it.
std::uint64_t signal_mask()
{
    std::uint64_t mask = 0;
    if (syscall(SYS_rt_sigprocmask, SIG_BLOCK, nullptr, &mask, sizeof mask) != 0)
        std::abort();
    return mask;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The run's files are named relative to the working directory, which is
    // the fuzzer's own again after the run: its corpus may be named so.
    const int previous_directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int directory = open_run_directory();
    if (previous_directory < 0 || fchdir(directory) != 0)
        std::abort();
    write_file("tableau.txt", text);
    write_file("out_x.txt", OLD_OUTPUT);
    const int free_before = lowest_free_descriptor();
    const std::uint64_t mask_before = signal_mask();

    const int message_file = test_files::empty_descriptor();
    static converter_storage storage;
    message_buffer& messages = storage.messages;
    const path_operations path = operations_of_path(fastest_code_path());
    message_buffer_start(messages, message_file, path.record_fields);
    converter_files files{};
    if (!open_files(files, messages))
        std::abort();
    // Emptied at its open, before a record is read.
    struct stat opened;
    if (stat("out_x.txt", &opened) != 0 || opened.st_size != 0)
        std::abort();
    const int status = convert_table(files, storage, path);
    flush_messages(messages);
    if (messages.failed)
        std::abort();
    const std::string produced_messages = test_files::text_of(message_file);
    close(message_file);
    if (lowest_free_descriptor() != free_before || signal_mask() != mask_before)
        std::abort();
    const std::string produced_output = read_file("out_x.txt");
    if (read_file("tableau.txt") != text)
        std::abort();
    if (fchdir(previous_directory) != 0)
        std::abort();
    close(previous_directory);
    close(directory);

    const reference::outcome expected = reference::scan(text);
    std::string expected_messages = reference::diagnostics(expected.records);
    if (expected.faulted) {
        expected_messages +=
            "tableau.txt:" + std::to_string(expected.fault_line) + ": " + expected.message + "\nerreur";
        if (status != 1 || !produced_output.empty())
            std::abort();
    } else if (status != 0 || produced_output != reference::initializer(reference::fill(expected.records))) {
        std::abort();
    }
    if (produced_messages != expected_messages)
        std::abort();
    return 0;
}
