/* fmi2_me_access: value and state access at the FMI boundary. Conversion between the
 * FMI C types and the runtime's, the sign of negated aliases, the stop-time check of
 * fmi2SetTime, the size checks of set calls, and directional derivatives. */
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fmi2_me.h"
#include "fmi2_me_firewall.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

/* Vector lengths handed to the log, which counts them in an int. */
int log_count(size_t n) { return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n); }

// Turns the runtime's int answer into a bool. Set calls flip the sign before storing and get calls
// flip it after reading, so a value written through a negated alias reads back unchanged through
// the same alias.
bool is_negated(fmi2ValueReference vr) { return zun_value_ref_is_negated(vr) != 0; }

/* Refuses null arrays that should hold n > 0 entries (one or two arrays). */
bool arrays_missing(fmi2_me_t* comp, size_t n, const void* a, const void* b) {
    // A count of zero passes even with null arrays, because the loops and copies that follow then
    // touch no entry.
    if (n == 0 || (a != nullptr && b != nullptr)) return false;
    zun_log_node(comp->zun.log, logError, "InvalidArgument",
                 "A null array was passed for <n:%zu> values.", n);
    return true;
}

// Passing the one array twice makes both null tests ask the same question, so the message and the
// rule for zero counts stay in one place.
bool arrays_missing(fmi2_me_t* comp, size_t n, const void* a) {
    return arrays_missing(comp, n, a, a);
}

/* One set call passes its values through the n_z entries of the work arrays. */
bool too_many_values(fmi2_me_t* comp, size_t nvr) {
    const int n_z = comp->zun.n_z;
    // Exactly n_z values still fit: with n_z = 10, ten pass and eleven are refused. The set
    // functions must ask this before they write to a work array, since their loops have no bound
    // of their own.
    if (nvr <= static_cast<size_t>(n_z)) return false;
    zun_log_node(comp->zun.log, logError, "InvalidArraySize",
                 "Cannot set <nvr:%zu> values in one call: at most <max:%d> are accepted.", nvr,
                 n_z);
    return true;
}

/* A get call may repeat references, so it takes any number of values that an array
 * of entries of this size can hold; a larger count is no array at all. */
bool impossible_count(fmi2_me_t* comp, size_t nvr, size_t entry_size) {
    // Dividing the limit avoids a product that could wrap: with 8-byte entries and a 64-bit
    // size_t, a count of 2^61 times 8 would become 0 and look harmless.
    if (nvr <= static_cast<size_t>(PTRDIFF_MAX) / entry_size) return false;
    zun_log_node(comp->zun.log, logError, "InvalidArraySize",
                 "Cannot get <nvr:%zu> values in one call: no array holds that many.", nvr);
    return true;
}

}  // namespace

fmi2Status fmi2_get_real(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         fmi2Real value[]) {
    // The lambda may capture the arguments by reference because fmi2_me_call runs it before
    // returning and does not keep it.
    return fmi2_me_call(c, "fmi2GetReal", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) || impossible_count(comp, nvr, sizeof(fmi2Real))) {
            return fmi2Error;
        }
        // A failed read must leave before the sign pass, which would otherwise negate whatever the
        // caller's array held before.
        if (zun_get_real(&comp->zun, vr, nvr, value) != 0) return fmi2Error;
        // The sign belongs to each position, not to the variable: asking for a variable holding 3
        // and for its negated alias in one call gives 3 and -3.
        for (size_t i = 0; i < nvr; ++i) {
            if (is_negated(vr[i])) value[i] = -value[i];
        }
        return fmi2OK;
    });
}

fmi2Status fmi2_get_integer(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            fmi2Integer value[]) {
    return fmi2_me_call(c, "fmi2GetInteger", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) ||
            impossible_count(comp, nvr, sizeof(fmi2Integer))) {
            return fmi2Error;
        }
        if (zun_get_integer(&comp->zun, vr, nvr, value) != 0) return fmi2Error;
        for (size_t i = 0; i < nvr; ++i) {
            /* Unsigned negation: the most negative integer stays itself, without overflow. */
            if (is_negated(vr[i])) {
                // For 5 the unsigned difference is 4294967291, which converts back to -5. For the
                // most negative value, 2147483648 is its own unsigned negation.
                value[i] = static_cast<fmi2Integer>(0u - static_cast<unsigned>(value[i]));
            }
        }
        return fmi2OK;
    });
}

