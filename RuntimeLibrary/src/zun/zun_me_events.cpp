/* zun_me_events: event mode. Entering it (classifying time events), the global
 * fixed-point iteration over discrete variables, switches and guards, the final
 * step that leaves it (including the second phase of a time event), and the
 * recomputation of the next time event. */
#include <cfloat>
#include <climits>
#include <cmath>

#include "zun_chattering.h"
#include "zun_delay.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

int log_level(const zun_t* zun) { return zun->zun_callbacks.log_options.log_level; }

zun_real_t current_time(zun_t* zun) { return *zun_get_t(zun); }

/* Truncation toward zero for the trace; NaN and out-of-range values print as 0 or
 * the nearest int instead of relying on an undefined conversion. */
int trace_int(zun_real_t v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<zun_real_t>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<zun_real_t>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

int vref_of(int index, int type) {
    return static_cast<int>(zun_get_value_ref_from_index(index, type));
}

/* Closes every node opened above `base` (not base itself). */
void unwind_above(zun_log_t* log, zun_log_node_t base) {
    for (;;) {
        const zun_log_node_t top = zun_log_get_current_node(log);
        if (top.inner_id == base.inner_id || log->topindex <= 0) return;
        zun_log_unwind(log, top);
    }
}

/* Compares every discrete value, switch and guard with its pre value; logs the
 * changes at trace level. Returns 1 when nothing changed. */
int discrete_values_unchanged(zun_t* zun) {
    const zun_real_t* z = zun_get_z(zun);
    const bool trace = log_level(zun) > 4;
    int unchanged = 1;
    for (int i = zun->offs_real_d; i < zun->offs_pre_real_dx; ++i) {
        const zun_real_t pre = z[zun->offs_pre_real_d + i - zun->offs_real_d];
        if (z[i] == pre) continue;
        unchanged = 0;
        if (!trace) continue;
        if (i < zun->offs_boolean_d) {
            zun_log_node(zun->log, logInfo, "Info", " <integer: #i%d#> <from: %d> <to: %d>",
                         vref_of(i, ZUN_INTEGER), trace_int(pre), trace_int(z[i]));
        } else if (i < zun->offs_sw) {
            zun_log_node(zun->log, logInfo, "Info", " <boolean: #b%d#> <from: %d> <to: %d>",
                         vref_of(i, ZUN_BOOLEAN), trace_int(pre), trace_int(z[i]));
        } else if (i < zun->offs_guards) {
            zun_log_node(zun->log, logInfo, "Info", " <switch: %I> <from: %d> <to: %d>",
                         i - zun->offs_sw, trace_int(pre), trace_int(z[i]));
        }
    }
    return unchanged;
}

/* Lists the states a reinit changed; returns their number. */
int log_reinit_states(zun_t* zun) {
    const zun_real_t* z = zun_get_z(zun);
    const zun_log_node_t node =
        zun_log_enter_fmt(zun->log, logInfo, "ReInitTriggered",
                          "A reinit triggered during the last event iteration.");
    int changed = 0;
    for (int j = 0; j < zun->n_real_x; ++j) {
        const zun_real_t pre = z[zun->offs_pre_real_x + j];
        const zun_real_t now = z[zun->offs_real_x + j];
        if (now == pre) continue;
        ++changed;
        zun_log_node(zun->log, logInfo, "StateUpdated", " <real: #r%d#> <from: %E> <to: %E>",
                     vref_of(zun->offs_real_x + j, ZUN_REAL), pre, now);
    }
    zun_log_leave(zun->log, node);
    return changed;
}

}  // namespace

/* Evaluates the model at the event point, classifies the event (the pending time
 * event, or a state event) and makes the current values the pre values. */
int zun_enter_event_mode(zun_t* zun) {
    zun_log_t* log = zun->log;
    zun->model_terminate = 0;
    /* Entering event mode starts a new event, also when the importer left the
     * previous one before its iteration settled. */
    zun->nbr_event_iter = 0;
    if (zun_ode_derivatives(zun) != 0) {
        zun_log_comment(log, logError,
                        "Initial evaluation of the model equations during event iteration failed.");
        return -1;
    }
    if (zun_block_completed_integrator_step(zun) != 0) {
        zun_log_comment(log, logError, "Completed block steps during event iteration failed.");
        return -1;
    }
    zun->save_restore_solver_state_mode = 0;

    const zun_real_t t = current_time(zun);
    const zun_time_event_t* next = &zun->nextTimeEvent;
    if (next->defined) {
        if (std::fabs(t - next->time) < zun->time_events_epsilon) {
            zun->atTimeEvent = 1.0;
            zun->eventPhase = next->phase;
        } else {
            zun->eventPhase = 1;
            zun->atTimeEvent = 0.0;
            if (t - next->time > 0) {
                zun_log_node(log, logError, "NextTimeEventPassed",
                             "Current time <t: %E> is after next time event <next_time_event: %E>. "
                             "Consider to change option <time_events_default_tol: %E>.",
                             t, next->time, zun->time_events_epsilon);
                return -1;
            }
        }
    } else {
        zun->atTimeEvent = 0.0;
        zun->eventPhase = 1;
    }
    zun_copy_pre_values(zun);
    return 0;
}

