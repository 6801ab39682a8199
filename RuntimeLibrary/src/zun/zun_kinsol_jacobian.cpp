/* zun_kinsol_jacobian: the Newton solver's Jacobian. The linear-setup hook KINSOL
 * calls, the evaluator with its sources (finite differences in ten modes,
 * differences compressed by column groups, the block's own Jacobian, directional
 * derivatives) and the check of one source against another, the recomputation of
 * exactly zero columns, the column partition, and the quasi-Newton updates. */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zun_kinsol_internal.h"
#include "zun_linear_algebra.h"

namespace {

// Spacing of doubles at 1.0. The quasi-Newton updates below use it relative to the residuals when
// they drop rounding noise, and as an absolute floor when they skip rows.
const double eps = 2.220446049250313e-16;

/* Central differences wanted for column j in this mode? */
int use_central(int mode, int first_run, double last_fnorm, double u, double min, double max,
                double h) {
    // A bound counts only on its own side of zero: max must be positive and min negative. With max
    // = 1, h = 0.01 and u = 0.985 the distance 0.015 is under 2h = 0.02, so u is near the bound.
    // The near-zero test is dropped when either bound is itself 0.
    const int near_bound = (max - u < 2 * h && max > 0) || (u - min < 2 * h && min < 0);
    const int near_zero = min != 0 && max != 0 && std::fabs(u) < h;
    // The solve2 modes stay one-sided during the first Newton solve. The small-residual mode needs
    // a positive last_fnorm below 0.01, so a norm of 0 selects one-sided differences. Modes not
    // listed here never ask for central ones.
    switch (mode) {
    case zun_central_diffs_jacobian_calculation_mode: return 1;
    case zun_central_diffs_at_bound_jacobian_calculation_mode: return near_bound;
    case zun_central_diffs_at_bound_and_zero_jacobian_calculation_mode: return near_bound || near_zero;
    case zun_central_diffs_solve2_jacobian_calculation_mode: return !first_run;
    case zun_central_diffs_at_bound_solve2_jacobian_calculation_mode: return !first_run && near_bound;
    case zun_central_diffs_at_bound_and_zero_solve2_jacobian_calculation_mode:
        return !first_run && (near_bound || near_zero);
    case zun_central_diffs_at_small_res_jacobian_calculation_mode:
        return last_fnorm > 0 && last_fnorm < 0.01;
    default: return 0;
    }
}

/* One central-difference column into col; returns the backward evaluation's code,
 * or 1 in *no_difference when neither side gave one. */
int central_column(zun_block_solver_t* block, int mode, int j, double delta, double* col,
                   N_Vector u, N_Vector fu, N_Vector tmp1, N_Vector tmp2, int* no_difference) {
    // The point u is perturbed in place at entry j and put back before the function returns on
    // either path. fu must hold the residual at the unperturbed u, since both one-sided quotients
    // subtract it; tmp1 and tmp2 receive the forward and backward residuals.
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    double* ud = N_VGetArrayPointer(u);
    const double* fud = N_VGetArrayPointer(fu);
    const double* fR = N_VGetArrayPointer(tmp1);
    const double* fL = N_VGetArrayPointer(tmp2);
    const double uj = ud[j];
    const double sigma = uj >= 0 ? 1.0 : -1.0;
    const double H = std::fmax(std::fabs(uj), 1.0 / N_VGetArrayPointer(s->kin_y_scale)[j]);
    const double h = delta * H;
    const double mx = block->max[j], mn = block->min[j];
    // Both steps are cut at the bounds, so a variable sitting on max gets incR = 0 and no forward
    // evaluation. A residual failure also sets that side's step to 0, which lets the other side
    // carry the column.
    double incR = std::fmin(mx - uj, h);
    double incL = std::fmin(uj - mn, h);
    if (incR > 0) {
        ud[j] = uj + incR;
        if (zun_kinsol_residual(block, u, tmp1) != 0) incR = 0;
    }
    int result = 0;
    if (incL > 0) {
        ud[j] = uj - incL;
        result = zun_kinsol_residual(block, u, tmp2);
        if (result != 0) incL = 0;
    }
    ud[j] = uj;
    if (!(incR > 0) && !(incL > 0)) {
        *no_difference = 1;
        return result;
    }
    // Weighting each quotient by its own step makes the sum equal to (fR - fL) / (incR + incL),
    // the slope between the two outer points. Equal steps give 0.5 and 0.5; a forward step cut to
    // a quarter of the backward one gives 0.2 and 0.8.
    double wR = (incR > 0 ? incR : 0) / ((incL > 0 ? incL : 0) + (incR > 0 ? incR : 0));
    double wL = 1.0 - wR;
    const int at_bound_mode = mode == 2 || mode == 3 || mode == 5 || mode == 6;
    // Here the weights slide between the central and the one-sided formula, so the column does not
    // jump when use_central changes its answer. With h = 0.01 and 0.015 left to max, wR = 0.5 +
    // 0.5 * 0.5 = 0.75; it reaches 1 at a distance of 2h, where the one-sided step in the
    // direction of sigma takes over.
    if (at_bound_mode) {
        const double dR = mx - uj, dL = uj - mn;
        if (h < dR && dR < 2 * h && sigma > 0) {
            wR = 0.5 + 0.5 * (dR - h) / h;
            wL = 1 - wR;
        } else if (h < dL && dL < 2 * h && sigma < 0) {
            wL = 0.5 + 0.5 * (dL - h) / h;
            wR = 1 - wL;
        } else if ((mode == 3 || mode == 6) && std::fabs(uj) < h) {
            if (sigma > 0) {
                wR = 0.5 + 0.5 * std::fabs(uj) / h;
                wL = 1 - wR;
            } else {
                wL = 0.5 + 0.5 * std::fabs(uj) / h;
                wR = 1 - wL;
            }
        }
    }
    /* A side without a difference carries no weight: the column is then the other
     * side's difference alone, not half of it. */
    if (!(incR > 0)) {
        wR = 0;
        wL = 1;
    } else if (!(incL > 0)) {
        wL = 0;
        wR = 1;
    }
    for (int i = 0; i < n; ++i) {
        const double dp = incR > 0 ? (fR[i] - fud[i]) / incR : 0.0;
        const double dm = incL > 0 ? (fud[i] - fL[i]) / incL : 0.0;
        col[i] = wR * dp + wL * dm;
    }
    return result;
}

void log_matrix_node(zun_block_solver_t* block, const char* type, const char* matrix_name,
                     const double* data) {
    // Log levels up to 3 write nothing, 4 and 5 write the node without content, and higher levels
    // add the n by n matrix, stored column by column.
    const int level = zun_kinsol_log_level(block);
    if (level <= 3) return;
    zun_log_node_t node = zun_log_enter_fmt(block->log, logInfo, type, "<block:%s>", block->label);
    if (level > 5) zun_log_real_matrix(block->log, node, logInfo, matrix_name, data, block->n, block->n);
    zun_log_leave(block->log, node);
}

// Compares block->J with the difference-based reference and only logs; neither matrix changes and
// the solve goes on. The error is divided by 1 + |r|, so it acts as absolute for small entries and
// relative for large ones: 0.001 against 0 gives 0.001, and 100 against 99 gives 0.01.
void check_jacobian(zun_block_solver_t* block, const double* ref, int external) {
    const int n = block->n;
    const double tol = block->options->block_jacobian_check_tol;
    const double* a = block->J->data;
    for (int col = 0; col < n; ++col) {
        for (int row = 0; row < n; ++row) {
            const double av = a[row + col * n], r = ref[row + col * n];
            const double e = std::fabs(av - r) / (1 + std::fabs(r));
            if (e >= tol)
                zun_log_node(block->log, logError, "JacobianCheck",
                             external ? "<j: %d, i: %d, external: %e, finiteDifference: %e, "
                                        "relativeError: %e>"
                                      : "<j: %d, i: %d, analytic: %e, finiteDifference: %e, "
                                        "relativeError: %e>",
                             row, col, av, r, e);
        }
    }
}

}  // namespace

