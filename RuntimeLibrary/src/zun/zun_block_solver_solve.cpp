/* zun_block_solver_solve: the solve driver of every block solver. The first solve
 * fetches bounds, nominals and start values and checks them; every solve then runs
 * the kind's method once, or inside a local event iteration when the block must
 * settle its discrete variables, with the enhanced fixed-point iteration as the
 * fallback when plain iteration loops. */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <vector>

#include "zun_block_log.h"

namespace {

// Also serves as a marker: prepare presets bounds and heuristic nominals with it, so a value that
// is still DBL_MAX afterwards counts as not declared.
constexpr double dbl_max = DBL_MAX;
/* 1 + 2^-52 and 1 - 2^-52: a bound moved one step inwards. */
constexpr double one_plus_eps = 1.0000000000000002;
constexpr double one_minus_eps = 0.9999999999999998;
/* Bisection width of the enhanced iteration, about 2^-33. */
constexpr double bisection_width = 1e-10;
/* Safety bound on iterations whose end the update step normally decides (it gives
 * up after 30 steps); it only stops a misbehaving update callback from hanging. */
constexpr int max_driver_iterations = 1000;

/* Everything one driver call shares. */
struct driver {
    zun_block_solver_t* bs;
    zun_log_t* log;
    const char* label;
    double t;
    int n;
    /* Failures are errors during the block's first solve, warnings afterwards. */
    int first_solve;

