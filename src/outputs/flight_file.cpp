// Reading and writing flight files. The reader trusts nothing: every line is
// bounded, every number range-checked, every rule of order enforced, and a
// fault is reported with its line number; only a file whose end is missing
// (a recording cut short) is taken as far as its last complete line.
#include "outputs/flight_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns flight text into a Flight and writes the same text back. Input may arrive in pieces:
// flight_reading_start clears the state, flight_reading_lines takes whole lines and reports how
// much it used, and flight_reading_end judges what the last stage and the left-over tail amount
// to; read_flight chains the three for a file in memory. Between calls progress lives in the
// FlightReading, and a short-lived Reader hands each line to the handler its stage calls for. The
// writers at the end keep no state, so their caller must append the header first, then the passes
// in order, then the end.
const char MAGIC[] = "corvanta-flight";

// The blank-separated words of one line.
struct Words {
    static constexpr int MAX = 8;
    const char* begin[MAX];
    size_t size[MAX];
    int count = 0;
    bool more = false; // words beyond MAX
    bool is(int i, const char* text) const {
        return i < count && size[i] == std::strlen(text) &&
               std::memcmp(begin[i], text, size[i]) == 0;
    }
    std::string str(int i) const { return std::string(begin[i], size[i]); }
};

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// Splits at most Words::MAX words; the rest of the line stays countable through `rest`.
Words split(const char* line, size_t length, size_t max_words = Words::MAX) {
    Words w;
    size_t i = 0;
    while (i < length) {
        while (i < length && blank(line[i]))
            ++i;
        if (i == length)
            break;
        // Tested only once a further word has been found, so trailing blanks after the last
        // allowed word do not set more.
        if (static_cast<size_t>(w.count) == max_words) {
            w.more = true;
            break;
        }
        const size_t start = i;
        while (i < length && !blank(line[i]))
            ++i;
        w.begin[w.count] = line + start;
        w.size[w.count] = i - start;
        ++w.count;
    }
    return w;
}

// A decimal integer in [low, high]; digits only, after an optional minus sign.
bool parse_number(const char* s, size_t n, int64_t low, int64_t high, int64_t& value) {
    // Twelve characters are at most 999999999999, far inside int64_t, and leave room for the 11
    // characters of INT32_MIN. The range test at the end can therefore work on an exact value.
    if (n == 0 || n > 12)
        return false;
    size_t i = 0;
    bool negative = false;
    if (s[0] == '-') {
        negative = true;
        i = 1;
        if (n == 1)
            return false;
    }
    int64_t v = 0;
    for (; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0'); // at most 12 characters: no overflow
    }
    if (negative)
        v = -v;
    if (v < low || v > high)
        return false;
    value = v;
    return true;
}

