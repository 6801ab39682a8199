/* zun_me_continuous: the runtime side of continuous-time mode. Setting time and
 * states (marking the model dirty only on real changes), lazy evaluation of
 * derivatives and event indicators with one retry from the last accepted values,
 * completed integrator steps, and the state nominals. */
#include <climits>
#include <cstring>

#include "zun_chattering.h"
#include "zun_delay.h"
#include "zun_dynamic_state.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

int log_level(const zun_t* zun) { return zun->zun_callbacks.log_options.log_level; }

/* Two reals at a time: the copy of the derivatives runs on every integrator stage. */
typedef zun_real_t real_pair __attribute__((vector_size(2 * sizeof(zun_real_t))));

int size_for_log(size_t n) {
    return n > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(n);
}

/* The failure path of evaluate_if_dirty: the first evaluation failed. Retries once
 * after rolling back the internal variables; when the retry fails too, the node is
 * closed, the error logged, the variables rolled back again, and -1 returned. */
__attribute__((noinline)) int retry_evaluation(zun_t* zun, bool node_open, zun_log_node_t node,
                                               const char* warning, const char* error) {
    const zun_real_t t = *zun_get_t(zun);
    zun_log_node(zun->log, logWarning, "Warning", warning, t);
    zun_reset_internal_variables(zun);
    if (zun_ode_derivatives(zun) != 0) {
        if (node_open) zun_log_unwind(zun->log, node);
        zun_log_node(zun->log, logError, "Error", error, t);
        zun_reset_internal_variables(zun);
        return -1;
    }
    zun->recomputeVariables = 0;
    return 0;
}

/* Evaluates the model when time, states or inputs changed (see retry_evaluation for
 * a failure). */
inline int evaluate_if_dirty(zun_t* zun, bool node_open, zun_log_node_t node, const char* warning,
                             const char* error) {
    if (zun->recomputeVariables != 1 || zun->user_terminate != 0) return 0;
    if (zun_ode_derivatives(zun) != 0)
        return retry_evaluation(zun, node_open, node, warning, error);
    zun->recomputeVariables = 0;
    return 0;
}

}  // namespace

/* Brings the equations to the current time, states and inputs before a
 * directional derivative: the derivative code differentiates at the point the
 * equations last ran, which after fmi2SetTime or fmi2SetContinuousStates would be
 * the previous one. Only after initialization, with the derivatives' retry. */
int zun_evaluate_before_directional_derivative(zun_t* zun) {
    if (zun->is_initialized != 1) return 0;
    return evaluate_if_dirty(zun, false, zun_log_node_t{0},
                             "Evaluating the derivatives failed while evaluating the directional "
                             "derivatives at <t:%g>, retrying with restored values.",
                             "Evaluating the derivatives failed while evaluating the directional "
                             "derivatives at <t:%g>");
}

/* Stores a new time. Going back in time after initialization first rolls the
 * internal variables back to the last accepted point, so that values computed
 * for the abandoned future do not leak into the repeated step. */
int zun_set_time(zun_t* zun, zun_real_t time) {
    if (zun->user_terminate == 1) {
        zun_log_node(zun->log, logError, "CannotSetVariable",
                     "Cannot set time when the model is terminated");
        return -1;
    }
    zun_real_t* t = zun_get_t(zun);
    if (time == *t) return 0;
    if (time < *t && zun->is_initialized == 1) zun_reset_internal_variables(zun);
    *t = time;
    zun->recomputeVariables = 1;
    return 0;
}

/* Stores the importer's states; only a real change (IEEE not-equal) makes the
 * model dirty. nx must equal the number of states: anything else is refused
 * before a value is written. */
int zun_set_continuous_states(zun_t* zun, const zun_real_t* x, size_t nx) {
    if (zun->user_terminate == 1) {
        zun_log_node(zun->log, logError, "CannotSetVariable",
                     "Cannot set continuous states when the model is terminated");
        return -1;
    }
    if (nx != static_cast<size_t>(zun->n_real_x)) {
        zun_log_node(zun->log, logError, "Error",
                     "Wrong size of array when setting continuous states: size is <given_nx:%zu>, "
                     "should be <actual_nx:%d>",
                     nx, zun->n_real_x);
        return -1;
    }
    zun_real_t* states = zun_get_real_x(zun);
    for (size_t i = 0; i < nx; ++i) {
        if (states[i] != x[i]) {
            states[i] = x[i];
            zun->recomputeVariables = 1;
        }
    }
    return 0;
}

