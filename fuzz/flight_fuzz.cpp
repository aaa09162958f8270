// Fuzz target for the flight file reader: every input is read; whatever is accepted
// must hold to the reader's promises (increasing passes, codes in range, bounded
// counts) and must read back the same after being written out again.
#include "outputs/flight_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Reads each input twice, whole and in pieces, and requires both readings to agree. An accepted
// flight has its ranges checked, and a complete one is written out, read again and written once
// more, so that the two texts can be compared. The range check comes before the writing because
// write_back indexes the keys by key_begin without testing it. A failed expectation prints its
// message and aborts, which the fuzzer records as a crash.
void check(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "flight_fuzz: %s\n", what);
    std::abort();
}

// The whole flight as the recorder would have written it.
std::string write_back(const Flight& f) {
    std::string out = flight_header_text(f.header);
    size_t c = 0;
    for (const FlightPassEvents& e : f.passes) {
        // Merges two lists ordered by pass. The strict comparison puts a check after the events of
        // its own pass: one of pass 5 is written after entry 5 and before entry 6.
        for (; c < f.checks.size() && f.checks[c].pass < e.pass; ++c)
            append_flight_check(out, f.checks[c].pass, f.checks[c].hash);
        append_flight_keys(out, e.pass, f.keys.data() + e.key_begin, e.key_count);
        if (e.mouse_changed)
            append_flight_mouse(out, e.pass, e.mouse);
    }
    // Checks at or after the last entry's pass are still waiting here, as are all of them when
    // there are no entries.
    for (; c < f.checks.size(); ++c)
        append_flight_check(out, f.checks[c].pass, f.checks[c].hash);
    if (f.ended && f.has_state)
        append_flight_end(out, f.end_pass, f.ended_by_escape, f.final_state);
    return out;
}

void check_promises(const Flight& f) {
    uint32_t last = 0;
    for (const FlightPassEvents& e : f.passes) {
        check(e.pass >= 1 && e.pass <= FLIGHT_MAX_PASS, "pass out of range");
        check(e.pass > last, "passes not increasing");
        check(e.key_count <= FLIGHT_MAX_KEYS_PER_PASS, "too many keys in a pass");
        // Widened before the addition, so that the sum is formed in size_t.
        check(static_cast<size_t>(e.key_begin) + e.key_count <= f.keys.size(), "keys out of range");
        // Passes without input have no entry, so the list may skip numbers and an entry must carry
        // keys or a mouse change.
        check(e.key_count > 0 || e.mouse_changed, "an empty pass entry");
        check(e.mouse.x <= 639 && e.mouse.y <= 199, "mouse out of range");
        last = e.pass;
    }
    // Quiet passes may follow the last entry, so the end can be later; without entries last is 0.
    check(f.end_pass >= last, "the end before the last pass");
    check(f.header.seed <= 31999, "seed out of range");
    check(f.header.start.heading >= 0 && f.header.start.heading <= 3599, "heading out of range");
    check(f.header.start.field_size % 64 == 0 && f.header.start.field_size >= 64 &&
              f.header.start.field_size <= 256,
          "field size out of range");
    check(f.header.mouse_present || f.header.mouse_startup.empty(), "reads of an absent mouse");
}

// The same bytes read in pieces, as a replay reads its file: the same verdict, message
// and flight, wherever the pieces end.
void check_pieces(const uint8_t* data, size_t size, FlightReadResult result,
                  const std::string& message, const Flight& whole) {
    // The last byte picks a piece of 1 to 97 bytes, so an input always splits the same way: 200
    // gives 200 % 97 + 1 = 7. Empty input gives 1.
    const size_t piece = 1 + (size > 0 ? data[size - 1] % 97 : 0);
    Flight f;
    FlightReading r;
    flight_reading_start(r, f, true);
    std::string buffer, said;
    bool ok = true;
    for (size_t at = 0; ok && at < size;) {
        const size_t n = std::min(piece, size - at);
        buffer.append(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        size_t used = 0;
        ok = flight_reading_lines(r, buffer.data(), buffer.size(), used);
        // Bytes of an unfinished line stay at the front for the next piece to complete. What is
        // left after the last piece is counted in the call that ends the reading.
        buffer.erase(0, used);
    }
    // The reading is ended only if no piece was refused; after a refusal the message comes from
    // the reading itself.
    const FlightReadResult got = ok ? flight_reading_end(r, buffer.size(), said) : FLIGHT_BAD;
    if (!ok)
        said = r.message;
    check(got == result, "pieces give another verdict");
    check(said == message, "pieces give another message");
    if (result == FLIGHT_BAD)
        return;
    check(f.passes.size() == whole.passes.size() && f.keys == whole.keys &&
              f.checks.size() == whole.checks.size() && f.end_pass == whole.end_pass &&
              f.final_state == whole.final_state,
          "pieces give another flight");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Flight f;
    std::string message;
    const FlightReadResult result =
        read_flight(reinterpret_cast<const char*>(data), size, f, message);
    // A cut-short flight is accepted too, but must carry a warning.
    check(!message.empty() || result == FLIGHT_COMPLETE, "a refusal without a message");
    check_pieces(data, size, result, message, f);
    if (result == FLIGHT_BAD)
        return 0;
    check_promises(f);
    if (result == FLIGHT_COMPLETE) {
        const std::string again = write_back(f);
        Flight g;
        check(read_flight(again.data(), again.size(), g, message) == FLIGHT_COMPLETE,
              "a written flight is not read back");
        // The two written texts are compared, not the input, which may spell the same flight
        // differently.
        check(write_back(g) == again, "a flight reads back differently");
    }
    return 0;
}
