/* zun_block_solver_scaling: residual scale factors of a block solver, from the
 * declared and heuristic residual nominals and from the Jacobian scaled by the
 * iteration-variable magnitudes, bounded by the scaling-factor options. */
#include <algorithm>
#include <cmath>
#include <vector>

#include "zun_block_solver.h"
#include "zun_kinsol_solver.h"

namespace {

/* The magnitude an iteration variable's derivatives are scaled by. */
double variable_weight(const zun_block_solver_t* block, int j) {
    // The larger of the two magnitudes wins, so nominal 10 with x = -250 gives 250, while x = 0.5
    // gives 10.
    const double w = std::fmax(std::fabs(block->nominal[j]), std::fabs(block->x[j]));
    // The floor keeps a column from vanishing out of the scaled row maxima when both its nominal
    // and its current value are close to zero.
    return w < block->options->res_tol ? block->options->res_tol : w;
}

/* J(k, j) of the dense J, or of the sparse Jacobian of a Newton block on its
 * sparse path (0 outside the pattern). */
double jacobian_entry(const zun_block_solver_t* block, const zun_sparse_jacobian_view_t* sp, int k,
                      int j) {
    // A null view selects the dense matrix; otherwise the column's slice of rowind is binary
    // searched, which requires row indices in ascending order within each column. With rows 0, 3,
    // 7 stored, k = 3 finds its value, while k = 4 lands on 7, does not match and yields 0.0.
    if (sp == nullptr) return SUNDLS_DENSE_ELEM(block->J, k, j);
    const int* first = sp->rowind + sp->colptr[j];
    const int* last = sp->rowind + sp->colptr[j + 1];
    const int* at = std::lower_bound(first, last, k);
    return at != last && *at == k ? sp->values[at - sp->rowind] : 0.0;
}

// On the dense path this reads J_scale, so it is valid only after the column loop of
// zun_update_f_scale has filled it. The sparse path does not write J_scale, so there the product
// is recomputed from the current weight.
double scaled_entry(const zun_block_solver_t* block, const zun_sparse_jacobian_view_t* sp, int k,
                    int j) {
    if (sp == nullptr) return SUNDLS_DENSE_ELEM(block->J_scale, k, j);
    return jacobian_entry(block, sp, k, j) * variable_weight(block, j);
}

/* The column of the largest scaled derivative in row k (the first one on ties). */
int largest_column(const zun_block_solver_t* block, const zun_sparse_jacobian_view_t* sp, int k) {
    // Column 0 is read without a check, so the block needs at least one variable; the callers sit
    // inside loops over k < n, which guarantees it.
    int best = 0;
    for (int j = 1; j < block->n; ++j) {
        if (std::fabs(scaled_entry(block, sp, k, j)) > std::fabs(scaled_entry(block, sp, k, best)))
            best = j;
    }
    return best;
}

/* One poorly scaled row: type and text of the warning, the row and its column. */
void log_poor_scaling(zun_block_solver_t* block, const zun_sparse_jacobian_view_t* sp,
                      const char* type, const char* fmt, int k, int j) {
    double scaled = scaled_entry(block, sp, k, j);
    /* The first column's scaled derivative is reported as its magnitude. */
    if (j == 0) scaled = std::fabs(scaled);
    zun_log_node(block->log, logWarning, type, fmt, block->label, k, block->value_references[j],
                 jacobian_entry(block, sp, k, j), scaled);
}

// Both texts take the same arguments in the same order (label, row, value reference, raw
// derivative, scaled derivative), because log_poor_scaling passes one fixed list to either.
const char* const poor_scaling_text =
    "Poor scaling in <block: %s>. Consider changes in the model. Partial derivative of "
    "<equation: %I> with respect to <Iter: #r%d#> is <dRes_dIter: %g> (<dRes_dIter_scaled: %g>).";
const char* const allowed_scaling_text =
    "Poor scaling in <block: %s> but will allow it based on structure of block. Consider changes "
    "in the model. Partial derivative of <equation: %I> with respect to <Iter: #r%d#> is "
    "<dRes_dIter: %g> (<dRes_dIter_scaled: %g>).";

}  // namespace

