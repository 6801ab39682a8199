/* sim_input: the time-varying inputs of --input FILE.csv. A time column and one column
 * per input variable; continuous Real inputs are interpolated linearly between rows,
 * all others (Integer, Boolean, String, Enumeration, discrete Reals) hold their value
 * until the next row. Before the first row and after the last the values are held.
 * The importer's own time events: a row where a held input changes, and every row at
 * the time of the row before (a jump). */
#ifndef FMI2SIM_SIM_INPUT_H
#define FMI2SIM_SIM_INPUT_H

#include <string>
#include <utility>
#include <vector>

#include "model_description.h"
#include "sim_setup.h"

struct input_column {
    const model_variable* variable = nullptr;
    bool interpolated = false;         // a continuous Real: linear between rows
    std::vector<prepared_set> values;  // one per row
};

struct input_table {
    std::string path;
    std::vector<double> times;  // non-decreasing
    std::vector<input_column> columns;
    std::vector<double> event_times;  // increasing
};

/* Reads and checks the file against the model description: the first column is
 * "time", every other one names an input variable that --set does not also set
 * (set_names), each at most once; at least one row; times finite and non-decreasing;
 * values of the variables' types. Throws sim_error (usage) naming file, line and
 * problem. */
input_table read_input_table(const std::string& path, const model_description& md,
                             const std::vector<std::string>& set_names);

/* Which value an event time gets: the one before the event or the one after it. At any
 * other time the two are the same. */
enum class input_side { before, after };

/* The values of the columns at time t, as they are handed to the unit. */
struct input_values {
    std::vector<fmi2ValueReference> real_vrs, integer_vrs, boolean_vrs, string_vrs;
    std::vector<fmi2Real> reals;
    std::vector<fmi2Integer> integers;
    std::vector<fmi2Boolean> booleans;
    std::vector<fmi2String> strings;  // point into the table
};

/* The values at t. only_interpolated: just the continuous Reals (what continuous-time
 * mode may set). */
input_values input_values_at(const input_table& table, double t, input_side side,
                             bool only_interpolated);

/* The first input event later than t, or +infinity. */
double next_input_event(const input_table& table, double t);

/* The first row time later than t, or +infinity: the integrator stops there so that no
 * step spans a corner of an interpolated input. */
double next_input_row(const input_table& table, double t);

#endif