// Upper-case digits are folded to lower case, so equal hashes compare equal as strings however
// they were typed. A failure after the length test leaves out partly converted; callers must give
// the value up then.
bool parse_hash(const char* s, size_t n, std::string& out) {
    if (n != 64)
        return false;
    out.assign(s, n);
    for (char& c : out) {
        if (c >= 'A' && c <= 'F')
            c = static_cast<char>(c - 'A' + 'a');
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// One row ties a name in the text to a member of FlightStart. Exactly one of number and flag is
// non-null, and the code below picks the member's type by testing number.
struct StartField {
    const char* name;
    int64_t low, high;
    int32_t FlightStart::*number; // or
    bool FlightStart::*flag;      // (0 or 1)
};
// The start values: every field the start options of the hosts and tools can set,
// with the ranges the motion step and the views take.
const StartField START_FIELDS[] = {
    {"cam_x", 0, 1048575, &FlightStart::cam_x, nullptr},
    {"cam_y", 0, 1048575, &FlightStart::cam_y, nullptr},
    {"cam_z", INT32_MIN, INT32_MAX, &FlightStart::cam_z, nullptr},
    {"heading", 0, 3599, &FlightStart::heading, nullptr},
    {"speed", INT32_MIN, INT32_MAX, &FlightStart::speed, nullptr},
    {"climb_rate", INT32_MIN, INT32_MAX, &FlightStart::climb_rate, nullptr},
    {"turn_rate", INT32_MIN, INT32_MAX, &FlightStart::turn_rate, nullptr},
    {"palette_selection", 0, 5, &FlightStart::palette_selection, nullptr},
    {"field_size", 64, 256, &FlightStart::field_size, nullptr},
    {"mouse_y_sign", -1, 1, &FlightStart::mouse_y_sign, nullptr},
    {"autopilot_on", 0, 1, nullptr, &FlightStart::autopilot_on},
    {"gravity_on", 0, 1, nullptr, &FlightStart::gravity_on},
    {"map_view_on", 0, 1, nullptr, &FlightStart::map_view_on},
};
// Sizes the seen array of start_fields and is the number of fields a start line must hold, so a
// new row in the table makes start lines without that field unreadable.
constexpr int START_FIELD_COUNT = sizeof START_FIELDS / sizeof START_FIELDS[0];

int64_t start_value(const FlightStart& s, const StartField& field) {
    return field.number ? s.*field.number : (s.*field.flag ? 1 : 0);
}

// The value must already lie in the field's range, which start_fields ensures through
// parse_number; the cast to 32 bits then loses nothing.
void set_start_value(FlightStart& s, const StartField& field, int64_t v) {
    if (field.number)
        s.*field.number = static_cast<int32_t>(v);
    else
        s.*field.flag = v != 0;
}

using Stage = FlightReadStage;
// Short names for the stages. Their numeric order matters: Reader::line sends each stage below
// IN_PASSES to header_line, and flight_reading_end treats those same stages as an unfinished
// header.
constexpr Stage WANT_MAGIC = FLIGHT_WANT_MAGIC, WANT_SEED = FLIGHT_WANT_SEED,
                WANT_MAP_OR_MOUSE = FLIGHT_WANT_MAP_OR_MOUSE,
                WANT_READS_OR_START = FLIGHT_WANT_READS_OR_START, WANT_CHECK = FLIGHT_WANT_CHECK,
                IN_PASSES = FLIGHT_IN_PASSES, WANT_STATE = FLIGHT_WANT_STATE,
                AFTER_STATE = FLIGHT_AFTER_STATE;

// The reader's logic over the state of a FlightReading.
struct Reader {
    FlightReading& state;
    Flight& f;
    std::string& message;
    Stage& stage;
    int& line_no;
    uint32_t& last_pass;
    int& last_kind;
    uint32_t& last_check;
    const bool keep_events;

    explicit Reader(FlightReading& r)
        : state(r), f(*r.out), message(r.message), stage(r.stage), line_no(r.line_no),
          last_pass(r.last_pass), last_kind(r.last_kind), last_check(r.last_check),
          keep_events(r.keep_events) {}

    // A recorder writes a checkpoint every FLIGHT_CHECK_PERIOD passes, so no pass of
    // a real flight lies further from the last one; a file that says otherwise would
    // have a replay fly unverified for as long as it claims.
    bool within_check_period(uint32_t pass, const char* what) {
        if (pass - last_check <= FLIGHT_CHECK_PERIOD)
            return true;
        return bad(std::string(what) + " " + std::to_string(pass) + " lies more than " +
                   std::to_string(FLIGHT_CHECK_PERIOD) + " passes after the last checkpoint (" +
                   (last_check ? "pass " + std::to_string(last_check) : std::string("the start")) +
                   "); a recorder writes one every " + std::to_string(FLIGHT_CHECK_PERIOD));
    }

    // Returns false in every case so that a caller can report and fail in one statement. line_no
    // must already count the faulty line.
    bool bad(const std::string& what) {
        message = "line " + std::to_string(line_no) + ": " + what;
        return false;
    }

    bool header_line(const char* line, size_t length) {
        const Words w = split(line, length);
        switch (stage) {
        case WANT_MAGIC: {
            if (w.count < 1 || !w.is(0, MAGIC))
                return bad("not a flight file (it does not begin with 'corvanta-flight')");
            int64_t version;
            // The wide range lets a version this program does not read through to the next test,
            // where the message can name it.
            if (w.count != 2 || !parse_number(w.begin[1], w.size[1], 0, 999999999, version))
                return bad("'corvanta-flight' must be followed by the format's version number");
            if (version != FLIGHT_FORMAT_VERSION)
                return bad("flight file version " + std::to_string(version) +
                           "; this program reads version " + std::to_string(FLIGHT_FORMAT_VERSION));
            stage = WANT_SEED;
            return true;
        }
        case WANT_SEED: {
            int64_t seed;
            if (!w.is(0, "seed"))
                return bad("the header's second line must be 'seed N'");
            if (w.count != 2 || !parse_number(w.begin[1], w.size[1], 0, 31999, seed))
                return bad("the seed must be a whole number 0..31999");
            f.header.seed = static_cast<uint32_t>(seed);
            stage = WANT_MAP_OR_MOUSE;
            return true;
        }
        case WANT_MAP_OR_MOUSE:
            // The map line is optional and leaves the stage as it is, so a mouse line must still
            // follow; has_map is what stops a second one.
            if (w.is(0, "map")) {
                if (f.header.has_map)
                    return bad("a second 'map' line");
                // Three or more words are allowed because a file name may contain blanks. The name
                // is cut from the line itself, not from the words: "map HASH my map.bin" gives "my
                // map.bin", with inner blanks kept and trailing ones dropped.
                if (w.count < 3 || !parse_hash(w.begin[1], w.size[1], f.header.map_sha256))
                    return bad("'map' must be followed by the map's SHA-256 (64 hex digits) "
                               "and its file name");
                // The name runs from its first character to the end of the line.
                const char* name = w.begin[2];
                size_t n = static_cast<size_t>(line + length - name);
                while (n > 0 && blank(name[n - 1]))
                    --n;
                // Only bytes below 0x20 and 0x7F are refused; bytes from 0x80 up pass, so a name
                // need not be ASCII. The unsigned cast keeps those bytes from comparing as
                // negative where char is signed.
                for (size_t i = 0; i < n; ++i)
                    if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F)
                        return bad("the map's file name holds a control character");
                f.header.map_name.assign(name, n);
                f.header.has_map = true;
                return true;
            }
            if (!w.is(0, "mouse"))
                return bad("expected 'mouse present' or 'mouse absent'");
            if (w.count == 2 && w.is(1, "present"))
                f.header.mouse_present = true;
            else if (w.count == 2 && w.is(1, "absent"))
                f.header.mouse_present = false;
            else
                return bad("expected 'mouse present' or 'mouse absent'");
            stage = WANT_READS_OR_START;
            return true;
        case WANT_READS_OR_START:
            // Any number of these lines up to 16 may come, including none; the stage moves on only
            // with the start line.
            if (w.is(0, "mouse-read")) {
                if (!f.header.mouse_present)
                    return bad("a 'mouse-read' line for an absent mouse");
                if (f.header.mouse_startup.size() >= 16)
                    return bad("more than 16 start-up reads of the mouse");
                MouseAnswer a;
                if (!mouse_fields(w, 1, a))
                    return false;
                f.header.mouse_startup.push_back(a);
                return true;
            }
            if (!w.is(0, "start"))
                return bad("expected 'mouse-read X Y' or the 'start' line");
            if (!start_fields(line, length))
                return false;
            stage = WANT_CHECK;
            return true;
        case WANT_CHECK:
            if (!w.is(0, "check") || w.count != 2 ||
                !parse_hash(w.begin[1], w.size[1], f.header.start_check))
                return bad("expected 'check' and the start state's SHA-256 (64 hex digits)");
            stage = IN_PASSES;
            return true;
        default:
            return bad("internal: not a header line");
        }
    }

    // "X Y" or "X Y B": the buttons are written only while one is down.
    bool mouse_fields(const Words& w, int first, MouseAnswer& a) {
        int64_t x, y, b = 0;
        const int n = w.count - first;
        if (!(n == 2 || n == 3) || w.more ||
            !parse_number(w.begin[first], w.size[first], 0, 639, x) ||
            !parse_number(w.begin[first + 1], w.size[first + 1], 0, 199, y) ||
            (n == 3 && !parse_number(w.begin[first + 2], w.size[first + 2], 0, 65535, b)))
            return bad("a mouse read is X Y (and B when a button is down) with X 0..639, "
                       "Y 0..199 and B 0..65535");
        a.x = static_cast<uint16_t>(x);
        a.y = static_cast<uint16_t>(y);
        a.buttons = static_cast<uint16_t>(b);
        return true;
    }

    // "start name=value ...", every field exactly once.
    bool start_fields(const char* line, size_t length) {
        bool seen[START_FIELD_COUNT] = {};
        size_t i = 0;
        while (i < length && blank(line[i]))
            ++i;
        i += 5; // "start"
        int fields = 0;
        while (i < length) {
            while (i < length && blank(line[i]))
                ++i;
            if (i == length)
                break;
            const size_t start = i;
            while (i < length && !blank(line[i]))
                ++i;
            const char* word = line + start;
            const size_t n = i - start;
            const char* eq = static_cast<const char*>(std::memchr(word, '=', n));
            if (!eq)
                return bad("a start value is NAME=VALUE");
            // Lengths stand in for terminators, since the words are not null-terminated. For
            // "heading=900" n is 11 and name_length 7, so the value has 11 - 7 - 1 = 3 characters;
            // "heading=" leaves 0, which parse_number refuses.
            const size_t name_length = static_cast<size_t>(eq - word);
            int k = 0;
            while (k < START_FIELD_COUNT &&
                   !(std::strlen(START_FIELDS[k].name) == name_length &&
                     std::memcmp(START_FIELDS[k].name, word, name_length) == 0))
                ++k;
            if (k == START_FIELD_COUNT)
                return bad("unknown start value '" + std::string(word, name_length) + "'");
            if (seen[k])
                return bad("start value '" + std::string(START_FIELDS[k].name) + "' given twice");
            seen[k] = true;
            int64_t v;
            if (!parse_number(eq + 1, n - name_length - 1, START_FIELDS[k].low,
                              START_FIELDS[k].high, v))
                return bad("start value '" + std::string(START_FIELDS[k].name) +
                           "' must be a whole number in " + std::to_string(START_FIELDS[k].low) +
                           ".." + std::to_string(START_FIELDS[k].high));
            set_start_value(f.header.start, START_FIELDS[k], v);
            ++fields;
        }
        // Unknown and repeated names have already been refused, so a matching count proves that
        // each field was given once; the loop only finds a missing name for the message.
        if (fields != START_FIELD_COUNT)
            for (int k = 0; k < START_FIELD_COUNT; ++k)
                if (!seen[k])
                    return bad("the start line lacks '" + std::string(START_FIELDS[k].name) + "'");
        // The table can state a range but not a step or a gap. These two tests add that: 100 lies
        // in 64..256 but is no multiple of 64, and 0 lies in -1..1 but is no sign.
        const int32_t field = f.header.start.field_size;
        if (field % 64 != 0)
            return bad("start value 'field_size' must be 64, 128, 192 or 256");
        if (f.header.start.mouse_y_sign == 0)
            return bad("start value 'mouse_y_sign' must be 1 or -1");
        return true;
    }

    // "P k ...", "P m X Y B", "P c HASH".
    bool pass_line(const char* line, size_t length) {
        const Words w = split(line, length, 2);
        int64_t p;
        if (w.count < 2 || !parse_number(w.begin[0], w.size[0], 1, FLIGHT_MAX_PASS, p))
            return bad("expected a pass line (a pass number 1.." + std::to_string(FLIGHT_MAX_PASS) +
                       ", then k, m or c) or the 'end' line");
        const uint32_t pass = static_cast<uint32_t>(p);
        // The numbers are the order required within a pass: keys, mouse, checkpoint. Comparing
        // with last_kind thus enforces both order and uniqueness: "7 k" then "7 c" is accepted, "7
        // m" then "7 k" is not.
        int kind;
        if (w.is(1, "k"))
            kind = 0;
        else if (w.is(1, "m"))
            kind = 1;
        else if (w.is(1, "c"))
            kind = 2;
        else
            return bad("unknown event '" + w.str(1) + "' (k, m or c)");
        if (pass < last_pass)
            return bad("pass " + std::to_string(pass) + " comes after pass " +
                       std::to_string(last_pass));
        if (pass == last_pass && kind <= last_kind)
            return bad(std::string(kind == 0   ? "a second key line"
                                   : kind == 1 ? "a mouse line after the checkpoint or a "
                                                 "second mouse line"
                                               : "a second checkpoint") +
                       " for pass " + std::to_string(pass));
        if (kind == 1 && !f.header.mouse_present)
            return bad("a mouse line in a flight recorded without a mouse ('mouse absent')");
        if (!within_check_period(pass, "pass"))
            return false;
        const char* rest = w.begin[1] + w.size[1];
        const size_t rest_length = static_cast<size_t>(line + length - rest);
        FlightPassEvents* events = nullptr;
        FlightPassEvents unkept;
        // Without keep_events the line is parsed into a scratch record and dropped, so checks and
        // messages are the same while the Flight's lists do not grow. A checkpoint line leaves
        // events null, and its branch below does not touch it.
        if (kind != 2 && !keep_events) {
            events = &unkept;
        } else if (kind != 2) {
            // A key line and a mouse line of the same pass share one record. key_begin indexes the
            // key list common to the whole flight: with 7 keys stored so far, a pass with two
            // codes gets key_begin 7 and key_count 2. Passes with only a checkpoint get no record.
            if (f.passes.empty() || f.passes.back().pass != pass) {
                FlightPassEvents e;
                e.pass = pass;
                e.key_begin = static_cast<uint32_t>(f.keys.size());
                f.passes.push_back(e);
            }
            events = &f.passes.back();
        }
        if (kind == 0) {
            size_t i = 0, count = 0;
            while (i < rest_length) {
                while (i < rest_length && blank(rest[i]))
                    ++i;
                if (i == rest_length)
                    break;
                const size_t start = i;
                while (i < rest_length && !blank(rest[i]))
                    ++i;
                int64_t code;
                if (!parse_number(rest + start, i - start, 0, 255, code))
                    return bad("a key code must be a whole number 0..255, not '" +
                               std::string(rest + start, i - start).substr(0, 20) + "'");
                // Counted before the code is stored, so a pass adds at most
                // FLIGHT_MAX_KEYS_PER_PASS keys.
                if (++count > FLIGHT_MAX_KEYS_PER_PASS)
                    return bad("more than " + std::to_string(FLIGHT_MAX_KEYS_PER_PASS) +
                               " key codes in pass " + std::to_string(pass));
                if (keep_events)
                    f.keys.push_back(static_cast<uint8_t>(code));
            }
            if (count == 0)
                return bad("a key line without key codes");
            events->key_count = static_cast<uint32_t>(count);
        } else if (kind == 1) {
            const Words m = split(rest, rest_length);
            if (!mouse_fields(m, 0, events->mouse))
                return false;
            events->mouse_changed = true;
        } else {
            const Words c = split(rest, rest_length);
            FlightCheck check;
            check.pass = pass;
            if (c.count != 1 || c.more || !parse_hash(c.begin[0], c.size[0], check.hash))
                return bad("a checkpoint is 'P c' and a SHA-256 (64 hex digits)");
            if (keep_events)
                f.checks.push_back(check);
            // Updated even when the checkpoint itself is not kept, because within_check_period
            // measures from it.
            last_check = pass;
        }
        last_pass = pass;
        last_kind = kind;
        return true;
    }

    // The end pass may equal the last pass with events or lie after it, but no more than one check
    // period beyond the last checkpoint. Nothing is stored until all tests have passed.
    bool end_line(const char* line, size_t length) {
        const Words w = split(line, length);
        int64_t p;
        if (w.count != 3 || !parse_number(w.begin[1], w.size[1], 1, FLIGHT_MAX_PASS, p) ||
            !(w.is(2, "escape") || w.is(2, "stop")))
            return bad("the end line is 'end P escape' or 'end P stop'");
        if (static_cast<uint32_t>(p) < last_pass)
            return bad("the flight ends at pass " + std::to_string(p) + ", before its pass " +
                       std::to_string(last_pass));
        if (!within_check_period(static_cast<uint32_t>(p), "the end line's pass"))
            return false;
        f.ended = true;
        f.end_pass = static_cast<uint32_t>(p);
        f.ended_by_escape = w.is(2, "escape");
        stage = WANT_STATE;
        return true;
    }

    bool state_line(const char* line, size_t length) {
        // Only the first word is split off, since the object may hold blanks of its own. It is not
        // parsed as JSON: the braces at both ends, printable ASCII throughout and the frame count
        // are all that is tested.
        const Words w = split(line, length, 1);
        if (!w.is(0, "state"))
            return bad("expected the 'state' line after the end line");
        const char* object = w.begin[0] + w.size[0];
        size_t n = static_cast<size_t>(line + length - object);
        while (n > 0 && blank(object[0])) {
            ++object;
            --n;
        }
        while (n > 0 && blank(object[n - 1]))
            --n;
        if (n < 2 || object[0] != '{' || object[n - 1] != '}')
            return bad("the final state must be one JSON object");
        for (size_t i = 0; i < n; ++i)
            if (static_cast<unsigned char>(object[i]) < 0x20 ||
                static_cast<unsigned char>(object[i]) > 0x7E)
                return bad("the final state holds a byte that is not printable ASCII");
        f.final_state.assign(object, n);
        // The end line must say what the state says, or a replay would fly to the wrong pass.
        static const char FRAME_COUNT[] = "\"frame_count\":";
        // Takes the first match and wants the digits right after the colon, so a blank there
        // counts as a missing frame_count. sizeof counts the terminating zero, hence the - 1. No
        // digits at all give length 0, which parse_number refuses.
        const size_t at = f.final_state.find(FRAME_COUNT);
        int64_t frames = -1;
        if (at != std::string::npos) {
            const size_t from = at + sizeof FRAME_COUNT - 1;
            size_t to = from;
            while (to < f.final_state.size() && f.final_state[to] >= '0' &&
                   f.final_state[to] <= '9')
                ++to;
            if (!parse_number(f.final_state.data() + from, to - from, 0, FLIGHT_MAX_PASS, frames))
                frames = -1;
        }
        if (frames < 0)
            return bad("the final state has no \"frame_count\"");
        // With "end 300 stop" the state must contain "frame_count":300.
        if (static_cast<uint32_t>(frames) != f.end_pass)
            return bad("the end line says pass " + std::to_string(f.end_pass) +
                       ", the final state frame_count " + std::to_string(frames));
        f.has_state = true;
        stage = AFTER_STATE;
        return true;
    }

    // Takes one line without its '\n'; dropping one '\r' makes CRLF files read the same. The
    // byte-order mark and NUL tests come before the comment test, so a comment line cannot hide
    // either.
    bool line(const char* text, size_t length) {
        if (length > 0 && text[length - 1] == '\r')
            --length;
        if (line_no == 1 && length >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0)
            return bad("the file begins with a UTF-8 byte-order mark; a flight file is plain "
                       "ASCII text without one");
        if (std::memchr(text, '\0', length))
            return bad("a NUL byte (this is not a text file)");
        size_t first = 0;
        while (first < length && blank(text[first]))
            ++first;
        // Tested before the stage is looked at, so such lines may stand anywhere, even before the
        // magic word or after the final state. They still count in line_no.
        if (first == length || text[first] == '#')
            return true; // blank lines and comments carry nothing
        if (stage < IN_PASSES)
            return header_line(text, length);
        if (stage == IN_PASSES) {
            const Words w = split(text, length, 1);
            if (w.is(0, "end"))
                return end_line(text, length);
            return pass_line(text, length);
        }
        if (stage == WANT_STATE)
            return state_line(text, length);
        return bad("text after the flight's final state");
    }
};

// head is everything before X, such as "mouse-read" or "12 m". Zero buttons are left out, and
// mouse_fields reads the missing number as 0.
void append_mouse_answer(std::string& out, const char* head, const MouseAnswer& a) {
    out += head;
    out += ' ';
    out += std::to_string(a.x);
    out += ' ';
    out += std::to_string(a.y);
    if (a.buttons) {
        out += ' ';
        out += std::to_string(a.buttons);
    }
    out += '\n';
}

} // namespace

