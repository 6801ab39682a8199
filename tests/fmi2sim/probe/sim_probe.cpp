/* SimProbe: a small hand-written Model Exchange unit that the simulator tests drive.
 * x' = -k x with a reset of x to 1 when x falls to `threshold` (state event), a tick
 * counter incremented at every multiple of `tick` (time events), a step event at
 * `step_event_time`, termination at `terminate_time`, a derivative failure from
 * `fail_time` on, and log messages with variable references. */
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "fmi2_api.h"

namespace {

// fmi2Instantiate refuses any other GUID, so this text has to be the same as the guid in the
// unit's model description.
const char* const probe_guid = "{5f0c2a61-sim-probe-0001}";

// All state that changes is held here, one object per fmi2Instantiate call, and none in globals.
// Instances running on several threads at once therefore do not affect each other.
struct probe {
    std::string name;
    fmi2CallbackFunctions cb{};
    bool logging_on = false;
    // -1 means that fmi2SetDebugLogging was not called. A call without categories gives 0, so the
    // two can be told apart when initialization logs the level.
    int requested_level = -1;
    double time = 0.0;
    double x = 1.0;
    // tick must be positive: fmi2NewDiscreteStates counts ticks in a loop that ends only once the
    // next multiple lies beyond the current time.
    double k = 1.0, threshold = 0.5, tick = 0.25;
    // 1e300 lies beyond any practical stop time and so stands for "does not happen" without a
    // separate flag.
    double step_event_time = 1e300, terminate_time = 1e300, fail_time = 1e300;
    int resets = 0, ticks = 0, log_level = 3;
    bool stepped = false, verbose = false;
    std::string label = "probe";
    // Holds the text whose pointer fmi2GetString gives out, so that a later change of label does
    // not alter or free what the caller was given.
    std::string label_out;
};

probe* as_probe(fmi2Component c) { return static_cast<probe*>(c); }

// The arguments end up in the logger's C variable argument list, so strings must be passed as
// c_str() and not as std::string. Without a logger the message is dropped.
template <typename... A>
void log(probe* p, fmi2Status status, const char* category, const char* format, A... args) {
    if (p->cb.logger != nullptr) {
        p->cb.logger(p->cb.componentEnvironment, p->name.c_str(), status, category, format,
                     args...);
    }
}

// Maps references 0 to 6 to stored fields and gives nullptr for others. fmi2SetReal relies on this
// alone, so the computed values 7 to 9, which fmi2GetReal handles itself, cannot be set.
double* real_ref(probe* p, fmi2ValueReference vr) {
    switch (vr) {
        case 0:
            return &p->x;
        case 1:
            return &p->k;
        case 2:
            return &p->threshold;
        case 3:
            return &p->tick;
        case 4:
            return &p->step_event_time;
        case 5:
            return &p->terminate_time;
        case 6:
            return &p->fail_time;
        default:
            return nullptr;
    }
}

// Multiplies instead of adding tick again and again, so rounding errors do not build up. With
// ticks = 3 and tick = 0.25 the next one is at 4 * 0.25 = 1.
double next_tick(const probe* p) { return (p->ticks + 1) * p->tick; }

}  // namespace

FMI2_Export const char* fmi2GetTypesPlatform(void) { return "default"; }
FMI2_Export const char* fmi2GetVersion(void) { return "2.0"; }

// Keeps the highest level among the categories: "logLevel2" and "logLevel4" give 4. A category
// with another beginning returns fmi2Error, but the on/off setting and the levels read before it
// stay in effect.
FMI2_Export fmi2Status fmi2SetDebugLogging(fmi2Component c, fmi2Boolean on, size_t n,
                                           const fmi2String categories[]) {
    probe* p = as_probe(c);
    p->logging_on = on != 0;
    p->requested_level = 0;
    for (size_t i = 0; i < n; ++i) {
        if (std::strncmp(categories[i], "logLevel", 8) != 0) return fmi2Error;
        // The number starts after the 8 characters of "logLevel". atoi gives 0 when no digits
        // follow.
        p->requested_level = std::max(p->requested_level, std::atoi(categories[i] + 8));
    }
    return fmi2OK;
}

FMI2_Export fmi2Component fmi2Instantiate(fmi2String name, fmi2Type type, fmi2String guid,
                                          fmi2String resource_location,
                                          const fmi2CallbackFunctions* functions, fmi2Boolean,
                                          fmi2Boolean logging_on) {
    if (functions == nullptr || type != fmi2ModelExchange) return nullptr;
    if (guid == nullptr || std::strcmp(guid, probe_guid) != 0) {
        if (functions->logger != nullptr) {
            // There is no probe yet at this point, so the message goes straight through the
            // caller's callbacks and not through log().
            functions->logger(functions->componentEnvironment, name, fmi2Error, "logError",
                              "wrong GUID %s", guid != nullptr ? guid : "(null)");
        }
        return nullptr;
    }
    if (resource_location == nullptr || std::strncmp(resource_location, "file:///", 8) != 0) {
        return nullptr;
    }
    // The caller owns the instance from here on and gives it back through fmi2FreeInstance.
    auto* p = new probe;
    p->name = name != nullptr ? name : "";
    p->cb = *functions;
    p->logging_on = logging_on != 0;
    return p;
}

