#include "record_scanner.h"

#include <bit>
#include <cstring>

// The digit parser reads eight bytes as one little-endian word, the first
// byte of the text in the lowest byte of the word.
static_assert(std::endian::native == std::endian::little);

// The hot path (white space, a short number) is forced inline into
// read_record and everything rare is kept out of line, so that the code
// for one record stays small and straight.

namespace {

// Space, \t, \n, \v, \f and \r; looked up, as one load beats five compares.
constexpr std::array<bool, 256> SPACE = [] {
    std::array<bool, 256> space{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        space[c] = true;
    return space;
}();

[[gnu::always_inline]] inline bool is_space(unsigned char c)
{
    return SPACE[c];
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the input.  fread returns short only at the end of the input or on an
// error, so one call is enough.
[[gnu::noinline, gnu::cold]] void refill(record_scanner& s)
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
    // The zeros after the data stop every run of digits or white space
    // there, so the loops need no bounds check; stale digits would instead
    // be parsed as part of the last number.
    std::memset(s.buffer.data() + s.end, 0, SCAN_SLACK_BYTES);
}

// Whether at least count unread bytes are in the buffer, reading more when
// fewer are.  False means the input ends sooner.
[[gnu::always_inline]] inline bool available(record_scanner& s, std::size_t count)
{
    if (s.end - s.position >= count)
        return true;
    if (!s.input_ended)
        refill(s);
    return s.end - s.position >= count;
}

[[gnu::noinline, gnu::cold]] bool set_fault(record_scanner& s, scan_fault fault, std::int64_t line)
{
    s.fault = fault;
    s.fault_line = line;
    return false;
}

// Skips white space, counting line feeds.  False at the end of the input.
[[gnu::always_inline]] inline bool skip_space(record_scanner& s)
{
    for (;;) {
        // Kept in locals: the buffer's bytes may alias the scanner's other
        // fields, which the compiler would otherwise reload every byte.
        const unsigned char* buffer = s.buffer.data();
        std::size_t position = s.position;
        std::int64_t line = s.line;
        while (is_space(buffer[position])) {
            line += buffer[position] == '\n';
            ++position;
        }
        s.position = position;
        s.line = line;
        if (position < s.end)
            return true;
        if (s.input_ended)
            return false;
        refill(s);
    }
}

// Eight-digits-in-a-word, after fast_float.  word holds the text of up to
// eight digits, the first in its lowest byte; the result is how many of its
// bytes, from the lowest, are digits (0 to 8) and their value.
struct digit_run {
    int count;
    std::uint64_t value;
};

[[gnu::always_inline]] inline digit_run parse_digit_word(std::uint64_t word)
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
    // Pairs p0 (byte 0) and p2 (byte 4) times 100 and 10^6 << 32, plus p1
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

[[gnu::always_inline]] inline std::uint64_t load_word(const unsigned char* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

constexpr std::uint64_t POWERS_OF_TEN[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// A run of sixteen digits or more, at the current position.  Only leading
// zeros can keep it in range, and they may run on for any length and across
// refills, so they are taken one at a time.  More than ten significant
// digits are out of range whatever the sign: the magnitude is then the
// largest, for the caller's range check to refuse.
[[gnu::noinline, gnu::cold]] void scan_long_digits(record_scanner& s, std::uint64_t& magnitude)
{
    for (;;) {
        while (s.buffer[s.position] == '0')
            ++s.position;
        if (s.position < s.end || !available(s, 1))
            break;
    }
    available(s, SCAN_SLACK_BYTES);
    const digit_run high = parse_digit_word(load_word(&s.buffer[s.position]));
    const digit_run low = parse_digit_word(load_word(&s.buffer[s.position + 8]));
    if (high.count == 8 && low.count > 2)
        magnitude = UINT64_MAX;
    else
        magnitude = high.count == 8 ? high.value * POWERS_OF_TEN[low.count] + low.value : high.value;
    s.position += static_cast<std::size_t>(high.count == 8 ? 8 + low.count : high.count);
}

// A number of at most fifteen digits, leading zeros included, read from two
// words without a loop; the value fits 64 bits and is range-checked once.
struct short_number {
    std::int32_t value;
    std::size_t sign;   // bytes of sign, 0 or 1
    std::size_t digits; // 0 to 16; 16 means the run may go on
    bool valid;         // 1 to 15 digits and a value in range
};

[[gnu::always_inline]] inline short_number parse_short_number(const unsigned char* text)
{
    const unsigned char first = text[0];
    const std::uint64_t negative = first == '-';
    const std::size_t sign = negative | (first == '+');
    const digit_run high = parse_digit_word(load_word(text + sign));
    std::uint64_t magnitude = high.value;
    std::size_t digits = static_cast<std::size_t>(high.count);
    if (high.count == 8) {
        const digit_run low = parse_digit_word(load_word(text + sign + 8));
        magnitude = magnitude * POWERS_OF_TEN[low.count] + low.value;
        digits += static_cast<std::size_t>(low.count);
    }
    // -2147483648 is in range, +2147483648 is not.  Negated without a
    // branch, as the sign of real data is seldom predictable: (m ^ -1) + 1
    // is -m in two's complement, (m ^ 0) + 0 is m.
    const bool valid = digits != 0 && digits < 16 && magnitude <= 2147483647 + negative;
    const std::uint64_t value = (magnitude ^ (0 - negative)) + negative;
    return {static_cast<std::int32_t>(value), sign, digits, valid};
}

// The fault of a number that has no digit where its first is due.
[[gnu::noinline, gnu::cold]] bool number_fault(record_scanner& s, unsigned char first, std::int64_t line)
{
    const bool sign = first == '-' || first == '+';
    if (sign && s.read_failed && s.position + 1 == s.end)
        return set_fault(s, FAULT_READ_ERROR, line);
    s.fault_byte = first;
    return set_fault(s, sign ? FAULT_SIGN_WITHOUT_DIGIT : FAULT_UNEXPECTED_BYTE, line);
}

// Reads the number that begins at the current position, which is not
// white space, taking care of the buffer's end and of every fault.
bool scan_number(record_scanner& s, std::int32_t& value)
{
    const std::int64_t line = s.line;
    // A sign and two words of digits then lie inside the data or its slack.
    available(s, SCAN_SLACK_BYTES);
    const unsigned char first = s.buffer[s.position];
    const short_number number = parse_short_number(&s.buffer[s.position]);
    if (number.digits == 0)
        return number_fault(s, first, line);
    bool valid = number.valid;
    value = number.value;
    if (number.digits < 16) {
        s.position += number.sign + number.digits;
    } else {
        s.position += number.sign;
        std::uint64_t magnitude = 0;
        scan_long_digits(s, magnitude);
        const bool negative = first == '-';
        valid = magnitude <= 2147483647U + negative;
        value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                                   : static_cast<std::int64_t>(magnitude));
    }
    // A failed read may have cut the number short.
    if (s.read_failed && s.position == s.end)
        return set_fault(s, FAULT_READ_ERROR, line);
    if (!valid)
        return set_fault(s, FAULT_OUT_OF_RANGE, line);
    return true;
}

// The input ended, or failed, where number index (1 to 3) of a group whose
// first number is on first_line was due.
[[gnu::noinline, gnu::cold]] bool group_cut_short(record_scanner& s, int index, std::int64_t first_line)
{
    if (s.read_failed)
        return set_fault(s, FAULT_READ_ERROR, s.line);
    s.fault_numbers = index;
    return set_fault(s, FAULT_INCOMPLETE_RECORD, first_line);
}

[[gnu::always_inline]] inline bool scan_field(record_scanner& s, std::int32_t& value, int index, std::int64_t first_line)
{
    return skip_space(s) ? scan_number(s, value) : group_cut_short(s, index, first_line);
}

[[gnu::noinline, gnu::cold]] scan_status input_done(record_scanner& s)
{
    if (!s.read_failed)
        return SCAN_END;
    set_fault(s, FAULT_READ_ERROR, s.line);
    return SCAN_FAULT;
}

// White space and one number of the quick path; valid turns false for
// anything the careful path must look at.
[[gnu::always_inline]] inline std::int32_t next_number(const unsigned char*& text, std::int64_t& line, bool& valid)
{
    // The zero byte after the data ends the white space at the latest.
    while (is_space(*text)) {
        line += *text == '\n';
        ++text;
    }
    const short_number number = parse_short_number(text);
    text += number.sign + number.digits;
    valid &= number.valid;
    return number.value;
}

// Most records lie wholly inside the buffer's data and are well formed.
// This reads such a record with one test at its end instead of one at each
// step: the zero bytes after the data stop every run of white space or
// digits at the data's end, and a record that ran into it (one that may go
// on after a refill), or anything not valid, is left untouched for the
// careful path to read again.
[[gnu::always_inline]] inline bool read_record_quickly(record_scanner& s, record& current)
{
    const unsigned char* const end = s.buffer.data() + s.end;
    const unsigned char* text = s.buffer.data() + s.position;
    std::int64_t line = s.line;
    bool valid = true;
    const std::int32_t a = next_number(text, line, valid);
    const std::int32_t b = next_number(text, line, valid);
    const std::int32_t x = next_number(text, line, valid);
    const std::int32_t y = next_number(text, line, valid);
    if (!valid || text == end)
        return false;
    s.position = static_cast<std::size_t>(text - s.buffer.data());
    s.line = line;
    current = {a, b, x, y};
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
    if (read_record_quickly(scanner, current))
        return SCAN_RECORD;
    if (!skip_space(scanner))
        return input_done(scanner);
    const std::int64_t first_line = scanner.line;
    std::int32_t a = 0, b = 0, x = 0, y = 0;
    if (!scan_number(scanner, a) || !scan_field(scanner, b, 1, first_line) ||
        !scan_field(scanner, x, 2, first_line) || !scan_field(scanner, y, 3, first_line))
        return SCAN_FAULT;
    current = {a, b, x, y};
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