// r keeps a pointer to out, so out must stay alive and in place until flight_reading_end has
// returned. Whatever either held before is discarded.
void flight_reading_start(FlightReading& r, Flight& out, bool keep_events) {
    out = Flight{};
    r = FlightReading{};
    r.out = &out;
    r.keep_events = keep_events;
}

// used ends at the start of the first line not taken. The caller must pass the bytes from there
// again, in front of the next piece. A failure is remembered in r, and later calls return false at
// once.
bool flight_reading_lines(FlightReading& r, const char* data, size_t size, size_t& used) {
    used = 0;
    if (r.failed)
        return false;
    Reader reader(r);
    while (used < size) {
        const char* start = data + used;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', size - used));
        const size_t length = nl ? static_cast<size_t>(nl - start) : size - used;
        // The + 1 counts the line end. It is tested even when no line end is in sight, so an
        // endless line fails early and an accepted tail is shorter than FLIGHT_MAX_LINE: a buffer
        // of that size has room for at least one more byte.
        if (length + 1 > FLIGHT_MAX_LINE) {
            r.message = "line " + std::to_string(r.line_no + 1) + " is longer than " +
                        std::to_string(FLIGHT_MAX_LINE) + " bytes";
            r.failed = true;
            return false;
        }
        if (!nl)
            return true; // the rest comes with the next piece, or is a last line cut short
        ++r.line_no;
        if (!reader.line(start, length)) {
            r.failed = true;
            return false;
        }
        used += length + 1;
    }
    return true;
}

