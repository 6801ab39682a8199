/* zun_brent_solver: one-variable blocks. Residual and derivative of the block at a
 * point, optional Newton pre-steps, bracketing by expanding steps in both
 * directions, Brent's zero finder on the bracket, and acceptance of the smallest
 * residual seen when no bracket exists. */
#include <cmath>
#include <cstdlib>

#include "zun_brent_solver.h"
#include "zun_linear_algebra.h"

namespace {

const double zun_dbl_min = 2.2250738585072014e-308; /* |f| at or below: exactly zero */
const double zun_dbl_max = 1.7976931348623157e308;
// 2^-52, the spacing of doubles at 1; used below as a relative limit for steps and as an absolute
// one for tiny residuals and derivatives.
const double eps = 2.220446049250313e-16;
/* Residual nominal whose limit (nominal * 1e30) is DBL_MAX: only NaN and infinite
 * residuals are illegal for the Brent method. */
double brent_residual_nominal = 1.7976931348623157e278;

const zun_log_category_t category8 = 8;

/* Doubling from the smallest subnormal reaches DBL_MAX in 2098 steps: a search that
 * probes this often in all has covered the whole range in both directions, and
 * anything beyond is a loop that halves and doubles without end. */
constexpr int max_bracketing_probes = 10000;

/* The distance from x to its neighbour towards zero (the smallest subnormal at 0): a
 * step of at least this moves x in either direction. */
double smallest_move(double x) {
    if (x == 0) return std::nextafter(0.0, 1.0);
    return std::fabs(x - std::nextafter(x, 0.0));
}

int log_level(zun_block_solver_t* block) { return block->callbacks->log_options.log_level; }

zun_brent_solver_t* brent_state(zun_block_solver_t* block) {
    return static_cast<zun_brent_solver_t*>(block->solver);
}

// The format must take the int code first and the block label second.
void warn_with_iterate(zun_block_solver_t* block, const char* type, const char* fmt, int code,
                       double y) {
    zun_log_node_t node = zun_log_enter_fmt(block->log, logWarning, type, fmt, code, block->label);
    zun_log_reals(block->log, node, logWarning, "ivs", &y, 1);
    zun_log_leave(block->log, node);
}

/* The "BrentSolve" node, opened and closed only at log level > 6. */
struct solve_node {
    zun_block_solver_t* block;
    zun_log_node_t node{};
    int open = 0;
    // Does nothing when the node is not open, so exits may call it at any log level. It prints
    // x[0] as it is at that moment, so callers that restore x do it after closing.
    void close(int code) {
        if (!open) return;
        zun_log_fmt(block->log, node, logInfo, "Brent solver finished with <brent_exit_flag:%s>. ",
                    zun_brent_flag_to_name(code));
        zun_log_fmt(block->log, node, logInfo, "<solution:%g>", block->x[0]);
        zun_log_leave(block->log, node);
        open = 0;
    }
};

/* Reads one attribute of the variable with a block-function mode; a failure or a
 * NaN (code 100) is reported as a warning and returned. */
int read_attribute(zun_block_solver_t* block, int mode, double* value, const char* type,
                   const char* fmt) {
    int code = block->F(block->problem_data, value, block->res, mode);
    // A NaN would slip through the later bound comparisons, all of which are false for it, so it
    // is turned into an error code here.
    if (code == 0 && std::isnan(*value)) code = 100;
    if (code != 0) zun_log_node(block->log, logWarning, type, fmt, code, block->label);
    return code;
}

void store(zun_block_solver_t* block) {
    block->F(block->problem_data, block->x, nullptr, ZUN_BLOCK_STORE_IVS);
}

}  // namespace

// Also receives codes straight from the block's callbacks, which end in the default name unless
// they coincide with a flag.
const char* zun_brent_flag_to_name(int flag) {
    switch (flag) {
    case ZUN_BRENT_SUCCESS: return "BRENT_SUCCESS";
    case ZUN_BRENT_MEM_FAIL: return "BRENT_MEM_FAIL";
    case ZUN_BRENT_ILL_INPUT: return "BRENT_ILL_INPUT";
    case ZUN_BRENT_SYSFUNC_FAIL: return "BRENT_SYSFUNC_FAIL";
    case ZUN_BRENT_FIRST_SYSFUNC_ERR: return "ZUN_BRENT_FIRST_SYSFUNC_ERR";
    case ZUN_BRENT_REPTD_SYSFUNC_ERR: return "ZUN_BRENT_REPTD_SYSFUNC_ERR";
    case ZUN_BRENT_ROOT_BRACKETING_FAILED: return "BRENT_ROOT_BRACKETING_FAILED";
    case ZUN_BRENT_FAILED: return "BRENT_FAILED";
    default: return "BRENT_ERROR";
    }
}