// Inner product in which the weight enters squared, as if both vectors were first scaled by w. A
// null w gives the plain dot product, which the column partition uses to test for shared rows.
double zun_kinsol_calc_v1twwv2(const double* v1, const double* v2, const double* w, int n) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += w != nullptr ? v1[i] * w[i] * w[i] * v2[i] : v1[i] * v2[i];
    return sum;
}

// The test is exact: a tiny nonzero entry makes the column nonzero, and so does a NaN, because the
// comparison is written in the negated form. Negative zero counts as zero.
int zun_kinsol_is_zero_column(realtype* col, int n) {
    for (int i = 0; i < n; ++i)
        if (!(col[i] == 0.0)) return 0;
    return 1;
}

// Perturbs kin_y itself, so kin_fval must already hold the residual at the current kin_y. It
// overwrites work_vector with the perturbed residual and restores the variable on success and
// failure alike. When both directions fail, or the first fails with a negative code, jthCol is
// left untouched and the code is returned.
int zun_kinsol_one_sided_differences_for_one_column(zun_block_solver_t* block, realtype delta,
                                                    int column_index, N_Vector jthCol) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    KINMem mem = zun_kinsol_mem(block);
    const int n = block->n, j = column_index;
    double* u = N_VGetArrayPointer(s->kin_y);
    const double* fu = N_VGetArrayPointer(mem->kin_fval);
    const double* fw = N_VGetArrayPointer(s->work_vector);
    double* col = N_VGetArrayPointer(jthCol);
    const double uj = u[j];
    const double sigma = uj >= 0 ? 1.0 : -1.0;
    // The step points away from zero and scales with the variable, with 1/kin_y_scale as the
    // smallest magnitude, so a variable at 0 still gets a nonzero step. For u = -4, scale 1 and
    // delta 0.001 the increment is -0.004.
    double inc =
        sigma * std::fmax(std::fabs(uj), 1.0 / N_VGetArrayPointer(s->kin_y_scale)[j]) * delta;
    // A step that would leave the allowed range is turned round: at u = max = 10 an increment of
    // 0.01 becomes -0.01. The quotient below divides by the signed increment, so the derivative
    // keeps its sign.
    if (uj + inc > block->max[j] || uj + inc < block->min[j]) inc = -inc;
    u[j] = uj + inc;
    int r = zun_kinsol_residual(block, s->kin_y, s->work_vector);
    // Only a positive code earns a second try on the other side; a negative one is returned at
    // once.
    if (r > 0) {
        inc = -inc;
        u[j] = uj + inc;
        r = zun_kinsol_residual(block, s->kin_y, s->work_vector);
    }
    if (r == 0)
        for (int i = 0; i < n; ++i) col[i] = (fw[i] - fu[i]) / inc;
    u[j] = uj;
    return r;
}