// left is the number of bytes flight_reading_lines did not take. They are not parsed: a tail only
// shows that the recording stops inside a line, whose content is ignored.
FlightReadResult flight_reading_end(FlightReading& r, size_t left, std::string& message) {
    message = r.message;
    if (r.failed)
        return FLIGHT_BAD;
    Reader reader(r);
    Flight& out = *r.out;
    const bool partial = left > 0; // a last line without its end: a recording cut short in it
    const int complete_lines = r.line_no;
    if (r.stage == AFTER_STATE) {
        if (partial) {
            r.line_no = complete_lines + 1;
            reader.bad("text after the flight's final state");
            message = r.message;
            return FLIGHT_BAD;
        }
        return FLIGHT_COMPLETE;
    }
    // Without a full header there is no start state to fly from, so this is a failure and not a
    // shortened flight.
    if (r.stage < IN_PASSES) {
        if (complete_lines == 0) {
            message = partial ? "line 1: not a flight file (it has no complete first line)"
                              : "the file is empty";
            return FLIGHT_BAD;
        }
        message = "the header ends at line " + std::to_string(complete_lines) +
                  (r.stage == WANT_CHECK ? " before its 'check' line"
                                         : " before its 'start' and 'check' lines");
        return FLIGHT_BAD;
    }
    // A file without its end flies to its last pass; one with no pass at all, one pass.
    if (!out.ended)
        out.end_pass = r.last_pass ? r.last_pass : 1;
    message = "the file is cut short after line " + std::to_string(complete_lines) +
              (partial ? " (its last line is incomplete)" : "") + ": replaying its " +
              std::to_string(out.end_pass) + (out.end_pass == 1 ? " pass" : " passes") +
              " without the final check";
    return FLIGHT_CUT_SHORT;
}