// The zeroed memory belongs to the block until zun_brent_solver_delete frees it. On failure the
// output pointer is left untouched.
int zun_brent_solver_new(zun_brent_solver_t** solver_ptr, zun_block_solver_t* /*block*/) {
    zun_brent_solver_t* s = static_cast<zun_brent_solver_t*>(std::calloc(1, sizeof(zun_brent_solver_t)));
    if (s == nullptr) return -1;
    *solver_ptr = s;
    return 0;
}

void zun_brent_solver_delete(zun_block_solver_t* block) {
    std::free(block->solver);
    // Clearing the pointer makes a second delete harmless, since free accepts null.
    block->solver = nullptr;
}

// Residual at y, in the signature zun_brent_search expects. Nonzero means that the point cannot be
// used: bad input, a callback error or an illegal residual. Newton gives up on it, while
// bracketing retries with a shorter step.
int brentf(zun_real_t y, zun_real_t* f, void* problem_data) {
    zun_block_solver_t* block = static_cast<zun_block_solver_t*>(problem_data);
    // Counted before the input check, so refused points and the extra points of a difference
    // quotient are included.
    block->nb_fevals += 1;
    double yy = y;
    if (zun_check_and_log_illegal_iv_input(block, &yy, 1) == -1) return -1;
    const int code = block->F(block->problem_data, &yy, f, ZUN_BLOCK_RESIDUALS);
    if (code != 0) {
        warn_with_iterate(block, "Warning",
                          "<errorCode: %d> returned when calling residual function in <block: %s>",
                          code, y);
        return code;
    }
    return zun_check_and_log_illegal_residual_output(block, f, &yy, &brent_residual_nominal, 1);
}

// Derivative at y, where f must be the residual at that same y. Uses the block's directional
// derivative if there is one, otherwise a one-sided difference quotient that costs one or two more
// residual evaluations.
int brentdf(zun_real_t y, zun_real_t f, zun_real_t* df, void* problem_data) {
    zun_block_solver_t* block = static_cast<zun_block_solver_t*>(problem_data);
    double yy = y;
    if (zun_check_and_log_illegal_iv_input(block, &yy, 1) == -1) return -1;
    if (block->dF != nullptr) {
        double ff = f;
        // A seed of 1 in the only direction makes dres[0] the plain derivative. The seed is
        // cleared again even on error, because dx belongs to the block and outlives this call.
        block->dx[0] = 1.0;
        const int code = block->dF(block->problem_data, &yy, block->dx, &ff, block->dres,
                                   ZUN_BLOCK_RESIDUALS);
        block->dx[0] = 0.0;
        if (code != 0) {
            warn_with_iterate(block, "Warning",
                              "<errorCode: %d> returned when calling directional derivative "
                              "function in <block: %s>",
                              code, y);
            return code;
        }
        *df = block->dres[0];
    } else {
        const int enforce = block->options->enforce_bounds_flag;
        // The step points away from zero and scales with the larger of |y| and the nominal. With
        // nominal 1, y = 100 gives 1e-6 and y = 0 gives 1e-8, so the step does not vanish at zero.
        double inc = (y >= 0 ? 1.0 : -1.0) * std::fmax(std::fabs(y), block->nominal[0]) * 1e-8;
        double y1 = y + inc;
        // Steps inwards when the outward step would leave the bounds, for example at y = max > 0.
        if (enforce && (y1 > block->max[0] || y1 < block->min[0])) {
            inc = -inc;
            y1 = y + inc;
        }
        double f1 = 0;
        int code = brentf(y1, &f1, block);
        // The residual may be undefined on one side only, so the opposite side is tried if it is
        // within the bounds. After the flip above that side is the one that left the bounds, so it
        // is not tried again. The signed inc keeps the quotient correct on both sides.
        if (code != 0 && enforce && y - inc <= block->max[0] && y - inc >= block->min[0]) {
            inc = -inc;
            y1 = y + inc;
            code = brentf(y1, &f1, block);
        }
        if (code != 0) {
            warn_with_iterate(block, "Warning",
                              "<errorCode: %d> returned when calling residual function in <block: "
                              "%s>",
                              code, y);
            return code;
        }
        *df = (f1 - f) / inc;
    }
    // A finite value minus itself is 0, while NaN and both infinities give NaN, so this one test
    // catches all three.
    if (*df - *df != 0) {
        zun_log_node_t node = zun_log_enter_fmt(block->log, logWarning, "NaNOutput",
                                                "Not a number in derivative from <block: %s>",
                                                block->label);
        zun_log_reals(block->log, node, logWarning, "ivs", &yy, 1);
        zun_log_leave(block->log, node);
        return 1;
    }
    return 0;
}

