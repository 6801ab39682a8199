/* zun_kinsol_step_limit: the Newton step against the bounds of the iteration
 * variables. The bound table built at the first solve, and the limiter that either
 * shortens the whole step to the fraction that reaches a bound or, for a variable at
 * (or within a band of) its bound, projects that component onto the bound while the
 * rest keeps its length; plus the optional range caps. */
#include <cmath>
#include <cstdlib>

#include "zun_kinsol_internal.h"

namespace {

// A bound equal to plus or minus this value counts as absent, and the same number serves as "no
// cap" in range_limits and caps. The comparisons are exact, so a merely huge bound is still a real
// one.
const double zun_dbl_max = 1.7976931348623157e308;
const double rho = 0.9999999999999998; /* 1 - 2^-52: keeps a projected iterate inside */

// Euclidean norm after weighting each component with its scale; with scales 1 and 2, the vector
// (3, 2) gives sqrt(9 + 16) = 5.
double scaled_l2(const double* x, const double* sc, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += (sc[i] * x[i]) * (sc[i] * x[i]);
    return std::sqrt(s);
}

// Logs the variables whose bound_limiting state equals wanted: 1 for a bound that only restricts
// the common step ratio, 2 for one whose component is projected. Upper bounds are listed first,
// then lower ones.
void log_bound_vrefs(zun_block_solver_t* block, const char* type, int wanted) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_log_t* log = block->log;
    int* refs = block->ipiv; /* scratch for the value references (2n+1 entries) */
    zun_log_node_t node = zun_log_enter(log, logInfo, type);
    for (int kind = 1; kind >= -1; kind -= 2) {
        int count = 0;
        for (int k = 0; k < s->num_bounds; ++k)
            if (s->bound_limiting[k] == wanted && s->bound_kind[k] == kind)
                refs[count++] = block->value_references[s->bound_vindex[k]];
        zun_log_vrefs(log, node, logInfo, kind == 1 ? "max" : "min", 'r', refs, count);
    }
    zun_log_leave(log, node);
}

}  // namespace

// Counts the bounds first and fills the tables in a second pass, so both passes must apply the
// same test for an absent bound. A variable with two bounds takes two adjacent entries, upper
// before lower.
void zun_kinsol_init_bounds(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    if (!block->options->enforce_bounds_flag) {
        s->num_bounds = 0;
        return;
    }
    int count = 0;
    for (int i = 0; i < n; ++i) {
        if (block->max[i] != zun_dbl_max) count += 1;
        if (block->min[i] != -zun_dbl_max) count += 1;
    }
    if (s->num_bounds > 0) { /* built before: a new first solve after a reset */
        std::free(s->bound_vindex);
        std::free(s->bound_kind);
        std::free(s->bound_limiting);
        std::free(s->bounds);
        std::free(s->active_bounds);
    }
    s->num_bounds = count;
    if (count > 0) {
        s->bound_vindex = static_cast<int*>(std::calloc(count, sizeof(int)));
        s->bound_kind = static_cast<int*>(std::calloc(count, sizeof(int)));
        s->bound_limiting = static_cast<int*>(std::calloc(count, sizeof(int)));
        s->bounds = static_cast<double*>(std::calloc(count, sizeof(double)));
        // Indexed by variable, not by bound. A non-zero entry is the step component to use for a
        // projected variable, and zero means no replacement.
        s->active_bounds = static_cast<double*>(std::calloc(n > 0 ? n : 1, sizeof(double)));
    }
    const double factor = block->options->step_limit_factor;
    int k = 0;
    for (int i = 0; i < n; ++i) {
        const double mx = block->max[i], mn = block->min[i];
        if (mx != zun_dbl_max) {
            s->bound_vindex[k] = i;
            s->bound_kind[k] = 1;
            s->bounds[k++] = mx;
        }
        if (mn != -zun_dbl_max) {
            s->bound_vindex[k] = i;
            s->bound_kind[k] = -1;
            s->bounds[k++] = mn;
        }
        const int both = mx != zun_dbl_max && mn != -zun_dbl_max;
        // The range cap needs two bounds of the same sign: min 2, max 10 and factor 0.5 give 4,
        // while min -2 and max 10 give no cap because the range spans zero.
        s->range_limits[i] = both && mx - mn > 0 && mx * mn > 0 ? (mx - mn) * factor : zun_dbl_max;
        if (mx == mn)
            zun_log_node(block->log, logWarning, "MinAndMaxEqual", "Min and max equal for <Iter: #r%d#>.",
                         block->value_references[i]);
    }
}

