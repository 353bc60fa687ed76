#include "converter/conversion_run.h"

#include <string_view>

#include "conversion/read_table.h"
#include "messages/messages.h"
#include "system/files.h"

bool open_files(converter_files& files, message_buffer& messages)
{
    files.input = open_input();
    if (files.input.descriptor < 0) {
        append_message(messages, INPUT_FAILURE);
        return false;
    }
    // Opened only once the input is, so a run without input leaves an old
    // out_x.txt alone.  The input, opened for reading only in effect, is
    // left to the end of the process when the output fails.
    // Opened again for as long as another run has put a new file under the
    // name while this one waited for the lock.
    for (;;) {
        files.output = open_output(files.input);
        if (files.output.descriptor >= 0 && files.output.must_wait)
            flush_messages(messages);
        const output_emptied emptied =
            files.output.descriptor < 0 ? OUTPUT_FAILED : empty_output(files.output);
        if (emptied == OUTPUT_EMPTIED)
            return true;
        if (emptied == OUTPUT_FAILED) {
            append_message(messages, OUTPUT_FAILURE);
            return false;
        }
    }
}

int convert_table(converter_files& files, converter_storage& storage, const path_operations& path)
{
    message_buffer& messages = storage.messages;
    packed_table& table = storage.table;
    record_scanner& scanner = storage.scanner;
    // "INDEX   a:A, b:B, x:X, y:Y" for each record reported, and
    // "tableau.txt:LINE: MESSAGE" for a fault.
    const input_fault fault =
        read_table(scanner, path, files.input.descriptor, table, [&messages](std::size_t, std::int64_t index, const record& r) {
            append_diagnostic_line(messages, index, r);
        });
    const bool complete = fault.kind == FAULT_NONE;
    if (!complete)
        append_converter_fault(messages, CONVERTER_INPUT_NAME, fault);
    // Nothing was written to the input, so closing it cannot lose data.
    close_descriptor(files.input.descriptor);
    if (!complete) {
        // A partial table must never pass for a good one: the output is
        // closed empty.
        close_output(files.output, TABLE_CUT_SHORT);
        append_message(messages, INPUT_FAILURE);
        return 1;
    }
    // What the user is told comes before a table that may take a while to
    // reach its reader (a FIFO); a short run writes its messages in one go
    // all the same.
    flush_messages(messages);
    const std::string_view text = write_initializer(table, ENDING_BACKSPACE, storage.text);
    // From the table's first byte to the close, a stop signal waits.
    hold_output(files.output);
    const bool written = write_all(files.output.descriptor, text.data(), text.size()) == 0;
    // Left empty unless the whole table reached it.
    const bool closed = close_output(files.output, written ? TABLE_WHOLE : TABLE_CUT_SHORT);
    if (!written || !closed) {
        append_message(messages, OUTPUT_FAILURE);
        return 1;
    }
    return 0;
}