namespace {

constexpr const char* derivatives_warning =
    "Evaluating the derivatives failed at <t:%g>, retrying with restored values.";
constexpr const char* derivatives_error = "Evaluating the derivatives failed at <t:%g>";

/* The error of a non-finite derivative: the first one is named, the trace node closed. */
__attribute__((noinline)) int report_non_finite(zun_t* zun, const zun_real_t* derivatives,
                                                size_t nx, bool node_open, zun_log_node_t node) {
    for (size_t i = 0; i < nx; ++i) {
        if (derivatives[i] - derivatives[i] != 0) {
            zun_log_node(zun->log, logError, "Error",
                         "Evaluating the derivatives failed at <t:%g>. Produced NaN in <index:%I>",
                         *zun_get_t(zun), size_for_log(i));
            break;
        }
    }
    if (node_open) zun_log_unwind(zun->log, node);
    return -1;
}

/* Copies the derivatives out and tests them in one pass: x - x is 0 for a finite x
 * and NaN otherwise, so the sum of the differences is 0 exactly when every derivative
 * is finite. */
inline int copy_derivatives(zun_t* zun, zun_real_t* derivatives, size_t nx, bool node_open,
                            zun_log_node_t node) {
    const zun_real_t* dx = zun_get_real_dx(zun);
    real_pair pairs = {0.0, 0.0};
    size_t i = 0;
    for (; i + 2 <= nx; i += 2) {
        real_pair d;
        std::memcpy(&d, dx + i, sizeof d);
        std::memcpy(derivatives + i, &d, sizeof d);
        pairs += d - d;
    }
    zun_real_t non_finite = pairs[0] + pairs[1];
    for (; i < nx; ++i) {
        const zun_real_t d = dx[i];
        derivatives[i] = d;
        non_finite += d - d;
    }
    if (non_finite != 0.0) return report_non_finite(zun, derivatives, nx, node_open, node);
    return 0;
}

/* zun_get_derivatives at log level 5 and above: everything inside the info node
 * "GetDerivatives", with the discrete values at level 6. */
__attribute__((noinline)) int get_derivatives_traced(zun_t* zun, zun_real_t* derivatives,
                                                     size_t nx) {
    zun_log_t* log = zun->log;
    const zun_log_node_t node = zun_log_enter_fmt(
        log, logInfo, "GetDerivatives", "Call to get derivatives at <t:%g>.", *zun_get_t(zun));
    if (log_level(zun) > 5) {
        zun_log_reals(log, node, logInfo, "switches", zun_get_sw(zun), zun->n_sw);
        zun_log_reals(log, node, logInfo, "booleans", zun_get_boolean_d(zun), zun->n_boolean_d);
        zun_log_reals(log, node, logInfo, "integers", zun_get_integer_d(zun), zun->n_integer_d);
    }
    if (evaluate_if_dirty(zun, true, node, derivatives_warning, derivatives_error) != 0) return -1;
    if (copy_derivatives(zun, derivatives, nx, true, node) != 0) return -1;
    zun_log_leave(log, node);
    return 0;
}

}  // namespace

/* Copies the derivatives out, evaluating first when needed. A non-finite
 * derivative is an error even when the evaluation itself succeeded. nx must equal
 * the number of states. Below log level 5 this is the integrator's hot path: the
 * trace and the error reports are out of line. */
int zun_get_derivatives(zun_t* zun, zun_real_t* derivatives, size_t nx) {
    if (nx != static_cast<size_t>(zun->n_real_x)) {
        zun_log_node(zun->log, logError, "Error",
                     "Wrong size of array when getting derivatives: size is <given_nx:%zu>, should "
                     "be <actual_nx:%d>",
                     nx, zun->n_real_x);
        return -1;
    }
    if (log_level(zun) > 4) return get_derivatives_traced(zun, derivatives, nx);
    if (evaluate_if_dirty(zun, false, zun_log_node_t{0}, derivatives_warning, derivatives_error) !=
        0) {
        return -1;
    }
    return copy_derivatives(zun, derivatives, nx, false, zun_log_node_t{0});
}

/* Writes the event indicators, shifted by the hysteresis epsilon according to the
 * switch states, evaluating first when needed. ni must equal the number of
 * relations. */
