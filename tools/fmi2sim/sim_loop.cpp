/* sim_loop: the Model Exchange call sequence, event handling and CSV rows of fmi2sim. */
#include "sim_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <limits>

#include "sim_error.h"
#include "sim_input.h"
#include "sim_integrator.h"

// Runs one Model Exchange unit from start to stop time and writes its columns as CSV rows.
// run_simulation instantiates and initializes the unit, then alternates integrator steps with
// event handling; the integrator reaches the unit through rhs_callback and roots_callback. The
// sim_run record is shared by all of these and holds the instance, the current time and states,
// and the outcome of the last event. Since the callbacks and the output rows move the unit to
// other times, its time and states are set again before each use. sim_interrupted is polled once
// per pass of the main loop and ends the run with an error.
volatile std::sig_atomic_t sim_interrupted = 0;

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr int max_event_rounds = 1000;          // fmi2NewDiscreteStates calls per event
constexpr int max_events_at_one_instant = 100;  // events in a row without time advancing

std::string time_text(double t) { return csv_format_real(t); }

/* One CSV column: where its value comes from. */
struct column {
    const model_variable* variable;
};

// Owns the instance for the length of the run; the options, description, unit and writer are
// references and must outlive it. The integrator keeps a pointer to this record as its user data.
struct sim_run {
    sim_run(const sim_options& o, const model_description& m, fmu_unit& u, csv_writer& w,
            const input_table* in)
        : opts(o), md(m), unit(u), csv(w), inputs(in) {}
    ~sim_run() {
        // Runs on errors too, so an exception anywhere in the run still frees the instance.
        if (component != nullptr && may_free) unit.fmi2FreeInstance(component);
    }
    sim_run(const sim_run&) = delete;
    sim_run& operator=(const sim_run&) = delete;

    const sim_options& opts;
    const model_description& md;
    fmu_unit& unit;
    csv_writer& csv;
    const input_table* inputs;  // nullptr: no --input
    // The last event (or the start): inputs at this time take their values after it.
    double input_event_time = -std::numeric_limits<double>::infinity();
    fmi2Component component = nullptr;
    bool may_free = true;  // false after fmi2Fatal: the instance must not be touched again
    double t = 0.0;        // time of the current call, for messages
    size_t nx = 0;
    size_t nz = 0;
    std::vector<double> x;
    std::vector<double> nominals;
    std::vector<const model_variable*> columns;
    std::vector<fmi2ValueReference> real_vrs, integer_vrs, boolean_vrs, string_vrs;
    // Entry i is the CSV column of entry i in the matching vr list. Columns of type Real, Integer,
    // Real give real_cols {0, 2} and integer_cols {1}.
    std::vector<size_t> real_cols, integer_cols, boolean_cols, string_cols;
    // The result of the last event iteration; the main loop takes the unit's next time event from
    // it.
    fmi2EventInfo event_info{};
    bool states_changed = false;
    bool nominals_changed = false;
    sim_summary summary;
    // Kept here while CVODE returns through its own C frames, then rethrown by run_simulation.
    std::exception_ptr callback_error;  // thrown inside an integrator callback
};

/* Turns an fmi2 status into an error naming the call and the time. */
void check(sim_run& r, fmi2Status status, const char* call) {
    // Discard is an error here; rhs_callback therefore looks for it before calling this.
    if (status == fmi2OK || status == fmi2Warning) return;
    // Must precede the throw, because unwinding reaches the destructor that reads the flag.
    if (status == fmi2Fatal) r.may_free = false;
    throw sim_error(std::string(call) + " returned " + fmi2_status_name(status) +
                    " at t = " + time_text(r.t));
}

/* Hands the input values at t to the unit. Continuous-time mode takes only the
 * continuous Reals; the others change at events. */
