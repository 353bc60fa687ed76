#include "scanner/record_scanner.h"

#include "ground/byte_order.h"
#include "ground/decimal_text.h"
#include "system/files.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

// Records are read on one of two paths.  The quick path takes a whole
// record that lies inside the buffer's data and is well formed, with no
// test but one at its end; it is forced inline.  The careful path reads the
// rest: records across a refill, the end of the input, long runs of zeros
// and every fault; what it alone needs is kept out of line.

namespace {

// Space, \t, \n, \v, \f and \r; looked up, as one load beats five compares.
constexpr std::array<bool, 256> SPACE = [] {
    std::array<bool, 256> space{};
    for (unsigned char c : {' ', '\t', '\n', '\v', '\f', '\r'})
        space[c] = true;
    return space;
}();

// A magnitude that no range accepts, for text that is not a short number.
constexpr std::uint64_t NOT_A_NUMBER = std::uint64_t{1} << 62;

// Line ends in bytes[0, count): every CR, and every LF that no CR comes
// right before, so that CR LF is one line end and a lone CR one too.
// after_cr says whether the byte before bytes[0] was a CR.  Counted in a
// byte per chunk of 255 bytes, which cannot overflow, so that the compiler
// can count sixteen bytes a step.
std::int64_t count_line_ends(const unsigned char* bytes, std::size_t count, bool after_cr)
{
    if (count == 0)
        return 0;
    std::int64_t total = bytes[0] == '\r' || (bytes[0] == '\n' && !after_cr);
    for (std::size_t start = 1; start < count;) {
        const std::size_t chunk_end = start + std::min<std::size_t>(count - start, 255);
        std::uint8_t ends = 0;
        for (std::size_t i = start; i < chunk_end; ++i)
            ends += (bytes[i] == '\r') | ((bytes[i] == '\n') & (bytes[i - 1] != '\r'));
        total += ends;
        start = chunk_end;
    }
    return total;
}

// The line ends of buffer[from, to), from 0 or a byte that is no line
// end, counted on the scanner's path.
std::int64_t line_ends_between(const record_scanner& s, std::size_t from, std::size_t to)
{
    const bool after_cr = from == 0 && s.state.dropped_cr;
    if (s.state.path.count_line_ends != nullptr)
        return s.state.path.count_line_ends(s.buffer.data() + from, to - from, after_cr);
    return count_line_ends(s.buffer.data() + from, to - from, after_cr);
}

std::int64_t line_at(const record_scanner& s, std::size_t offset)
{
    return 1 + s.state.lines_dropped + line_ends_between(s, 0, offset);
}

bool is_line_end(unsigned char c)
{
    return c == '\n' || c == '\r';
}

// The input's offset of buffer[0]: the buffer holds the last bytes read.
std::uint64_t buffer_offset(const record_scanner& s)
{
    return s.state.input_bytes - s.state.end;
}

// The last line end in buffer[0, place), found back from place: a line is
// short next to the input, and only a message or a refill asks.  SIZE_MAX
// where the buffer holds none there.
std::size_t line_end_before(const record_scanner& s, std::size_t place)
{
    for (std::size_t i = place; i-- > 0;)
        if (is_line_end(s.buffer[i]))
            return i;
    return SIZE_MAX;
}

// The input's offset where the line holding buffer[place] begins.  After
// a CR that an LF follows, past the LF, which may be buffer[place] itself
// when a refill asks.
std::uint64_t line_start_before(const record_scanner& s, std::size_t place)
{
    const std::size_t end = line_end_before(s, place);
    if (end == SIZE_MAX)
        return s.state.held_line_start;
    return buffer_offset(s) + end + 1 + (s.buffer[end] == '\r' && s.buffer[end + 1] == '\n');
}

// The column of buffer[place], a byte of a number: no line end lies
// between it and a line end found before it.
std::int64_t column_at(const record_scanner& s, std::size_t place)
{
    const std::size_t end = line_end_before(s, place);
    if (end == SIZE_MAX)
        return static_cast<std::int64_t>(buffer_offset(s) + place - s.state.held_line_start) + 1;
    return static_cast<std::int64_t>(place - end);
}

bool is_digit(unsigned char c)
{
    return static_cast<unsigned char>(c - '0') < 10;
}

bool is_sign(unsigned char c)
{
    return c == '-' || c == '+';
}

// How many of the eight bytes that end with *last are digits, counted back
// from it: the word's top byte is *last.  Each byte b ^ '0' is below 10
// exactly for a digit; adding 0x76 to its low seven bits sets its high bit
// from 10 on, and carries into no other byte.
int digits_ending_at(const unsigned char* last)
{
    const std::uint64_t zeroed = load_little_endian(last - 7) ^ 0x3030303030303030;
    const std::uint64_t not_digit =
        (((zeroed & 0x7F7F7F7F7F7F7F7F) + 0x7676767676767676) | zeroed) & 0x8080808080808080;
    return std::countl_zero(not_digit) / 8;
}

// The first byte, a sign or a digit, of the number that holds
// buffer[place]: a number begins after white space, or at a sign, which
// may follow the digits of the number before ("3-5").  Its digits before
// place are counted a word at a time where eight bytes lie there and the
// run ends inside them, as a short number's does (a loop of one to three
// steps would guess wrong at every other warning), else a byte at a time.
std::size_t number_start(const record_scanner& s, std::size_t place)
{
    if (is_sign(s.buffer[place]))
        return place;
    const int run = place >= 7 ? digits_ending_at(s.buffer.data() + place) : 0;
    std::size_t first = place;
    if (run > 0 && run < 8)
        first = place + 1 - static_cast<std::size_t>(run);
    else
        while (first > 0 && is_digit(s.buffer[first - 1]))
            --first;
    if (first > 0 && is_sign(s.buffer[first - 1]))
        --first;
    return first;
}

// Moves the unread bytes to the front of the buffer and fills the rest from
// the input.  read_fully returns short only at the end of the input or on
// an error, so one call is enough.
[[gnu::noinline]] void refill(record_scanner& s)
{
    // Only the careful path (and the start) refills.  When the start of the
    // group it reads is about to be dropped, its line is taken now.
    if (s.state.group_line == 0 && s.state.group_start < s.state.position) {
        s.state.group_line = line_at(s, s.state.group_start);
        s.state.group_column = column_at(s, s.state.group_start);
        s.state.group_offset = buffer_offset(s) + s.state.group_start;
        s.state.group_byte = s.buffer[s.state.group_start];
    }
    // The line ends before counted_to are counted already.
    const std::int64_t lines_dropped_before = s.state.lines_dropped;
    s.state.lines_dropped = s.state.counted_ends + line_ends_between(s, s.state.counted_to, s.state.position);
    // Where the line of the first byte kept began, taken while the bytes
    // before it are there; it is the same as before when none of them
    // ends a line, and the search back is not made (a long line would
    // make it long).  An LF first in the buffer after a CR dropped is no
    // line end counted, but the line begins after it.
    const bool lf_after_dropped_cr = s.state.dropped_cr && s.state.position > 0 && s.buffer[0] == '\n';
    if (s.state.lines_dropped != lines_dropped_before || lf_after_dropped_cr)
        s.state.held_line_start = line_start_before(s, s.state.position);
    if (s.state.position > 0)
        s.state.dropped_cr = s.buffer[s.state.position - 1] == '\r';
    s.state.group_start -= std::min(s.state.group_start, s.state.position);
    s.state.counted_to = 0;
    s.state.counted_ends = s.state.lines_dropped;

    const std::size_t kept = s.state.end - s.state.position;
    std::memmove(s.buffer.data(), s.buffer.data() + s.state.position, kept);
    s.state.position = 0;
    s.state.end = kept;
    if (!s.state.input_ended) {
        const std::size_t fill = s.state.input_bytes < SCAN_START_INPUT_BYTES ? SCAN_START_FILL_BYTES : SCAN_BUFFER_BYTES;
        // kept is below SCAN_SLACK_BYTES: a refill comes when fewer bytes
        // than that are left.
        const std::size_t wanted = fill - kept;
        const read_result got = read_fully(s.state.input, s.buffer.data() + kept, wanted);
        s.state.end += got.count;
        s.state.input_bytes += got.count;
        if (got.count < wanted) {
            s.state.input_ended = true;
            s.state.read_failed = got.error != 0;
            s.state.read_error = got.error;
        }
    }
    // The zeros after the data stop every run of digits or white space
    // there, so the loops need no bounds check; stale digits would instead
    // be parsed as part of the last number.
    std::memset(s.buffer.data() + s.state.end, 0, SCAN_SLACK_BYTES);
}

// Whether at least count unread bytes are in the buffer, reading more when
// fewer are.  False means the input ends sooner.
bool available(record_scanner& s, std::size_t count)
{
    if (s.state.end - s.state.position >= count)
        return true;
    if (!s.state.input_ended)
        refill(s);
    return s.state.end - s.state.position >= count;
}

[[gnu::noinline]] bool set_fault(record_scanner& s, scan_fault fault, std::int64_t line, std::int64_t column = 0,
                                 std::uint64_t offset = NO_FAULT_OFFSET)
{
    s.state.fault.kind = fault;
    s.state.fault.line = line;
    s.state.fault.column = column;
    s.state.fault.offset = offset;
    s.state.fault.read_error = s.state.read_error;
    return false;
}

// The fault at the byte buffer[place].
bool set_fault_at(record_scanner& s, scan_fault fault, std::size_t place)
{
    return set_fault(s, fault, line_at(s, place), column_at(s, place), buffer_offset(s) + place);
}

// Eight-digits-in-a-word, after fast_float.  A word holds eight bytes of
// text, the first in its lowest byte, on every processor (byte_order.h),
// as in the vector paths' lanes and the formatter's words.

// The high bit of each byte of the word that is not a digit, exact up to
// and including the first such byte.  A byte is a digit when it is
// 0x30..0x39.  Adding 0x46 sets the high bit of a byte above 0x39;
// subtracting 0x30 sets it (by wrapping) for a byte below 0x30, and for a
// byte 0xB0 or above.  Carries and borrows cross into higher bytes only
// from a non-digit byte, so the lowest flagged byte is exactly the first
// non-digit.
[[gnu::always_inline]] inline std::uint64_t non_digit_flags(std::uint64_t word)
{
    return ((word + 0x4646464646464646) | (word - 0x3030303030303030)) & 0x8080808080808080;
}

// The value of the first count (0 to 8) bytes of the word, all digits.
[[gnu::always_inline]] inline std::uint64_t digit_value(std::uint64_t word, int count)
{
    // The digits' values, moved to the top of the word so that the missing
    // leading digits read as zeros; in two shifts, as no count gives one of
    // 64 bits, which the language leaves undefined.
    const int half_shift = 32 - 4 * count;
    std::uint64_t digits = ((word - 0x3030303030303030) << half_shift) << half_shift;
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
    return ((digits & PAIR_MASK) * HIGH_PAIRS + ((digits >> 16) & PAIR_MASK) * LOW_PAIRS) >> 32;
}

// How many bytes of the word, from the lowest, are digits (0 to 8), and
// their value.
struct digit_run {
    int count;
    std::uint64_t value;
};

[[gnu::always_inline]] inline digit_run parse_digit_word(std::uint64_t word)
{
    const int count = std::countr_zero(non_digit_flags(word)) / 8;
    return {count, digit_value(word, count)};
}

// A run of digits read from two words without a loop: how many, counted up
// to 16, and the value, which fits 64 bits.  A run of 16 or more may go on
// past the words; its value is NOT_A_NUMBER.
struct digit_text {
    std::uint64_t magnitude;
    std::size_t digits;
};

[[gnu::always_inline]] inline digit_text parse_digits(const unsigned char* text)
{
    const digit_run high = parse_digit_word(load_little_endian(text));
    if (high.count < 8)
        return {high.value, static_cast<std::size_t>(high.count)};
    const digit_run low = parse_digit_word(load_little_endian(text + 8));
    return {low.count == 8 ? NOT_A_NUMBER : high.value * POWERS_OF_TEN[low.count] + low.value,
            8 + static_cast<std::size_t>(low.count)};
}

// An optional sign and a run of one to fifteen digits, leading zeros
// included; the value fits 64 bits.
struct short_number {
    std::int64_t value;  // +-NOT_A_NUMBER when there is no digit or 16 or more
    std::size_t length;  // bytes of sign and digits, at most 16 of them
    std::size_t digits;  // 0 to 16; 16 means the run may go on
};

[[gnu::always_inline]] inline short_number parse_short_number(const unsigned char* text)
{
    const unsigned char first = text[0];
    const std::uint64_t negative = first == '-';
    const std::size_t sign = negative | (first == '+');
    const digit_text run = parse_digits(text + sign);
    // In arithmetic rather than branches, as neither the sign nor a missing
    // digit follows a pattern the processor could predict.  (m ^ -1) + 1 is
    // -m in two's complement; (m ^ 0) + 0 is m.
    const std::uint64_t magnitude = run.magnitude | static_cast<std::uint64_t>(run.digits == 0) * NOT_A_NUMBER;
    const std::uint64_t value = (magnitude ^ (0 - negative)) + negative;
    return {static_cast<std::int64_t>(value), sign + run.digits, run.digits};
}

// Whether a value lies in -2147483648..2147483647: shifted up by 2^31, it
// then has no bit above the lowest 32.
bool in_range(std::int64_t value)
{
    return (static_cast<std::uint64_t>(value) + 0x80000000U) >> 32 == 0;
}

// White space and one number of the quick path; bad turns non-zero for
// anything the careful path must look at.
[[gnu::always_inline]] inline std::int32_t quick_number(const unsigned char*& text, std::uint64_t& bad)
{
    // The zero byte after the data ends the white space at the latest.
    while (SPACE[*text])
        ++text;
    const unsigned char first = *text;
    const std::uint64_t negative = first == '-';
    const std::size_t sign = negative | (first == '+');
    const std::uint64_t word = load_little_endian(text + sign);
    const std::uint64_t flags = non_digit_flags(word);
    const int digits = std::countr_zero(flags) / 8;
    if (digits == 8) {
        // Eight digits or more: rare, and worth a branch.
        const short_number number = parse_short_number(text);
        text += number.length;
        bad |= !in_range(number.value);
        return static_cast<std::int32_t>(number.value);
    }
    text += sign + static_cast<std::size_t>(digits);
    // Seven digits at most: the value is in range.  No digit at all (the
    // first byte is flagged) is left to the careful path.
    const std::uint64_t magnitude = digit_value(word, digits);
    bad |= flags & 0x80;
    // (m ^ -1) + 1 is -m in two's complement, (m ^ 0) + 0 is m: no branch
    // on a sign that real data gives in no predictable pattern.
    return static_cast<std::int32_t>((magnitude ^ (0 - negative)) + negative);
}

// Reads a record that lies wholly inside the buffer's data and is well
// formed, with one test at its end instead of one at each step: the zero
// bytes after the data stop every run of white space or digits at the
// data's end.  A record that ran into it (it may go on after a refill), or
// anything out of the ordinary, is left untouched for the careful path.
// place is set to where its first number begins.
[[gnu::always_inline]] inline bool read_record_quickly(record_scanner& s, record& current, std::uint32_t& place)
{
    const unsigned char* const end = s.buffer.data() + s.state.end;
    const unsigned char* text = s.buffer.data() + s.state.position;
    while (SPACE[*text])
        ++text;
    const unsigned char* const first = text;
    std::uint64_t bad = 0;
    const std::int32_t a = quick_number(text, bad);
    const std::int32_t b = quick_number(text, bad);
    const std::int32_t x = quick_number(text, bad);
    const std::int32_t y = quick_number(text, bad);
    if (bad != 0 || text == end)
        return false;
    s.state.position = static_cast<std::size_t>(text - s.buffer.data());
    place = static_cast<std::uint32_t>(first - s.buffer.data());
    current = {a, b, x, y};
    return true;
}

// Skips white space, refilling as needed.  False at the end of the input.
bool skip_space(record_scanner& s)
{
    for (;;) {
        while (SPACE[s.buffer[s.state.position]])
            ++s.state.position;
        if (s.state.position < s.state.end)
            return true;
        if (s.state.input_ended)
            return false;
        refill(s);
    }
}

// The magnitude of a run of sixteen digits or more at the current position.
// Only leading zeros can keep it in range, and they may run on for any
// length and across refills, so they are taken one at a time.  More than
// ten significant digits are out of range whatever the sign.
std::uint64_t scan_long_digits(record_scanner& s)
{
    for (;;) {
        while (s.buffer[s.state.position] == '0')
            ++s.state.position;
        if (s.state.position < s.state.end || !available(s, 1))
            break;
    }
    available(s, SCAN_SLACK_BYTES);
    const digit_text run = parse_digits(&s.buffer[s.state.position]);
    s.state.position += run.digits;
    return run.digits > 10 ? NOT_A_NUMBER : run.magnitude;
}

// Reads the number that begins at the current position, which is not
// white space.
bool scan_number(record_scanner& s, std::int32_t& value)
{
    // A sign and two words of digits then lie inside the data or its slack.
    available(s, SCAN_SLACK_BYTES);
    const std::size_t start = s.state.position;
    // Where the number began, should a refill in scan_long_digits drop it.
    const std::uint64_t start_offset = buffer_offset(s) + start;
    const unsigned char first = s.buffer[start];
    const short_number number = parse_short_number(&s.buffer[start]);
    std::int64_t result = number.value;
    if (number.digits == 0) {
        const bool sign = number.length != 0;
        if (sign && s.state.read_failed && start + 1 == s.state.end)
            return set_fault(s, FAULT_READ_ERROR, line_at(s, start));
        s.state.fault.byte = first;
        return set_fault_at(s, sign ? FAULT_SIGN_WITHOUT_DIGIT : FAULT_UNEXPECTED_BYTE, start);
    }
    if (number.digits < 16) {
        s.state.position += number.length;
    } else {
        s.state.position += number.length - number.digits;
        const std::int64_t magnitude = static_cast<std::int64_t>(scan_long_digits(s));
        result = first == '-' ? -magnitude : magnitude;
    }
    // A failed read may have cut the number short.
    if (s.state.read_failed && s.state.position == s.state.end)
        return set_fault(s, FAULT_READ_ERROR, 0);
    // A refill in scan_long_digits may have dropped the number's start, but
    // a number lies on one line: the line of its end, and where that line
    // began, are those of its start.
    if (!in_range(result)) {
        s.state.fault.byte = first;
        return set_fault(s, FAULT_OUT_OF_RANGE, line_at(s, s.state.position),
                         static_cast<std::int64_t>(start_offset - line_start_before(s, s.state.position)) + 1, start_offset);
    }
    value = static_cast<std::int32_t>(result);
    return true;
}

// Number index (1 to 3) of the group being read carefully.
bool scan_field(record_scanner& s, std::int32_t& value, int index)
{
    if (skip_space(s))
        return scan_number(s, value);
    if (s.state.read_failed)
        return set_fault(s, FAULT_READ_ERROR, 0);
    s.state.fault.numbers = index;
    if (s.state.group_line != 0) {
        s.state.fault.byte = s.state.group_byte;
        return set_fault(s, FAULT_INCOMPLETE_RECORD, s.state.group_line, s.state.group_column, s.state.group_offset);
    }
    s.state.fault.byte = s.buffer[s.state.group_start];
    return set_fault_at(s, FAULT_INCOMPLETE_RECORD, s.state.group_start);
}

scan_status read_record_carefully(record_scanner& s, record& current)
{
    // No group yet while the white space before its first number is read.
    s.state.group_start = SIZE_MAX;
    s.state.group_line = 0;
    if (!skip_space(s)) {
        if (!s.state.read_failed)
            return SCAN_END;
        set_fault(s, FAULT_READ_ERROR, 0);
        return SCAN_FAULT;
    }
    s.state.group_start = s.state.position;
    std::int32_t a = 0, b = 0, x = 0, y = 0;
    if (!scan_number(s, a) || !scan_field(s, b, 1) || !scan_field(s, x, 2) || !scan_field(s, y, 3))
        return SCAN_FAULT;
    current = {a, b, x, y};
    return SCAN_RECORD;
}

} // namespace