int zun_get_event_indicators(zun_t* zun, zun_real_t* event_indicators, size_t ni) {
    zun_log_t* log = zun->log;
    if (ni != static_cast<size_t>(zun->n_relations)) {
        zun_log_node(log, logError, "Error",
                     "Wrong size of array when getting event indicators: size is <given_ni:%zu>, "
                     "should be <actual_ni:%d>",
                     ni, zun->n_relations);
        return -1;
    }
    const bool node_open = log_level(zun) > 4;
    zun_log_node_t node = {0};
    if (node_open) {
        node = zun_log_enter_fmt(log, logInfo, "GetEventIndicators",
                                 "Call to get event indicators at <t:%g>.", *zun_get_t(zun));
    }

    if (evaluate_if_dirty(zun, node_open, node,
                          "Evaluating the derivatives failed while evaluating the event indicators "
                          "at <t:%g>, retrying with restored values.",
                          "Evaluating the derivatives failed while evaluating the event indicators "
                          "at <t:%g>") != 0) {
        return -1;
    }

    if (zun_dae_R_perturbed(zun, event_indicators) != 0) {
        zun_log_node(log, logError, "EventIndicatorsEvaluationFailed",
                     "Error evaluating event indicators.");
        if (node_open) zun_log_unwind(log, node);
        return -1;
    }
    /* An indicator that is not finite breaks the importer's root finding. */
    for (size_t i = 0; i < ni; ++i) {
        if (event_indicators[i] - event_indicators[i] != 0) {
            zun_log_node(log, logError, "Error",
                         "Evaluating the event indicators failed at <t:%g>. Produced NaN in "
                         "<index:%I>",
                         *zun_get_t(zun), size_for_log(i));
            if (node_open) zun_log_unwind(log, node);
            return -1;
        }
    }
    if (node_open) {
        zun_log_reals(log, node, logInfo, "Event Indicators", event_indicators, size_for_log(ni));
        zun_log_leave(log, node);
    }
    return 0;
}

/* The importer accepted a step: the current point becomes the fallback of the
 * error recovery. *triggered_event is 1.0 when dynamic state selection needs an
 * event, else 0.0. */
int zun_completed_integrator_step(zun_t* zun, zun_real_t* triggered_event) {
    zun_log_t* log = zun->log;
    *triggered_event = 0.0;
    const bool node_open = log_level(zun) > 4;
    zun_log_node_t node = {0};
    if (node_open) {
        node = zun_log_enter_fmt(
            log, logInfo, "CompletedIntegratorStep",
            "Completed integrator step was called at <t:%g> indicating a successful step.",
            *zun_get_t(zun));
    }

    /* Delay samples and the check of the dynamic state choice read the variables, and
     * the importer may have set the time and states of the step without reading
     * anything back: the last evaluation can belong to another point. */
    const bool reads_variables =
        zun->n_delays + zun->n_spatialdists > 0 || zun->n_dynamic_state_sets > 0;
    if (reads_variables &&
        evaluate_if_dirty(zun, node_open, node,
                          "Evaluating the derivatives failed after a completed integrator step "
                          "at <t:%g>, retrying with restored values.",
                          "Evaluating the derivatives failed after a completed integrator step "
                          "at <t:%g>") != 0) {
        return -1;
    }
    zun_delay_set_event_mode(zun, 0);
    if (zun_sample_delay_blocks(zun) != 0) {
        zun_log_comment(log, logError, "Delay sampling after completed integrator step failed.");
        if (node_open) zun_log_unwind(log, node);
        return -1;
    }
    zun_save_last_successful_values(zun);
    /* A block's step bookkeeping failing does not make the step fail. */
    (void)zun_block_completed_integrator_step(zun);
    zun_chattering_completed_integrator_step(zun);
    if (zun_dynamic_state_verify_choice(zun) == 1) *triggered_event = 1.0;

    if (node_open) zun_log_leave(log, node);
    return 0;
}

/* Copies the state nominals. Returns 1 (not -1) when nx is not the number of
 * states. */
int zun_get_nominal_continuous_states(zun_t* zun, zun_real_t* x_nominal, size_t nx) {
    if (nx != static_cast<size_t>(zun->n_real_x)) {
        zun_log_node(zun->log, logError, "Error",
                     "Wrong size of array when getting nominal values: size is <given_nx:%zu>, "
                     "should be <actual_nx:%d>",
                     nx, zun->n_real_x);
        return 1;
    }
    for (size_t i = 0; i < nx; ++i) x_nominal[i] = zun->nominals[i];
    return 0;
}