FMI2_Export void fmi2FreeInstance(fmi2Component c) { delete as_probe(c); }

// Only the start time is used; the tolerance and the stop time are ignored.
FMI2_Export fmi2Status fmi2SetupExperiment(fmi2Component c, fmi2Boolean, fmi2Real, fmi2Real start,
                                           fmi2Boolean, fmi2Real) {
    as_probe(c)->time = start;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2EnterInitializationMode(fmi2Component c) {
    probe* p = as_probe(c);
    if (p->verbose) {
        // Covers several cases of variable references in one message: two existing ones, the
        // escaped ##, a label that is inserted through %s, and #r99#, which names no variable of
        // this unit.
        log(p, fmi2Warning, "logWarning", "#r0# starts at %g with #r1# = %g, ## %s #r99#", p->x,
            p->k, p->label.c_str());
    }
    // Logs only if logging is on and fmi2SetDebugLogging was called. It shows log_level, set as a
    // variable, beside the level requested through the categories, so a test can compare them.
    if (p->logging_on && p->requested_level >= 0) {
        log(p, fmi2OK, "logInfo", "_log_level = %d, logLevel%d requested", p->log_level,
            p->requested_level);
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2ExitInitializationMode(fmi2Component) { return fmi2OK; }
FMI2_Export fmi2Status fmi2Terminate(fmi2Component) { return fmi2OK; }
// Reset is refused, so a host needs a new instance for each run.
FMI2_Export fmi2Status fmi2Reset(fmi2Component) { return fmi2Error; }

// 7 is a constant, 8 is 2x and 9 is the derivative, worked out on each read from the current x and
// k. Unlike fmi2GetDerivatives, reading 9 does not fail from fail_time on. An unknown reference
// stops the loop, with the values before it already written.
FMI2_Export fmi2Status fmi2GetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                   fmi2Real value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] == 7) {
            value[i] = 3.0;
        } else if (vr[i] == 8) {
            value[i] = 2.0 * p->x;
        } else if (vr[i] == 9) {
            value[i] = -p->k * p->x;
        } else if (double* r = real_ref(p, vr[i])) {
            value[i] = *r;
        } else {
            return fmi2Error;
        }
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                      fmi2Integer value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] > 2) return fmi2Error;
        // The counters 0 and 1 can only be read; fmi2SetInteger accepts reference 2 alone.
        value[i] = vr[i] == 0 ? p->resets : vr[i] == 1 ? p->ticks : p->log_level;
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                      fmi2Boolean value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] > 1) return fmi2Error;
        value[i] = (vr[i] == 0 ? p->stepped : p->verbose) ? fmi2True : fmi2False;
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetString(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                     fmi2String value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] != 0) return fmi2Error;
        p->label_out = p->label;
        value[i] = p->label_out.c_str();
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2SetReal(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                   const fmi2Real value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        double* r = real_ref(p, vr[i]);
        if (r == nullptr) return fmi2Error;
        *r = value[i];
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2SetInteger(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                      const fmi2Integer value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] != 2) return fmi2Error;
        p->log_level = value[i];
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2SetBoolean(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                      const fmi2Boolean value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] != 1) return fmi2Error;
        p->verbose = value[i] != 0;
    }
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2SetString(fmi2Component c, const fmi2ValueReference vr[], size_t n,
                                     const fmi2String value[]) {
    probe* p = as_probe(c);
    for (size_t i = 0; i < n; ++i) {
        if (vr[i] != 0) return fmi2Error;
        p->label = value[i];
    }
    return fmi2OK;
}

// The state and directional derivative functions do nothing but report an error. They are still
// exported, so a host that looks up the full set of FMI 2.0 functions finds them.
FMI2_Export fmi2Status fmi2GetFMUstate(fmi2Component, fmi2FMUstate*) { return fmi2Error; }
FMI2_Export fmi2Status fmi2SetFMUstate(fmi2Component, fmi2FMUstate) { return fmi2Error; }
FMI2_Export fmi2Status fmi2FreeFMUstate(fmi2Component, fmi2FMUstate*) { return fmi2Error; }
FMI2_Export fmi2Status fmi2SerializedFMUstateSize(fmi2Component, fmi2FMUstate, size_t*) {
    return fmi2Error;
}
FMI2_Export fmi2Status fmi2SerializeFMUstate(fmi2Component, fmi2FMUstate, fmi2Byte[], size_t) {
    return fmi2Error;
}
FMI2_Export fmi2Status fmi2DeSerializeFMUstate(fmi2Component, const fmi2Byte[], size_t,
                                               fmi2FMUstate*) {
    return fmi2Error;
}
FMI2_Export fmi2Status fmi2GetDirectionalDerivative(fmi2Component, const fmi2ValueReference[],
                                                    size_t, const fmi2ValueReference[], size_t,
                                                    const fmi2Real[], fmi2Real[]) {
    return fmi2Error;
}