// Fills J by running up to four phases in order, where a later source overwrites what the
// differences wrote. The one-sided helper reads kin_y and kin_fval rather than its caller's
// arguments, so u and fu must be those same vectors, as zun_kin_lsetup_body passes them. A nonzero
// return means J must not be used.
int kin_dF(int N, N_Vector u, N_Vector fu, SUNDlsMat J, zun_block_solver_t* block, N_Vector tmp1,
           N_Vector tmp2) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const zun_block_solver_options_t* opts = block->options;
    zun_log_t* log = block->log;
    const int n = N;
    const int level = zun_kinsol_log_level(block);
    s->kin_jac_update_time = block->cur_time;
    block->nb_jevals += 1;
    kin_char_log(s, 'J');
    if (level > 5) {
        char text[64];
        std::snprintf(text, sizeof text, "Updating Jacobian (evaluations: %d)", block->nb_jevals);
        zun_log_node(log, logInfo, "Progress", "<source:%s><block:%s><message:%s>",
                     "zun_kinsol_solver", block->label, text);
    }
    const int mode = opts->jacobian_calculation_mode;
    const int check = opts->block_jacobian_check;
    const int comp = s->has_compression_setup_flag;
    const int hasJ = block->Jacobian != nullptr;
    const int hasdF = block->dF != nullptr;
    const int external_mode = mode == zun_calculate_externally_jacobian_calculation_mode;
    // Differences run for two reasons: to supply J when no other source does, or to supply the
    // reference for the check. With dF present and the check on, they run first and the
    // directional derivatives then replace them in J. With dF present, external mode set and no
    // Jacobian callback, the differences are the source, because the directional phase excludes
    // external mode.
    const int fd_phase = (comp && check) || (!comp && hasdF && (check || (external_mode && !hasJ))) ||
                         (!comp && !hasdF && !(hasJ && external_mode && !check));
    const int compression_phase = comp && mode == zun_compression_jacobian_calculation_mode;
    const int external_phase = hasJ && external_mode && !comp;
    const int dir_der_phase = hasdF && !external_mode;
    int result = 0;
    double* ref = nullptr;
    double* ud = N_VGetArrayPointer(u);
    const double* fud = N_VGetArrayPointer(fu);
    const double delta = opts->jacobian_finite_difference_delta;

    if (fd_phase) {
        // The base residual is evaluated afresh, so that fu and the perturbed residuals subtracted
        // from it belong to the same point. The compression phase does the same.
        const int r = zun_kinsol_residual(block, u, fu);
        if (r != 0) {
            block->jac_eval_time += zun_block_solver_elapsed_time(block, start);
            return r;
        }
        for (int j = 0; j < n; ++j) {
            const double uj = ud[j];
            const double h =
                delta * std::fmax(std::fabs(uj), 1.0 / N_VGetArrayPointer(s->kin_y_scale)[j]);
            if (!use_central(mode, s->is_first_newton_solve_flag, s->last_fnorm, uj, block->min[j],
                             block->max[j], h)) {
                // work_vector3 is pointed at the storage of column j, so the helper writes its
                // quotients straight into J without a copy.
                N_VSetArrayPointer(J->cols[j], s->work_vector3);
                result = zun_kinsol_one_sided_differences_for_one_column(block, delta, j,
                                                                         s->work_vector3);
                if (result != 0) break;
            } else {
                int no_difference = 0;
                result = central_column(block, mode, j, delta, J->cols[j], u, fu, tmp1, tmp2,
                                        &no_difference);
                if (no_difference) break;
            }
        }
        if (check) {
            // The copy must be taken before the later phases overwrite J. If the allocation fails,
            // the comparison is skipped and the Jacobian is still produced.
            ref = static_cast<double*>(std::malloc(sizeof(double) * n * n));
            if (ref != nullptr) std::memcpy(ref, J->data, sizeof(double) * n * n);
        }
    }
    if (compression_phase) {
        const int r = zun_kinsol_residual(block, u, fu);
        if (r != 0) {
            std::free(ref);
            block->jac_eval_time += zun_block_solver_elapsed_time(block, start);
            return r;
        }
        // Perturbs the variables of a whole column group together and spends one residual
        // evaluation per group. With groups {1, 1, 2} and indices {0, 2, 1}, variables 0 and 2
        // move together and variable 1 alone: two evaluations instead of three. The increments are
        // kept per variable because each column divides by its own.
        double* saved = N_VGetArrayPointer(s->work_vector2);
        double* incs = N_VGetArrayPointer(s->work_vector);
        const double* f1 = N_VGetArrayPointer(tmp1);
        const double* yscale = N_VGetArrayPointer(s->kin_y_scale);
        std::memcpy(saved, ud, sizeof(double) * n);
        int group_start = 0;
        for (int k = 0; k < n; ++k) {
            const int c = s->jac_compression_group_index[k];
            const double uc = ud[c];
            double inc = (uc >= 0 ? 1.0 : -1.0) * std::fmax(std::fabs(uc), 1.0 / yscale[c]);
            if (delta > 0) inc *= delta;
            if (uc + inc > block->max[c] || uc + inc < block->min[c]) inc = -inc;
            ud[c] = uc + inc;
            incs[c] = inc;
            // The last member of a group triggers the evaluation, so the two arrays must list the
            // groups contiguously. The iterate is restored before the code is checked, which
            // leaves u unperturbed even when the evaluation fails.
            if (k == n - 1 || s->jac_compression_groups[k + 1] != s->jac_compression_groups[k]) {
                result = zun_kinsol_residual(block, u, tmp1);
                std::memcpy(ud, saved, sizeof(double) * n);
                if (result != 0) break;
                for (int g = group_start; g <= k; ++g) {
                    const int cc = s->jac_compression_group_index[g];
                    const double* dep = s->J_Dependency->cols[cc];
                    // Columns of one group share no dependent row, so a change in row i belongs to
                    // the single column whose dependency entry there is nonzero. Multiplying by
                    // dep[i] clears the other rows, which moved because of other members of the
                    // group.
                    for (int i = 0; i < n; ++i) J->cols[cc][i] = (f1[i] - fud[i]) / incs[cc] * dep[i];
                }
                group_start = k + 1;
            }
        }
    }
    if (external_phase)
        result = block->Jacobian(block->problem_data, ud, J->cols, ZUN_BLOCK_JACOBIAN_DENSE_VALUES);
    if (dir_der_phase) {
        // The iterate may already be the block's own x array, in which case no copy is needed. The
        // unit seed dx = e_k makes dres equal to column k, which relies on the other entries of dx
        // being 0 on entry; each seed is cleared again after use. Codes are combined with OR, so
        // one failing column fails the whole evaluation.
        if (block->x != ud) std::memcpy(block->x, ud, sizeof(double) * n);
        for (int k = 0; k < n; ++k) {
            block->dx[k] = 1.0;
            result |= block->dF(block->problem_data, block->x, block->dx, block->res, block->dres,
                                ZUN_BLOCK_RESIDUALS);
            std::memcpy(J->cols[k], block->dres, sizeof(double) * n);
            block->dx[k] = 0.0;
        }
    }
    if (check) {
        if (hasdF || (hasJ && (comp || external_mode))) {
            if (ref != nullptr) check_jacobian(block, ref, external_mode);
        } else {
            zun_log_node(log, logError, "JacobianCheck",
                         "No block jacobian specified, unable to do jacobian check");
        }
    }
    std::free(ref);
    /* A Jacobian that is not finite cannot give a step: the evaluation failed. */
    for (int k = 0; k < n * n && result == 0; ++k)
        if (!std::isfinite(J->data[k])) result = 1;
    if (result == 0) log_matrix_node(block, "JacobianUpdated", "jacobian", J->data);
    block->jac_eval_time += zun_block_solver_elapsed_time(block, start);
    return result;
}