// The whole file is in memory, so one call takes every complete line and size - used is the
// unfinished tail. out is cleared before the size test, so it holds no old flight even when the
// file is refused.
FlightReadResult read_flight(const char* data, size_t size, Flight& out, std::string& message) {
    FlightReading r;
    flight_reading_start(r, out, true);
    message.clear();
    if (size > FLIGHT_MAX_FILE) {
        message = "the file is larger than " + std::to_string(FLIGHT_MAX_FILE >> 20) + " MB";
        return FLIGHT_BAD;
    }
    size_t used = 0;
    if (!flight_reading_lines(r, data, size, used)) {
        message = r.message;
        return FLIGHT_BAD;
    }
    return flight_reading_end(r, size - used, message);
}

// Judges only as far as the magic line; later lines are not looked at. Comments and blank lines
// before it are skipped, and a head that runs out without a fault, an empty one included, is
// accepted. An unfinished line is judged as it stands, so a head ending inside the magic word is
// refused.
bool flight_head_acceptable(const char* data, size_t size, std::string& message) {
    Flight scratch;
    FlightReading state;
    flight_reading_start(state, scratch, false);
    Reader r(state);
    size_t pos = 0;
    while (pos < size && r.stage == WANT_MAGIC) {
        const char* start = data + pos;
        const char* nl = static_cast<const char*>(std::memchr(start, '\n', size - pos));
        // A first line longer than the head is judged by as much of it as is here.
        const size_t length = nl ? static_cast<size_t>(nl - start) : size - pos;
        ++r.line_no;
        if (!r.line(start, std::min(length, FLIGHT_MAX_LINE))) {
            message = state.message;
            return false;
        }
        if (!nl)
            break;
        pos += length + 1;
    }
    return true;
}

