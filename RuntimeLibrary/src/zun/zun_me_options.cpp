/* zun_me_options: the runtime options. Their defaults, the lookup of the parameter
 * that carries an option (by name, in the generated option table), and the copy of
 * the option parameters from z into the option record, with the mapping of
 * out-of-range enumeration values. */
#include <cmath>
#include <cstring>

#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

/* Truncation toward zero that stays defined for values no int can hold: NaN reads
 * as 0 and out-of-range values saturate. */
int to_int(zun_real_t v) {
    // NaN has to be caught first: it fails both comparisons below, and converting it to int is
    // undefined behaviour.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    // The lowest int is written as a difference because 2147483648 does not fit an int literal, so
    // its negation would have a wider type.
    if (v <= -2147483648.0) return -2147483647 - 1;
    // In range here, so the cast is defined: 2.9 gives 2 and -0.7 gives 0. An enumeration
    // parameter slightly below a whole number therefore selects the mode beneath it.
    return static_cast<int>(v);
}

/* Enumeration options: values the solvers do not know fall back to the default. */
zun_block_solver_residual_scaling_mode_t residual_scaling_mode(zun_real_t v) {
    const int i = to_int(v);
    // The accepted codes have a gap: 1 is not among them, so 1 falls back to auto just as 6 or -1
    // does.
    switch (i) {
        case 0:
        case 2:
        case 3:
        case 4:
        case 5:
            return static_cast<zun_block_solver_residual_scaling_mode_t>(i);
        default:
            return zun_residual_scaling_auto;
    }
}

zun_block_solver_jacobian_update_mode_t jacobian_update_mode(zun_real_t v) {
    const int i = to_int(v);
    // NaN arrives here as 0 and so selects the full update, not the fallback. Any code other than
    // 0 and 1, for example 2 or -1, ends in the reuse mode.
    if (i == 0) return zun_full_jacobian_update_mode;
    if (i == 1) return zun_broyden_jacobian_update_mode;
    return zun_reuse_jacobian_update_mode;
}

zun_block_solver_jacobian_calculation_mode_t jacobian_calculation_mode(zun_real_t v) {
    const int i = to_int(v);
    // Codes 1 to 9 are cast unchanged, so the enumeration values must keep matching the
    // parameter's numbering. 0, and with it NaN, takes the one-sided differences.
    if (i >= 1 && i <= 9) return static_cast<zun_block_solver_jacobian_calculation_mode_t>(i);
    return zun_onesided_diffs_jacobian_calculation_mode;
}

zun_block_solver_active_bounds_mode_t active_bounds_mode(zun_real_t v) {
    return to_int(v) == 1 ? zun_use_steepest_descent_active_bounds_mode
                          : zun_project_newton_step_active_bounds_mode;
}

zun_block_solver_iv_scaling_mode_t iteration_variable_scaling_mode(zun_real_t v) {
    const int i = to_int(v);
    if (i == 0) return zun_iter_var_scaling_none;
    // In the MINPACK adapter this is the one value that leaves the scaling to hybrj (mode 1); with
    // the others, the adapter supplies 1 / nominal as scale factors.
    if (i == 2) return zun_iter_var_scaling_heuristics;
    // Both 1 and unknown codes arrive here, since nominal scaling is the fallback.
    return zun_iter_var_scaling_nominal;
}

zun_block_solver_exit_criterion_mode_t exit_criterion_mode(zun_real_t v) {
    const int i = to_int(v);
    // NaN has become 0 by now and passes the range test, so it selects the criterion numbered 0.
    // The hybrid fallback is reached by codes such as 3 or -1.
    if (i >= 0 && i <= 2) return static_cast<zun_block_solver_exit_criterion_mode_t>(i);
    return zun_exit_criterion_hybrid;
}

/* One option: its parameter name and how the parameter value reaches its target. */
struct option_row {
    // Compared byte for byte with the generated names, so case and the leading underscore matter.
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; that
    // also lets the table be constexpr. The function receives the raw parameter value and does its
    // own conversion.
    void (*store)(zun_options_t& o, zun_real_t v);
};