    // One callback serves every request and mode picks it. In the reading modes x is the output,
    // which is why prepare passes bs->min or bs->nominal here; in the storing mode x is the input
    // and res is null.
    int F(zun_real_t* x, zun_real_t* res, int mode) {
        return bs->F(bs->problem_data, x, res, mode);
    }
    // Callers pass bs->x or a local vector, so the values held by the block can differ from bs->x
    // until the next store.
    void store(zun_real_t* x) { F(x, nullptr, ZUN_BLOCK_STORE_IVS); }
    // Takes no x: the update works on what the block holds, so the point must be stored first.
    // Callers preset changed to 1, so a callback that leaves it alone counts as a change.
    zun_block_solver_status_t update(int* changed) {
        return bs->update_discrete_variables(bs->problem_data, changed);
    }
    // The callers read 1 as "x keeps the discrete variables as they are" and anything below 1 as a
    // change.
    int check(zun_real_t* x) { return bs->check_discrete_variables_change(bs->problem_data, x); }
    void log_discrete(zun_log_node_t node) { bs->log_discrete_variables(bs->problem_data, node); }
    void progress(const char* message, const char* kind, int iter) {
        zun_log_node(log, logInfo, "Progress",
                     "<source:%s><block:%s><message:%s><kind:%s><iter:%I>", "zun_block_solver",
                     label, message, kind, iter);
    }
    zun_log_category_t failure_category() const {
        return zun_block_log_failure_category(first_solve);
    }
    const char* failure_type() const {
        return zun_block_log_failure_type(first_solve, "Error", "Warning");
    }
};

/* The heuristic nominal of an iteration variable without a declared one. */
double heuristic_nominal(double start, double min, double max) {
    // A bound at or beyond DBL_MAX in magnitude, infinity included, is treated as absent.
    const bool has_min = min > -dbl_max, has_max = max < dbl_max;
    // A nonzero start strictly between the bounds wins. A start on or outside a bound falls
    // through to the rules based on the bounds alone.
    if (start > min && start < max && start != 0) return start;
    if (has_min && has_max) {
        const double mid = (max + min) / 2;
        // The midpoint, unless the bounds straddle zero and nearly cancel. Bounds 2 and 10 give 6;
        // bounds -100 and 101 have midpoint 0.5, below 1.01, so 1.01 is used and the scale does
        // not collapse towards zero.
        return (max * min < 0 && std::fabs(mid) < 0.01 * max) ? 0.01 * max : mid;
    }
    // The result lies one rounding step above the lower bound. A positive bound grows to get there
    // and a negative one shrinks towards zero, hence the two factors. A zero bound cannot be moved
    // by a factor, so 1 is used.
    if (has_min) return min == 0 ? 1.0 : min > 0 ? min * one_plus_eps : min * one_minus_eps;
    // Mirror of the case above: the value lands just below the upper bound. The sign may be
    // negative here; prepare takes the magnitude afterwards.
    if (has_max) return max == 0 ? -1.0 : max > 0 ? max * one_minus_eps : max * one_plus_eps;
    return 1.0;
}

/* Warns when a declared nominal outside its bounds is far from them in magnitude. */
void check_nominal(driver& d, double nom, double min, double max, int vref) {
    if (!(nom < min || nom > max)) return;
    const double mag = std::fabs(nom);
    double shown;
    // With bounds on one side of zero only the magnitude counts, with a factor of ten as slack.
    // For bounds 1 and 2, nominals 15 and -1.5 pass silently, while 25 (above 20) and 0.05 (below
    // 0.1) are reported.
    if (min >= 0 && max >= 0) {
        if (!(mag > 10 * max || mag < min / 10)) return;
        shown = mag;
    } else if (min <= 0 && max <= 0) {
        // The same test mirrored for bounds at or below zero: -min is the larger magnitude and
        // -max the smaller one.
        if (!(mag > 10 * -min || mag < -max / 10)) return;
        shown = mag;
    } else {
        // Bounds on both sides of zero give no lower magnitude to compare with, so a nominal
        // outside them is reported without slack and with its sign.
        shown = nom;
    }
    zun_log_node(d.log, logWarning, "NominalOutOfBounds",
                 "Nominal value <nominal: %g> may be unsuitable given bounds <min: %g> and "
                 "<max: %g> for the iteration variable <iv: #r%d#> in <block: %s>.",
                 shown, min, max, vref, d.label);
}

/* Fetches and checks what the first solve needs. -1 when a nominal is zero or not
 * finite. */
int prepare(driver& d, int at_initial) {
    zun_block_solver_t* bs = d.bs;
    const int n = d.n;
    const zun_block_solver_iv_scaling_mode_t mode = bs->options->iteration_variable_scaling_mode;
    for (int i = 0; i < n; ++i) {
        // Presets must be in place before the callbacks run, since an entry a callback does not
        // write keeps them. DBL_MAX asks for the heuristic below; 1.0 means no scaling.
        bs->nominal[i] = mode == zun_iter_var_scaling_heuristics ? dbl_max : 1.0;
        bs->max[i] = dbl_max;
        bs->min[i] = -dbl_max;
    }
    if (mode != zun_iter_var_scaling_none) d.F(bs->nominal, bs->res, ZUN_BLOCK_NOMINAL_VALUES);
    d.F(bs->min, bs->res, ZUN_BLOCK_MIN_VALUES);
    d.F(bs->max, bs->res, ZUN_BLOCK_MAX_VALUES);

    // At initialization the guess comes from the start values; a first solve at a later time takes
    // the values the block currently holds.
    d.F(bs->initial, bs->res, at_initial ? ZUN_BLOCK_START_VALUES : ZUN_BLOCK_READ_IVS);
    // The callback only delivers reals, so the references are fetched into a temporary vector and
    // converted to int below, before the loop that prints them.
    std::vector<zun_real_t> vrefs(static_cast<size_t>(n));
    d.F(vrefs.data(), bs->res, ZUN_BLOCK_IV_VREFS);
    d.F(bs->start_set, bs->res, ZUN_BLOCK_START_SET_FLAGS);
    zun_setup_f_residual_scaling(bs);
    for (int i = 0; i < n; ++i) bs->value_references[i] = static_cast<int>(vrefs[i]);

    for (int i = 0; i < n; ++i) {
        const double max = bs->max[i], min = bs->min[i], start = bs->initial[i];
        const int vref = bs->value_references[i];
        // The heuristic gets the unclamped start; one outside the bounds fails its first test, and
        // the nominal then follows from the bounds.
        if (bs->nominal[i] == dbl_max) {
            bs->nominal[i] = heuristic_nominal(start, min, max);
        } else if (std::isfinite(bs->nominal[i])) {
            check_nominal(d, bs->nominal[i], min, max, vref);
        }
        // A start of 12 with bounds 0 and 10 becomes 10, both in initial and in x, so the solve
        // begins inside the bounds.
        double clamped = start;
        if (start > max) {
            clamped = max;
        } else if (start < min) {
            clamped = min;
        }
        if (clamped != start) {
            bs->initial[i] = clamped;
            zun_log_node(d.log, logWarning, "StartOutOfBounds",
                         "Start value <start: %g> is not between <min: %g> and <max: %g> for the "
                         "iteration variable <iv: #r%d#> in <block: %s>. Clamping to "
                         "<clamped_start: %g>.",
                         start, min, max, vref, d.label, clamped);
        }
        // Tested after the heuristic so that declared and derived nominals are both covered.
        // Bounds of 0 and 0, for example, derive a nominal of 0 and end here.
        if (bs->nominal[i] == 0) {
            zun_log_node(d.log, logError, "NominalEqualZero",
                         "The nominal value for iteration variable <iv: #r%d#> in <block: %s> is "
                         "zero and thus invalid.",
                         vref, d.label);
            return -1;
        }
        /* A NaN nominal makes every iterate compare as changed, an infinite one scales
         * every step to nothing: neither can scale a solve. */
        if (!std::isfinite(bs->nominal[i])) {
            zun_log_node(d.log, logError, "NominalNotFinite",
                         "The nominal value <nominal: %g> for iteration variable <iv: #r%d#> in "
                         "<block: %s> is not finite and thus invalid.",
                         bs->nominal[i], vref, d.label);
            return -1;
        }
        // The nominal is a scale, so its sign is dropped only now, after the checks that compare
        // it with signed bounds.
        bs->nominal[i] = std::fabs(bs->nominal[i]);
        bs->x[i] = clamped;
    }
    // The start values may differ from what the block holds, and the event iteration updates the
    // discrete variables before its first solve, so they are stored here.
    if (at_initial) d.store(bs->x);
    return 0;
}

/* The final failure of an event iteration; returns 1. */
int fail(driver& d, zun_log_node_t event_node, int iter) {
    zun_log_node(d.log, d.failure_category(), d.failure_type(),
                 "Failed to find a consistent solution in event iteration in <block:%s, "
                 "iter:%I> at <t:%E>",
                 d.label, iter, d.t);
    // Closes the outermost node, so callers must have left their inner nodes before calling.
    zun_log_leave(d.log, event_node);
    return 1;
}

/* Walks from the previous solution towards the new one and takes the discrete
 * changes one at a time. iter is the local iteration that gave up. */
int enhanced_iteration(driver& d, zun_log_node_t event_node, int iter) {
    zun_block_solver_t* bs = d.bs;
    zun_log_t* log = d.log;
    const int n = d.n;
    // Nodes nest as event_node, enh, then kn per round. Each return leaves them innermost first,
    // the last one either here or inside fail.
    zun_log_node_t enh = zun_log_enter_fmt(log, logInfo, "EnhancedBlockIterations",
                                           "Starting enhanced event iteration at <t:%E>", d.t);
    zun_log_node(log, logInfo, "Progress", "<source:%s><block:%s><message:%s><kind:%s>",
                 "zun_block_solver", d.label, "Starting enhanced event iterations",
                 "BeginEnhancedEventIterations");

    // The solution at which plain iteration gave up; it is the starting end of the segment
    // searched below.
    std::vector<zun_real_t> x_old(bs->x, bs->x + n);
    int changed = 1;
    d.update(&changed);
    const int first = bs->solve(bs);
    std::vector<zun_real_t> x_new(bs->x, bs->x + n);
    // The solve may have stored its own result, so the old point goes back into the block before
    // the new one is checked against it.
    d.store(x_old.data());

    if (d.check(x_new.data()) == 1) {
        d.store(x_new.data());
        zun_log_node(log, logInfo, "FirstEnhancedSolutionConsistent",
                     "Found consistent solution on first try in enhanced fixed point iteration in "
                     "<block:%s, iter:%I> at <t:%E>",
                     d.label, iter, d.t);
        zun_log_leave(log, enh);
        zun_log_leave(log, event_node);
        // Returns the solver's own code, so a failed solve is still reported although the discrete
        // variables agree.
        return first;
    }
    if (first != 0) {
        zun_log_leave(log, enh);
        return fail(d, event_node, 0);
    }

    std::vector<zun_real_t> y(static_cast<size_t>(n));
    char message[64];
    // Each round moves x_old just past a discrete change, updates the discrete variables there,
    // solves again for a new x_new and checks whether the two now agree.
    for (int k = 0; k < max_driver_iterations; ++k) {
        zun_log_node_t kn = zun_log_enter_fmt(
            log, logInfo, "BlockIteration", "Enhanced block iteration <iter:%I> at <t:%g>", k, d.t);
        std::snprintf(message, sizeof message, "Enhanced event iteration %d", k + 1);
        d.progress(message, "BeginEnhancedEventIteration", k);

        /* The first discrete change on the segment from x_old to x_new. */
        double a = 0.0, b = 1.0;
        // The end b = 1 is known to change something, since x_new has just failed the check. For a
        // change at 0.3 the midpoints 0.5, 0.25 and 0.375 leave a = 0.25 and b = 0.375. The width
        // halves each time and drops below the limit after 34 halvings.
        do {
            const double m = a + (b - a) / 2;
            for (int i = 0; i < n; ++i) y[i] = x_old[i] + m * (x_new[i] - x_old[i]);
            if (d.check(y.data()) < 1) {
                b = m;
            } else {
                a = m;
            }
        } while (b - a >= bisection_width);
        // Uses b, not a: b is the end where the check reported a change, so the update below can
        // see it. If no midpoint showed a change, b is still 1 and the full step is taken.
        for (int i = 0; i < n; ++i) x_old[i] = x_old[i] + b * (x_new[i] - x_old[i]);
        zun_log_reals(log, kn, logInfo, "step", &b, 1);

        d.store(x_old.data());
        const zun_block_solver_status_t status = d.update(&changed);
        // The point was picked because something changes there. If the update changes nothing, the
        // next solve would face the same discrete values, so the iteration gives up.
        if (changed == 0) {
            zun_log_node(log, d.failure_category(), d.failure_type(),
                         "Error updating discrete variables with the new x <block:%s, iter:%I> at "
                         "<t:%E>",
                         d.label, k, d.t);
            zun_log_leave(log, kn);
            zun_log_leave(log, enh);
            return fail(d, event_node, k);
        }
        if (status != zun_block_solver_status_success) {
            // Names the specific cause when the status is known; other values leave it null, and
            // only the general message from fail appears.
            const char* text = nullptr;
            switch (status) {
                case zun_block_solver_status_err_event_eval:
                    text = "Error evaluating switches <block:%s, iter:%I> at <t:%E>";
                    break;
                case zun_block_solver_status_inf_event_loop:
                    text =
                        "Detected infinite loop in enhanced fixed point iteration in "
                        "<block:%s, iter:%I> at <t:%E>";
                    break;
                case zun_block_solver_status_event_non_converge:
                    text =
                        "Failed to converge during switches iteration due to too many "
                        "iterations in <block:%s, iter:%I> at <t:%E>";
                    break;
                case zun_block_solver_status_err_f_eval:
                    text = "Error updating discrete variables <block:%s, iter:%I> at <t:%E>";
                    break;
                default:
                    break;
            }
            if (text)
                zun_log_node(log, d.failure_category(), d.failure_type(), text, d.label, k, d.t);
            zun_log_leave(log, kn);
            zun_log_leave(log, enh);
            return fail(d, event_node, k);
        }
        if (bs->solve(bs) != 0) {
            zun_log_leave(log, kn);
            zun_log_leave(log, enh);
            return fail(d, event_node, k);
        }
        x_new.assign(bs->x, bs->x + n);
        // The check compares against the stored point, so x_old must be back in the block first.
        // It also means x_new has to be stored again once it is accepted.
        d.store(x_old.data());
        zun_log_reals(log, kn, logInfo, "ivs (old)", x_old.data(), n);
        zun_log_reals(log, kn, logInfo, "ivs (new)", x_new.data(), n);
        d.log_discrete(kn);
        const int r = d.check(x_new.data());
        d.log_discrete(kn);
        // Still inconsistent: the next round searches from the advanced x_old to this new
        // solution, so progress made so far is kept.
        if (r < 1) {
            zun_log_leave(log, kn);
            continue;
        }
        d.store(x_new.data());
        zun_log_fmt(log, kn, logInfo,
                    "Found consistent solution using enhanced fixed point iteration in <block:%s, "
                    "iter:%I> at <t:%E>",
                    d.label, k, d.t);
        zun_log_leave(log, kn);
        zun_log_leave(log, enh);
        zun_log_leave(log, event_node);
        return 0;
    }
    zun_log_leave(log, enh);
    return fail(d, event_node, max_driver_iterations);
}

/* Solve, update the discrete variables, repeat until nothing discrete changes. */
int event_iteration(driver& d) {
    zun_block_solver_t* bs = d.bs;
    zun_log_t* log = d.log;
    zun_log_node_t event_node = zun_log_enter_fmt(
        log, logInfo, "BlockEventIterations",
        "Starting block (local) event iteration at <t:%E> in <block:%s>", d.t, d.label);
    zun_log_reals(log, event_node, logInfo, "ivs", bs->x, d.n);
    int changed = 1;
    // Brings the discrete variables in line with the starting values before the first solve;
    // whether anything changed does not matter yet.
    d.update(&changed);
    d.log_discrete(event_node);

    char message[64];
    for (int iter = 0; iter < max_driver_iterations; ++iter) {
        zun_log_node_t it = zun_log_enter_fmt(log, logInfo, "BlockIteration",
                                              "Event iteration <iter:%I> at <t:%E>", iter, d.t);
        std::snprintf(message, sizeof message, "Event iteration %d", iter + 1);
        d.progress(message, "BeginEventIteration", iter);

        const int solved = bs->solve(bs);
        // Cleared after the first solve even if it failed, so later solves in this loop take the
        // path for repeated solves. The driver's first_solve is a copy and keeps its value, so the
        // severity of messages stays the same for the whole call.
        bs->init = 0;
        if (solved != 0) {
            zun_log_leave(log, it);
            return fail(d, event_node, iter);
        }
        changed = 1;
        const zun_block_solver_status_t status = d.update(&changed);
        zun_log_reals(log, it, logInfo, "ivs", bs->x, d.n);
        d.log_discrete(it);
        // Logged only as information, because the enhanced iteration may still find a solution.
        if (status != zun_block_solver_status_success) {
            zun_log_node(log, logInfo, "Info",
                         "Error in discrete variables update: <block:%s, iter:%I> at <t:%E>",
                         d.label, iter, d.t);
            zun_log_leave(log, it);
            const bool loops = status == zun_block_solver_status_inf_event_loop ||
                               status == zun_block_solver_status_event_non_converge;
            // The fallback helps only against looping or slow settling, and it needs the check
            // callback and at least one variable to bisect along.
            if (loops && bs->check_discrete_variables_change != nullptr && d.n >= 1) {
                return enhanced_iteration(d, event_node, iter);
            }
            return fail(d, event_node, iter);
        }
        // The values the solve used are the ones its solution implies, so the pair is consistent.
        if (changed == 0) {
            zun_log_fmt(log, it, logInfo,
                        "Found consistent solution using fixed point iteration in <block:%s, "
                        "iter:%I> at <t:%E>",
                        d.label, iter, d.t);
            zun_log_leave(log, it);
            zun_log_leave(log, event_node);
            return 0;
        }
        zun_log_fmt(log, it, logInfo,
                    "Detected discrete variables change in <block:%s, iter:%I> at <t:%E>", d.label,
                    iter, d.t);
        zun_log_leave(log, it);
    }
    return fail(d, event_node, max_driver_iterations);
}

}  // namespace

// Returns -1 when preparation fails. Otherwise it passes on the method's own code, or in event
// mode 0 on success and mostly 1 on failure.
int zun_block_solver_solve(zun_block_solver_t* block_solver, double cur_time,
                           int handle_discrete_changes, int at_initial) {
    const clock_t start = zun_block_solver_start_clock(block_solver);
    block_solver->cur_time = cur_time;
    block_solver->at_event = handle_discrete_changes;
    // The initializers must follow the field order of driver. A null label becomes an empty string
    // because it is printed with %s.
    driver d{block_solver, block_solver->log, block_solver->label ? block_solver->label : "",
             cur_time,     block_solver->n,   block_solver->init};
    // Leaves init set, so the next call prepares again; the refused call is counted in neither
    // nb_calls nor time_spent.
    if (block_solver->init && prepare(d, at_initial) != 0) return -1;

    const int result =
        handle_discrete_changes ? event_iteration(d) : block_solver->solve(block_solver);
    // Needed for the direct path; the event iteration clears it itself after its first solve.
    block_solver->init = 0;
    block_solver->nb_calls += 1;
    block_solver->time_spent += zun_block_solver_elapsed_time(block_solver, start);
    return result;
}