// Improves the starting point before bracketing. Only on return 0 are x0, f0 and d written, d
// being the size of the last step, which the caller uses as a first bracketing step. An evaluation
// failure or too little improvement returns -1 and leaves all three as they were.
int zun_brent_newton(zun_block_solver_t* block, double* x0, double* f0, double* d) {
    zun_log_t* log = block->log;
    const int verbose = log_level(block) > 6;
    zun_log_node_t node{};
    if (verbose)
        node = zun_log_enter_fmt(log, logInfo, "BrentNewton",
                                 "Starting Newton to find a good initial for Brent in <block:%s> "
                                 "<initial_f:%f>",
                                 block->label, *f0);
    const double nominal = block->nominal[0];
    double x = *x0, f = *f0;
    // The huge previous step keeps the small-step test from stopping the first pass, and a delta
    // of 0 means that no usable step was found.
    double delta_prev = 1e20, delta = 0.0;
    int i = 0;
    for (;;) {
        if (std::fabs(f) <= zun_dbl_min) {
            if (verbose)
                zun_log_fmt(log, node, logInfo,
                            "The residual meets the tolerance requirement <res: %f>. Stopping "
                            "Newton.",
                            f);
            delta = delta_prev;
            break;
        }
        // Judges the step that led to the current x: once it is below rounding level relative to
        // the nominal, further passes gain nothing.
        if (std::fabs(delta_prev) < nominal * eps) {
            if (verbose)
                zun_log_fmt(log, node, logInfo, "The step is too small <delta: %f>. Stopping Newton.",
                            delta_prev);
            delta = delta_prev;
            break;
        }
        double df = 0;
        if (brentdf(x, f, &df, block) != 0) {
            if (verbose) zun_log_leave(log, node);
            zun_log_node(log, logError, "Error",
                         "Residual derivative function evaluation failed during Newton for block "
                         "<block: %s>",
                         block->label);
            return -1;
        }
        // Dividing by such a slope would throw the iterate far away, so the current point is kept.
        if (std::fabs(df) < eps) {
            if (verbose)
                zun_log_fmt(log, node, logInfo,
                            "The residual derivative is too small <df: %f>. Stopping Newton.", df);
            delta = delta_prev;
            break;
        }
        delta = f / df;
        if (verbose)
            zun_log_fmt(log, node, logInfo,
                        "Iteration variable <ivs: %f>, Function value <f: %f>, Derivative value "
                        "<df: %f>, Delta <delta:%f>",
                        x, f, df, delta);
        double x_new = x - delta;
        if (block->options->enforce_bounds_flag) {
            if (x_new < block->min[0]) {
                if (verbose)
                    zun_log_fmt(log, node, logInfo,
                                "Clamping iteration variable <ivs: %f> to minimum, <min: %f>", x_new,
                                block->min[0]);
                x_new = block->min[0];
            } else if (x_new > block->max[0]) {
                if (verbose)
                    zun_log_fmt(log, node, logInfo,
                                "Clamping iteration variable <ivs: %f> to maximum, <max: %f>", x_new,
                                block->max[0]);
                x_new = block->max[0];
            }
        }
        // From the third pass on, a step more than twice as long as the one before is taken as
        // divergence. The new point is dropped, so x and f still belong together.
        if (i > 1 && std::fabs(delta) > 2 * std::fabs(delta_prev)) {
            if (verbose)
                zun_log_fmt(log, node, logInfo, "Not making progress with Newton. Stopping Newton.");
            break;
        }
        i += 1;
        // Allows at most ten derivatives and nine new residuals; the tenth step is computed but
        // not taken.
        if (i == 10) break;
        double f_new = 0;
        if (brentf(x_new, &f_new, block) != 0) {
            if (verbose) zun_log_leave(log, node);
            zun_log_node(log, logError, "Error",
                         "Residual function evaluation failed during Newton for block <block: %s>",
                         block->label);
            return -1;
        }
        // The point moves only after its residual was computed, so x and f stay a matching pair at
        // every exit from the loop.
        x = x_new;
        f = f_new;
        delta_prev = delta;
    }
    if (verbose) zun_log_leave(log, node);
    // Success needs a residual below one percent of the initial one, or below eps. Starting from 5
    // the result must be under 0.05. Writing the test negated also rejects a NaN.
    if (delta == 0 || !(std::fabs(f) < 0.01 * std::fabs(*f0) || std::fabs(f) < eps)) return -1;
    *x0 = x;
    *f0 = f;
    *d = std::fabs(delta);
    return 0;
}