void apply_inputs(sim_run& r, double t, input_side side, bool only_interpolated) {
    if (r.inputs == nullptr) return;
    // The values come grouped by type, so each type takes at most one call, and a type without
    // columns takes none.
    const input_values v = input_values_at(*r.inputs, t, side, only_interpolated);
    if (!v.real_vrs.empty()) {
        check(r, r.unit.fmi2SetReal(r.component, v.real_vrs.data(), v.reals.size(), v.reals.data()),
              "fmi2SetReal(inputs)");
    }
    if (!v.integer_vrs.empty()) {
        check(r,
              r.unit.fmi2SetInteger(r.component, v.integer_vrs.data(), v.integers.size(),
                                    v.integers.data()),
              "fmi2SetInteger(inputs)");
    }
    if (!v.boolean_vrs.empty()) {
        check(r,
              r.unit.fmi2SetBoolean(r.component, v.boolean_vrs.data(), v.booleans.size(),
                                    v.booleans.data()),
              "fmi2SetBoolean(inputs)");
    }
    if (!v.string_vrs.empty()) {
        check(r,
              r.unit.fmi2SetString(r.component, v.string_vrs.data(), v.strings.size(),
                                   v.strings.data()),
              "fmi2SetString(inputs)");
    }
}

/* Time, the inputs (before an input event at t, after one handled at t) and the states. */
void set_time_and_states(sim_run& r, double t, const double* x) {
    r.t = t;
    check(r, r.unit.fmi2SetTime(r.component, t), "fmi2SetTime");
    // If an input jumps from 0 to 5 at t = 2, evaluations at 2 see 0 until handle_event has
    // recorded the event, and 5 from then on. Otherwise the step leaving the event would start
    // from the old value.
    apply_inputs(r, t, t <= r.input_event_time ? input_side::after : input_side::before, true);
    if (r.nx > 0) {
        check(r, r.unit.fmi2SetContinuousStates(r.component, x, r.nx), "fmi2SetContinuousStates");
    }
}

/* Callbacks of the integrator: nothing may be thrown through CVODE. */
int rhs_callback(void* user, double t, const double* x, double* dx) {
    auto* r = static_cast<sim_run*>(user);
    try {
        ++r->summary.rhs_evaluations;
        // A model without states is integrated as one dummy state with derivative zero, so that
        // time still advances and events are still found.
        if (r->nx == 0) {
            dx[0] = 0.0;
            return 0;
        }
        set_time_and_states(*r, t, x);
        const fmi2Status s = r->unit.fmi2GetDerivatives(r->component, dx, r->nx);
        // A positive result lets CVODE retry with a smaller step; Euler treats it as a failure.
        if (s == fmi2Discard) return 1;
        check(*r, s, "fmi2GetDerivatives");
        return 0;
    } catch (...) {
        r->callback_error = std::current_exception();
        return -1;
    }
}

// Indicators are evaluated even without states, since they may depend on time or inputs. Unlike in
// rhs_callback, a discarded call is an error here.
int roots_callback(void* user, double t, const double* x, double* z) {
    auto* r = static_cast<sim_run*>(user);
    try {
        set_time_and_states(*r, t, x);
        check(*r, r->unit.fmi2GetEventIndicators(r->component, z, r->nz), "fmi2GetEventIndicators");
        return 0;
    } catch (...) {
        r->callback_error = std::current_exception();
        return -1;
    }
}

/* Reads the column values of the unit's current state and writes a row at time t. */
void write_row(sim_run& r, double t) {
    std::vector<std::string> cells(r.columns.size());
    if (!r.real_vrs.empty()) {
        std::vector<fmi2Real> v(r.real_vrs.size());
        check(r, r.unit.fmi2GetReal(r.component, r.real_vrs.data(), v.size(), v.data()),
              "fmi2GetReal");
        for (size_t i = 0; i < v.size(); ++i) cells[r.real_cols[i]] = csv_format_real(v[i]);
    }
    if (!r.integer_vrs.empty()) {
        std::vector<fmi2Integer> v(r.integer_vrs.size());
        check(r, r.unit.fmi2GetInteger(r.component, r.integer_vrs.data(), v.size(), v.data()),
              "fmi2GetInteger");
        for (size_t i = 0; i < v.size(); ++i) cells[r.integer_cols[i]] = std::to_string(v[i]);
    }
    if (!r.boolean_vrs.empty()) {
        std::vector<fmi2Boolean> v(r.boolean_vrs.size());
        check(r, r.unit.fmi2GetBoolean(r.component, r.boolean_vrs.data(), v.size(), v.data()),
              "fmi2GetBoolean");
        for (size_t i = 0; i < v.size(); ++i) cells[r.boolean_cols[i]] = v[i] ? "1" : "0";
    }
    if (!r.string_vrs.empty()) {
        std::vector<fmi2String> v(r.string_vrs.size(), nullptr);
        check(r, r.unit.fmi2GetString(r.component, r.string_vrs.data(), v.size(), v.data()),
              "fmi2GetString");
        for (size_t i = 0; i < v.size(); ++i) {
            // Copied into the cell at once, because FMI lets the unit reuse its string memory at
            // the next call. A null string becomes an empty text.
            cells[r.string_cols[i]] = csv_quote(v[i] != nullptr ? v[i] : "");
        }
    }
    csv_write_row(r.csv, t, cells);
}