// This is the live array inside f_scale, not a copy, so a later zun_update_f_scale changes the
// values seen through it.
zun_real_t* zun_solver_get_f_scales(zun_block_solver_t* block) {
    return N_VGetArrayPointer(block->f_scale);
}

// Must run before zun_update_f_scale, which reads residual_nominal in manual and hybrid mode and
// residual_heuristic_nominal in its zero-row and large-row cases.
void zun_setup_f_residual_scaling(zun_block_solver_t* block) {
    const zun_block_solver_options_t* o = block->options;
    const zun_block_solver_residual_scaling_mode_t mode = o->residual_equation_scaling_mode;
    const double maxf = o->max_residual_scaling_factor, minf = o->min_residual_scaling_factor;
    const int n = block->n;
    if (mode == zun_residual_scaling_manual || mode == zun_residual_scaling_hybrid) {
        /* Undeclared entries must read 0.0: creation set every entry to 1.0, which
         * would make hybrid mode take "declared 1.0" for every residual and never
         * use the Jacobian rows. */
        for (int k = 0; k < n; ++k) block->residual_nominal[k] = 0.0;
        block->F(block->problem_data, nullptr, block->residual_nominal,
                 ZUN_BLOCK_RESIDUAL_NOMINALS);
        for (int k = 0; k < n; ++k) {
            double& v = block->residual_nominal[k];
            // Nominals are clamped so that their reciprocals respect the factor limits: with maxf
            // = 1000, a nominal of 1e-5 becomes 0.001 and the factor 1000 instead of 100000.
            if (v != 0 && v < 1 / maxf) {
                v = 1 / maxf;
                zun_log_node(block->log, logWarning, "MaxScalingUsed",
                             "Using maximum scaling factor in <block: %s>, <equation: %I> since "
                             "specified residual nominal is too small.",
                             block->label, k);
            } else if (v != 0 && v > 1 / minf) {
                v = 1 / minf;
                zun_log_node(block->log, logWarning, "MinScalingUsed",
                             "Using minimal scaling factor in <block: %s>, <equation: %I> since "
                             "specified residual nominal is too big.",
                             block->label, k);
            } else if (v == 0 && mode == zun_residual_scaling_manual) {
                // Manual mode later divides by this value, so it needs a non-zero default. Hybrid
                // mode keeps the 0, which marks the row as one to scale from the Jacobian.
                v = 1.0;
            }
        }
    }
    block->F(block->problem_data, nullptr, block->residual_heuristic_nominal,
             ZUN_BLOCK_HEURISTIC_NOMINALS);
    // The second call writes into the same vector, so a declared nominal replaces the heuristic
    // one; swapping the calls would reverse that priority.
    block->F(block->problem_data, nullptr, block->residual_heuristic_nominal,
             ZUN_BLOCK_RESIDUAL_NOMINALS);
    for (int k = 0; k < n; ++k) {
        // The value is used as a divisor when a large row is limited, so it must not stay zero.
        if (block->residual_heuristic_nominal[k] == 0.0) block->residual_heuristic_nominal[k] = 1.0;
    }
}