fmi2Status fmi2_get_boolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            fmi2Boolean value[]) {
    return fmi2_me_call(c, "fmi2GetBoolean", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) ||
            impossible_count(comp, nvr, sizeof(fmi2Boolean))) {
            return fmi2Error;
        }
        /* The bytes are read into the front of the output array itself, which holds
         * four bytes per value, and widened from the back, so that no byte is
         * overwritten before it is read and nothing needs to be allocated. A failed
         * read stores nothing. */
        zun_boolean* bytes = reinterpret_cast<zun_boolean*>(value);
        if (zun_get_boolean(&comp->zun, vr, nvr, bytes) != 0) return fmi2Error;
        // The test comes before the decrement, so the unsigned index ends cleanly at 0 and nvr = 0
        // runs no pass. With three values, value[2] covers bytes 8 to 11, value[1] bytes 4 to 7,
        // and value[0] bytes 0 to 3, whose bytes 1 and 2 have been read by then.
        for (size_t i = nvr; i-- > 0;) value[i] = bytes[i];
        return fmi2OK;
    });
}

fmi2Status fmi2_get_string(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                           fmi2String value[]) {
    return fmi2_me_call(c, "fmi2GetString", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) ||
            impossible_count(comp, nvr, sizeof(fmi2String))) {
            return fmi2Error;
        }
        // Strings have no sign, so the references go to the runtime as they are and its result is
        // the result of the call.
        return fmi2_me_status(zun_get_string(&comp->zun, vr, nvr, value));
    });
}

fmi2Status fmi2_set_real(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         const fmi2Real value[]) {
    return fmi2_me_call(c, "fmi2SetReal", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) || too_many_values(comp, nvr)) return fmi2Error;
        // The caller's array is const, so the sign-corrected copy goes into the component's work
        // array. It is shared by all Real set calls on this component and holds nothing that
        // outlasts one call.
        fmi2Real* work = comp->work_real_array;
        // Setting 2.5 through a negated alias hands -2.5 to the runtime; fmi2_get_real turns it
        // back into 2.5.
        for (size_t i = 0; i < nvr; ++i) work[i] = is_negated(vr[i]) ? -value[i] : value[i];
        return fmi2_me_status(zun_set_real(&comp->zun, vr, nvr, work));
    });
}

fmi2Status fmi2_set_integer(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            const fmi2Integer value[]) {
    return fmi2_me_call(c, "fmi2SetInteger", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) || too_many_values(comp, nvr)) return fmi2Error;
        fmi2Integer* work = comp->work_int_array;
        // Same scheme as for Reals, with the unsigned negation of fmi2_get_integer, so that the
        // most negative value does not overflow here either.
        for (size_t i = 0; i < nvr; ++i) {
            work[i] = is_negated(vr[i])
                          ? static_cast<fmi2Integer>(0u - static_cast<unsigned>(value[i]))
                          : value[i];
        }
        return fmi2_me_status(zun_set_integer(&comp->zun, vr, nvr, work));
    });
}

fmi2Status fmi2_set_boolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            const fmi2Boolean value[]) {
    return fmi2_me_call(c, "fmi2SetBoolean", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nvr, vr, value) || too_many_values(comp, nvr)) return fmi2Error;
        /* Only the low byte of each fmi2Boolean counts; the bytes fit in the Integer work
         * array, which holds n_z entries of four bytes. */
        zun_boolean* bytes = reinterpret_cast<zun_boolean*>(comp->work_int_array);
        // The mask decides before the narrowing cast: 1 stays 1, -1 becomes 255, and 256 becomes
        // 0.
        for (size_t i = 0; i < nvr; ++i) bytes[i] = static_cast<zun_boolean>(value[i] & 0xFF);
        return fmi2_me_status(zun_set_boolean(&comp->zun, vr, nvr, bytes));
    });
}