/* fmi2NewDiscreteStates until the unit needs no further round. The same record goes
 * into every call, as in the call sequence the FMI 2.0 standard shows: a unit may read
 * newDiscreteStatesNeeded of the previous round back from it (the runtime of our own
 * units does, and takes a cleared record for a converged iteration). */
void event_iteration(sim_run& r) {
    fmi2EventInfo info{};
    // Preset so that the loop makes at least one call.
    info.newDiscreteStatesNeeded = fmi2True;
    int rounds = 0;
    while (info.newDiscreteStatesNeeded && !info.terminateSimulation) {
        if (++rounds > max_event_rounds) {
            throw sim_error("the event iteration at t = " + time_text(r.t) + " did not end after " +
                            std::to_string(max_event_rounds) + " calls of fmi2NewDiscreteStates");
        }
        check(r, r.unit.fmi2NewDiscreteStates(r.component, &info), "fmi2NewDiscreteStates");
        // Gathered over the rounds, as each call may overwrite the record: a change reported in
        // the first of three rounds would otherwise be lost.
        r.states_changed = r.states_changed || info.valuesOfContinuousStatesChanged;
        r.nominals_changed = r.nominals_changed || info.nominalsOfContinuousStatesChanged;
    }
    r.event_info = info;
}

void read_states(sim_run& r) {
    if (r.nx == 0) return;
    check(r, r.unit.fmi2GetContinuousStates(r.component, r.x.data(), r.nx),
          "fmi2GetContinuousStates");
}

// Sets the absolute tolerance of each state to rtol times its nominal: 1e-6 and a nominal of 1000
// give 1e-3. A zero or non-finite nominal counts as 1, as does the dummy state. The integrator
// sees the new values only at the next integrator_init or integrator_restart, so this has to run
// first.
void read_nominals(sim_run& r, integrator& in, double rtol) {
    if (r.nx > 0) {
        check(r, r.unit.fmi2GetNominalsOfContinuousStates(r.component, r.nominals.data(), r.nx),
              "fmi2GetNominalsOfContinuousStates");
    }
    for (size_t i = 0; i < in.n; ++i) {
        const double nominal = i < r.nx ? std::fabs(r.nominals[i]) : 1.0;
        in.abstol[i] = rtol * (std::isfinite(nominal) && nominal > 0.0 ? nominal : 1.0);
    }
}

/* An event at the unit's current time and states: a row before, the event iteration,
 * the new states, a row after. Returns false when the unit asks to terminate. */
bool handle_event(sim_run& r, integrator& in, double rtol) {
    // Written before event mode is entered, while the unit still shows the values on the left of
    // the event.
    write_row(r, r.t);
    check(r, r.unit.fmi2EnterEventMode(r.component), "fmi2EnterEventMode");
    apply_inputs(r, r.t, input_side::after, false);  // the new values of an input event
    // From here on set_time_and_states takes the later side of an input jump at this instant.
    r.input_event_time = r.t;
    r.states_changed = false;
    r.nominals_changed = false;
    event_iteration(r);
    ++r.summary.events;
    if (r.event_info.terminateSimulation) {
        write_row(r, r.t);
        return false;
    }
    check(r, r.unit.fmi2EnterContinuousTimeMode(r.component), "fmi2EnterContinuousTimeMode");
    // Without a reported change r.x still holds the states the caller set.
    if (r.states_changed) read_states(r);
    if (r.nominals_changed) read_nominals(r, in, rtol);
    write_row(r, r.t);
    return true;
}

fmi2Status apply_set(sim_run& r, const prepared_set& s) {
    const fmi2ValueReference vr = s.variable->vr;
    switch (s.variable->type) {
        case var_type::real:
            return r.unit.fmi2SetReal(r.component, &vr, 1, &s.real);
        case var_type::integer:
        case var_type::enumeration:
            return r.unit.fmi2SetInteger(r.component, &vr, 1, &s.integer);
        case var_type::boolean:
            return r.unit.fmi2SetBoolean(r.component, &vr, 1, &s.boolean);
        // The unit gets a pointer into s.text, which stays valid for the length of the call.
        case var_type::string: {
            const fmi2String text = s.text.c_str();
            return r.unit.fmi2SetString(r.component, &vr, 1, &text);
        }
    }
    // Not reached for the listed types; check turns it into an error.
    return fmi2Error;
}