FMI2_Export fmi2Status fmi2EnterEventMode(fmi2Component) { return fmi2OK; }

// Handles in one pass all events due at the current time, so it never asks for another iteration.
// A host learns of a state reset, the next time event and termination only from the info it fills
// in here.
FMI2_Export fmi2Status fmi2NewDiscreteStates(fmi2Component c, fmi2EventInfo* info) {
    probe* p = as_probe(c);
    // The margin is relative to time but not below 1e-12. A tick due at 0.75 still counts if
    // rounding makes the host stop at 0.7499999999999, which is 1e-13 short.
    const double eps = 1e-12 * std::max(1.0, std::fabs(p->time));
    info->newDiscreteStatesNeeded = fmi2False;
    info->terminateSimulation = fmi2False;
    info->nominalsOfContinuousStatesChanged = fmi2False;
    info->valuesOfContinuousStatesChanged = fmi2False;
    if (p->x <= p->threshold) {
        p->x = 1.0;
        ++p->resets;
        // The host has to read the state back through fmi2GetContinuousStates after this;
        // otherwise it would go on integrating from the value before the reset.
        info->valuesOfContinuousStatesChanged = fmi2True;
    }
    while (p->time >= next_tick(p) - eps) ++p->ticks;
    // stepped stays set, so fmi2CompletedIntegratorStep stops asking for event mode and the step
    // event happens once.
    if (!p->stepped && p->time >= p->step_event_time) p->stepped = true;
    if (p->time >= p->terminate_time - eps) info->terminateSimulation = fmi2True;
    // Computed after the ticks were counted, so it lies ahead of the current time. Termination
    // replaces it when it comes first: at 0.75 with tick 0.25 and terminate_time 0.8 the next
    // event is 0.8, not 1.
    double next = next_tick(p);
    if (p->terminate_time > p->time + eps && p->terminate_time < next) next = p->terminate_time;
    info->nextEventTimeDefined = fmi2True;
    info->nextEventTime = next;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2EnterContinuousTimeMode(fmi2Component) { return fmi2OK; }

// The step event is not announced as a time event. It is asked for after the first completed step
// at or past step_event_time, so its exact time depends on the host's steps. Termination is
// reported by fmi2NewDiscreteStates only.
FMI2_Export fmi2Status fmi2CompletedIntegratorStep(fmi2Component c, fmi2Boolean,
                                                   fmi2Boolean* enter_event_mode,
                                                   fmi2Boolean* terminate) {
    probe* p = as_probe(c);
    *enter_event_mode = (!p->stepped && p->time >= p->step_event_time) ? fmi2True : fmi2False;
    *terminate = fmi2False;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2SetTime(fmi2Component c, fmi2Real t) {
    as_probe(c)->time = t;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2SetContinuousStates(fmi2Component c, const fmi2Real x[], size_t nx) {
    if (nx != 1) return fmi2Error;
    as_probe(c)->x = x[0];
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetDerivatives(fmi2Component c, fmi2Real dx[], size_t nx) {
    probe* p = as_probe(c);
    if (nx != 1) return fmi2Error;
    // No margin is applied here, and dx is left unwritten on failure. The error repeats for every
    // later time, so retrying helps only with a time before fail_time.
    if (p->time >= p->fail_time) {
        log(p, fmi2Error, "logError", "the derivative of #r0# cannot be evaluated at %g", p->time);
        return fmi2Error;
    }
    dx[0] = -p->k * p->x;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetEventIndicators(fmi2Component c, fmi2Real z[], size_t nz) {
    probe* p = as_probe(c);
    if (nz != 1) return fmi2Error;
    // Positive above the threshold and zero on it, so the fall of x gives the host a sign change
    // to locate. After a reset to 1 with threshold 0.5 it is 0.5 again.
    z[0] = p->x - p->threshold;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetContinuousStates(fmi2Component c, fmi2Real x[], size_t nx) {
    if (nx != 1) return fmi2Error;
    x[0] = as_probe(c)->x;
    return fmi2OK;
}

FMI2_Export fmi2Status fmi2GetNominalsOfContinuousStates(fmi2Component, fmi2Real x[], size_t nx) {
    if (nx != 1) return fmi2Error;
    x[0] = 1.0;
    return fmi2OK;
}