// Writes the lines in the order the reader's stages expect, with the start fields in table order.
// Values are not checked here: start_check must be 64 hex digits and map_name free of control
// characters for the text to be read back.
std::string flight_header_text(const FlightHeader& h) {
    std::string out = std::string(MAGIC) + " " + std::to_string(FLIGHT_FORMAT_VERSION) + "\n";
    out += "seed " + std::to_string(h.seed) + "\n";
    if (h.has_map)
        out += "map " + h.map_sha256 + " " + h.map_name + "\n";
    out += h.mouse_present ? "mouse present\n" : "mouse absent\n";
    for (const MouseAnswer& a : h.mouse_startup)
        append_mouse_answer(out, "mouse-read", a);
    out += "start";
    for (const StartField& field : START_FIELDS)
        out += std::string(" ") + field.name + "=" + std::to_string(start_value(h.start, field));
    out += "\ncheck " + h.start_check + "\n";
    return out;
}

// An empty list writes nothing, because the reader refuses a key line without codes. Call it at
// most once per pass and before that pass's mouse and checkpoint lines.
void append_flight_keys(std::string& out, uint32_t pass, const uint8_t* codes, size_t count) {
    if (count == 0)
        return;
    out += std::to_string(pass);
    out += " k";
    char digits[4];
    for (size_t i = 0; i < count; ++i) {
        unsigned c = codes[i];
        int n = 0;
        if (c >= 100)
            digits[n++] = static_cast<char>('0' + c / 100);
        // Tests c itself and not the tens digit, so an inner zero is kept: 205 gives '2', '0',
        // '5', while 7 gives only '7'. A byte needs at most three digits.
        if (c >= 10)
            digits[n++] = static_cast<char>('0' + c / 10 % 10);
        digits[n++] = static_cast<char>('0' + c % 10);
        out += ' ';
        out.append(digits, static_cast<size_t>(n));
    }
    out += '\n';
}

void append_flight_mouse(std::string& out, uint32_t pass, const MouseAnswer& a) {
    append_mouse_answer(out, (std::to_string(pass) + " m").c_str(), a);
}

void append_flight_check(std::string& out, uint32_t pass, const std::string& hash) {
    out += std::to_string(pass) + " c " + hash + "\n";
}

// state must be a single line of printable ASCII in braces whose "frame_count" equals pass, or
// state_line will refuse the file. The final line end matters too: without it the state line
// counts as unfinished and the flight as cut short.
void append_flight_end(std::string& out, uint32_t pass, bool by_escape, const std::string& state) {
    out += "end " + std::to_string(pass) + (by_escape ? " escape\n" : " stop\n");
    out += "state " + state + "\n";
}