void record_scanner_start(record_scanner& scanner, int input, scanner_path path)
{
    // Nothing read, no line counted, no fault: zeros, but for the input and
    // the path.
    scanner.state = scanner_state{};
    scanner.state.input = input;
    scanner.state.path = path;
    std::memset(scanner.buffer.data(), 0, SCAN_SLACK_BYTES);

    // The first fill, unless the input is shorter: read_fully returns
    // short only at its end or on an error.
    refill(scanner);
    const unsigned char* const start = scanner.buffer.data();
    if (scanner.state.end >= 3 && start[0] == 0xEF && start[1] == 0xBB && start[2] == 0xBF) {
        // The UTF-8 byte order mark that some editors write: not text, nor
        // a column (editors do not show it).
        scanner.state.position = 3;
        scanner.state.held_line_start = 3;
    } else if (scanner.state.end >= 2 &&
               ((start[0] == 0xFF && start[1] == 0xFE) || (start[0] == 0xFE && start[1] == 0xFF))) {
        // Every other byte of UTF-16 digits is zero: one fault for the
        // whole file says more than "found byte 0xFF".
        scanner.state.fault = {FAULT_UTF16_TEXT, 1, 1, NO_FAULT_OFFSET, 0, 0, 0};
    }
}

scan_status read_record(record_scanner& scanner, record& current)
{
    if (scanner.state.fault.kind != FAULT_NONE)
        return SCAN_FAULT;
    // Set again only by a careful read whose start a refill drops.
    scanner.state.group_line = 0;
    if (read_record_quickly(scanner, current, scanner.record_places[0]))
        return SCAN_RECORD;
    const scan_status status = read_record_carefully(scanner, current);
    if (status == SCAN_RECORD)
        scanner.record_places[0] = static_cast<std::uint32_t>(scanner.state.group_start);
    return status;
}

