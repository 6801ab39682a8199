/* zun_me_initialize: experiment setup, which derives the event and nonlinear-solver
 * tolerances, and the one-time initialization, which solves the initial equations
 * and prepares event handling (pre values, fallback point, next time event). */
#include "zun_chattering.h"
#include "zun_delay.h"
#include "zun_dyn_mem.h"
#include "zun_dynamic_state.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"

/* Re-reads the option parameters (the importer may have set them after
 * instantiation) and derives the tolerances from the experiment's relative
 * tolerance, or from the option defaults when none is given. */
void zun_setup_experiment(zun_t* zun, zun_boolean tolerance_defined,
                          zun_real_t relative_tolerance) {
    zun_update_runtime_options(zun);
    if (tolerance_defined) {
        zun->events_epsilon = zun->options.events_tol_factor * relative_tolerance;
        zun->newton_tolerance = zun->options.nle_solver_tol_factor * relative_tolerance;
    } else {
        zun->events_epsilon = zun->options.events_default_tol;
        zun->newton_tolerance = zun->options.nle_solver_default_tol;
    }
    zun->time_events_epsilon = zun->options.time_events_default_tol;

    zun_block_solver_options_t* bso = &zun->options.block_solver_options;
    bso->res_tol = zun->newton_tolerance;
    bso->events_epsilon = zun->events_epsilon;
    bso->time_events_epsilon = zun->time_events_epsilon;
}

/* Solves the initial equations once. Nothing is rolled back on failure: the
 * initial event state stays as it was left, and a second attempt after a failure
 * past the point where is_initialized is set is refused. */
int zun_initialize(zun_t* zun) {
    zun_log_t* log = zun->log;
    if (zun->is_initialized == 1) {
        zun_log_comment(log, logError,
                        "FMU is already initialized: only one initialization is allowed");
        return -1;
    }

    /* The node is paired by the level seen when it was opened. */
    const bool node_open = zun->zun_callbacks.log_options.log_level > 3;
    zun_log_node_t node = {0};
    if (node_open) {
        node = zun_log_enter_fmt(log, logInfo, "Initialization", "Starting initialization.");
    }
    auto fail = [&](const char* message) {
        zun_log_comment(log, logError, message);
        if (node_open) zun_log_unwind(log, node);
        return -1;
    };

    if (zun_init_eval_dependent(zun) != 0) {
        return fail("Error evaluating dependent parameters. Initialization failed.");
    }

    /* Switches are decided without hysteresis during initialization; the saved
     * epsilon comes back at the end of the first event iteration. A failed attempt
     * leaves the epsilon at 0: a retry must keep the value saved by that attempt
     * instead of saving the 0, or the simulation would run without hysteresis. */
    zun->atEvent = 1.0;
    zun->atInitial = 1.0;
    if (zun->events_epsilon != 0.0) zun->tmp_events_epsilon = zun->events_epsilon;
    zun->events_epsilon = 0.0;

    if (zun_ode_initialize(zun) != 0) return fail("Initialization failed.");

    zun_dynamic_state_copy_to_ds_values(zun);
    zun_dynamic_state_update(zun);
    zun_copy_pre_values(zun);
    zun->atEvent = 0.0;
    zun->atInitial = 0.0;
    zun_save_last_successful_values(zun);
    zun->save_restore_solver_state_mode = 1;
    zun->is_initialized = 1;

    if (zun_init_delay_blocks(zun) != 0) return fail("Failed to initialize delay blocks.");
    zun_chattering_init(zun);
    if (zun_next_time_event(zun) != 0) {
        return fail("Computation of next time event failed after initialization.");
    }

    if (node_open) zun_log_leave(log, node);
    zun_dynamic_function_resize(zun->dyn_fcn_mem);
    return 0;
}
