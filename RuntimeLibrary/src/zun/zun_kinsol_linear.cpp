/* zun_kinsol_linear: the Newton step. The factorization hook (equilibration, LU,
 * recovery of zero columns, the switch to regularized or minimum-norm steps at a
 * singular Jacobian), the condition test, and the solve hook KINSOL calls:
 * quasi-Newton updates, aggressive residual scaling, the regular, steepest-descent,
 * regularized and minimum-norm steps, the line-search values, and the projected
 * step at active bounds. */
#include <cmath>
#include <cstring>

#include "zun_kinsol_internal.h"
#include "zun_linear_algebra.h"

namespace {

// Zero and NaN count as negative, so the result is either 1 or -1 and cannot cancel a product. The
// one-variable singular step in lsolve_body relies on this to get a direction even when the
// derivative or the residual is exactly zero.
double sgn(double v) { return v > 0 ? 1.0 : -1.0; }

double dot(const double* a, const double* b, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

/* ||D_f v||_2 */
double scaled_norm(const double* v, const double* fs, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += (fs[i] * v[i]) * (fs[i] * v[i]);
    return std::sqrt(s);
}

}  // namespace

// Replaces the matrix by its LU factors in place and keeps the row exchanges in one pivot array
// per library. J_LU and JTJ share these arrays, so zun_LU_solve is valid only for the matrix
// factorized last. Zero means success; a positive value is the one-based position of a zero pivot.
int zun_LU_factorization(zun_block_solver_t* block, SUNDlsMat matrix) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    // The two libraries keep pivots in different arrays, so the factorization and the later solve
    // must see the same option bit. Changing it in between would pair factors with pivots of
    // another matrix.
    if (block->options->experimental_mode & zun_block_solver_experimental_LU_through_sundials)
        return static_cast<int>(SUNDlsMat_DenseGETRF(matrix, s->sundials_permutationwork));
    int info = 0;
    dgetrf_(&n, &n, matrix->data, &n, s->lapack_ipiv, &info);
    return info;
}

// Expects the factors left by zun_LU_factorization. The vector xd carries the right-hand side in
// and the solution out, so a caller that still needs the right-hand side must copy it first.
int zun_LU_solve(zun_block_solver_t* block, SUNDlsMat matrix, realtype* xd) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    if (block->options->experimental_mode & zun_block_solver_experimental_LU_through_sundials) {
        SUNDlsMat_DenseGETRS(matrix, s->sundials_permutationwork, xd);
        return 0;
    }
    const int one = 1;
    int info = 0;
    // The trailing 1 is the hidden length of the character argument in the Fortran calling
    // convention. A nonzero info here reports only an illegal argument; a zero pivot is not
    // detected, which is why singularity has to be settled when factorizing.
    dgetrs_("N", &n, &one, matrix->data, &n, s->lapack_ipiv, xd, &n, &info, 1);
    return info;
}

// Fills JTJ with J^T D_f^2 J + D_y^2, where D_f holds the residual scale factors and D_y the
// variable scale factors. Nonzero variable factors make this positive definite even for a singular
// J. With J = [1 1; 1 1] and unit factors, J^T J = [2 2; 2 2] is singular, but the sum [3 2; 2 3]
// has determinant 5.
void zun_kinsol_reg_matrix(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    const double* fs = N_VGetArrayPointer(block->f_scale);
    const double* sc = N_VGetArrayPointer(s->kin_y_scale);
    double** J = block->J->cols;
    double** R = s->JTJ->cols;
    // J is stored by columns, so J[i][k] is row k of column i and the inner loop multiplies two
    // columns. The matrix is symmetric: only entries with j >= i are summed, and each is mirrored.
    for (int i = 0; i < n; ++i) {
        for (int j = i; j < n; ++j) {
            double sum = i == j ? sc[i] * sc[i] : 0.0;
            for (int k = 0; k < n; ++k) sum += fs[k] * fs[k] * J[i][k] * J[j][k];
            R[j][i] = sum;
            R[i][j] = sum;
        }
    }
    const int level = zun_kinsol_log_level(block);
    if (level > 3) {
        zun_log_node_t node =
            zun_log_enter_fmt(block->log, logInfo, "RegularizedJacobian", "<block:%s>", block->label);
        if (level > 5)
            zun_log_real_matrix(block->log, node, logInfo, "regularized_jacobian", s->JTJ->data, n, n);
        zun_log_leave(block->log, node);
    }
}