/* The global fixed-point iteration. With intermediate_results one iteration per
 * call, event_info->iteration_converged telling whether another call is needed and
 * nbr_event_iter carrying the count to it; otherwise iterate until converged. The
 * converging iteration runs the final step. The log is unwound to the level of the
 * call on failure, so failed iterations leave no open nodes. */
int zun_event_iteration(zun_t* zun, zun_boolean intermediate_results,
                        zun_event_info_t* event_info) {
    zun_log_t* log = zun->log;
    const zun_real_t* z = zun_get_z(zun);
    const zun_real_t* sw = zun_get_sw(zun);
    const zun_real_t t = current_time(zun);
    zun->atEvent = 1.0;

    const zun_log_node_t entry = zun_log_get_current_node(log);
    zun_log_node_t outer = {0};
    bool outer_open = false;
    if (zun->nbr_event_iter == 0) {
        *event_info = zun_event_info_t{};
        outer = zun_log_enter_fmt(log, logInfo, "GlobalEventIterations",
                                  "Starting global event iteration at <t:%E>", t);
        outer_open = true;
        if (zun->n_sw > 0) zun_log_reals(log, outer, logInfo, "pre-switches", sw, zun->n_sw);
    } else if (intermediate_results) {
        outer = zun_log_enter_fmt(log, logInfo, "GlobalEventIterations",
                                  "Continuing global event iteration at <t:%E>", t);
        outer_open = true;
    }
    auto fail = [&]() {
        if (outer_open) {
            zun_log_unwind(log, outer);
        } else {
            unwind_above(log, entry);
        }
        return -1;
    };

    while (!event_info->iteration_converged) {
        zun->nbr_event_iter += 1;
        zun->reinit_triggered = 0;
        const zun_log_node_t iteration =
            zun_log_enter_fmt(log, logInfo, "GlobalIteration",
                              "Global iteration <iter:%I>, at <t:%E>", zun->nbr_event_iter, t);
        /* The values of the previous iteration become the pre values. */
        if (zun->nbr_event_iter > 1) zun_copy_pre_values(zun);

        if (zun_ode_derivatives(zun) != 0) {
            zun_log_comment(log, logError,
                            "Evaluation of model equations during event iteration failed.");
            return fail();
        }

        const bool trace = log_level(zun) > 4;
        zun_log_node_t update = {0};
        if (trace) {
            update = zun_log_enter_fmt(log, logInfo, "GlobalUpdateOfDiscreteVariables",
                                       "Global updating of discrete variables");
        }
        event_info->iteration_converged = static_cast<zun_boolean>(discrete_values_unchanged(zun));
        if (trace) {
            zun_log_leave(log, update);
            const int n = zun->offs_pre_real_dx - zun->offs_real_d;
            zun_log_reals(log, iteration, logInfo, "z_values", z + zun->offs_real_d, n);
            zun_log_reals(log, iteration, logInfo, "pre(z)_values", z + zun->offs_pre_real_d, n);
        }

        if (zun->reinit_triggered) {
            event_info->iteration_converged = 0;
            event_info->state_values_changed = 1;
            if (log_reinit_states(zun) == 0) {
                zun_log_node(log, logError, "ReInitFailure",
                             "No state was changed despite a reinit triggered which indicates an "
                             "error at <t:%E>.",
                             t);
                return fail();
            }
        }

        /* Checked after the comparison: the 30th iteration of one event fails even
         * when it converged. */
        if (zun->nbr_event_iter > 29) {
            zun_log_node(log, logError, "Error",
                         "Failed to converge during global fixed point iteration due to too many "
                         "iterations at <t:%E>",
                         t);
            return fail();
        }

        zun_log_leave(log, iteration);
        if (intermediate_results) break;
    }

    if (event_info->iteration_converged) {
        if (zun_exit_event_mode(zun, event_info) != 0) return fail();
    }
    if (outer_open) zun_log_leave(log, outer);
    event_info->terminate_simulation = zun->model_terminate ? 1 : 0;
    if (zun->updated_states == 1) {
        event_info->state_values_changed = 1;
        zun->updated_states = 0;
    }
    return 0;
}