/* The copy order is fixed: the rows are applied top to bottom. */
constexpr option_row option_rows[] = {
    {"_log_level", [](zun_options_t& o, zun_real_t v) { o.log_options->log_level = to_int(v); }},
    {"_enforce_bounds",
     [](zun_options_t& o, zun_real_t v) {
         // Flags are truncated but not reduced to 0 or 1: 2.0 is stored as 2, and 0.5 as 0.
         o.block_solver_options.enforce_bounds_flag = to_int(v);
     }},
    {"_use_jacobian_equilibration",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.use_jacobian_equilibration_flag = to_int(v);
     }},
    {"_residual_equation_scaling",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.residual_equation_scaling_mode = residual_scaling_mode(v);
     }},
    {"_nle_jacobian_update_mode",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.jacobian_update_mode = jacobian_update_mode(v);
     }},
    {"_nle_jacobian_calculation_mode",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.jacobian_calculation_mode = jacobian_calculation_mode(v);
     }},
    {"_nle_active_bounds_mode",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.active_bounds_mode = active_bounds_mode(v);
     }},
    {"_nle_solver_min_residual_scaling_factor",
     [](zun_options_t& o, zun_real_t v) {
         // Real-valued options skip to_int and the fallbacks, so the parameter value is stored
         // exactly as it stands in z.
         o.block_solver_options.min_residual_scaling_factor = v;
     }},
    {"_nle_solver_use_nominals_as_fallback",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.use_nominals_as_fallback_in_init = to_int(v);
     }},
    {"_nle_solver_use_last_integrator_step",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.start_from_last_integrator_step = to_int(v);
     }},
    {"_nle_solver_max_residual_scaling_factor",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.max_residual_scaling_factor = v;
     }},
    {"_nle_solver_max_iter",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.max_iter = to_int(v); }},
    {"_nle_solver_max_iter_no_jacobian",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.max_iter_no_jacobian = to_int(v);
     }},
    {"_block_solver_experimental_mode",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.experimental_mode = to_int(v); }},
    {"_iteration_variable_scaling",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.iteration_variable_scaling_mode =
             iteration_variable_scaling_mode(v);
     }},
    {"_nle_solver_exit_criterion",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.solver_exit_criterion_mode = exit_criterion_mode(v);
     }},
    {"_rescale_each_step",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.rescale_each_step_flag = to_int(v);
     }},
    {"_rescale_after_singular_jac",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.rescale_after_singular_jac_flag = to_int(v);
     }},
    {"_use_Brent_in_1d",
     [](zun_options_t& o, zun_real_t v) {
         // In the MINPACK adapter a non-zero flag makes a block with one variable use min_tol
         // alone as its step tolerance, instead of the larger of res_tol and min_tol.
         o.block_solver_options.use_Brent_in_1d_flag = to_int(v);
     }},
    {"_use_newton_for_brent",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.use_newton_for_brent = to_int(v);
     }},
    {"_nle_solver_default_tol",
     [](zun_options_t& o, zun_real_t v) { o.nle_solver_default_tol = v; }},
    {"_nle_solver_check_jac_cond",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.check_jac_cond_flag = to_int(v);
     }},
    {"_nle_brent_ignore_error",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.brent_ignore_error_flag = to_int(v);
     }},
    {"_nle_jacobian_finite_difference_delta",
     [](zun_options_t& o, zun_real_t v) {
         // The MINPACK adapter does not read this value; it passes fdjac1 a constant of its own.
         o.block_solver_options.jacobian_finite_difference_delta = v;
     }},
    {"_nle_solver_step_limit_factor",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.step_limit_factor = v; }},
    {"_nle_solver_min_tol",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.min_tol = v; }},
    {"_nle_solver_regularization_tolerance",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.regularization_tolerance = v; }},
    {"_nle_solver_tol_factor", [](zun_options_t& o, zun_real_t v) { o.nle_solver_tol_factor = v; }},
    {"_events_default_tol", [](zun_options_t& o, zun_real_t v) { o.events_default_tol = v; }},
    {"_time_events_default_tol",
     [](zun_options_t& o, zun_real_t v) { o.time_events_default_tol = v; }},
    {"_events_tol_factor", [](zun_options_t& o, zun_real_t v) { o.events_tol_factor = v; }},
    {"_block_jacobian_check",
     [](zun_options_t& o, zun_real_t v) {
         o.block_solver_options.block_jacobian_check = to_int(v);
     }},
    {"_block_jacobian_check_tol",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.block_jacobian_check_tol = v; }},
    {"_block_solver_profiling",
     [](zun_options_t& o, zun_real_t v) { o.block_solver_options.block_profiling = to_int(v); }},
    {"_cs_solver", [](zun_options_t& o, zun_real_t v) { o.cs_solver = to_int(v); }},
    {"_cs_rel_tol", [](zun_options_t& o, zun_real_t v) { o.cs_rel_tol = v; }},
    {"_cs_step_size", [](zun_options_t& o, zun_real_t v) { o.cs_step_size = v; }},
    {"_cs_experimental_mode",
     [](zun_options_t& o, zun_real_t v) { o.cs_experimental_mode = to_int(v); }},
    {"_runtime_log_to_file",
     [](zun_options_t& o, zun_real_t v) { o.log_options->copy_log_to_file_flag = to_int(v); }},
};