// Prepares what the next linear solve needs and records the outcome in the state: equed,
// J_is_singular_flag and the kind of singular handling. A singular Jacobian is not reported as a
// failure: the function returns 0 and lsolve_body picks another kind of step from the flags.
int zun_kin_factorize_jacobian(zun_block_solver_t* block) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_log_t* log = block->log;
    const int n = block->n;
    const int level = zun_kinsol_log_level(block);
    // The factorization destroys its input, so it works on a copy. block->J must survive for the
    // regularized matrix, the minimum-norm step and a retry after a zero column.
    SUNDlsMat_DenseCopy(block->J, s->J_LU);
    s->equed = 'N';
    if (n > 1 && block->options->use_jacobian_equilibration_flag) {
        double rowcnd = 0, colcnd = 0, amax = 0;
        int info = 0;
        // Only computes row and column factors; the matrix is still unchanged. An info of 1 to n
        // names a zero row, and a larger one names a zero column after subtracting n: with n = 3,
        // info = 5 means column 2.
        dgeequ_(&n, &n, s->J_LU->data, &n, s->rScale, s->cScale, &rowcnd, &colcnd, &amax, &info);
        if (info != 0) {
            s->equed = 'N';
            if (info > n)
                zun_log_node(log, logWarning, "ZeroColumn",
                             "<Column: %d> of the Jacobian is exactly zero in <block: %s>.",
                             info - n, block->label);
            else if (info > 0)
                zun_log_node(log, logWarning, "ZeroRow",
                             "<Row: %d> of the Jacobian is exactly zero in <block: %s>.", info,
                             block->label);
        } else {
            char equed = 'N';
            // Applies the factors only where LAPACK judges them worthwhile and reports in equed
            // what it did: rows, columns, both or nothing. The solve reads this letter to scale
            // the right-hand side by rScale and the solution by cScale, so it must describe the
            // matrix that gets factorized.
            dlaqge_(&n, &n, s->J_LU->data, &n, s->rScale, s->cScale, &rowcnd, &colcnd, &amax,
                    &equed, 1);
            s->equed = equed;
        }
    }
    int result = 0;
    if (zun_LU_factorization(block, s->J_LU) == 0) {
        s->J_is_singular_flag = 0;
    } else if (zun_kinsol_zero_column_jacobian_handling(block) &&
               (SUNDlsMat_DenseCopy(block->J, s->J_LU), s->equed = 'N',
                zun_LU_factorization(block, s->J_LU) == 0)) {
        // Reached when the zero-column handling reported a change and a second attempt succeeded.
        // That attempt copies block->J again, because the first one has overwritten J_LU, and runs
        // without equilibration, so equed is back at 'N'.
        s->J_is_singular_flag = 0;
    } else if (n > 1) {
        /* The equilibrated factors are not used by the singular steps: their scale
         * factors must not be applied to those steps either. */
        s->equed = 'N';
        // The flag still describes the previous factorization here, so it must be read before it
        // is set below. A first singular Jacobian is regularized, and one that directly follows
        // another gets the minimum-norm step. The sequence singular, singular, regular, singular
        // gives handling 1, 2, none, 1.
        s->handling_of_singular_jacobian_flag = s->J_is_singular_flag ? 2 : 1;
        if (level > 4)
            zun_log_node(log, logInfo, "SingularJacobian",
                         "Singular Jacobian detected when factorizing in linear solver in <block: "
                         "%s>",
                         block->label);
        if (s->handling_of_singular_jacobian_flag == 1) {
            zun_log_node_t node = zun_log_enter_fmt(
                log, logWarning, "Regularization",
                "Singular Jacobian detected when factorizing in linear solver. Will try to "
                "regularize the equations in <block: %s>",
                block->label);
            if (level > 2)
                zun_log_reals(log, node, logWarning, "ivs", N_VGetArrayPointer(s->kin_y), n);
            zun_log_leave(log, node);
            zun_kinsol_reg_matrix(block);
            // JTJ now holds factors instead of the regularized matrix, and the shared pivots
            // belong to it. J_LU must not be used for a solve until the next factorization.
            zun_LU_factorization(block, s->JTJ);
            s->J_is_singular_flag = 1;
        } else {
            zun_log_node(log, logWarning, "MinimumNorm",
                         "Singular Jacobian detected when factorizing in linear solver. Will try "
                         "to find the minimum norm solution in <block: %s>",
                         block->label);
            SUNDlsMat_SetToZero(s->J_sing);
            // The least-squares routine needs the Jacobian itself, not factors, and destroys it,
            // so it gets a copy of its own.
            SUNDlsMat_DenseCopy(block->J, s->J_sing);
            s->J_is_singular_flag = 1;
        }
    }
    // Set after a singular Jacobian too, since the regularized or minimum-norm data can also give
    // a step. Without it lsolve_body refuses to solve unless steepest descent is active.
    s->factorization_valid_flag = 1;
    block->factorization_time += zun_block_solver_elapsed_time(block, start);
    return result;
}