int zun_kin_lsetup_body(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    KINMem mem = zun_kinsol_mem(block);
    const zun_block_solver_options_t* opts = block->options;
    const long nni = mem->kin_nni;
    if (nni == s->current_nni && nni > 0) kin_char_log(s, 'x');
    // While the flag is set, J is taken as current and neither evaluation nor factorization is
    // repeated. Nothing in this function clears it, so a caller that wants a new Jacobian must do
    // so first.
    if (s->updated_jacobian_flag) return 0;
    SUNDlsMat_SetToZero(block->J);
    s->factorization_valid_flag = 0;
    int r = kin_dF(block->n, s->kin_y, mem->kin_fval, block->J, block, mem->kin_vtemp1,
                   mem->kin_vtemp2);
    if (r != 0) {
        if (s->has_compression_setup_flag &&
            opts->jacobian_calculation_mode == zun_compression_jacobian_calculation_mode) {
            zun_log_node(block->log, logWarning, "CompressedJacobianEvaluation",
                         "Failed to evaluate Jacobian using compression. Will try full finite "
                         "differences.");
            // Switching the flag off makes kin_dF take the uncompressed route for this one retry;
            // it is set again afterwards, so the next setup starts with compression. When the
            // block offers dF, that route uses directional derivatives instead of differences.
            s->has_compression_setup_flag = 0;
            r = kin_dF(block->n, s->kin_y, mem->kin_fval, block->J, block, mem->kin_vtemp1,
                       mem->kin_vtemp2);
            s->has_compression_setup_flag = 1;
        }
        /* A failed evaluation leaves no Jacobian: the next setup evaluates again. */
        if (r != 0) return r;
    }
    s->updated_jacobian_flag = 1;
    // Steepest descent needs J but no factors, so factorization_valid_flag stays 0 and a pending
    // force_new_J_flag is not cleared.
    if (s->use_steepest_descent_flag) return 0;
    r = zun_kin_factorize_jacobian(block);
    if (r != 0) return r;
    s->force_new_J_flag = 0;
    // Rescaling comes after the new J is in place, and the regularization and condition estimate
    // run after the scaling update, since they work on the scaled Jacobian.
    if (block->force_rescaling) {
        if (opts->residual_equation_scaling_mode != zun_residual_scaling_none) kin_char_log(s, 's');
        zun_update_f_scale(block);
        zun_regularize_and_do_condition_estimate_on_scaled_jacobian(block);
    }
    return 0;
}