fmi2Status fmi2_set_string(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                           const fmi2String value[]) {
    return fmi2_me_call(c, "fmi2SetString", [&](fmi2_me_t* comp) {
        // No work array is used for strings, yet the n_z limit applies as in the other set calls.
        if (arrays_missing(comp, nvr, vr, value) || too_many_values(comp, nvr)) return fmi2Error;
        return fmi2_me_status(zun_set_string(&comp->zun, vr, nvr, value));
    });
}

// Both fields must change together: fmi2_set_time compares with stop_time_limit but reports
// stopTime. Setting stopTime alone would leave the old limit in force.
void fmi2_me_set_stop_time(fmi2_me_t* comp, fmi2Real stop_time) {
    comp->stopTime = stop_time;
    // The margin is about 2.2e-14 for a stop time of 0, 2.2e-13 for 10 and 2.2e-11 for -1000. The
    // absolute value keeps it positive, so the limit of a negative stop time lies above it and not
    // below.
    comp->stop_time_limit =
        stop_time + 100.0 * 2.220446049250313e-16 * std::max(1.0, std::fabs(stop_time));
}

fmi2Status fmi2_set_time(fmi2Component c, fmi2Real time) {
    return fmi2_me_call(c, "fmi2SetTime", [&](fmi2_me_t* comp) {
        /* One comparison pair on the hot path: false for NaN and both infinities. */
        if (!(time <= comp->stop_time_limit && time >= -DBL_MAX)) {
            // Only chooses the message, as the time is already refused. NaN and minus infinity are
            // not greater than the limit and get the second text.
            if (time > comp->stop_time_limit)
                zun_log_node(comp->zun.log, logError, "Error",
                             "Cannot set a time past the <stop_time: %g>. Asked <time: %g>",
                             comp->stopTime, time);
            else
                zun_log_node(comp->zun.log, logError, "Error",
                             "Cannot set a time that is not a finite number. Asked <time: %g>",
                             time);
            return fmi2Error;
        }
        return fmi2_me_status(zun_set_time(&comp->zun, time));
    });
}

fmi2Status fmi2_set_continuous_states(fmi2Component c, const fmi2Real x[], size_t nx) {
    return fmi2_me_call(c, "fmi2SetContinuousStates", [&](fmi2_me_t* comp) {
        // Only the null array is caught here. The count is not compared with the number of states
        // but handed on with the array.
        if (arrays_missing(comp, nx, x)) return fmi2Error;
        return fmi2_me_status(zun_set_continuous_states(&comp->zun, x, nx));
    });
}

fmi2Status fmi2_get_continuous_states(fmi2Component c, fmi2Real x[], size_t nx) {
    return fmi2_me_call(c, "fmi2GetContinuousStates", [&](fmi2_me_t* comp) {
        zun_t* zun = &comp->zun;
        // The exact size is required before anything is copied, since the copy below takes its
        // length from nx. In a model without states only nx = 0 passes, and then x may be null.
        if (nx != static_cast<size_t>(zun->n_real_x)) {
            zun_log_node(zun->log, logError, "Error",
                         "Wrong size of array when getting continuous states: size is "
                         "<given_nx:%zu>, should be <actual_nx:%d>",
                         nx, zun->n_real_x);
            return fmi2Error;
        }
        if (arrays_missing(comp, nx, x)) return fmi2Error;
        /* Before initialization the states' start values may depend on parameters
         * (Td = Td0): bring those up to date, as every other read does. This runs no
         * model equations and does nothing once the model is initialized. */
        if (zun_init_eval_dependent(zun) != 0) return fmi2Error;
        // memcpy must not be given a null pointer even for zero bytes, hence the test. Since nx
        // equals n_real_x here, the whole state vector is copied.
        if (nx > 0) std::memcpy(x, zun_get_real_x(zun), nx * sizeof(fmi2Real));
        return fmi2OK;
    });
}