// Runs after new residual scale factors have been set. The first part can declare a badly
// conditioned Jacobian singular, which changes the next step; the second part only prepares and
// logs a condition number.
void zun_regularize_and_do_condition_estimate_on_scaled_jacobian(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    if (n < 1 || zun_kinsol_sparse_condition_handled(block)) return;
    if (block->using_max_min_scaling_flag && !s->J_is_singular_flag) {
        // The condition estimate needs the norm of the matrix before factorization together with
        // its factors. The norm is of the same kind, infinity, as the one requested from dgecon.
        const double a = zun_linear_algebra_dlange(block->J->data, n, 'I');
        SUNDlsMat_DenseCopy(block->J, s->J_LU);
        s->equed = 'N';
        // This value stands when the factorization fails, so an exactly singular matrix exceeds an
        // ordinary tolerance and takes the same path as a badly conditioned one.
        double cond = 1e100;
        if (zun_LU_factorization(block, s->J_LU) == 0) {
            double rcond = 0;
            int info = 0;
            dgecon_("I", &n, s->J_LU->data, &n, &a, &rcond, s->lapack_work, s->lapack_iwork, &info, 1);
            cond = 1.0 / rcond;
        }
        zun_log_node(block->log, logInfo, "Regularization",
                     "Calculated condition number in <block: %s>. Regularizing if <cond: %E> is "
                     "greater than <regtol: %E>",
                     block->label, cond, s->kin_reg_tol);
        // With res_tol = 1e-6 and the default setting, the tolerance is 1e6. An rcond of 1e-8
        // gives a condition number of 1e8, and the Jacobian is then treated as singular although
        // its LU factorization succeeded.
        if (cond > s->kin_reg_tol) {
            if (n > 1 && s->handling_of_singular_jacobian_flag == 1) {
                zun_kinsol_reg_matrix(block);
                zun_LU_factorization(block, s->JTJ);
            }
            s->J_is_singular_flag = 1;
        }
    }
    if (n > 1 && block->options->check_jac_cond_flag) {
        if (block->options->residual_equation_scaling_mode != zun_residual_scaling_none) {
            const double* fs = N_VGetArrayPointer(block->f_scale);
            // The factors multiply the rows of J_scale in place, so running this loop twice on the
            // same contents would apply them twice.
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i) block->J_scale->cols[j][i] *= fs[i];
        } else {
            SUNDlsMat_DenseCopy(block->J, block->J_scale);
        }
        zun_kinsol_log_jacobian_cond_nbr(block);
    }
}

