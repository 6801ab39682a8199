/* sim_input: reading the input table and its values at a time. */
#include "sim_input.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "csv_reader.h"
#include "csv_writer.h"
#include "sim_error.h"

namespace {

// Loads a CSV table of input values over time and answers what the inputs are at a given time and
// when the next event or row comes. read_input_table checks the file and builds columns and event
// times; the other functions only read that table. Lookups are binary searches that rely on times
// being non-decreasing and event_times increasing. The side argument selects the value before or
// after a jump at a repeated row time.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Both values must belong to the same column, since only the type of a is consulted. Reals are
// compared exactly, so the smallest change counts.
bool same_value(const prepared_set& a, const prepared_set& b) {
    switch (a.variable->type) {
        case var_type::real:
            return a.real == b.real;
        case var_type::integer:
        case var_type::enumeration:
            return a.integer == b.integer;
        case var_type::boolean:
            return a.boolean == b.boolean;
        case var_type::string:
            return a.text == b.text;
    }
    return false;
}

/* The row whose held value applies at t: the last row at or before t (after an event)
 * or strictly before t (before it); the first row before the table starts. */
size_t held_row(const input_table& table, double t, input_side side) {
    const auto& times = table.times;
    // With times 0, 1, 1, 2 and t = 1, upper_bound gives 3 and so row 2 after the event, while
    // lower_bound gives 1 and so row 0 before it.
    const auto it = side == input_side::after ? std::upper_bound(times.begin(), times.end(), t)
                                              : std::lower_bound(times.begin(), times.end(), t);
    const size_t n = static_cast<size_t>(it - times.begin());
    return n == 0 ? 0 : n - 1;
}

double interpolated_value(const input_table& table, const input_column& c, double t,
                          input_side side) {
    const auto& times = table.times;
    const size_t last = times.size() - 1;
    // Outside the table the end values are held. These two tests also answer every finite t for a
    // table with a single row, which has no segment to interpolate in.
    if (t < times.front() || (t == times.front() && side == input_side::before)) {
        return c.values.front().real;
    }
    if (t > times.back() || (t == times.back() && side == input_side::after)) {
        return c.values.back().real;
    }
    // The segment [i, j] with times[i] < times[j] that holds t; at a row time the segment
    // ending there (before) or the one starting there (after), which tells the two values
    // of a jump apart.
    size_t j = static_cast<size_t>((side == input_side::after
                                        ? std::upper_bound(times.begin(), times.end(), t)
                                        : std::lower_bound(times.begin(), times.end(), t)) -
                                   times.begin());
    if (j == 0) j = 1;
    if (j > last) j = last;
    const size_t i = j - 1;
    // With times 0, 1, 1, 2 and values 0, 10, 20, 30, t = 1 gives j = 1 before the jump and
    // returns 10 here; after it j is 3, i is 2, and the next line returns 20.
    if (t == times[j]) return c.values[j].real;
    if (t == times[i]) return c.values[i].real;
    // (1 - w) a + w b gives a and b exactly at the two ends.
    const double w = (t - times[i]) / (times[j] - times[i]);
    // At t = 0.25 between (0, 0) and (1, 10), w is 0.25 and the result 2.5.
    return (1.0 - w) * c.values[i].real + w * c.values[j].real;
}

}  // namespace

