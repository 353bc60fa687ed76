#include "record_scanner.h"

#include <bit>
#include <cstring>

// The digit parser reads eight bytes as one little-endian word, the first
// byte of the text in the lowest byte of the word.
static_assert(std::endian::native == std::endian::little);

namespace {

bool is_space(unsigned char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool is_digit(unsigned char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the input.  fread returns short only at the end of the input or on an
// error, so one call is enough.
void refill(record_scanner& s)
{
    const std::size_t kept = s.end - s.position;
    std::memmove(s.buffer.data(), s.buffer.data() + s.position, kept);
    s.position = 0;
    s.end = kept;
    if (!s.input_ended) {
        const std::size_t wanted = SCAN_BUFFER_BYTES - kept;
        const std::size_t got = std::fread(s.buffer.data() + kept, 1, wanted, s.input);
        s.end += got;
        if (got < wanted) {
            s.input_ended = true;
            s.read_failed = std::ferror(s.input) != 0;
        }
    }
    // Stale digits past the data would otherwise be parsed as part of the
    // last number.
    std::memset(s.buffer.data() + s.end, 0, SCAN_SLACK_BYTES);
}

// Whether at least count unread bytes are in the buffer, reading more when
// fewer are.  False means the input ends sooner.
bool available(record_scanner& s, std::size_t count)
{
    if (s.end - s.position >= count)
        return true;
    if (!s.input_ended)
        refill(s);
    return s.end - s.position >= count;
}

bool set_fault(record_scanner& s, scan_fault fault, std::int64_t line)
{
    s.fault = fault;
    s.fault_line = line;
    return false;
}

// Skips white space, counting line feeds.  False at the end of the input.
bool skip_space(record_scanner& s)
{
    for (;;) {
        while (s.position < s.end) {
            const unsigned char c = s.buffer[s.position];
            if (!is_space(c))
                return true;
            s.line += c == '\n';
            ++s.position;
        }
        if (s.input_ended)
            return false;
        refill(s);
    }
}

// Eight-digits-in-a-word, after fast_float.  word holds the text of up to
// eight digits, the first in its lowest byte; returns how many of its bytes,
// from the lowest, are digits (0 to 8) and their value.
struct digit_run {
    int count;
    std::uint64_t value;
};

digit_run parse_digit_word(std::uint64_t word)
{
    // A byte is a digit when it is 0x30..0x39.  Adding 0x46 sets the high
    // bit of a byte above 0x39; subtracting 0x30 sets it (by wrapping) for
    // a byte below 0x30, and for a byte 0xB0 or above.  Carries and borrows
    // cross into higher bytes only from a non-digit byte, so the lowest
    // flagged byte is exactly the first non-digit.
    const std::uint64_t flags =
        ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
    const int count = std::countr_zero(flags) / 8;
    if (count == 0)
        return {0, 0};

    // The digits' values, moved to the top of the word so that the missing
    // leading digits read as zeros.
    std::uint64_t digits = (word - 0x3030303030303030) << (8 * (8 - count));
    // Byte k becomes 10 * d[k] + d[k+1]: pairs of digits, each below 100, in
    // bytes 0, 2, 4 and 6 (no byte overflows, as 10 * 9 + 9 < 256).
    digits = digits * 10 + (digits >> 8);
    // Pairs p0 (bytes 0) and p2 (byte 4) times 100 and 10^6 << 32, plus p1
    // (byte 2) and p3 (byte 6) times 1 and 10^4 << 32, leave
    // 10^6 p0 + 10^4 p1 + 100 p2 + p3 in the upper 32 bits; the lower half
    // holds 100 p0 + p1, which cannot carry into it.
    constexpr std::uint64_t PAIR_MASK = 0x000000FF000000FF;
    constexpr std::uint64_t HIGH_PAIRS = 100 + (1000000ULL << 32);
    constexpr std::uint64_t LOW_PAIRS = 1 + (10000ULL << 32);
    const std::uint64_t value =
        ((digits & PAIR_MASK) * HIGH_PAIRS + ((digits >> 16) & PAIR_MASK) * LOW_PAIRS) >> 32;
    return {count, value};
}

std::uint64_t load_word(const unsigned char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Reads the number that begins at the current position, which is not
// white space.
bool scan_number(record_scanner& s, std::int32_t& value)
{
    const std::int64_t line = s.line;
    const unsigned char first = s.buffer[s.position];
    const bool negative = first == '-';
    if (first == '-' || first == '+') {
        ++s.position;
        if (!available(s, 1) || !is_digit(s.buffer[s.position])) {
            if (s.read_failed && s.position == s.end)
                return set_fault(s, FAULT_READ_ERROR, line);
            s.fault_byte = first;
            return set_fault(s, FAULT_SIGN_WITHOUT_DIGIT, line);
        }
    } else if (!is_digit(first)) {
        s.fault_byte = first;
        return set_fault(s, FAULT_UNEXPECTED_BYTE, line);
    }

    // Leading zeros change nothing and may run on for any length.  The zero
    // byte after the data stops the inner loop.
    for (;;) {
        while (s.buffer[s.position] == '0')
            ++s.position;
        if (s.position < s.end || !available(s, 1))
            break;
    }

    // A value in range has at most ten significant digits; sixteen bytes in
    // the buffer (or the end of the input) show whether there are more.
    available(s, 16);
    const digit_run high = parse_digit_word(load_word(&s.buffer[s.position]));
    std::uint64_t magnitude = high.value;
    int count = high.count;
    if (count == 8) {
        const digit_run low = parse_digit_word(load_word(&s.buffer[s.position + 8]));
        if (low.count > 2)
            return set_fault(s, FAULT_OUT_OF_RANGE, line);
        magnitude = magnitude * (low.count == 2 ? 100 : low.count == 1 ? 10 : 1) + low.value;
        count += low.count;
    }
    s.position += static_cast<std::size_t>(count);
    // A failed read may have cut the number short.
    if (s.read_failed && s.position == s.end)
        return set_fault(s, FAULT_READ_ERROR, line);

    const std::uint64_t limit = negative ? 2147483648U : 2147483647U;
    if (magnitude > limit)
        return set_fault(s, FAULT_OUT_OF_RANGE, line);
    // Negated in 64 bits: -2147483648 has no positive 32-bit counterpart.
    const std::int64_t signed_value = negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude);
    value = static_cast<std::int32_t>(signed_value);
    return true;
}

} // namespace

void record_scanner_start(record_scanner& scanner, std::FILE* input)
{
    scanner.input = input;
    scanner.position = 0;
    scanner.end = 0;
    scanner.input_ended = false;
    scanner.read_failed = false;
    scanner.line = 1;
    scanner.fault = FAULT_NONE;
    scanner.fault_line = 0;
    scanner.fault_byte = 0;
    scanner.fault_numbers = 0;
    std::memset(scanner.buffer.data(), 0, SCAN_SLACK_BYTES);
}

scan_status read_record(record_scanner& scanner, record& current)
{
    if (scanner.fault != FAULT_NONE)
        return SCAN_FAULT;
    std::array<std::int32_t, 4> fields;
    std::int64_t first_line = 0;
    for (int i = 0; i < 4; ++i) {
        if (!skip_space(scanner)) {
            if (scanner.read_failed) {
                set_fault(scanner, FAULT_READ_ERROR, scanner.line);
                return SCAN_FAULT;
            }
            if (i == 0)
                return SCAN_END;
            scanner.fault_numbers = i;
            set_fault(scanner, FAULT_INCOMPLETE_RECORD, first_line);
            return SCAN_FAULT;
        }
        if (i == 0)
            first_line = scanner.line;
        if (!scan_number(scanner, fields[i]))
            return SCAN_FAULT;
    }
    current = {fields[0], fields[1], fields[2], fields[3]};
    return SCAN_RECORD;
}

std::size_t describe_fault(const record_scanner& scanner, std::array<char, FAULT_TEXT_BYTES>& text)
{
    const unsigned char c = scanner.fault_byte;
    int length = 0;
    switch (scanner.fault) {
    case FAULT_NONE:
        break;
    case FAULT_UNEXPECTED_BYTE:
        // A byte that would not show, or would garble the terminal, is named
        // by its code.
        if (c > ' ' && c < 0x7F)
            length = std::snprintf(text.data(), text.size(), "expected a number, found '%c'", c);
        else
            length = std::snprintf(text.data(), text.size(), "expected a number, found byte 0x%02X", c);
        break;
    case FAULT_SIGN_WITHOUT_DIGIT:
        length = std::snprintf(text.data(), text.size(), "expected a digit after '%c'", c);
        break;
    case FAULT_OUT_OF_RANGE:
        length = std::snprintf(text.data(), text.size(), "number out of range");
        break;
    case FAULT_INCOMPLETE_RECORD:
        length = std::snprintf(text.data(), text.size(), "incomplete record: %d of 4 numbers",
                               scanner.fault_numbers);
        break;
    case FAULT_READ_ERROR:
        length = std::snprintf(text.data(), text.size(), "read error");
        break;
    }
    return length > 0 ? static_cast<std::size_t>(length) : 0;
}