// Probes x_bracket against the known point x_cur. Returns -1 if the residual cannot be evaluated,
// 0 if there is no sign change, 1 if a bracket was saved in the solver state, and 2 if the probe
// itself is a root, which is then already in x[0].
int zun_brent_try_bracket(zun_block_solver_t* block, double x_cur, double f_cur, double x_bracket,
                          double* f_bracket) {
    zun_brent_solver_t* s = brent_state(block);
    zun_log_t* log = block->log;
    double fb = 0;
    if (brentf(x_bracket, &fb, block) != 0) {
        zun_log_node(log, category8, "BrentTryBracket", "Unable to evaluate residual at <iv: %g>",
                     x_bracket);
        return -1;
    }
    *f_bracket = fb;
    zun_log_node(log, category8, "BrentTryBracket", "Trying to bracket the root with <iv: %g, f: %g>",
                 x_bracket, fb);
    // The ends are filed by the sign of the residual, not by position. With -2 at x = 1 and 3 at x
    // = 2 the negative end is 1 and the positive end 2; probing downwards can give the reverse
    // order.
    if (fb > zun_dbl_min && f_cur <= 0) {
        s->f_pos_min = fb;
        s->y_pos_min = x_bracket;
        s->f_neg_max = f_cur;
        s->y_neg_max = x_cur;
        return 1;
    }
    if (std::fabs(fb) <= zun_dbl_min) {
        block->x[0] = x_bracket;
        zun_log_node(log, category8, "BrentBracketExact", "Got zero residual while bracketing");
        return 2;
    }
    if (fb < -zun_dbl_min && f_cur >= 0) {
        s->f_neg_max = fb;
        s->y_neg_max = x_bracket;
        s->f_pos_min = f_cur;
        s->y_pos_min = x_cur;
        return 1;
    }
    return 0;
}

// Finds a zero between two points whose residuals have opposite signs; the caller must guarantee
// that, but u_min may be the larger point. Here b is the best estimate, a the previous one, and c
// the end across the root from b. Interpolation steps are mixed with bisection so that the bracket
// keeps shrinking even where interpolation does badly.
int zun_brent_search(zun_brent_func_t f, zun_real_t u_min, zun_real_t u_max, zun_real_t f_min,
                     zun_real_t f_max, zun_real_t tolerance, zun_real_t* u_out, zun_real_t* f_out,
                     void* data) {
    zun_block_solver_t* block = static_cast<zun_block_solver_t*>(data);
    const int verbose = log_level(block) > 7;
    zun_log_node_t node{};
    if (verbose) node = zun_log_enter(block->log, logInfo, "BrentSearch");
    double a = u_min, fa = f_min, b = u_max, fb = f_max, c = a, fc = fa;
    double d = b - a, e = d;
    int result = 0;
    for (;;) {
        // Keeps the smaller residual at b. The exchange leaves a equal to c, so a step that
        // interpolates next uses only two points.
        if (std::fabs(fc) < std::fabs(fb)) {
            a = b;
            b = c;
            c = a;
            fa = fb;
            fb = fc;
            fc = fa;
        }
        zun_log_node(block->log, category8, "BrentIteration",
                     "Root is bracketed between <iv_best: %g> and <iv_second: %g>, residuals "
                     "<f_best: %g> and <f_second: %g>",
                     b, c, fb, fc);
        // The relative part keeps the limit reachable in floating point even with a tolerance of
        // 0: near b = 1 it is about 4.4e-16.
        const double tol = 2 * eps * std::fabs(b) + tolerance;
        // Half the signed distance from b to c. It is the bisection step and bounds the error of
        // the midpoint.
        const double m = 0.5 * (c - b);
        if (std::fabs(m) <= tol || fb == 0) {
            result = 0;
            break;
        }
        // Interpolation is tried only if the step before last was not negligible and the last one
        // reduced the residual; otherwise the bracket is halved.
        if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
            double p, q;
            const double s = fb / fa;
            // Two distinct points allow a secant step, three an inverse quadratic one. For b = 1,
            // fb = -1 and a = c = 3, fa = 2: s = -0.5, m = 1, p = -1, q = 1.5. After the sign
            // change below the step is 1/1.5, which leads to 1.667, where the straight line
            // crosses zero.
            if (a == c) {
                p = 2 * m * s;
                q = 1 - s;
            } else {
                const double q1 = fa / fc, r = fb / fc;
                p = s * (2 * m * q1 * (q1 - r) - (b - a) * (r - 1));
                q = (q1 - 1) * (r - 1) * (s - 1);
            }
            // Makes p non-negative and leaves the direction to the sign of q, so that the
            // acceptance test needs no separate cases.
            if (p > 0)
                q = -q;
            else
                p = -p;
            // The step is accepted only if it covers less than about three quarters of the way to
            // c and is shorter than half the step before last. The second condition forces a
            // bisection when interpolation converges too slowly.
            if (2 * p < 3 * m * q - std::fabs(tol * q) && p < std::fabs(0.5 * e * q)) {
                e = d;
                d = p / q;
            } else {
                d = e = m;
            }
        } else {
            d = e = m;
        }
        // Moves by at least tol towards c. A shorter step could round to no move at all, and a
        // step across the root lets the bracket close from the other side.
        const double b_new = std::fabs(d) > tol ? b + d : (m > 0 ? b + tol : b - tol);
        double f_new = 0;
        result = f(b_new, &f_new, data);
        // b and c still hold points that were evaluated successfully, so the outputs stay
        // meaningful after a failure.
        if (result != 0) break;
        // With the same sign at the new point and c, the root lies between the new point and the
        // old b, so the old b becomes the far end and the step history restarts. An exact zero
        // does not get in here and ends the loop on the next pass.
        if (f_new * fc > 0) {
            c = b;
            fc = fb;
            d = e = b_new - b;
        }
        a = b;
        fa = fb;
        b = b_new;
        fb = f_new;
    }
    // Hands back whichever end of the bracket has the smaller residual.
    if (std::fabs(fc) > std::fabs(fb)) {
        *u_out = b;
        *f_out = fb;
    } else {
        *u_out = c;
        *f_out = fc;
    }
    if (verbose) zun_log_leave(block->log, node);
    return result;
}