namespace {

// Computes one step in xv for the right-hand side bv, which also serves as scratch space and is
// not preserved. Zero means a usable step, a positive value lets KINSOL retry with a new Jacobian,
// and a negative value ends the run. The order is update of J, rescaling, step, limiting at
// bounds.
int lsolve_body(zun_block_solver_t* block, KINMem kin_mem, N_Vector xv, N_Vector bv,
                realtype* sJpnorm, realtype* sFdotJp) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const zun_block_solver_options_t* opts = block->options;
    zun_log_t* log = block->log;
    const int n = block->n;
    const int level = zun_kinsol_log_level(block);
    double* x = N_VGetArrayPointer(xv);
    double* b = N_VGetArrayPointer(bv);
    double* fs = N_VGetArrayPointer(block->f_scale);
    const double* sc = N_VGetArrayPointer(s->kin_y_scale);
    double* gradient = N_VGetArrayPointer(s->gradient);

    const long nni = kin_mem->kin_nni;
    s->current_nni = static_cast<int32_t>(nni);

    // A quasi-Newton update needs an earlier iterate and makes sense only if J was not just
    // evaluated. Each update changes block->J, so its factors must be rebuilt at once. The options
    // are tested one by one, so more than one update can run in a call.
    if (!s->updated_jacobian_flag && nni > 0) {
        const int mode = opts->experimental_mode;
        if (opts->jacobian_update_mode == zun_broyden_jacobian_update_mode) {
            zun_kin_make_Broyden_update(block, bv);
            const int r = zun_kin_factorize_jacobian(block);
            if (r != 0) return r;
        }
        if (mode & zun_block_solver_experimental_use_modifiedBFGS) {
            zun_kin_make_modifiedBFGS_update(block, bv);
            const int r = zun_kin_factorize_jacobian(block);
            if (r != 0) return r;
        }
        if (mode & zun_block_solver_experimental_Sparse_Broyden) {
            zun_kin_make_sparse_Broyden_update(block, bv);
            const int r = zun_kin_factorize_jacobian(block);
            if (r != 0) return r;
        }
    }

    const int scaling = opts->residual_equation_scaling_mode;
    // The driver sets the first-solve flag only around its first KINSOL run, which limits this
    // rescaling to that run. The test of updated_jacobian_flag has to come before the flag is
    // cleared further down.
    if (s->is_first_newton_solve_flag &&
        ((scaling == zun_residual_scaling_aggressive_auto && nni > 1) ||
         (scaling == zun_residual_scaling_full_jacobian_auto && nni > 1 && s->updated_jacobian_flag))) {
        zun_log_node_t node = zun_log_enter_fmt(log, logInfo, "AggressiveResidualScalingUpdate",
                                                "Updating f_scale aggressively");
        double* old = N_VGetArrayPointer(s->work_vector2);
        std::memcpy(old, fs, sizeof(double) * n);
        kin_char_log(s, 's');
        zun_update_f_scale(block);
        zun_regularize_and_do_condition_estimate_on_scaled_jacobian(block);
        // Keeps the smaller of the old and new factors, so an aggressive update can only lower the
        // weight of a residual. Old 10 and new 4 give 4; old 2 and new 5 stay at 2.
        for (int i = 0; i < n; ++i)
            if (old[i] < fs[i]) fs[i] = old[i];
        if (level > 3) {
            zun_log_node_t upd =
                zun_log_enter_fmt(log, logInfo, "ResidualScalingUpdated", "<block:%s>", block->label);
            if (level > 4) {
                double* inv = N_VGetArrayPointer(s->work_vector2);
                for (int i = 0; i < n; ++i) inv[i] = 1.0 / fs[i];
                zun_log_reals(log, upd, logInfo, "scaling", inv, n);
            }
            zun_log_leave(log, upd);
        }
        zun_log_leave(log, node);
    }

    clock_t start = zun_block_solver_start_clock(block);
    // The copy must be taken before the equilibration and the logging below overwrite bv.
    N_VScale(1.0, bv, s->last_residual);
    // Marks J as used, so a later solve without a fresh evaluation may take the quasi-Newton
    // branch at the top.
    s->updated_jacobian_flag = 0;
    /* Factors of a failed (or never run) evaluation must not give a step: KINSOL
     * then evaluates a fresh Jacobian, or fails when the one it has is current. */
    if (s->force_new_J_flag || (!s->factorization_valid_flag && !s->use_steepest_descent_flag)) {
        block->step_calc_time += zun_block_solver_elapsed_time(block, start);
        return 1;
    }
    zun_log_node_t ls_node{};
    if (level > 5)
        ls_node = zun_log_enter_fmt(log, logInfo, "KinsolLinearSolver",
                                    "Solving the linear system in <block:%s>", block->label);

