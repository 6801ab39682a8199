/* me_driver: the Model Exchange loop of the event tests (see me_driver.h). */
#include "me_driver.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double first_step = 1e-5;

/* A sign change of any indicator between two points; a value of exactly zero at
 * the end counts as changed, so that the located point lies on the far side. */
bool crossed(const std::vector<double>& before, const std::vector<double>& after) {
    for (size_t i = 0; i < before.size(); ++i) {
        // A start value of exactly zero never counts, so a crossing that ended on zero is not
        // reported again by the next step: 0.2 to 0 is a crossing, 0 to -0.1 is not.
        if ((before[i] > 0 && after[i] <= 0) || (before[i] < 0 && after[i] >= 0)) return true;
    }
    return false;
}

}  // namespace

me_instance::me_instance(const std::string& model_identifier)
    : lib(new fmu_library(model_identifier)) {
    c = instantiate(*lib, importer);
}

// The body runs before the members are destroyed, so the library and the importer still exist
// while the component is freed.
me_instance::~me_instance() {
    if (c != nullptr) lib->fmi2FreeInstance(c);
}

void me_instance::set_sizes(size_t states, size_t indicators) {
    nx = states;
    ni = indicators;
}

// Unlike initialize, this leaves time and last_info untouched, so simulate would learn no
// announced event time from it.
fmi2Status me_instance::enter_initial_event() {
    fmi2Status s = lib->fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
    if (s == fmi2OK) s = lib->fmi2EnterInitializationMode(c);
    if (s == fmi2OK) s = lib->fmi2ExitInitializationMode(c);
    return s;
}

fmi2Status me_instance::initialize(bool tolerance_defined, double tolerance) {
    fmi2Status s = lib->fmi2SetupExperiment(c, tolerance_defined ? fmi2True : fmi2False, tolerance,
                                            0.0, fmi2False, 0.0);
    if (s != fmi2OK) return s;
    s = lib->fmi2EnterInitializationMode(c);
    if (s != fmi2OK) return s;
    s = lib->fmi2ExitInitializationMode(c);
    if (s != fmi2OK) return s;
    time = 0.0;
    int calls = 0;
    fmi2EventInfo info{};
    s = iterate_event(info, &calls);
    if (s != fmi2OK) return s;
    // simulate takes its first announced event time from this record.
    last_info = info;
    return lib->fmi2EnterContinuousTimeMode(c);
}

// Reaching max_calls still returns fmi2OK; the caller can tell only from
// info.newDiscreteStatesNeeded, which then remains set. A failing call is included in *calls.
fmi2Status me_instance::iterate_event(fmi2EventInfo& info, int* calls, int max_calls) {
    *calls = 0;
    info = fmi2EventInfo{};
    info.newDiscreteStatesNeeded = fmi2True;
    // The flag is read before the record is zeroed or overwritten below, so that preparation
    // cannot end the loop; only what the record holds after the unit's call can.
    while (info.newDiscreteStatesNeeded && *calls < max_calls) {
        if (record == event_record::zeroed) {
            info = fmi2EventInfo{};
        } else if (record == event_record::garbage) {
            /* A different pattern each call; every second one claims that no new
             * discrete states are needed. */
            std::memset(&info, 0xA5 ^ *calls, sizeof info);
            if (*calls % 2 == 1) info.newDiscreteStatesNeeded = fmi2False;
        }
        const fmi2Status s = lib->fmi2NewDiscreteStates(c, &info);
        ++*calls;
        if (s != fmi2OK) return s;
    }
    return fmi2OK;
}

// The third argument is the absolute end time, not a step length. The unit itself is moved through
// the stages, so after a failure it stays at the stage reached, although x is returned.
std::vector<double> me_instance::rk4(double t0, const std::vector<double>& x, double t1,
                                     fmi2Status* status) {
    const double dt = t1 - t0;
    const size_t n = x.size();
    std::vector<double> k[4];
    std::vector<double> y(n);
    const double stage_time[4] = {t0, t0 + dt / 2, t0 + dt / 2, t1};
    const double stage_factor[4] = {0.0, dt / 2, dt / 2, dt};
    *status = fmi2OK;
    for (int s = 0; s < 4; ++s) {
        // Stage 0 has no preceding slope, and k[s - 1] would lie outside the array there.
        for (size_t i = 0; i < n; ++i) y[i] = x[i] + (s == 0 ? 0.0 : stage_factor[s] * k[s - 1][i]);
        k[s].assign(n, 0.0);
        if ((*status = lib->fmi2SetTime(c, stage_time[s])) != fmi2OK) return x;
        if ((*status = lib->fmi2SetContinuousStates(c, y.data(), n)) != fmi2OK) return x;
        if ((*status = lib->fmi2GetDerivatives(c, k[s].data(), n)) != fmi2OK) return x;
    }
    for (size_t i = 0; i < n; ++i) {
        // Weights 1, 2, 2, 1 over six: for a slope of 2t from 0 to 1 the stages give 0, 1, 1, 2,
        // and the increment is 6 / 6 = 1.
        y[i] = x[i] + dt / 6 * (k[0][i] + 2 * k[1][i] + 2 * k[2][i] + k[3][i]);
    }
    // The last stage left its trial states in the unit; the combined result has to replace them
    // before indicators are read.
    if ((*status = lib->fmi2SetTime(c, t1)) != fmi2OK) return x;
    *status = lib->fmi2SetContinuousStates(c, y.data(), n);
    return y;
}