int zun_kin_lsetup(KINMem kin_mem) {
    zun_block_solver_t* block = zun_kinsol_block(kin_mem);
    // An exception inside the setup comes back to KINSOL as -1, a failed setup.
    return zun_kinsol_firewall(block, -1, [&] { return zun_kin_lsetup_body(block); });
}

// An exactly zero column may only mean that the step was too small to show in the residual, so
// larger ones are tried. Returns 1 if at least one column became nonzero; factors made from the
// earlier J no longer match it then.
int zun_kinsol_zero_column_jacobian_handling(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    int updated = 0;
    for (int j = 0; j < n; ++j) {
        if (!zun_kinsol_is_zero_column(block->J->cols[j], n)) continue;
        double d = 10.0 * block->options->jacobian_finite_difference_delta;
        // Tries 10 and then 100 times the configured delta, and no relative step of 1 or more. For
        // delta = 1e-8 these are 1e-7 and 1e-6; for delta = 0.01 only 0.1 is tried. A failed
        // residual ends the attempts for this column, and the loop moves on to the next.
        while (d < 200.0 * block->options->jacobian_finite_difference_delta && d < 1.0) {
            N_VSetArrayPointer(block->J->cols[j], s->work_vector3);
            if (zun_kinsol_one_sided_differences_for_one_column(block, d, j, s->work_vector3) != 0)
                break;
            const double used = d;
            d *= 10.0;
            if (!zun_kinsol_is_zero_column(block->J->cols[j], n)) {
                zun_log_node_t node = zun_log_enter_fmt(
                    block->log, logInfo, "ZeroColumnJacobianUpdate",
                    "The column for <iter: #r%d#> was zero but is now recalculated with one-sided "
                    "differences with <delta: %E>",
                    block->value_references[j], used);
                zun_log_reals(block->log, node, logInfo, "column", block->J->cols[j], n);
                zun_log_leave(block->log, node);
                updated = 1;
                break;
            }
        }
    }
    return updated;
}