/* The final step of an event: evaluate outside the event, sample delays, compute
 * the next time event, make the point the fallback, check for chattering, and
 * handle a pending second phase of the same time event by a nested complete
 * iteration. */
int zun_exit_event_mode(zun_t* zun, zun_event_info_t* event_info) {
    zun_log_t* log = zun->log;
    const zun_log_node_t node = zun_log_enter(log, logInfo, "final_step");
    auto fail = [&](const char* message) {
        if (message) zun_log_comment(log, logError, message);
        zun_log_unwind(log, node);
        return -1;
    };
    zun->nbr_event_iter = 0;

    /* Initialization decided switches without hysteresis. */
    if (zun->events_epsilon == 0) zun->events_epsilon = zun->tmp_events_epsilon;
    zun->atEvent = 0.0;

    if (zun_ode_derivatives(zun) != 0) {
        return fail("Final evaluation of the model equations during event iteration failed.");
    }
    zun->recomputeVariables = 0;
    /* The importer restarts its integrator from these states: one that is not
     * finite (a reinit that overflowed, a broken initial state) fails the event. */
    const zun_real_t* states = zun_get_real_x(zun);
    for (int i = 0; i < zun->n_real_x; ++i) {
        if (states[i] - states[i] != 0) {
            zun_log_node(log, logError, "Error",
                         "The event iteration at <t:%E> produced a state that is not finite in "
                         "<index:%I>",
                         current_time(zun), i);
            return fail(nullptr);
        }
    }
    zun_delay_set_event_mode(zun, 1);
    if (zun_sample_delay_blocks(zun) != 0) {
        return fail("Delay sampling after event iteration failed.");
    }
    if (zun_next_time_event(zun) != 0) return fail("Computation of next time event failed.");

    const zun_real_t t = current_time(zun);
    const zun_time_event_t* next = &zun->nextTimeEvent;
    if (next->defined) {
        event_info->next_event_time_defined = 1;
        event_info->next_event_time = next->time;
        /* Also refused: a time that is not a number, or infinite. */
        if (!(next->time >= t && next->time <= DBL_MAX)) {
            zun_log_node(log, logError, "NextTimeEventFailure",
                         "Failed to compute the next time event. The next time event was computed "
                         "to <t:%E> while the current time is <t:%E>.",
                         next->time, t);
            return fail(nullptr);
        }
        zun_log_node(log, logInfo, "NextTimeEvent",
                     "A next time event is defined and computed to occur at <t:%E>", next->time);
    } else {
        event_info->next_event_time_defined = 0;
    }

    zun_save_last_successful_values(zun);
    zun->save_restore_solver_state_mode = 1;
    if (zun_block_completed_integrator_step(zun) != 0) {
        return fail("Completed block steps during event iteration failed.");
    }
    zun_log_leave(log, node);
    if (zun->n_sw > 0) {
        zun_log_reals(log, zun_log_get_current_node(log), logInfo, "post-switches", zun_get_sw(zun),
                      zun->n_sw);
    }
    zun_chattering_check(zun);

    /* A phase-0 time event whose instant still has a phase-1 event pending. */
    if (zun->model_terminate == 0 && zun->atTimeEvent != 0 && zun->eventPhase == 0 &&
        next->defined && std::fabs(t - next->time) < zun->time_events_epsilon) {
        const zun_boolean states_changed = event_info->state_values_changed;
        zun->nbr_consec_time_events += 1;
        if (zun->nbr_consec_time_events > 2) {
            zun_log_node(log, logError, "NextTimeEventFailure",
                         "Time event phase failure. Got next time event <t:%E> at current time "
                         "<t:%E> that should already have been handled.",
                         next->time, t);
            return -1;
        }
        if (zun_enter_event_mode(zun) != 0) {
            zun_log_comment(log, logError,
                            "Failed to re-enter the event mode at the second time event.");
            return -1;
        }
        const int result = zun_event_iteration(zun, 0, event_info);
        if (states_changed == 1) event_info->state_values_changed = 1;
        return result;
    }
    zun->nbr_consec_time_events = 0;
    return 0;
}

/* Asks the model and then the delay operators for the earliest time event. */
int zun_next_time_event(zun_t* zun) {
    zun->nextTimeEvent.defined = 0;
    if (zun_ode_next_time_event(zun, &zun->nextTimeEvent) != 0) return -1;
    if (zun_delay_next_time_event(zun, &zun->nextTimeEvent) != 0) return -1;
    return 0;
}