fmi2Status fmi2_get_derivatives(fmi2Component c, fmi2Real derivatives[], size_t nx) {
    return fmi2_me_call(c, "fmi2GetDerivatives", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nx, derivatives)) return fmi2Error;
        return fmi2_me_status(zun_get_derivatives(&comp->zun, derivatives, nx));
    });
}

fmi2Status fmi2_get_event_indicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni) {
    return fmi2_me_call(c, "fmi2GetEventIndicators", [&](fmi2_me_t* comp) {
        // As for the derivatives, ni is passed on unchecked by this layer; with ni = 0 a null
        // array is accepted.
        if (arrays_missing(comp, ni, eventIndicators)) return fmi2Error;
        return fmi2_me_status(zun_get_event_indicators(&comp->zun, eventIndicators, ni));
    });
}

fmi2Status fmi2_get_nominals_of_continuous_states(fmi2Component c, fmi2Real x_nominal[],
                                                  size_t nx) {
    return fmi2_me_call(c, "fmi2GetNominalsOfContinuousStates", [&](fmi2_me_t* comp) {
        if (arrays_missing(comp, nx, x_nominal)) return fmi2Error;
        return fmi2_me_status(zun_get_nominal_continuous_states(&comp->zun, x_nominal, nx));
    });
}

fmi2Status fmi2_get_directional_derivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                           size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                           size_t nKnown, const fmi2Real dvKnown[],
                                           fmi2Real dvUnknown[]) {
    return fmi2_me_call(c, "fmi2GetDirectionalDerivative", [&](fmi2_me_t* comp) {
        // Each reference array is checked with its own value array and count, so one side may be
        // empty while the other is not. The first failing pair ends the test, which leaves a
        // single error node.
        if (arrays_missing(comp, nUnknown, vUnknown_ref, dvUnknown) ||
            arrays_missing(comp, nKnown, vKnown_ref, dvKnown)) {
            return fmi2Error;
        }
        return fmi2_me_status(zun_get_directional_derivative(
            &comp->zun, vUnknown_ref, nUnknown, vKnown_ref, nKnown, dvKnown, dvUnknown));
    });
}

namespace {

/* A reference with a seed: Real, index in [offs_real_dx, offs_real_dx + n_v). */
bool has_seed(const zun_t* zun, zun_value_reference vr) {
    // The type has to be tested as well as the index, because an index in the right range does not
    // show that the reference is a Real.
    if (zun_get_type_from_value_ref(vr) != ZUN_REAL) return false;
    const int index = zun_get_index_from_value_ref(vr);
    // The upper end is excluded: with offs_real_dx = 10 and n_v = 4, indices 10 to 13 pass.
    // Subtracting the offset then gives 0 to 3, a valid place in the seed buffer.
    return index >= zun->offs_real_dx && index < zun->offs_real_dx + zun->n_v;
}

// Stops at the first reference without a seed, so one call logs at most one such error. An empty
// list passes.
bool all_have_seeds(zun_t* zun, const zun_value_reference* vr, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (!has_seed(zun, vr[i])) {
            zun_log_node(zun->log, logError, "InvalidValueReference",
                         "The value reference <vref:%u> is not a Real variable with a "
                         "directional-derivative seed.",
                         static_cast<int>(vr[i]));
            return false;
        }
    }
    return true;
}

}  // namespace