    /* Values for an exact Newton step J p = b. */
    *sJpnorm = scaled_norm(b, fs, n);
    s->sJpnorm = *sJpnorm;
    // x temporarily holds D_f^2 b. It gives the scalar product with F and is also the input of the
    // gradient product below, so it must stay intact until then. For fs = 2, F = 3 and b = -3, the
    // norm is 6, x is -12 and sFdotJp is -36.
    for (int i = 0; i < n; ++i) x[i] = fs[i] * fs[i] * b[i];
    *sFdotJp = dot(N_VGetArrayPointer(kin_mem->kin_fval), x, n);

    // The factors belong to the equilibrated matrix R J C, so b needs the row factors now and the
    // solution needs the column factors later. This must follow the computation of the norm and x,
    // which use the unscaled b.
    if (s->equed == 'R' || s->equed == 'B')
        for (int i = 0; i < n; ++i) b[i] *= s->rScale[i];
    const int gradient_computed =
        s->use_steepest_descent_flag ||
        opts->active_bounds_mode == zun_use_steepest_descent_active_bounds_mode;
    if (gradient_computed) zun_kinsol_jacobian_product(block, x, gradient, 1);

    int result = 0;
    if (s->use_steepest_descent_flag) {
        std::memcpy(x, gradient, sizeof(double) * n);
        kin_char_log(s, 'd');
    } else if (s->J_is_singular_flag) {
        if (n == 1) {
            // A fixed step of a tenth of the nominal value, in the direction suggested by the
            // signs. For a derivative of 1e-20, b = -2 and a nominal of 50 it is -5. A zero
            // derivative counts as negative.
            x[0] = sgn(block->J->data[0]) * sgn(b[0]) * 0.1 * block->nominal[0];
        } else if (s->handling_of_singular_jacobian_flag == 1) {
            // Forms the right-hand side J^T D_f^2 b of the regularized system, which matches the
            // matrix built by zun_kinsol_reg_matrix.
            zun_linear_algebra_dgemv(1.0, block->J->data, x, 0.0, gradient, n, 1);
            std::memcpy(x, gradient, sizeof(double) * n);
            double g = 0.0;
            for (int i = 0; i < n; ++i) g += (sc[i] * x[i]) * (sc[i] * x[i]);
            g = std::sqrt(g);
            if (level > 4)
                zun_log_node(log, logInfo, "Gradient",
                             "Singular point with gradient (<norm:%g>) in <block: %s>.", g,
                             block->label);
            // Near a stationary point of the scaled residual this right-hand side is almost zero
            // and so would be the step. The same weighted residual sum is put into each component
            // instead, to move the iterate away.
            if (g < s->kin_stol) {
                zun_log_node(log, logWarning, "ZeroGradient",
                             "Singular point with near-zero gradient (<norm:%g>) detected in "
                             "<block: %s>.",
                             g, block->label);
                double v = 0.0;
                for (int k = 0; k < n; ++k) v += fs[k] * fs[k] * b[k] / sc[k];
                for (int i = 0; i < n; ++i) x[i] = v;
            }
            start = zun_block_solver_start_clock(block);
            result = zun_LU_solve(block, s->JTJ, x);
            kin_char_log(s, 'r');
            // The regularized factors serve for one step. A further solve that still finds this
            // flag set returns 1, which makes KINSOL evaluate a new Jacobian.
            s->force_new_J_flag = 1;
            if (opts->rescale_after_singular_jac_flag) block->force_rescaling = 1;
        } else if (s->handling_of_singular_jacobian_flag == 2) {
            std::memcpy(x, b, sizeof(double) * n);
            start = zun_block_solver_start_clock(block);
            const int one = 1;
            const int lwork = 5 * n;
            const double rcond = -1.0;
            int rank = 0, info = 0;
            // Solves the least-squares problem by singular values and takes the shortest of its
            // solutions. Both J_sing and x are overwritten, so the matrix cannot be used again.
            // The negative rcond selects machine precision as the rank threshold, and 5n is the
            // smallest workspace accepted for a square system.
            dgelss_(&n, &n, &one, s->J_sing->data, &n, x, &n, s->singular_values, &rcond, &rank,
                    s->dgelss_rwork, &lwork, &info);
            result = info;
            s->force_new_J_flag = 1;
            if (opts->rescale_after_singular_jac_flag) block->force_rescaling = 1;
            if (level > 4) {
                zun_log_node_t node = zun_log_enter_fmt(log, logInfo, "MinimumNorm",
                                                        "Found the minimum norm solution.");
                zun_log_reals(log, node, logInfo, "singular_values", s->singular_values, n);
                zun_log_fmt(log, node, logInfo, "<rank:%d>", rank);
                zun_log_leave(log, node);
            }
            kin_char_log(s, 'm');
        }
        if (block->at_event) {
            const int wrap = level > 4 && block->log_discrete_variables != nullptr;
            zun_log_node_t node{};
            if (wrap) {
                node = zun_log_enter_fmt(log, logInfo, "RegularizationDiscreteUpdate",
                                         "Evaluating switches after regularization.");
                zun_log_fmt(log, node, logInfo, "Pre discrete variables");
                block->log_discrete_variables(block->problem_data, node);
            }
            // At an event a singular Jacobian may come from the current position of the switches,
            // so the model is evaluated with permission to change them. This happens only on the
            // singular branch.
            block->F(block->problem_data, block->x, block->res,
                     ZUN_BLOCK_RESIDUALS | ZUN_BLOCK_UPDATE_DISCRETE);
            /* The model is now at x with its switches updated: a remembered residual
             * of another point no longer describes it. */
            zun_kinsol_forget_residual(block);
            if (wrap) {
                zun_log_fmt(log, node, logInfo, "Post discrete variables");
                block->log_discrete_variables(block->problem_data, node);
                zun_log_leave(log, node);
            }
        }
    } else {
        std::memcpy(x, b, sizeof(double) * n);
        const int sparse = zun_kinsol_sparse_active(block);
        if (level > 5) {
            if (!sparse) zun_log_real_matrix(log, ls_node, logInfo, "jacobian", block->J->data, n, n);
            zun_log_reals(log, ls_node, logInfo, "rhs", b, n);
        }
        result = sparse ? zun_kinsol_sparse_solve(block, x) : zun_LU_solve(block, s->J_LU, x);
        if (level > 5) zun_log_reals(log, ls_node, logInfo, "solution", x, n);
    }
    if (level > 5) zun_log_leave(log, ls_node);
    /* A step that is not finite (overflow in an extreme Jacobian) would make
     * KINSOL's line search loop on NaN step lengths: the linear solve fails instead. */
    for (int i = 0; i < n && result == 0; ++i)
        if (!std::isfinite(x[i])) result = -1;
    if (result != 0) {
        block->step_calc_time += zun_block_solver_elapsed_time(block, start);
        return result;
    }
    // With R J C y = R b solved for y, the step is x = C y. This must come after the solve and
    // before the bounds are applied, which need the step in real units.
    if (s->equed == 'C' || s->equed == 'B') {
        for (int i = 0; i < n; ++i) x[i] *= s->cScale[i];
        if (gradient_computed)
            for (int i = 0; i < n; ++i) gradient[i] *= s->cScale[i];
    }
    block->step_calc_time += zun_block_solver_elapsed_time(block, start);
    zun_log_node_t step_node{};
    if (level > 4) {
        step_node = zun_log_enter(log, logInfo, "StepDirection");
        zun_log_reals(log, step_node, logInfo, "unbounded_step", x, n);
    }
    // Limiting at bounds may change the step as well as the two line-search values. The fields
    // last_num_active_bounds and max_step_ratio are read only after this call.
    zun_kinsol_limit_step(kin_mem, xv, bv, sJpnorm, sFdotJp);
    start = zun_block_solver_start_clock(block);
    if (s->last_num_active_bounds > 0 &&
        opts->active_bounds_mode == zun_use_steepest_descent_active_bounds_mode) {
        // The gradient vector points downhill, because b is the negative residual. A positive
        // product therefore means that the projected step still reduces the residual; zero or less
        // sends it to steepest descent.
        double c = dot(x, gradient, n);
        if (c <= 0) {
            if (level > 4) {
                std::memcpy(b, x, sizeof(double) * n);
                zun_log_reals(log, step_node, logInfo, "projected_newton_step", b, n);
            }
            kin_char_log(s, 'd');
            zun_log_node(log, logInfo, "StepNotDescent",
                         "Projected Newton step is not descent in <block: %s>, scaled scalar "
                         "product with gradient <spxg: %g>, trying steepest descent",
                         block->label, c);
            kin_mem->kin_nbcf = 0;
            double fnorm = 0;
            KINGetFuncNorm(kin_mem, &fnorm);
            const double gg = dot(gradient, gradient, n);
            // Chooses the length at which the linearized half square of the norm would drop by the
            // full squared norm. A norm of 2 and a squared gradient of 16 give 0.25. A zero
            // gradient gives a zero step instead of a division by zero.
            const double gs = gg > 0 ? fnorm * fnorm / gg : 0.0;
            if (level > 4)
                zun_log_node(log, logInfo, "GradientScaling",
                             "Used gradient scaling is <gs: %g> in <block: %s>", gs, block->label);
            for (int i = 0; i < n; ++i) x[i] = gs * gradient[i];
            // The new direction can hit other bounds than the Newton step did, so it is limited
            // again before the product is recomputed.
            zun_kinsol_limit_step(kin_mem, xv, bv, sJpnorm, sFdotJp);
            c = dot(x, gradient, n);
            if (c == 0)
                zun_log_node(log, logWarning, "StepIsZero",
                             "Projected steepest descent step is zero in <block: %s>", block->label);
        }
        // After projection J p no longer equals b, so the shortcut values set earlier are wrong
        // for the line search. The norm is rebuilt from J p, and F^T D_f^2 J p is -c, since the
        // gradient was formed from b = -F.
        zun_kinsol_jacobian_product(block, x, b, 0);
        *sJpnorm = scaled_norm(b, fs, n);
        s->sJpnorm = *sJpnorm;
        *sFdotJp = -c;
        if (level > 4) {
            const double ratio = s->last_num_active_bounds > 0 ? 1.0 : s->max_step_ratio;
            for (int i = 0; i < n; ++i) b[i] = ratio * x[i];
            zun_log_reals(log, step_node, logInfo, "projected_step", b, n);
            zun_log_leave(log, step_node);
        }
    } else if (s->last_num_active_bounds > 0) {
        if (level > 4) {
            std::memcpy(b, x, sizeof(double) * n);
            zun_log_reals(log, step_node, logInfo, "projected_step", b, n);
            zun_log_leave(log, step_node);
        }
    } else if (level > 4) {
        for (int i = 0; i < n; ++i) b[i] = s->max_step_ratio * x[i];
        zun_log_reals(log, step_node, logInfo, "projected_step", b, n);
        zun_log_leave(log, step_node);
    }
    block->step_calc_time += zun_block_solver_elapsed_time(block, start);
    return 0;
}

}  // namespace

// The hook installed in KINSOL. The body runs inside zun_kinsol_firewall, which is given -1, an
// unrecoverable failure in KINSOL's convention.
int zun_kin_lsolve(KINMem kin_mem, N_Vector x, N_Vector b, realtype* sJpnorm, realtype* sFdotJp) {
    zun_block_solver_t* block = zun_kinsol_block(kin_mem);
    return zun_kinsol_firewall(
        block, -1, [&] { return lsolve_body(block, kin_mem, x, b, sJpnorm, sFdotJp); });
}