// Decides whether the smallest residual seen is good enough when there is no bracket. The
// derivative at that point is put into J before the residual scale is updated, and the scaled
// residual is then compared with res_tol. Returns 0 to accept.
int zun_brent_test_best_guess(zun_block_solver_t* block, double xBest, double fBest) {
    double df = 0.0;
    brentdf(xBest, fBest, &df, block);
    block->J->cols[0][0] = df;
    zun_update_f_scale(block);
    double r = 0;
    zun_scaled_vector_norm(&fBest, N_VGetArrayPointer(block->f_scale), 1, 0, &r);
    const int verbose = log_level(block) > 6;
    // Written so that a NaN norm counts as a refusal.
    if (r <= block->options->res_tol) {
        if (verbose)
            zun_log_node(block->log, logInfo, "BrentSmallestResidualSuccess",
                         "The smallest scaled residual computed, <res_scaled: %f>, is small enough "
                         "in <block: %s>",
                         r, block->label);
        return 0;
    }
    if (verbose)
        zun_log_node(block->log, logInfo, "BrentSmallestResidualFailure",
                     "The smallest scaled residual computed is not good enough in <block: %s>. "
                     "Scaled residual <res_scaled: %f>, <iv_lower_bound: %f>, <tolerance: %f> ",
                     block->label, r, xBest, block->options->res_tol);
    return ZUN_BRENT_FAILED;
}

// Saves the iteration variables of a step the integrator has accepted. Later solves start from
// last_accepted_x, so values left by rejected steps do not influence their initial guess. Does
// nothing when the save and restore behaviour is off.
int zun_brent_completed_integrator_step(zun_block_solver_t* block) {
    if (!zun_block_solver_use_save_restore_state_behaviour(block)) return 0;
    const int code =
        block->F(block->problem_data, block->last_accepted_x, block->res, ZUN_BLOCK_READ_IVS);
    if (code != 0)
        zun_log_node(block->log, logError, "ReadLastIterationVariables",
                     "Failed to read the iteration variables, <errorCode: %d> in <block: %s>", code,
                     block->label);
    return code;
}