// Greedy grouping: each pass opens a group and adds every unassigned column that shares no row
// with those already in it. For dependency columns {1,1,0}, {1,0,0}, {0,0,1}, the first group
// takes columns 0 and 2 and the second column 1, giving groups {1,1,2} and indices {0,2,1}. kin_dF
// walks these arrays in that order.
int zun_kin_setup_column_partition(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    double* pattern = N_VGetArrayPointer(s->work_vector);
    int* assigned = s->range_limited; /* scratch: the range marks are rewritten at every step */
    for (int j = 0; j < n; ++j) assigned[j] = 0;
    int remaining = n, group = 0, position = 0;
    // A pass starts from an empty pattern, so the first unassigned column fits as long as its
    // entries are finite, and n passes are enough. Columns left over therefore point to a
    // non-finite dependency value.
    while (remaining > 0 && group < n) {
        for (int i = 0; i < n; ++i) pattern[i] = 0.0;
        group += 1;
        for (int j = 0; j < n; ++j) {
            if (assigned[j]) continue;
            const double* dep = s->J_Dependency->cols[j];
            if (zun_kinsol_calc_v1twwv2(dep, pattern, nullptr, n) != 0.0) continue;
            for (int i = 0; i < n; ++i) pattern[i] += dep[i];
            s->jac_compression_groups[position] = group;
            s->jac_compression_group_index[position] = j;
            position += 1;
            assigned[j] = 1;
            remaining -= 1;
        }
    }
    for (int j = 0; j < n; ++j) assigned[j] = 0;
    if (remaining > 0) {
        zun_log_node(block->log, logWarning, "ColumnPartitioning",
                     "Column partitioning error, dependency data may be corrupt.");
        return -1;
    }
    return 0;
}