fmi2Status me_instance::handle_event(bool time_event) {
    fmi2Status s = lib->fmi2EnterEventMode(c);
    if (s != fmi2OK) return s;
    handled_event e{};
    e.time = time;
    e.time_event = time_event;
    fmi2EventInfo info{};
    s = iterate_event(info, &e.calls);
    if (s != fmi2OK) return s;
    e.values_changed = info.valuesOfContinuousStatesChanged != fmi2False;
    e.next_event_defined = info.nextEventTimeDefined != fmi2False;
    e.next_event_time = info.nextEventTime;
    last_info = info;
    // Recorded only after a successful iteration, but before the mode change, so the event is
    // listed even if that last call fails.
    events.push_back(e);
    return lib->fmi2EnterContinuousTimeMode(c);
}

fmi2Status me_instance::simulate(double t_end, double h, size_t max_events,
                                 const std::function<bool(const handled_event&)>& on_event) {
    fmi2Status s = fmi2OK;
    // Events of earlier runs stay in the list; max_events limits this call only.
    const size_t first_event = events.size();
    /* Like an integrator restarting after an event, the first step is short, so
     * that an indicator that crosses back right after the event is not missed. */
    bool restart = true;
    while (time < t_end && events.size() - first_event < max_events) {
        const std::vector<double> x = states();
        const std::vector<double> before = indicators();
        const double step = restart && h > first_step ? first_step : h;
        restart = false;
        // Clamping assigns t_end itself, so the loop condition ends exactly without a rounding
        // remainder.
        double t1 = time + step > t_end ? t_end : time + step;
        bool time_event = false;
        // The step is shortened to land on the announced time: with time 0.25, h 0.1 and an event
        // at 0.3, t1 becomes 0.3 instead of 0.35.
        if (last_info.nextEventTimeDefined && last_info.nextEventTime <= t1) {
            t1 = last_info.nextEventTime;
            time_event = true;
        }
        rk4(time, x, t1, &s);
        if (s != fmi2OK) return s;
        bool state_event = crossed(before, indicators());
        if (state_event) {
            /* Bisection of the step down to a point just past the crossing. */
            double lo = time;
            double hi = t1;
            // Every trial restarts from the same x at the start of the step; hi has always crossed
            // and lo has not. The width scales with time so that it stays above the spacing of
            // doubles. A step of 0.01 near time 0 takes about 37 halvings.
            while (hi - lo > 1e-13 * (1.0 + std::fabs(hi))) {
                const double mid = lo + (hi - lo) / 2;
                rk4(time, x, mid, &s);
                if (s != fmi2OK) return s;
                if (crossed(before, indicators())) {
                    hi = mid;
                } else {
                    lo = mid;
                }
            }
            // The last trial may have ended at lo, before the crossing, so the unit is moved to hi
            // once more.
            rk4(time, x, hi, &s);
            if (s != fmi2OK) return s;
            t1 = hi;
            // A located crossing takes precedence, and the event is recorded as a state event even
            // if hi is still the announced time.
            time_event = false;
        }
        time = t1;
        fmi2Boolean enter_event_mode = fmi2False;
        fmi2Boolean terminate = fmi2False;
        s = lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter_event_mode, &terminate);
        if (s != fmi2OK) return s;
        if (state_event || time_event || enter_event_mode) {
            restart = true;
            s = handle_event(time_event);
            if (s != fmi2OK) return s;
            // The unit is already back in continuous-time mode here, so a later simulate call can
            // continue from time. The callback also sees an event that requests termination.
            if (on_event && !on_event(events.back())) return fmi2OK;
            if (last_info.terminateSimulation) return fmi2OK;
        }
    }
    return fmi2OK;
}

double me_instance::real(fmi2ValueReference vr) {
    // The status is dropped; NAN remains if the unit writes nothing, and it compares unequal to
    // any expected value.
    double v = NAN;
    lib->fmi2GetReal(c, &vr, 1, &v);
    return v;
}

int me_instance::integer(fmi2ValueReference vr) {
    fmi2Integer v = -12345;
    lib->fmi2GetInteger(c, &vr, 1, &v);
    return v;
}

bool me_instance::boolean(fmi2ValueReference vr) {
    // A failed read that writes nothing cannot be told from a genuine false.
    fmi2Boolean v = fmi2False;
    lib->fmi2GetBoolean(c, &vr, 1, &v);
    return v != fmi2False;
}

std::vector<double> me_instance::states() {
    std::vector<double> x(nx);
    lib->fmi2GetContinuousStates(c, x.data(), nx);
    return x;
}

std::vector<double> me_instance::indicators() {
    // With ni left at 0 the vector is empty, crossed finds nothing, and simulate locates no state
    // events by bisection.
    std::vector<double> z(ni);
    lib->fmi2GetEventIndicators(c, z.data(), ni);
    return z;
}

std::vector<std::string> me_instance::messages(fmi2Status status) const {
    return importer.messages(status);
}