// Works in stages: read start, nominal and bounds; find a point where the residual can be
// evaluated; optionally improve it with Newton; step outwards until the sign changes; then run
// zun_brent_search on the bracket. Each stage may finish early on an exact zero. Once solving has
// begun, a success stores x in the block.
int zun_brent_solver_solve(zun_block_solver_t* block) {
    zun_brent_solver_t* s = brent_state(block);
    const zun_block_solver_options_t* opts = block->options;
    zun_log_t* log = block->log;
    double* x = block->x;
    solve_node sn{block};
    if (log_level(block) > 6) {
        sn.node = zun_log_enter_fmt(log, logInfo, "BrentSolve",
                                    "Brent solver invoked for <block:%s> with <variable:#r%d#>",
                                    block->label, block->value_references[0]);
        sn.open = 1;
    }
    double x_init;
    // On the first solve the start, nominal and bounds were already fetched and checked by the
    // driver. The start is remembered as a fallback guess and as a stop on the way while
    // bracketing.
    if (block->init) {
        s->originalStart = x[0];
        zun_setup_f_residual_scaling(block);
        x_init = x[0];
    } else {
        // The saved values go into the block first, because the read that follows takes the
        // initial guess from there.
        if (zun_block_solver_use_save_restore_state_behaviour(block)) {
            const int code =
                block->F(block->problem_data, block->last_accepted_x, nullptr, ZUN_BLOCK_STORE_IVS);
            if (code != 0) {
                zun_log_node(log, logError, "ErrorSettingInitialGuess",
                             "<errorCode: %d> returned from <block: %s> when setting the initial "
                             "guess.",
                             code, block->label);
                sn.close(code);
                return code;
            }
        }
        int code = read_attribute(block, ZUN_BLOCK_READ_IVS, &x[0], "ErrorReadingInitialGuess",
                                  "<errorCode: %d> returned from <block: %s> when reading initial "
                                  "guess.");
        if (code != 0) {
            sn.close(code);
            return code;
        }
        // Read again because the nominal may change between solves. If the callback writes
        // nothing, the value from the earlier solve stays.
        if (opts->iteration_variable_scaling_mode != zun_iter_var_scaling_none) {
            code = read_attribute(block, ZUN_BLOCK_NOMINAL_VALUES, &block->nominal[0],
                                  "ErrorReadingNominal",
                                  "<errorCode: %d> returned to <block: %s> when reading nominal "
                                  "value.");
            if (code != 0) {
                sn.close(code);
                return code;
            }
            if (block->nominal[0] < 0) block->nominal[0] = -block->nominal[0];
            /* The first solve refuses these; a later one must not scale its steps by
             * them either. */
            if (block->nominal[0] == 0 || !std::isfinite(block->nominal[0])) {
                zun_log_node(log, logWarning, "ErrorReadingNominal",
                             "<errorCode: %d> returned to <block: %s> when reading nominal value.",
                             100, block->label);
                sn.close(100);
                return 100;
            }
        }
        // Starts from "no bound" before reading. This also undoes the narrowing that bracketing
        // may have written into min and max during the previous solve.
        block->min[0] = -zun_dbl_max;
        code = read_attribute(block, ZUN_BLOCK_MIN_VALUES, &block->min[0], "ErrorReadingMin",
                              "<errorCode: %d> returned to <block: %s> when reading  min bound "
                              "value.");
        if (code != 0) {
            sn.close(code);
            return code;
        }
        block->max[0] = zun_dbl_max;
        code = read_attribute(block, ZUN_BLOCK_MAX_VALUES, &block->max[0], "ErrorReadingMax",
                              "<errorCode: %d> returned to <block: %s> when reading max bound "
                              "value.");
        if (code != 0) {
            sn.close(code);
            return code;
        }
        if (x[0] > block->max[0] || x[0] < block->min[0]) {
            const double start = x[0];
            // The initial value is moved along with x, so both agree on the clamped start.
            x[0] = x[0] > block->max[0] ? block->max[0] : block->min[0];
            block->initial[0] = x[0];
            zun_log_node(log, logWarning, "StartOutOfBounds",
                         "Start value <start: %g> is not between <min: %g> and <max: %g> for the "
                         "iteration variable <iv: #r%d#> in <block: %s>. Clamping to "
                         "<clamped_start: %g>.",
                         start, block->min[0], block->max[0], block->value_references[0],
                         block->label, x[0]);
        }
        // Taken after clamping; this is the point the block is put back to when the search fails.
        x_init = x[0];
    }
    zun_log_fmt(log, sn.node, category8, "<max: %g>", block->max[0]);
    zun_log_fmt(log, sn.node, category8, "<min: %g>", block->min[0]);
    zun_log_fmt(log, sn.node, category8, "<nominal: %g>", block->nominal[0]);
    zun_log_fmt(log, sn.node, category8, "<initial_guess: %g>", x[0]);

    double f0 = 0;
    // Where the residual cannot be evaluated at the guess, up to four other points are tried in
    // turn: the first start, both bounds and the nominal.
    if (brentf(x[0], &f0, block) != 0) {
        double nominal = block->nominal[0];
        // The nominal is a magnitude, so for a variable restricted to lower values its negative is
        // the more useful guess: nominal 1 with max 0 gives -1.
        if (nominal > block->max[0]) nominal = -nominal;
        const double candidates[4] = {s->originalStart, block->min[0], block->max[0], nominal};
        int found = 0;
        for (int k = 0; k < 4 && !found; ++k) {
            const double c = candidates[k];
            // Skips points that have already failed, either as the guess itself or as the first
            // candidate.
            if (c == x[0] || (k > 0 && c == s->originalStart)) continue;
            // The nominal is only a scale and may lie outside the bounds, so it is tried only when
            // strictly inside.
            if (k == 3 && !(c > block->min[0] && c < block->max[0])) continue;
            zun_log_node(log, logWarning, "Warning",
                         "Residual function evaluation failed at initial point for <block: %s>, "
                         "will try <initial_guess: %g>",
                         block->label, c);
            if (brentf(c, &f0, block) == 0) {
                x[0] = c;
                found = 1;
            }
        }
        if (!found) {
            zun_log_fmt(log, sn.node, category8, "<initial_f:%g>", f0);
            zun_log_node(log, logError, "Error",
                         "Residual function evaluation failed at initial point for <block: %s> "
                         "<Iter: #r%d#>",
                         block->label, block->value_references[0]);
            sn.close(ZUN_BRENT_FIRST_SYSFUNC_ERR);
            // With the ignore flag the failure is still logged, but the caller sees success.
            return opts->brent_ignore_error_flag ? 0 : ZUN_BRENT_FIRST_SYSFUNC_ERR;
        }
    }
    zun_log_fmt(log, sn.node, category8, "<initial_f:%g>", f0);
    // The smallest residual seen is tracked separately from the current point, through Newton and
    // bracketing, for the final acceptance test. A candidate of 1e20 means there is no Newton step
    // to use.
    double xBest = x[0], fBest = f0;
    double f = f0, candidate = 1e20;
    if (opts->use_newton_for_brent && std::fabs(fBest) > zun_dbl_min) {
        double xN = x[0], fN = f0, dN = 0;
        const int flag = zun_brent_newton(block, &xN, &fN, &dN);
        zun_log_fmt(log, sn.node, category8,
                    "<flag:%d>, <newton_x:%g>, <newton_f:%g>, <newton_step:%g>", flag, xN, fN, dN);
        // On failure Newton leaves xN and fN at the values they came in with, so neither the best
        // point nor x changes.
        if (std::fabs(fN) < std::fabs(fBest)) {
            xBest = xN;
            fBest = fN;
        }
        if (flag == 0) {
            x[0] = xN;
            f = fN;
            candidate = dN;
        }
    }
    if (std::fabs(f) <= zun_dbl_min) {
        zun_log_node(log, category8, "BrentBracketExact", "Initial guess has zero residual");
        store(block);
        sn.close(0);
        return 0;
    }

    const double nominal = block->nominal[0];
    // Searches within 1e30 nominals on either side, or less where bounds are enforced.
    double lo_lim = -1e30 * nominal, hi_lim = 1e30 * nominal;
    if (opts->enforce_bounds_flag) {
        lo_lim = std::fmax(block->min[0], lo_lim);
        hi_lim = std::fmin(block->max[0], hi_lim);
    }
    // For a very large nominal, such as 1e280, the product above overflows to infinity; this
    // brings the limits back to finite numbers.
    lo_lim = std::fmax(lo_lim, -zun_dbl_max);
    hi_lim = std::fmin(hi_lim, zun_dbl_max);
    const double s0 = 0.001 * nominal;
    double init_step = candidate;
    // A small Newton step is used as it is, anything longer is cut to a thousandth of the nominal.
    // With nominal 10 that is 0.01, or 1e-5 when the residual is already below about 2.2e-13 and
    // the root is probably close.
    if (candidate > s0) init_step = std::fabs(f) < 2.220446049250313e-13 ? 0.001 * s0 : s0;
    /* A tiny nominal makes the step underflow to 0: every probe would land on the
     * current point and doubling would keep it there. The smallest step that moves
     * the point takes its place. */
    if (!(init_step > 0)) init_step = smallest_move(x[0]);
    // The interval probed so far, with the residual at both ends. Without a sign change both still
    // have the sign of f_start. Each side has its own step, so trouble on one does not slow the
    // other.
    double x_lo = x[0], x_hi = x[0], f_lo = f, f_hi = f;
    double lstep = init_step, ustep = init_step;
    const double f_start = f;
    int probe = 0;
    for (int probes = 0;; ++probes) {
        if (probes == max_bracketing_probes) {
            zun_log_node(log, category8, "BrentBracketProbeLimit",
                         "Stopping bracketing after <probes: %d> probes", probes);
            break;
        }
        // Extends the side whose residual is closer to zero, or the only side with room left. With
        // f_start = 4, f_lo = 3 and f_hi = 5 it goes down. On a tie, as in the first pass, a
        // positive residual goes up and a negative one down.
        const int down = x_lo > lo_lim && (x_hi >= hi_lim || (f_hi > f_lo && f_start > 0) ||
                                           (f_hi <= f_lo && f_start < 0));
        if (down) {
            double t = x_lo - lstep;
            // The step is cut to the distance actually left, so that a later halving starts from
            // the real step.
            if (t < lo_lim || std::isnan(t)) {
                t = lo_lim;
                lstep = x_lo - lo_lim;
            }
            // A long step that would jump over the first start stops there instead and goes on
            // with small steps. With init_step 0.01, x_lo = 5, lstep = 0.16 and the start at 4.9,
            // the probe goes to 4.9 rather than 4.84.
            if (t <= s->originalStart && s->originalStart < x_lo && lstep > 10 * init_step) {
                t = s->originalStart;
                lstep = init_step;
            }
            double ft = 0;
            const int p = zun_brent_try_bracket(block, x_lo, f_lo, t, &ft);
            // The point cannot be evaluated, so x_lo stays and a shorter step is tried from the
            // same place.
            if (p == -1) {
                lstep *= 0.5;
                zun_log_node(log, category8, "BrentBracketStepReduced",
                             "Reducing bracketing step in negative direction to <lstep: %g>", lstep);
                // Once the step is negligible or no longer moves x_lo, the edge of the usable
                // range is reached. Making x_lo the limit ends the search on this side, and the
                // other side can go on.
                if (lstep <= eps * nominal || x_lo - lstep == x_lo) {
                    zun_log_node(log, category8, "BrentBracketStepTooSmall",
                                 "Too small bracketing step - modifying <lower_bound: %g> on the "
                                 "iteration variable",
                                 x_lo);
                    block->min[0] = x_lo;
                    lo_lim = x_lo;
                }
            } else if (p != 0) {
                probe = p;
                break;
            } else {
                /* The probed point itself may be the smallest residual seen. */
                if (std::fabs(ft) < std::fabs(fBest)) {
                    xBest = t;
                    fBest = ft;
                }
                // Doubling reaches far limits in few probes: from a step of 0.01 the distances are
                // 0.01, 0.03, 0.07 and 0.15.
                lstep *= 2;
                zun_log_node(log, category8, "BrentBracketStepIncreased",
                             "Increasing bracketing step in negative direction to <lstep: %g>", lstep);
                x_lo = t;
                f_lo = ft;
            }
        } else if (x_hi < hi_lim) {
            double t = x_hi + ustep;
            if (t > hi_lim || std::isnan(t)) {
                t = hi_lim;
                ustep = hi_lim - x_hi;
            }
            if (t >= s->originalStart && s->originalStart > x_hi && ustep > 10 * init_step) {
                t = s->originalStart;
                ustep = init_step;
            }
            double ft = 0;
            const int p = zun_brent_try_bracket(block, x_hi, f_hi, t, &ft);
            if (p == -1) {
                ustep *= 0.5;
                zun_log_node(log, category8, "BrentBracketStepReduced",
                             "Reducing bracketing step in positive direction to <ustep: %g>", ustep);
                if (ustep <= eps * nominal || x_hi + ustep == x_hi) {
                    zun_log_node(log, category8, "BrentBracketStepTooSmall",
                                 "Too small bracketing step - modifying <upper_bound: %g> on the "
                                 "iteration variable",
                                 x_hi);
                    block->max[0] = x_hi;
                    hi_lim = x_hi;
                }
            } else if (p != 0) {
                probe = p;
                break;
            } else {
                if (std::fabs(ft) < std::fabs(fBest)) {
                    xBest = t;
                    fBest = ft;
                }
                ustep *= 2;
                zun_log_node(log, category8, "BrentBracketStepIncreased",
                             "Increasing bracketing step in positive direction to <ustep: %g>", ustep);
                x_hi = t;
                f_hi = ft;
            }
        } else {
            // Both sides have reached their limits without a sign change; probe stays 0 and the
            // smallest residual is judged below.
            break;
        }
    }
    // zun_brent_try_bracket has already put the root into x[0], so it only needs storing.
    if (probe == 2) {
        store(block);
        sn.close(0);
        return 0;
    }
    if (probe == 1) {
        zun_log_node(log, category8, "BrentBracket",
                     "Bracketed the root between <iv_neg: %g> and <iv_pos: %g>, residuals "
                     "<res_neg: %g> and <res_pos: %g>",
                     s->y_neg_max, s->y_pos_min, s->f_neg_max, s->f_pos_min);
        double x_out = 0, f_out = 0;
        // The negative end goes in first, whichever side it lies on. With a tolerance of 0 the
        // search runs down to rounding level.
        const int r = zun_brent_search(brentf, s->y_neg_max, s->y_pos_min, s->f_neg_max,
                                       s->f_pos_min, 0.0, &x_out, &f_out, block);
        x[0] = x_out;
        if (r != 0) {
            zun_log_node(log, logError, "Error",
                         "Function evaluation failed while iterating in <block: %s>", block->label);
            sn.close(ZUN_BRENT_SYSFUNC_FAIL);
            // Restored after the node is closed, so the log shows where the search stopped while
            // the block gets its starting value back. The ignore flag does not apply to this
            // failure.
            x[0] = x_init;
            store(block);
            return ZUN_BRENT_SYSFUNC_FAIL;
        }
        store(block);
        sn.close(0);
        return 0;
    }
    // A residual that touches zero without changing sign gives no bracket, yet its smallest value
    // may still meet the tolerance.
    if (zun_brent_test_best_guess(block, xBest, fBest) == 0) {
        zun_log_node(log, logInfo, "BrentBracketingResidualAccepted",
                     "Could not bracket the root but accepting the smallest residual computed "
                     "during bracketing in <block: %s>.",
                     block->label);
        x[0] = xBest;
        store(block);
        sn.close(0);
        return 0;
    }
    zun_log_node(log, logError, "BrentBracketFailed",
                 "Could not bracket the root in <block: %s>. Iteration variable <variable:#r%d#>, "
                 "search interval bounds: <min: %g>, <max: %g>.",
                 block->label, block->value_references[0], block->min[0], block->max[0]);
    sn.close(ZUN_BRENT_ROOT_BRACKETING_FAILED);
    // Puts the starting value back so that neither x nor the block is left at a point from the
    // failed attempt.
    x[0] = x_init;
    store(block);
    return opts->brent_ignore_error_flag ? 0 : ZUN_BRENT_ROOT_BRACKETING_FAILED;
}