/* --- Quasi-Newton updates. --- */

namespace {

/* y = (b_old - b) - J p with the entries below rounding level set to 0. */
void secant_defect(zun_block_solver_t* block, const double* b, double* y) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    const double* bold = N_VGetArrayPointer(s->last_residual);
    const double* p = N_VGetArrayPointer(zun_kinsol_mem(block)->kin_pp);
    zun_linear_algebra_dgemv(1.0, block->J->data, p, 0.0, y, n, 0);
    for (int i = 0; i < n; ++i) {
        y[i] = (bold[i] - b[i]) - y[i];
        if (std::fabs(y[i]) < eps * (std::fabs(b[i]) + std::fabs(bold[i]))) y[i] = 0.0;
    }
}

}  // namespace

// Rank-one update that makes the new J reproduce the last residual change along p. For n = 1 with
// J = 2, p = 0.5, scale 1 and bold - b = 1.5, the defect is 0.5 and J grows by 0.5 * 0.5 / 0.25 =
// 1 to 3, and 3 * 0.5 = 1.5. A zero step leaves J unchanged.
void zun_kin_make_Broyden_update(zun_block_solver_t* block, N_Vector bv) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    const double* b = N_VGetArrayPointer(bv);
    const double* p = N_VGetArrayPointer(zun_kinsol_mem(block)->kin_pp);
    const double* sc = N_VGetArrayPointer(s->kin_y_scale);
    double* y = N_VGetArrayPointer(s->work_vector);
    secant_defect(block, b, y);
    double denom = 0.0;
    for (int i = 0; i < n; ++i) denom += (sc[i] * p[i]) * (sc[i] * p[i]);
    const int keep_zeros =
        block->options->experimental_mode & zun_block_solver_experimental_Broyden_with_zeros;
    if (denom > 0.0) {
        for (int i = 0; i < n; ++i) {
            if (y[i] == 0.0) continue;
            for (int j = 0; j < n; ++j) {
                double& a = block->J->cols[j][i];
                // With the keep-zeros option, entries that are exactly 0 are passed over, so the
                // update does not fill in the sparsity pattern of J.
                if (keep_zeros && a == 0.0) continue;
                a += y[i] * sc[j] * sc[j] * p[j] / denom;
            }
        }
    }
    log_matrix_node(block, "BroydenJacobianUpdate", "jacobian", block->J->data);
    block->broyden_update_time += zun_block_solver_elapsed_time(block, start);
}