void zun_update_f_scale(zun_block_solver_t* block) {
    const zun_block_solver_options_t* o = block->options;
    const zun_block_solver_residual_scaling_mode_t mode = o->residual_equation_scaling_mode;
    const double maxf = o->max_residual_scaling_factor, minf = o->min_residual_scaling_factor;
    const int n = block->n;
    zun_real_t* s = N_VGetArrayPointer(block->f_scale);

    // The time stamp and the cleared request come before the early return, so they take effect
    // even when scaling is off and the factors stay unchanged.
    block->scale_update_time = block->cur_time;
    block->force_rescaling = 0;
    if (mode == zun_residual_scaling_none) return;

    // Until the mode-specific step below, s holds row maxima rather than factors, so it has to
    // start from zero.
    for (int k = 0; k < n; ++k) s[k] = 0.0;
    const zun_sparse_jacobian_view_t* sp = zun_kinsol_sparse_jacobian(block);
    for (int j = 0; j < n; ++j) {
        const double w = variable_weight(block, j);
        if (sp != nullptr) {
            for (int p = sp->colptr[j]; p < sp->colptr[j + 1]; ++p)
                s[sp->rowind[p]] = std::fmax(s[sp->rowind[p]], std::fabs(sp->values[p] * w));
            continue;
        }
        for (int k = 0; k < n; ++k) {
            const double scaled = SUNDLS_DENSE_ELEM(block->J, k, j) * w;
            SUNDLS_DENSE_ELEM(block->J_scale, k, j) = scaled;
            // For a row with derivatives 2 and -30 and weights 10 and 1, the scaled entries are 20
            // and -30, so the row maximum is 30.
            s[k] = std::fmax(s[k], std::fabs(scaled));
        }
    }

    if (mode == zun_residual_scaling_manual || mode == zun_residual_scaling_hybrid) {
        for (int k = 0; k < n; ++k) {
            // A declared nominal takes the place of the row maximum; a zero leaves the maximum
            // standing.
            if (block->residual_nominal[k] != 0) s[k] = block->residual_nominal[k];
        }
    }
    if (mode == zun_residual_scaling_manual) {
        // No limits are applied here, since zun_setup_f_residual_scaling has already clamped the
        // nominals and replaced zeros by 1.0.
        for (int k = 0; k < n; ++k) s[k] = 1 / s[k];
    } else {
        block->using_max_min_scaling_flag = 0;
        for (int k = 0; k < n; ++k) {
            const double v = s[k];
            if (v == 0) {
                zun_log_node(block->log, logInfo, "JacobianZeroRow",
                             "The derivatives for <residual: %d> are all equal 0. Using heuristic "
                             "residual nominals for scaling in <block: %s>",
                             k, block->label);
                s[k] = block->residual_heuristic_nominal[k];
            } else if (v < 1 / maxf) {
                const int j = largest_column(block, sp, k);
                block->using_max_min_scaling_flag = 1;
                s[k] = maxf;
                log_poor_scaling(block, sp, "MaxScalingUsed", poor_scaling_text, k, j);
            } else if (v > 1 / minf) {
                const int j = largest_column(block, sp, k);
                const double h = block->residual_heuristic_nominal[k];
                // A large row keeps its full reciprocal while its heuristic nominal accounts for
                // the size. With minf = 0.01 and h = 5 the bound is 500: v = 300 gives 1/300, but
                // v = 1000 is limited to 0.002.
                if (v <= h / minf) {
                    s[k] = 1 / v;
                    log_poor_scaling(block, sp, "MinScalingExceeded", allowed_scaling_text, k, j);
                } else {
                    s[k] = minf / h;
                    log_poor_scaling(block, sp, "MinScalingUsed", poor_scaling_text, k, j);
                }
            } else {
                s[k] = 1 / v;
            }
        }
    }

    const int log_level = block->callbacks->log_options.log_level;
    if (log_level >= 4) {
        zun_log_node_t node = zun_log_enter_fmt(block->log, logInfo, "ResidualScalingUpdated",
                                                "<block:%s>", block->label);
        if (log_level >= 5) {
            std::vector<double> nominals(static_cast<size_t>(n));
            // The log shows reciprocals, so a factor of 0.002 appears as the nominal 500.
            for (int k = 0; k < n; ++k) nominals[k] = 1 / s[k];
            zun_log_reals(block->log, node, logInfo, "scaling", nominals.data(), n);
        }
        zun_log_leave(block->log, node);
    }
}
