/* sim_setup: the command line checked against the model description: --set values,
 * CSV columns, and the times and tolerance after their defaults. */
#include "sim_setup.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "csv_writer.h"
#include "sim_error.h"

namespace {

std::string number_text(double t) { return csv_format_real(t); }

}  // namespace

// The result keeps a pointer to v, so the model description must outlive it. Only the value member
// that matches v.type is filled in; the others keep their defaults, so readers must pick the
// member by type.
prepared_set convert_value(const model_variable& v, const std::string& value,
                           const std::string& what) {
    prepared_set s;
    s.variable = &v;
    // Built before parsing because the failing cases share it; each adds only the form it
    // expected. The text of what goes in front unchanged, so it must bring its own separator, as
    // the ": " from prepare_sets does.
    const std::string type_error =
        what + "'" + v.name + "' is " +
        (v.type == var_type::integer || v.type == var_type::enumeration ? "an " : "a ") +
        var_type_name(v.type) + " variable and '" + value + "' is not ";
    // strtod and strtol set errno on a range error but never clear it, so an old ERANGE would
    // reject a good value.
    errno = 0;
    char* end = nullptr;
    switch (v.type) {
        case var_type::real: {
            s.real = std::strtod(value.c_str(), &end);
            // An empty text leaves end on the terminator, just like a full parse, and needs its
            // own test. Trailing characters fail, as in "1.5x", and isfinite rejects "inf" and
            // "nan", which strtod accepts.
            if (value.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(s.real)) {
                throw sim_error(type_error + "a finite real number", true);
            }
            break;
        }
        case var_type::integer:
        case var_type::enumeration: {
            const long n = std::strtol(value.c_str(), &end, 10);
            // Where long has 64 bits, 3000000000 parses without ERANGE, so the int limits are
            // tested before the cast. Base 10 stops at the x of "0x10" and at the point of "2.0",
            // so both are rejected.
            if (value.empty() || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) {
                throw sim_error(type_error + "an integer", true);
            }
            s.integer = static_cast<int>(n);
            break;
        }
        case var_type::boolean:
            if (value == "true" || value == "1") {
                s.boolean = fmi2True;
            } else if (value == "false" || value == "0") {
                s.boolean = fmi2False;
            } else {
                throw sim_error(type_error + "true, false, 1 or 0", true);
            }
            break;
        case var_type::string:
            s.text = value;
            break;
    }
    return s;
}

// Results keep the order of sets, and a repeated name yields one entry each time. The first bad
// entry throws, so the caller never gets a partial list.
std::vector<prepared_set> prepare_sets(
    const model_description& md, const std::vector<std::pair<std::string, std::string>>& sets) {
    std::vector<prepared_set> result;
    for (const auto& [name, value] : sets) {
        const std::string what = "--set " + name + "=" + value + ": ";
        const model_variable* v = find_variable(md, name);
        if (v == nullptr) {
            throw sim_error(what + "the model has no variable '" + name + "'", true);
        }
        if (!is_settable_before_initialization(*v)) {
            std::string why = "causality " + v->causality + ", variability " + v->variability;
            if (!v->initial.empty()) why += ", initial " + v->initial;
            throw sim_error(
                what + "'" + name + "' cannot be set before initialization (" + why + ")", true);
        }
        result.push_back(convert_value(*v, value, what));
    }
    return result;
}

std::vector<const model_variable*> select_columns(const model_description& md,
                                                  const std::vector<std::string>& names) {
    std::vector<const model_variable*> columns;
    if (!names.empty()) {
        for (const auto& name : names) {
            const model_variable* v = find_variable(md, name);
            if (v == nullptr) {
                throw sim_error("--variables: the model has no variable '" + name + "'", true);
            }
            columns.push_back(v);
        }
        return columns;
    }
    // Both lists hold indices into md.variables. If both are empty, so is the result.
    const auto& indices = md.outputs.empty() ? md.states : md.outputs;
    for (size_t i : indices) columns.push_back(&md.variables[i]);
    return columns;
}

sim_times resolve_times(const sim_options& opts, const model_description& md) {
    sim_times times;
    times.start = opts.start_time.value_or(md.start_time.value_or(0.0));
    times.stop = opts.stop_time.value_or(md.stop_time.value_or(1.0));
    // Written as a negation so that a NaN time is refused too. A start of 5 with no stop given
    // anywhere also ends here, as the stop falls back to 1.
    if (!(times.stop > times.start)) {
        throw sim_error("the stop time " + number_text(times.stop) +
                            " must be later than the start time " + number_text(times.start),
                        true);
    }
    times.tolerance = opts.tolerance.value_or(md.tolerance.value_or(1e-6));
    if (!(times.tolerance > 0.0)) {
        throw sim_error("the tolerance " + number_text(times.tolerance) + " must be positive",
                        true);
    }
    times.output_interval = opts.output_interval.value_or((times.stop - times.start) / 500.0);
    /* Models that sample their history at completed steps (delays) are only as accurate
     * as their steps are short: by default no step is longer than the output interval. */
    times.max_step = opts.max_step.value_or(times.output_interval);
    // Needs max_step settled first, since it caps even an explicit step. From 0 to 10 the defaults
    // give an interval of 0.02 and a step of 0.002; a max_step of 0.001 would lower that step to
    // 0.001.
    times.euler_step = std::min(opts.step.value_or(times.output_interval / 10.0), times.max_step);
    return times;
}