// Adding or removing a row means changing this number too. The check covers the count only; a
// misspelt or repeated name still compiles.
static_assert(sizeof(option_rows) / sizeof(option_rows[0]) == 39, "39 runtime options");

}  // namespace

void zun_init_runtime_options(zun_t* zun, zun_options_t* options) {
    zun_block_solver_init_default_options(&options->block_solver_options);
    options->cs_solver = 0;
    options->cs_experimental_mode = 0;
    // This is a pointer to the record inside zun, not a copy. Storing the log level through it
    // also changes the level that the model wrappers test before tracing, and the pointer is valid
    // only as long as zun is.
    options->log_options = &zun->zun_callbacks.log_options;
    options->nle_solver_default_tol = 1e-10;
    options->nle_solver_tol_factor = 0.0001;
    options->events_default_tol = 1e-10;
    // 100 times the double-precision epsilon, the same value as the time event tolerance in
    // zun_me_switches.
    options->time_events_default_tol = 2.220446049250313e-14;
    options->events_tol_factor = 0.0001;
    options->cs_rel_tol = 1e-6;
    options->cs_step_size = 0.001;
}

/* Bisection over the generated names (ascending byte order). Index 0 means that the
 * model has no parameter for the option. */
int get_option_index(const char* option) {
    if (option == nullptr) return 0;
    int lo = 0;
    // With an empty map hi starts at -1, the loop is skipped and the result is 0.
    int hi = fmi_runtime_options_map_length - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        // strcmp orders by byte value, so upper case sorts before lower case: "_use_Brent_in_1d"
        // comes before "_use_jacobian_equilibration". A table sorted without regard to case would
        // make the search miss names.
        const int cmp = std::strcmp(option, fmi_runtime_options_map_names[mid]);
        // The position in the map is not the index into z. The value reference at the same
        // position has to be converted first, so the two map arrays must stay parallel.
        if (cmp == 0) return zun_get_index_from_value_ref(fmi_runtime_options_map_vrefs[mid]);
        if (cmp < 0) {
            // Leaving mid out of the remaining range makes it shrink on every pass, which
            // guarantees that the loop ends.
            hi = mid - 1;
        } else {
            lo = mid + 1;
        }
    }
    return 0;
}

void zun_update_runtime_options(zun_t* zun) {
    zun_options_t& options = zun->options;
    const zun_real_t* z = *zun->z;
    for (const option_row& row : option_rows) {
        const int index = get_option_index(row.name);
        /* An index outside z would come from a broken option table: leave the
         * default rather than read past the vector. */
        if (index <= 0 || index >= zun->n_z) continue;
        // The log level and log-to-file rows write through this pointer, so it must be set before
        // any row is stored.
        if (options.log_options == nullptr) options.log_options = &zun->zun_callbacks.log_options;
        row.store(options, z[index]);
    }
    // These two values come from fields of zun rather than from z, and are copied whether or not
    // any option was found. A later change to either field reaches the block solver options only
    // through another call.
    options.block_solver_options.res_tol = zun->newton_tolerance;
    // zun_turn_switch reads the same field of zun as its hysteresis width, so this copy keeps the
    // block solvers on the same epsilon.
    options.block_solver_options.events_epsilon = zun->events_epsilon;
}