/* The output instants: start + k * interval for k < count, then the stop time. */
struct output_grid {
    double start, interval, stop;
    long count;
    bool exact;  // the interval divides the span: instants are k * span / count
    double at(long k) const {
        if (k >= count) return stop;
        const double dk = static_cast<double>(k);
        // k * span / count rounds once, so an interval of 0.1 gives the instant 0.3, not
        // 0.30000000000000004.
        return exact ? start + dk * (stop - start) / static_cast<double>(count)
                     : start + dk * interval;
    }
};

// A span of 1 with interval 0.3 gives 3.33 steps, rounded up to 4: instants 0.3, 0.6, 0.9 and 1.
// Interval 0.1 gives 10 steps and an exact grid. The tolerance keeps a quotient that rounding left
// just above 10 from adding an eleventh instant.
output_grid make_grid(double start, double stop, double interval) {
    const double steps = (stop - start) / interval;
    const double nearest = std::round(steps);
    if (std::fabs(steps - nearest) <= 1e-9 * std::max(1.0, steps)) {
        return output_grid{start, interval, stop, static_cast<long>(nearest), true};
    }
    return output_grid{start, interval, stop, static_cast<long>(std::ceil(steps)), false};
}

}  // namespace

sim_summary run_simulation(const sim_options& opts, const model_description& md, fmu_unit& unit,
                           const std::string& resource_uri, csv_writer& csv,
                           sim_logger_context& log_ctx, const input_table* inputs,
                           const std::string& instance_name) {
    // Times, --set values and columns are worked out before the unit is instantiated, so an error
    // thrown there leaves no instance behind.
    const sim_times times = resolve_times(opts, md);
    const std::vector<prepared_set> sets = prepare_sets(md, opts.sets);
    sim_run r(opts, md, unit, csv, inputs);
    r.columns = select_columns(md, opts.variables);
    for (size_t i = 0; i < r.columns.size(); ++i) {
        const model_variable& v = *r.columns[i];
        switch (v.type) {
            case var_type::real:
                r.real_vrs.push_back(v.vr);
                r.real_cols.push_back(i);
                break;
            case var_type::integer:
            case var_type::enumeration:
                r.integer_vrs.push_back(v.vr);
                r.integer_cols.push_back(i);
                break;
            case var_type::boolean:
                r.boolean_vrs.push_back(v.vr);
                r.boolean_cols.push_back(i);
                break;
            case var_type::string:
                r.string_vrs.push_back(v.vr);
                r.string_cols.push_back(i);
                break;
        }
    }
    r.nx = md.n_states;
    r.nz = md.n_event_indicators;
    // At least one element, to match the dummy state the integrator uses when there are no states.
    r.x.assign(std::max<size_t>(r.nx, 1), 0.0);
    r.nominals.assign(std::max<size_t>(r.nx, 1), 1.0);
    r.t = times.start;

    std::vector<std::string> names;
    for (const auto* v : r.columns) names.push_back(v->name);
    csv_write_header(csv, names);

    // Instantiation and the settings that must precede the experiment set-up.
    static const fmi2CallbackFunctions callbacks_template = {sim_logger, std::calloc, std::free,
                                                             nullptr, nullptr};
    // The template is shared by all calls of this function, while the logger context belongs to
    // one run, so each run fills in its own copy.
    fmi2CallbackFunctions callbacks = callbacks_template;
    callbacks.componentEnvironment = &log_ctx;
    const std::string& name = instance_name.empty() ? md.model_identifier : instance_name;
    // Stored in r straight away, which hands the instance to the destructor before any later call
    // can throw.
    r.component = unit.fmi2Instantiate(name.c_str(), fmi2ModelExchange, md.guid.c_str(),
                                       resource_uri.c_str(), &callbacks, fmi2False, fmi2True);
    if (r.component == nullptr) {
        throw sim_error("fmi2Instantiate failed: the unit created no instance of " +
                        md.model_identifier);
    }
    if (opts.log_level) {
        const int level = *opts.log_level;
        const std::string category = "logLevel" + std::to_string(level);
        const fmi2String categories[] = {category.c_str()};
        check(r, unit.fmi2SetDebugLogging(r.component, fmi2True, level > 0 ? 1 : 0, categories),
              "fmi2SetDebugLogging");
        // Only an Integer or Enumeration variable of this name is set; a model without one is left
        // alone.
        if (const model_variable* v = find_variable(md, "_log_level")) {
            if (v->type == var_type::integer || v->type == var_type::enumeration) {
                const fmi2Integer value = level;
                check(r, unit.fmi2SetInteger(r.component, &v->vr, 1, &value),
                      "fmi2SetInteger(_log_level)");
            }
        }
    }
    for (const auto& s : sets) {
        // Names the variable in the error text. FMI has no setter for enumerations, so they go
        // through, and are reported as, fmi2SetInteger.
        const std::string call =
            std::string("fmi2Set") +
            (s.variable->type == var_type::enumeration ? "Integer"
                                                       : var_type_name(s.variable->type)) +
            "(" + s.variable->name + ")";
        check(r, apply_set(r, s), call.c_str());
    }
    // After the --set values and before initialization, so that the initial equations see the
    // inputs. If several rows share the start time, the last side of the jump counts.
    apply_inputs(r, times.start, input_side::after, false);
    // The start counts as a handled input event, so evaluations at this time keep the value just
    // set.
    r.input_event_time = times.start;
    check(r,
          unit.fmi2SetupExperiment(r.component, fmi2True, times.tolerance, times.start, fmi2True,
                                   times.stop),
          "fmi2SetupExperiment");
    check(r, unit.fmi2EnterInitializationMode(r.component), "fmi2EnterInitializationMode");
    check(r, unit.fmi2ExitInitializationMode(r.component), "fmi2ExitInitializationMode");
    // A Model Exchange unit leaves initialization in event mode, hence no fmi2EnterEventMode
    // before this.
    event_iteration(r);

    // Declared after r and so destroyed before it, as it holds a pointer to r.
    integrator in;
    in.kind = opts.solver;
    in.n = std::max<size_t>(r.nx, 1);
    in.n_roots = r.nz;
    in.rtol = times.tolerance;
    // Gives the vector its length, which read_nominals relies on when it fills in the scaled
    // values.
    in.abstol.assign(in.n, times.tolerance);
    in.euler_step = times.euler_step;
    in.max_step = times.max_step;
    in.rhs = rhs_callback;
    in.roots = roots_callback;
    in.user = &r;

    const output_grid grid = make_grid(times.start, times.stop, times.output_interval);
    bool running = !r.event_info.terminateSimulation;
    if (!running) {
        // The unit ended the run during its first event iteration: one row is written, the
        // integrator is never set up and the loop is skipped.
        write_row(r, r.t);
        r.summary.terminated_by_model = true;
    } else {
        check(r, unit.fmi2EnterContinuousTimeMode(r.component), "fmi2EnterContinuousTimeMode");
        read_states(r);
        // Has to come before integrator_init, which copies the tolerances.
        read_nominals(r, in, times.tolerance);
        integrator_init(in, r.t, r.x.data());
        write_row(r, r.t);
    }
    long k = 1;  // next output instant
    int events_here = 0;
    double last_event_time = -infinity;
    // Counts events that share one time value: three at t = 2 count 1, 2, 3, and a later one
    // starts at 1 again. The 101st at one instant is an error, which ends a model that keeps
    // triggering events without letting time advance.
    auto note_event = [&](double t) {
        events_here = t == last_event_time ? events_here + 1 : 1;
        last_event_time = t;
        if (events_here > max_events_at_one_instant) {
            throw sim_error("more than " + std::to_string(max_events_at_one_instant) +
                            " events in a row at t = " + time_text(t));
        }
    };
    // Separate from r.x, so that output rows inside a step do not disturb the states at its end.
    std::vector<double> xi(in.n, 0.0);
    while (running) {
        if (sim_interrupted) throw sim_error("interrupted at t = " + time_text(r.t));
        progress_update(*log_ctx.progress, r.t);
        // Looked up on each pass, because handling an event may have moved the unit's next time
        // event.
        double time_event =
            r.event_info.nextEventTimeDefined ? r.event_info.nextEventTime : infinity;
        double row_time = infinity;
        if (inputs != nullptr) {
            time_event = std::min(time_event, next_input_event(*inputs, r.t));
            row_time = next_input_row(*inputs, r.t);
        }
        // next_input_event returns only later times, so an event due here is the unit's own.
        // Testing this before the stop time lets an event at the stop time still be handled.
        if (time_event <= r.t) {
            // A time event that is due now (also one at the stop time reached by a step
            // event, or one the unit placed at the current instant).
            note_event(r.t);
            // handle_event works on the unit's current point, and restarting the integrator may
            // have evaluated the unit since the last row.
            set_time_and_states(r, r.t, r.x.data());
            running = handle_event(r, in, times.tolerance);
            if (!running) {
                r.summary.terminated_by_model = true;
                break;
            }
            integrator_restart(in, r.t, r.x.data());
            // The unit may have placed its next event at the same instant, so the test is made
            // again before any step.
            continue;
        }
        if (r.t >= times.stop) break;
        // Stopping at events and input rows keeps a step from spanning a jump or a corner. With an
        // event at 2.5, a row at 2 and the end at 10, the step may go no further than 2.
        const double t_stop = std::min({time_event, times.stop, row_time});
        const integrator_step_result step = integrator_step(in, t_stop, grid.at(k));
        if (step.flag < 0) {
            // The stored exception names the FMI call and its time, which the integrator's flag
            // cannot.
            if (r.callback_error) std::rethrow_exception(r.callback_error);
            throw sim_error(std::string(opts.solver == solver_kind::cvode ? "CVODE" : "Euler") +
                            " failed at t = " + time_text(step.t) + ": " +
                            integrator_flag_name(step.flag) +
                            (in.message.empty() ? "" : " (" + in.message + ")"));
        }
        ++r.summary.steps;
        const double tn = step.t;
        // A CVODE step from 0.25 to 0.47 with interval 0.1 yields interpolated rows at 0.3 and 0.4
        // and leaves k at 5. An instant equal to the end of the step is left for at_output below,
        // since an event there needs rows of its own.
        while (k <= grid.count && grid.at(k) < tn) {
            const double to = grid.at(k);
            const int flag = integrator_interpolate(in, to, xi.data());
            if (flag < 0) {
                throw sim_error("CVODE could not interpolate at t = " + time_text(to) + ": " +
                                integrator_flag_name(flag));
            }
            set_time_and_states(r, to, xi.data());
            write_row(r, to);
            ++k;
        }
        integrator_state(in, r.x.data());
        // The integrator's callbacks and the rows above may have left the unit at another time,
        // and the call below must see the end of the step.
        set_time_and_states(r, tn, r.x.data());
        fmi2Boolean enter_event_mode = fmi2False;
        fmi2Boolean terminate = fmi2False;
        // FMI requires this after every completed step. The first fmi2True states that no earlier
        // FMU state will be restored; the unit answers through the two flags.
        check(
            r,
            unit.fmi2CompletedIntegratorStep(r.component, fmi2True, &enter_event_mode, &terminate),
            "fmi2CompletedIntegratorStep");
        // Exact equality is enough: a step that ends on its stop time or on the Euler limit
        // carries that very value.
        const bool at_output = k <= grid.count && grid.at(k) == tn;
        if (terminate) {
            write_row(r, tn);
            r.summary.terminated_by_model = true;
            break;
        }
        // Reaching t_stop alone is no event, as it may have been an input row or the end of the
        // run: with a row at 2 and an event at 2.5, the step to 2 passes without event handling.
        const bool time_event_now = step.reached_stop && time_event <= tn;
        if (step.root || enter_event_mode || time_event_now) {
            if (at_output) ++k;  // the rows before and after the event stand for it
            note_event(tn);
            running = handle_event(r, in, times.tolerance);
            if (!running) {
                r.summary.terminated_by_model = true;
                break;
            }
            // Also needed when the states did not change, since the derivatives may jump at an
            // event and the old step history would no longer fit.
            integrator_restart(in, tn, r.x.data());
        } else if (at_output) {
            write_row(r, tn);
            ++k;
        }
    }
    r.summary.end_time = r.t;
    // Reached by a normal end and by a termination the unit asked for; after a thrown error the
    // instance is freed without it.
    check(r, unit.fmi2Terminate(r.component), "fmi2Terminate");
    return r.summary;
}