scan_status read_batch(record_scanner& scanner, const record*& records, std::size_t& count)
{
    if (scanner.state.fault.kind != FAULT_NONE)
        return SCAN_FAULT;
    // Set again only by a careful read whose start a refill drops.
    scanner.state.group_line = 0;
    std::size_t scalar_records = SCAN_BATCH_RECORDS;
    if (scanner.state.path.read_ahead != nullptr) {
        if (scanner.state.scalar_records_left == 0) {
            const std::size_t ahead = scanner.state.path.read_ahead(scanner);
            if (ahead > 0) {
                records = scanner.batch.data();
                count = ahead;
                return SCAN_RECORD;
            }
            // Text the vector path cannot read (the buffer's edge, a long
            // number, a fault) lasts a while: not to try it at every record.
            scanner.state.scalar_records_left = SCALAR_RECORDS_BETWEEN_TRIES;
        }
        scalar_records = static_cast<std::size_t>(scanner.state.scalar_records_left);
    }
    // The quick records up to the first that is not one; that one, read
    // carefully, is a batch of its own, so that a refill never drops the
    // place of a record still to be handed out.
    std::size_t read = 0;
    while (read < scalar_records && read_record_quickly(scanner, scanner.batch[read], scanner.record_places[read]))
        ++read;
    if (read == 0) {
        const scan_status status = read_record(scanner, scanner.batch[0]);
        if (status != SCAN_RECORD)
            return status;
        read = 1;
    }
    if (scanner.state.path.read_ahead != nullptr)
        scanner.state.scalar_records_left -= static_cast<int>(read);
    records = scanner.batch.data();
    count = read;
    return SCAN_RECORD;
}