input_table read_input_table(const std::string& path, const model_description& md,
                             const std::vector<std::string>& set_names) {
    const std::string where = "--input " + path;
    const csv_file file = read_csv_file(path, "--input");
    input_table table;
    table.path = path;
    if (file.header.empty() || file.header[0] != "time") {
        throw sim_error(where + ": the first column must be 'time', not '" +
                            (file.header.empty() ? std::string() : file.header[0]) + "'",
                        true);
    }
    for (size_t k = 1; k < file.header.size(); ++k) {
        const std::string& name = file.header[k];
        const model_variable* v = find_variable(md, name);
        if (v == nullptr) {
            throw sim_error(where + ": the model has no variable '" + name + "'", true);
        }
        if (v->causality != "input") {
            throw sim_error(
                where + ": '" + name + "' is not an input (causality " + v->causality + ")", true);
        }
        // Starts at 1 because column 0 is the time column, already checked above.
        for (size_t m = 1; m < k; ++m) {
            if (file.header[m] == name) {
                throw sim_error(where + ": the column '" + name + "' appears twice", true);
            }
        }
        if (std::find(set_names.begin(), set_names.end(), name) != set_names.end()) {
            throw sim_error(where + ": the input '" + name +
                                "' is also given with --set or --sweep; give it in one place",
                            true);
        }
        input_column c;
        // Points into md.variables, so md must outlive the table and keep that vector unchanged.
        c.variable = v;
        // A Real with any other variability, such as discrete, is held like the other types.
        c.interpolated = v->type == var_type::real && v->variability == "continuous";
        table.columns.push_back(c);
    }
    if (file.rows.empty()) throw sim_error(where + ": the file has no rows after its header", true);
    for (size_t r = 0; r < file.rows.size(); ++r) {
        const auto& row = file.rows[r];
        const std::string at = where + " line " + std::to_string(file.lines[r]) + ": ";
        errno = 0;
        char* end = nullptr;
        const double t = std::strtod(row[0].c_str(), &end);
        // An empty field, trailing text, overflow, "inf" and "nan" are all rejected; the binary
        // searches need times that can be ordered.
        if (row[0].empty() || *end != '\0' || errno == ERANGE || !std::isfinite(t)) {
            throw sim_error(at + "the time '" + row[0] + "' is not a finite number", true);
        }
        // Equal times are allowed, since two rows at one time describe a jump.
        if (!table.times.empty() && t < table.times.back()) {
            throw sim_error(at + "the time " + csv_format_real(t) + " is earlier than the time " +
                                csv_format_real(table.times.back()) +
                                " of the row before; times must not decrease",
                            true);
        }
        table.times.push_back(t);
        // The first row is never an event, as it has no row before it to differ from.
        bool event = r > 0 && t == table.times[r - 1];
        for (size_t k = 0; k < table.columns.size(); ++k) {
            input_column& c = table.columns[k];
            // Column 0 of the file is the time and has no entry in table.columns, hence the k + 1.
            c.values.push_back(convert_value(*c.variable, row[k + 1], at));
            // A change in an interpolated column is no event by itself, because its value moves
            // continuously between rows with different times.
            if (r > 0 && !c.interpolated && !same_value(c.values[r], c.values[r - 1])) event = true;
        }
        // Several rows at one time may each be an event; storing the time once keeps event_times
        // strictly increasing.
        if (event && (table.event_times.empty() || table.event_times.back() != t)) {
            table.event_times.push_back(t);
        }
    }
    return table;
}

input_values input_values_at(const input_table& table, double t, input_side side,
                             bool only_interpolated) {
    input_values v;
    // One row serves all held columns, so it is looked up once; interpolated columns find their
    // own segment.
    const size_t held = held_row(table, t, side);
    for (const input_column& c : table.columns) {
        // Held columns are left out entirely, so the result may be empty.
        if (only_interpolated && !c.interpolated) continue;
        const fmi2ValueReference vr = c.variable->vr;
        if (c.interpolated) {
            // Each reference list and its value list grow together, so position n in one belongs
            // to position n in the other.
            v.real_vrs.push_back(vr);
            v.reals.push_back(interpolated_value(table, c, t, side));
            continue;
        }
        const prepared_set& value = c.values[held];
        switch (c.variable->type) {
            case var_type::real:
                v.real_vrs.push_back(vr);
                v.reals.push_back(value.real);
                break;
            // Enumeration values travel as integers and share the integer lists.
            case var_type::integer:
            case var_type::enumeration:
                v.integer_vrs.push_back(vr);
                v.integers.push_back(value.integer);
                break;
            case var_type::boolean:
                v.boolean_vrs.push_back(vr);
                v.booleans.push_back(value.boolean);
                break;
            case var_type::string:
                v.string_vrs.push_back(vr);
                // Stores a pointer, not a copy, so the table must stay alive and unchanged while
                // the result is in use.
                v.strings.push_back(value.text.c_str());
                break;
        }
    }
    return v;
}

double next_input_event(const input_table& table, double t) {
    // upper_bound makes the search strict: a caller standing exactly on an event gets the
    // following one and moves on. With events at 1 and 3, t = 1 gives 3 and t = 3 gives infinity.
    const auto it = std::upper_bound(table.event_times.begin(), table.event_times.end(), t);
    return it == table.event_times.end() ? infinity : *it;
}

double next_input_row(const input_table& table, double t) {
    // Repeated row times are skipped together, so the result is later than t even at a jump.
    const auto it = std::upper_bound(table.times.begin(), table.times.end(), t);
    return it == table.times.end() ? infinity : *it;
}