int zun_get_directional_derivative(zun_t* zun, const zun_value_reference* vUnknown_ref,
                                   size_t nUnknown, const zun_value_reference* vKnown_ref,
                                   size_t nKnown, const zun_real_t* dvKnown,
                                   zun_real_t* dvUnknown) {
    // Both lists are checked before any state changes, because the seeding and read-back loops
    // index the buffer without further tests.
    if (!all_have_seeds(zun, vKnown_ref, nKnown) || !all_have_seeds(zun, vUnknown_ref, nUnknown)) {
        return -1;
    }
    // Runs before the seed pointers are redirected, so a failure can return at once with nothing
    // to restore and dvUnknown untouched.
    if (zun_evaluate_before_directional_derivative(zun) != 0) return -1;
    // Read once, so that entering and leaving the log node below decide on the same value and stay
    // paired.
    const int log_level = zun->zun_callbacks.log_options.log_level;
    const zun_real_t time = *zun_get_t(zun);
    // *zun->dz is pointed at the seed buffer for the duration of the model call; the earlier
    // pointer is kept here to be put back afterwards.
    zun_real_t* const remembered_seeds = *zun->dz;

    zun_log_node_t node{};
    if (log_level > 4) {
        node = zun_log_enter_fmt(zun->log, logInfo, "GetDirectionalDerivatives",
                                 "Call to get directional derivatives at <t:%g>.", time);
        if (log_level > 5) {
            zun_log_vrefs(zun->log, node, logInfo, "known", 'r',
                          reinterpret_cast<const int*>(vKnown_ref), log_count(nKnown));
            zun_log_vrefs(zun->log, node, logInfo, "unknown", 'r',
                          reinterpret_cast<const int*>(vUnknown_ref), log_count(nUnknown));
            zun_log_reals(zun->log, node, logInfo, "direction", dvKnown, log_count(nKnown));
        }
    }

    // One buffer serves both directions: the model function finds the seeds in it, and the results
    // are read back from it. Both *zun->dz and dz_active_variables[0] have to point to it before
    // the call.
    zun_real_t* seeds = zun->dz_active_variables_buf[zun->dz_active_index];
    *zun->dz = seeds;
    zun->dz_active_variables[0] = seeds;
    // Clears all n_v entries, so variables not listed as known count with a zero seed and no value
    // of an earlier call remains.
    std::memset(seeds, 0, static_cast<size_t>(zun->n_v) * sizeof(zun_real_t));
    /* A negated alias is the negative of its variable, in seeds and results alike, as
     * fmi2GetReal and fmi2SetReal treat it. */
    for (size_t i = 0; i < nKnown; ++i) {
        // With offs_real_dx = 10, a negated reference of index 12 and a direction of 1.5 stores
        // -1.5 in seeds[2]. Seeds are assigned, not added, so the last of several entries for one
        // variable wins.
        const zun_real_t seed = is_negated(vKnown_ref[i]) ? -dvKnown[i] : dvKnown[i];
        seeds[zun_get_index_from_value_ref(vKnown_ref[i]) - zun->offs_real_dx] = seed;
    }

    // A failure is only remembered here. Returning at once would leave *zun->dz on the seed buffer
    // and the log node open.
    int result = zun_ode_derivatives_dir_der(zun);
    if (result != 0) {
        zun_log_node(zun->log, logError, "Error",
                     "Evaluating the directional derivatives failed at <t:%g>.", time);
    }

    for (size_t i = 0; i < nUnknown; ++i) {
        const zun_real_t d =
            seeds[zun_get_index_from_value_ref(vUnknown_ref[i]) - zun->offs_real_dx];
        dvUnknown[i] = is_negated(vUnknown_ref[i]) ? -d : d;
    }

    // The two pointers end differently: dz_active_variables[0] is left on the seed buffer, while
    // *zun->dz goes back to what it was before the call.
    zun->dz_active_variables[0] = seeds;
    *zun->dz = remembered_seeds;

    // Skipped when the model function has already failed, and ended by the first bad value, so
    // either way only one error is logged here.
    for (size_t i = 0; i < nUnknown && result == 0; ++i) {
        // A finite number minus itself is 0. For NaN and for both infinities the difference is
        // NaN, which is unequal to 0, so infinities are reported here too.
        if (dvUnknown[i] - dvUnknown[i] != 0) {
            zun_log_node(zun->log, logError, "Error",
                         "Evaluating the directional derivatives failed at <t:%g>. Produced NaN "
                         "in <index:%I>",
                         time, log_count(i));
            // Turns the call into a failure although the model function succeeded; the values
            // already written to dvUnknown stay there.
            result = -1;
        }
    }

    // The results belong inside the node opened above, so they are logged before it is left, also
    // after a failure.
    if (log_level > 5)
        zun_log_reals(zun->log, node, logInfo, "derivative", dvUnknown, log_count(nUnknown));
    if (log_level > 4) zun_log_leave(zun->log, node);
    return result;
}