// Rank-two update: one term adds df along the scaled step, the other removes what J gave before.
// Multiplied by p, the first yields df and the second -Jp, because denom2 equals g times p; the
// new J therefore maps p to df. It overwrites work_vector, work_vector2 and the gradient vector.
void zun_kin_make_modifiedBFGS_update(zun_block_solver_t* block, N_Vector bv) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    const double* b = N_VGetArrayPointer(bv);
    const double* bold = N_VGetArrayPointer(s->last_residual);
    const double* p = N_VGetArrayPointer(zun_kinsol_mem(block)->kin_pp);
    const double* sc = N_VGetArrayPointer(s->kin_y_scale);
    const double* fs = N_VGetArrayPointer(block->f_scale);
    double* df = N_VGetArrayPointer(s->work_vector);
    double* v = N_VGetArrayPointer(s->work_vector2);
    double* g = N_VGetArrayPointer(s->gradient);
    // df first carries the squared residual scaling to form g, the product with the transposed J,
    // and is then refilled unscaled for the update itself. The order matters because both uses
    // share one work vector.
    for (int i = 0; i < n; ++i) df[i] = (bold[i] - b[i]) * fs[i] * fs[i];
    zun_linear_algebra_dgemv(1.0, block->J->data, df, 0.0, g, n, 1);
    for (int i = 0; i < n; ++i) df[i] = bold[i] - b[i];
    zun_linear_algebra_dgemv(1.0, block->J->data, p, 0.0, v, n, 0);
    double denom1 = 0.0;
    for (int i = 0; i < n; ++i) denom1 += (sc[i] * p[i]) * (sc[i] * p[i]);
    const double denom2 = zun_kinsol_calc_v1twwv2(df, v, fs, n);
    // Both terms are applied or neither: a zero step or a zero denom2 would divide by zero, so J
    // then stays as it was.
    if (denom1 > 0.0 && denom2 != 0.0) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                block->J->cols[j][i] += df[i] * sc[j] * sc[j] * p[j] / denom1 - v[i] * g[j] / denom2;
    }
    log_matrix_node(block, "ModifiedBFGSJacobianUpdate", "jacobian", block->J->data);
    if (n > 1) block->broyden_update_time += zun_block_solver_elapsed_time(block, start);
}

void zun_kin_make_sparse_Broyden_update(zun_block_solver_t* block, N_Vector bv) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    const double* b = N_VGetArrayPointer(bv);
    const double* p = N_VGetArrayPointer(zun_kinsol_mem(block)->kin_pp);
    double* y = N_VGetArrayPointer(s->work_vector);
    secant_defect(block, b, y);
    /* Each row's change is spread over its entries in proportion to J_ij^2 p_j, which
     * satisfies the secant condition sum_j dJ_ij p_j = y_i and keeps zeros zero. */
    for (int i = 0; i < n; ++i) {
        // d is summed over the whole row before any entry changes, and each entry then uses its
        // own old value. For a row (2, 0) with p = (1, 3) and y = 1, d is 4, the first entry
        // becomes 2 + 1 * 1 * 4 / 4 = 3 and the zero stays. Rows with d below eps are skipped,
        // which avoids dividing by almost nothing.
        double d = 0.0;
        for (int k = 0; k < n; ++k) d += (block->J->cols[k][i] * p[k]) * (block->J->cols[k][i] * p[k]);
        if (d < eps || y[i] == 0.0) continue;
        for (int j = 0; j < n; ++j) {
            double& a = block->J->cols[j][i];
            a += y[i] * p[j] * a * a / d;
        }
    }
    log_matrix_node(block, "SparseBroydenJacobianUpdate", "jacobian", block->J->data);
    block->broyden_update_time += zun_block_solver_elapsed_time(block, start);
}