// Takes the Newton step in xv and uses bv as work space. Each bound is classified first, then the
// optional range caps tighten the result. Without projections the step stays as it is and KINSOL
// shortens it through kin_mxnewtstep; with projections the step is rebuilt here, since a single
// factor cannot express it.
void zun_kinsol_limit_step(KINMem kin_mem, N_Vector xv, N_Vector bv, realtype* sJpnorm,
                           realtype* sFdotJp) {
    zun_block_solver_t* block = zun_kinsol_block(kin_mem);
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const zun_block_solver_options_t* opts = block->options;
    zun_log_t* log = block->log;
    const int n = block->n;
    const int level = zun_kinsol_log_level(block);
    double* x = N_VGetArrayPointer(xv);
    double* b = N_VGetArrayPointer(bv);
    const double* u = N_VGetArrayPointer(kin_mem->kin_uu);
    const double* sc = N_VGetArrayPointer(kin_mem->kin_uscale);

    const double xnorm = scaled_l2(x, sc, n);
    s->last_xnorm = xnorm;
    s->last_bounding_index = -1;
    s->last_num_limiting_bounds = 0;
    s->last_num_active_bounds = 0;
    s->range_most_limiting = 0;
    if (!opts->enforce_bounds_flag || xnorm == 0) {
        // A limit of twice the step's own norm never makes KINSOL shorten it.
        kin_mem->kin_mxnewtstep = 2 * xnorm;
        block->bounds_handling_time += zun_block_solver_elapsed_time(block, start);
        return;
    }
    // Keeps the original step for the bound tests: x[v] may already be zeroed by one bound of a
    // variable when its other bound is examined.
    for (int i = 0; i < n; ++i) b[i] = x[i];
    const double r_min = (opts->experimental_mode & zun_block_solver_experimental_active_bounds_threshold)
                             ? opts->active_bounds_threshold
                             : 2 * s->kin_stol;
    s->max_step_ratio = 1.0;
    for (int k = 0; k < s->num_bounds; ++k) {
        const int v = s->bound_vindex[k];
        const int kappa = s->bound_kind[k];
        const double beta = s->bounds[k];
        const double pv = b[v], uv = u[v];
        // Signed distance from the iterate to the bound, shrunk slightly by rho. With an iterate
        // of 3 and a maximum of 5 it is just under 2, so a step of 1 passes and a step of 8 is
        // limited.
        const double gap = (beta - uv) * rho;
        if ((kappa == 1 && pv <= gap) || (kappa == -1 && pv >= gap)) {
            s->bound_limiting[k] = 0;
            continue;
        }
        s->bound_limiting[k] = 1;
        s->last_num_limiting_bounds += 1;
        // Half-width of the tolerance band around the bound, scaled by the variable's nominal
        // value.
        const double g = std::fabs(block->nominal[v]) * s->kin_stol;
        // A bound counts as near if a tiny fraction of the step reaches the band's inner edge, or
        // if the iterate is already inside the band on the feasible side.
        int near = (beta - kappa * g - uv) / pv < r_min;
        if (kappa == 1 && uv > beta - g && uv <= beta) near = 1;
        if (kappa == -1 && uv < beta + g && uv >= beta) near = 1;
        const int ends_in_band = kappa == 1 ? uv + pv < beta + g : uv + pv > beta - g;
        const double ratio = gap / pv;
        // Projecting here keeps one variable at its bound from shrinking the step of all the
        // others to almost nothing. Zeroing x[v] also takes the component out of the common ratio.
        if (ends_in_band || ratio < r_min || near) {
            s->bound_limiting[k] = 2;
            s->last_num_active_bounds += 1;
            x[v] = 0;
            s->active_bounds[v] = gap;
        } else if (ratio < s->max_step_ratio) {
            s->max_step_ratio = ratio;
            s->last_bounding_index = v;
            s->range_most_limiting = 0;
        }
    }
    if (level > 4)
        zun_log_node(log, logInfo, "BoundsMaxStepRatio",
                     "Step ratio after bounds check <lambda_max_bounds: %g>", s->max_step_ratio);

    if (opts->step_limit_factor <= 1) {
        double* caps = N_VGetArrayPointer(s->work_vector2);
        int any_limited = 0;
        for (int i = 0; i < n; ++i) {
            double a = std::fabs(x[i]);
            int active = 0;
            s->range_limited[i] = 0;
            caps[i] = zun_dbl_max;
            if (a == 0) {
                // active_bounds exists only when there are bounds, so the count must be tested
                // before the array is read.
                if (s->num_bounds > 0 && s->active_bounds[i] != 0) {
                    a = std::fabs(s->active_bounds[i]);
                    active = 1;
                } else {
                    continue;
                }
            }
            // For an iterate of 4, nominal 1 and factor 0.5 the cap is 2, unless range_limits is
            // tighter. The nominal value keeps the cap from collapsing when the iterate is near
            // zero.
            const double cap = std::fmin(
                std::fmax(std::fabs(u[i]), std::fabs(block->nominal[i])) * opts->step_limit_factor,
                s->range_limits[i]);
            caps[i] = cap;
            if (cap > a) continue;
            s->range_limited[i] = 1;
            any_limited = 1;
            // A projected component is cut to its cap alone, keeping its sign, and leaves the
            // common ratio unchanged. It may then stop short of its bound.
            if (active) {
                s->active_bounds[i] = s->active_bounds[i] > 0 ? cap : -cap;
            } else if (cap / a < s->max_step_ratio) {
                s->max_step_ratio = cap / a;
                s->last_bounding_index = i;
                s->range_most_limiting = 1;
            }
        }
        if (level > 4) {
            zun_log_node_t node = zun_log_enter(log, logInfo, "StepLimits");
            zun_log_reals(log, node, logInfo, "range", caps, n);
            zun_log_leave(log, node);
            zun_log_node(log, logInfo, "RangeMaxStepRatio",
                         "Step ratio after range check <lambda_max_range: %g>", s->max_step_ratio);
            if (any_limited) {
                int* refs = block->ipiv;
                int count = 0;
                for (int i = 0; i < n; ++i)
                    if (s->range_limited[i]) refs[count++] = block->value_references[i];
                zun_log_node_t rl = zun_log_enter(log, logInfo, "RangeLimited");
                zun_log_vrefs(log, rl, logInfo, "range", 'r', refs, count);
                zun_log_leave(log, rl);
            }
        }
    }
    // Projected bounds are included in the limiting count, so a larger count means at least one
    // bound is in state 1.
    if (level > 4 && s->last_num_limiting_bounds > s->last_num_active_bounds)
        log_bound_vrefs(block, "LimitationBounds", 1);
    if (level > 4 && s->last_num_active_bounds > 0) log_bound_vrefs(block, "ActiveBounds", 2);

    // KINSOL gives up after several consecutive steps of maximum length. Steps cut at bounds are
    // routine here, so the counter is cleared.
    kin_mem->kin_ncscmx = 0;
    if (s->last_num_active_bounds == 0) {
        kin_mem->kin_mxnewtstep = xnorm * s->max_step_ratio;
    } else {
        for (int i = 0; i < n; ++i) {
            if (s->active_bounds[i] != 0) {
                b[i] = s->active_bounds[i];
                // Cleared so that the next call does not mistake it for a new projection. A
                // projection with a gap of exactly zero takes the other branch and still yields
                // zero, because x[i] was zeroed.
                s->active_bounds[i] = 0;
            } else {
                b[i] = s->max_step_ratio < 1 ? x[i] * s->max_step_ratio : x[i];
            }
        }
        // Both quantities scale linearly with the step, so they take the same common factor.
        if (s->max_step_ratio < 1) {
            *sFdotJp *= s->max_step_ratio;
            *sJpnorm *= s->max_step_ratio;
            s->sJpnorm = *sJpnorm;
        }
        for (int i = 0; i < n; ++i) x[i] = b[i];
        // The norm must be taken again because projection changed the step's direction as well as
        // its length.
        s->last_xnorm = kin_mem->kin_mxnewtstep = scaled_l2(x, sc, n) * rho;
    }
    block->bounds_handling_time += zun_block_solver_elapsed_time(block, start);
}