std::int64_t record_line(record_scanner& s, std::size_t index)
{
    // A start dropped by a refill had its line taken then.
    if (s.state.group_line != 0)
        return s.state.group_line;
    const std::size_t place = s.record_places[index];
    if (place < s.state.counted_to) {
        s.state.counted_to = 0;
        s.state.counted_ends = s.state.lines_dropped;
    }
    // counted_to is a byte of a number, never within a CR LF, or 0.
    s.state.counted_ends += line_ends_between(s, s.state.counted_to, place);
    s.state.counted_to = place;
    return 1 + s.state.counted_ends;
}

std::int64_t record_column(const record_scanner& s, std::size_t index)
{
    // A start dropped by a refill had its column taken then.
    if (s.state.group_line != 0)
        return s.state.group_column;
    return column_at(s, number_start(s, s.record_places[index]));
}

input_fault scanner_fault(const record_scanner& scanner)
{
    return scanner.state.fault;
}

bool fault_held_line(const record_scanner& s, const input_fault& fault, held_line& line)
{
    const std::uint64_t base = buffer_offset(s);
    if (fault.offset == NO_FAULT_OFFSET || fault.offset < base || fault.offset - base >= s.state.end)
        return false;
    const std::size_t at = static_cast<std::size_t>(fault.offset - base);
    std::size_t first = at;
    while (first > 0 && !is_line_end(s.buffer[first - 1]))
        --first;
    bool from_line_start = true;
    if (first == 0) {
        // The line began at buffer[0] or past a byte order mark there, or
        // before the bytes held.
        from_line_start = s.state.held_line_start >= base;
        if (from_line_start)
            first = static_cast<std::size_t>(s.state.held_line_start - base);
    }
    std::size_t last = at;
    while (last < s.state.end && !is_line_end(s.buffer[last]))
        ++last;
    // A failed read may have cut the line short.
    const bool to_line_end = last < s.state.end || (s.state.input_ended && !s.state.read_failed);
    line = {s.buffer.data() + first, last - first, at - first, from_line_start, to_line_end};
    return true;
}

bool fault_line_read_on(record_scanner& s, const input_fault& fault, std::size_t bytes_after, held_line& line)
{
    if (!fault_held_line(s, fault, line))
        return false;
    if (line.to_line_end || s.state.input_ended)
        return true;
    // The line runs to the data's end: the byte after the window tells
    // whether it goes on past the window.
    const std::size_t at = static_cast<std::size_t>(fault.offset - buffer_offset(s));
    const std::size_t wanted_end = std::min(at + bytes_after + 2, s.buffer.size());
    while (s.state.end < wanted_end) {
        const read_result got = read_fully(s.state.input, s.buffer.data() + s.state.end, 1);
        if (got.count == 0) {
            s.state.input_ended = true;
            s.state.read_failed = got.error != 0;
            s.state.read_error = got.error;
            break;
        }
        ++s.state.end;
        ++s.state.input_bytes;
        if (is_line_end(s.buffer[s.state.end - 1]))
            break;
    }
    return fault_held_line(s, fault, line);
}
