/* zun_linear_solver: dense solve of a linear block. A = -d(residual)/dx comes from the
 * block function (or the torn assembly), is LU-factorized (once for constant and
 * parameter blocks), and x = A^-1 * residual(0). A singular A switches to a minimum-norm
 * correction of the current iterate that holds the variables whose move would flip a
 * switch; it is accepted only when the scaled residual stays within res_tol. */
#include "zun_linear_solver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zun_linear_algebra.h"
#include "zun_log.h"

namespace {

// Subtracting a value from itself gives 0.0 for a finite number, but NaN for NaN and for either
// infinity. NaN compares unequal to 0.0, so a single test rejects all three.
bool is_finite(double v) { return v - v == 0.0; }

/* The codes of check_discrete_variables_change in which a switch changed. */
bool switch_changed(int code) { return code == -1 || code == -3 || code == -5 || code == -6; }

int log_level(const zun_block_solver_t* block) { return block->callbacks->log_options.log_level; }

// The pointer leads into the block's own J, not a copy, so the scaling in obtain_matrix stays
// visible to later solves that reuse a cached Jacobian.
double* jacobian_data(zun_block_solver_t* block) { return block->J->data; }

/* Jacobian and evaluation failures are errors during the first solve, warnings later. */
void log_first_error_else_warning(zun_block_solver_t* block, const char* error_type,
                                  const char* warning_type, const char* fmt) {
    // Both branches pass block->label as the single format argument, so fmt must hold exactly one
    // string placeholder.
    if (block->init)
        zun_log_node(block->log, logError, error_type, fmt, block->label);
    else
        zun_log_node(block->log, logWarning, warning_type, fmt, block->label);
}

void log_evaluation_failure(zun_block_solver_t* block) {
    log_first_error_else_warning(block, "ErrEvalEq", "WarnEvalEq",
                                 "Failed to evaluate equations in <block: %s>");
}

/* The open "LinearSolve" node, if any, is closed on every exit. */
struct linear_solve_node {
    zun_log_t* log;
    zun_log_node_t node;
    bool open = false;
    // Clearing open makes a second call harmless. The struct has no destructor, so each return
    // taken after the node was opened has to call this first.
    void leave() {
        if (open) zun_log_leave(log, node);
        open = false;
    }
};

/* Which iteration variables take part in each null direction of A (after a singular
 * factorization). Set n-1 would share its column with the counts and is never
 * consulted, so it is not stored. */
void compute_dependent_sets(zun_block_solver_t* block, zun_linear_solver_t* s, const double* A) {
    const int n = block->n;
    // The last column of dependent_set holds the size of each set, stored as doubles. With n = 3
    // the sets fill entries 0 to 5 and the counts entries 6 to 8.
    double* counts = s->dependent_set + static_cast<size_t>(n - 1) * n;
    for (int i = 0; i < n; ++i) counts[i] = 0.0;
    // The SVD overwrites its input, and A is still needed by the least-squares solve, so it runs
    // on a copy.
    std::memcpy(s->jacobian_temp, A, sizeof(double) * n * n);
    // With 'O' and a square matrix, the left vectors overwrite the input array and the full V^T
    // goes to singular_vectors. No separate U is written, which is why a one-element dummy with
    // leading dimension 1 is enough.
    char jobz = 'O';
    int info = 0, ld = n, dummy_ldu = 1;
    double dummy_u = 0.0;
    dgesdd_(&jobz, &ld, &ld, s->jacobian_temp, &ld, s->singular_values, &dummy_u, &dummy_ldu,
            s->singular_vectors, &ld, s->dgesdd_work, &s->dgesdd_lwork, s->dgesdd_iwork, &info, 1);
    // The counts were zeroed beforehand, so after a failed SVD compute_active_set finds no sets
    // and the minimum-norm solve goes on without extra rows.
    if (info != 0) {
        zun_log_node(block->log, logError, "Error",
                     "DGESDD failed to compute the SVD of the Jacobian in <block: %s> with "
                     "<error: %d>",
                     block->label, info);
        return;
    }
    // Singular values come in descending order, so r is the numerical rank: the first index whose
    // value is at most 1e-15, an absolute threshold. If r reaches n, the LU met a zero pivot but
    // the SVD sees no null direction, and no set is recorded.
    int r = 0;
    while (r < n && s->singular_values[r] > 1e-15) ++r;
    if (r == n) return;
    // Rows r to n-1 of V^T span the null space, and row k gives set k - r. For n = 3 and singular
    // values 5, 2, 0, r is 2 and row 2 becomes set 0. A zero matrix has r = 0, and its third row
    // would be set 2, which the break drops because that column holds the counts.
    for (int k = r; k < n; ++k) {
        const int m = k - r;
        if (m > n - 2) break;
        int count = 0;
        for (int j = 0; j < n; ++j) {
            // V^T is column-major, so a row is walked in steps of n. Variable j belongs to the set
            // when its component in this null direction is not numerically zero.
            if (std::fabs(s->singular_vectors[k + static_cast<size_t>(j) * n]) > 1e-15)
                s->dependent_set[static_cast<size_t>(m) * n + count++] = j;
        }
        // A direction that involves every variable is stored with count 0, which
        // compute_active_set treats as no set at all.
        counts[m] = count == n ? 0 : count;
    }
    if (log_level(block) > 4) {
        zun_log_node_t node =
            zun_log_enter_fmt(block->log, logInfo, "LinearSolveDependentSet",
                              "Linear solver set calculation invoked for <block:%s>", block->label);
        zun_log_real_matrix(block->log, node, logInfo, "DependentSet", s->dependent_set, n, n);
        zun_log_real_matrix(block->log, node, logInfo, "SingularVectors", s->singular_vectors, n,
                            n);
        zun_log_leave(block->log, node);
    }
}

/* Marks as active the variables of each dependent set whose small move either way
 * flips a switch; a set that is active as a whole is released again. The rows are
 * capped at n, the room of the extension and of the extended right-hand side. */
void compute_active_set(zun_block_solver_t* block, zun_linear_solver_t* s) {
    const int n = block->n;
    const double* counts = s->dependent_set + static_cast<size_t>(n - 1) * n;
    // The probe step is slightly larger than events_epsilon, so a variable sitting on a switching
    // point is moved just past that margin.
    const double delta = block->options->events_epsilon + 1e-15;
    int e = 0;
    for (int m = 0; m <= n - 2; ++m) {
        const int c = static_cast<int>(counts[m]);
        if (c <= 0) continue;
        int active = 0, added = 0;
        for (int k = 0; k < c; ++k) {
            const int v = static_cast<int>(s->dependent_set[static_cast<size_t>(m) * n + k]);
            // The probe changes block->x in place. The start value is put back before anything
            // else happens, so the iterate is unchanged on return, whichever direction flipped a
            // switch.
            const double start = block->x[v];
            block->x[v] = start + delta;
            bool changed = switch_changed(
                block->check_discrete_variables_change(block->problem_data, block->x));
            // The downward move is tried only when the upward one flipped nothing, since one flip
            // is enough to make the variable active.
            if (!changed) {
                block->x[v] = start - delta;
                changed = switch_changed(
                    block->check_discrete_variables_change(block->problem_data, block->x));
            }
            block->x[v] = start;
            if (!changed) continue;
            ++active;
            zun_log_node(block->log, logInfo, "ActiveVariable",
                         "Found active iteration variable, number <iv: %I> in <set: %I> from "
                         "<block: %s>",
                         v, m, block->label);
            // When all n rows are taken, the variable still counts as active but gets no row. This
            // is why active and added are tracked separately: the release below must take back
            // only rows that were really written.
            if (e >= n) continue;
            // The new row is the unit vector of v. Paired with a zero on the right-hand side, it
            // asks the least-squares solve for a zero correction of that variable.
            for (int j = 0; j < n; ++j)
                s->jacobian_extension[e + static_cast<size_t>(j) * n] = j == v ? 1.0 : 0.0;
            ++e;
            ++added;
        }
        // Holding every member of a set would block its null direction completely. With c = 2 and
        // both variables active, e drops back by 2 and the next set overwrites those rows.
        if (active == c) e -= added;
    }
    s->n_extra_rows = e;
}

/* rhs holds residual(iterate); on success rhs[0..n) is the minimum-norm correction.
 * Returns the least-squares routine's info. */
int minimum_norm_solve(zun_block_solver_t* block, zun_linear_solver_t* s, const double* A) {
    const int n = block->n;
    // The discrete check is an optional callback. When the flag is clear, the extension rows and
    // n_extra_rows of an earlier solve are reused; this happens with a cached singular Jacobian,
    // for which factorize returns before setting the flag again.
    if (block->check_discrete_variables_change && s->update_active_set)
        compute_active_set(block, s);
    const int e = s->n_extra_rows;
    // At most n extra rows exist, so rows never exceeds 2n. jacobian_temp and rhs are allocated
    // for exactly that limit.
    int rows = n + e;
    if (e > 0) {
        // The extended matrix has leading dimension rows instead of n, so A can't be copied in one
        // block. With n = 3 and e = 1, each column takes three entries of A followed by one
        // extension entry.
        for (int j = 0; j < n; ++j) {
            double* col = s->jacobian_temp + static_cast<size_t>(j) * rows;
            std::memcpy(col, A + static_cast<size_t>(j) * n, sizeof(double) * n);
            for (int i = 0; i < e; ++i)
                col[n + i] = s->jacobian_extension[i + static_cast<size_t>(j) * n];
        }
        for (int i = n; i < rows; ++i) s->rhs[i] = 0.0;
        if (log_level(block) > 4) {
            zun_log_node_t node = zun_log_enter_fmt(
                block->log, logInfo, "LinearSolveDependentSet",
                "Linear solver set calculation invoked for <block:%s>", block->label);
            zun_log_real_matrix(block->log, node, logInfo, "ExtendedJacobian", s->jacobian_temp,
                                rows, n);
            zun_log_reals(block->log, node, logInfo, "ExtendedRightHandSide", s->rhs, rows);
            zun_log_leave(block->log, node);
        }
    } else {
        // DGELSS destroys its matrix argument, and A must survive for later solves when the
        // Jacobian is cached.
        std::memcpy(s->jacobian_temp, A, sizeof(double) * n * n);
    }
    s->update_active_set = 0;
    int cols = n, nrhs = 1, rank = 0, info = 0;
    // A negative rcond makes the routine use machine precision as its relative cutoff for the
    // rank.
    double rcond = -1.0;
    dgelss_(&rows, &cols, &nrhs, s->jacobian_temp, &rows, s->rhs, &rows, s->singular_values, &rcond,
            &rank, s->rwork, &s->iwork, &info);
    return info;
}

/* Steps 2 of the solve: A into J (scaled by the nominals), its copy into the
 * factorization, equilibration, and the finiteness check. 0 or -1. */
int obtain_matrix(zun_block_solver_t* block, zun_linear_solver_t* s) {
    const int n = block->n;
    double* A = jacobian_data(block);
    int failed;
    if (block->Jacobian_structure) {
        /* Set up at the first solve, and again after a setup that failed. */
        if (s->Jsp == nullptr && zun_linear_solver_sparse_setup(block) != 0) {
            zun_log_node(block->log, logError, "JacobianSparseSetup",
                         "Failed to setup the sparse Jacobian for <block: %s>", block->label);
            return -1;
        }
        failed = zun_linear_solver_sparse_compute_jacobian(block);
    } else {
        // A null iterate goes with the matrix request: the dense block function fills A without
        // being given a point.
        failed = block->F(block->problem_data, nullptr, A, ZUN_BLOCK_LINEAR_MATRIX);
    }
    if (failed != 0) {
        log_first_error_else_warning(block, "ErrJac", "WarnJac",
                                     "Failed in Jacobian calculation for <block: %s>");
        return -1;
    }
    // Multiplying column j by nominal[j] turns the unknown into x[j] / nominal[j], and
    // zun_linear_solver_solve multiplies it back. For 2x = 6 with nominal 100, the scaled equation
    // is 200z = 6, so z = 0.03 and x = 3.
    if (block->options->iteration_variable_scaling_mode != zun_iter_var_scaling_none) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) A[i + static_cast<size_t>(j) * n] *= block->nominal[j];
    }
    // The check runs after scaling, so an overflow caused by a nominal is caught as well. Failing
    // here leaves cached_jacobian at 0, and the next solve computes the matrix again.
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            if (!is_finite(A[i + static_cast<size_t>(j) * n])) {
                zun_log_node(block->log, logError, "NaNOutput",
                             "Not a number in the Jacobian <row: %I> <col: %I> from <block: %s>", i,
                             j, block->label);
                return -1;
            }
        }
    }
    // Equilibration and LU both work in place on factorization. J keeps the matrix without them,
    // as the singular path needs it.
    std::memcpy(s->factorization, A, sizeof(double) * n * n);
    if (n >= 2 && block->options->use_jacobian_equilibration_flag) {
        int ld = n, info = 0;
        double rowcnd = 0.0, colcnd = 0.0, amax = 0.0;
        dgeequ_(&ld, &ld, s->factorization, &ld, s->rScale, s->cScale, &rowcnd, &colcnd, &amax,
                &info);
        // A nonzero info means a row or column is entirely zero and the scale factors are
        // unusable, so equed is reset to 'N'. Otherwise DLAQGE decides whether scaling is
        // worthwhile and records in equed which of rows and columns it scaled.
        if (info == 0)
            dlaqge_(&ld, &ld, s->factorization, &ld, s->rScale, s->cScale, &rowcnd, &colcnd, &amax,
                    &s->equed, 1);
        else
            s->equed = 'N';
    }
    return 0;
}

/* Step 4: LU of the factorization unless cached; returns whether A is singular. */
int factorize(zun_block_solver_t* block, zun_linear_solver_t* s, const double* A) {
    // A cached matrix may be a singular one, so the remembered verdict is returned along with the
    // stored factors, pivots and equilibration state.
    if (s->cached_jacobian) return s->singular_jacobian;
    int ld = block->n, info = 0;
    dgetrf_(&ld, &ld, s->factorization, &ld, s->ipiv, &info);
    // A positive info means an exactly zero pivot. A matrix that is merely close to singular
    // counts as regular here.
    if (info > 0) {
        zun_log_node(block->log, logWarning, "SingularJacobian",
                     "Singular Jacobian detected for <block: %s> at <t: %f>", block->label,
                     block->cur_time);
        s->singular_jacobian = 1;
        // The sets are taken from A because factorization now holds the overwritten, possibly
        // equilibrated, LU result.
        compute_dependent_sets(block, s, A);
        s->update_active_set = 1;
    } else {
        s->singular_jacobian = 0;
    }
    if (block->jacobian_variability == ZUN_CONSTANT_VARIABILITY ||
        block->jacobian_variability == ZUN_PARAMETER_VARIABILITY) {
        // From the next solve on, both obtain_matrix and the factorization are skipped. This is
        // set only after the matrix was obtained successfully.
        s->cached_jacobian = 1;
    }
    return s->singular_jacobian;
}

/* Step 10: a minimum-norm solution must leave the scaled residual within res_tol. */
int check_minimum_norm_residual(zun_block_solver_t* block, zun_linear_solver_t* s) {
    const int n = block->n;
    // The residual scales are refreshed before they are read below. At this point rhs holds the
    // residual at the corrected iterate, from the last evaluation in zun_linear_solver_solve.
    zun_update_f_scale(block);
    double norm = 0.0;
    if (zun_scaled_vector_norm(s->rhs, zun_solver_get_f_scales(block), n, 0, &norm) != 0) {
        zun_log_node(block->log, logError, "NormFailure",
                     "Failed to compute the scaled residual norm to the linear system in "
                     "<block: %s>",
                     block->label);
        return -1;
    }
    /* A NaN norm is no solution either. */
    if (!(norm <= block->options->res_tol)) {
        zun_log_node_t node = zun_log_enter_fmt(
            block->log, logError, "UnsolveableLinearSystem",
            "Failed to calculate a valid minimum norm solution to the linear system in "
            "<block: %s> at <t: %f>",
            block->label, block->cur_time);
        zun_log_reals(block->log, node, logError, "residuals", s->rhs, n);
        zun_log_reals(block->log, node, logError, "scaled_max_norm", &norm, 1);
        zun_log_reals(block->log, node, logError, "tolerance", &block->options->res_tol, 1);
        zun_log_leave(block->log, node);
        return -1;
    }
    if (log_level(block) > 4)
        zun_log_node(block->log, logInfo, "Info",
                     "Successfully calculated the minimum norm solution to the linear system in "
                     "<block: %s>",
                     block->label);
    return 0;
}

template <class T>
T* zeroed(size_t count) {
    // Asking for at least one element keeps an empty block (n = 0) from depending on calloc(0),
    // which may return null.
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

}  // namespace

// Creates the solver state with all work arrays sized from n, so a block must keep its n for as
// long as the state lives. When the state itself can't be allocated, the result is -1 and
// *solver_ptr is left alone.
int zun_linear_solver_new(zun_linear_solver_t** solver_ptr, zun_block_solver_t* block) {
    zun_linear_solver_t* s = zeroed<zun_linear_solver_t>(1);
    if (s == nullptr) return -1;
    const size_t n = static_cast<size_t>(block->n);
    s->ipiv = zeroed<int>(n);
    s->factorization = zeroed<zun_real_t>(n * n);
    // Twice n by n, because the minimum-norm solve may stack up to n extension rows under A.
    s->jacobian_temp = zeroed<zun_real_t>(2 * n * n);
    s->singular_values = zeroed<zun_real_t>(2 * n);
    s->singular_vectors = zeroed<zun_real_t>(n * n);
    s->jacobian_extension = zeroed<zun_real_t>(n * n);
    // The second half takes the zeros that belong to the extension rows.
    s->rhs = zeroed<zun_real_t>(2 * n);
    s->rhs_extension_index = nullptr;
    s->dependent_set = zeroed<zun_real_t>(n * n);
    s->rScale = zeroed<double>(n);
    s->cScale = zeroed<double>(n);
    s->equed = 'N';
    s->cached_jacobian = 0;
    s->singular_jacobian = 0;
    // Despite its name this is a length, not an array: the number of doubles in rwork, passed to
    // DGELSS as its work size. The largest system, 2n by n with one right-hand side, needs 3n + 2n
    // = 5n.
    s->iwork = static_cast<int>(10 * n);
    s->update_active_set = 1;
    s->n_extra_rows = 0;
    s->zero_vector = zeroed<double>(n);
    s->rwork = zeroed<zun_real_t>(10 * n);
    // The length given to DGESDD and the allocation on the next line use the same formula and must
    // be changed together.
    s->dgesdd_lwork = static_cast<int>(10 * n * n + 4 * n);
    s->dgesdd_work = zeroed<double>(10 * n * n + 4 * n);
    s->dgesdd_iwork = zeroed<int>(8 * n);
    s->Jsp = nullptr;
    *solver_ptr = s;
    return 0;
}

// Solves the block for its iteration variables and leaves the result in block->x; returns 0 or -1.
// A regular matrix uses the residual at zero and replaces x, while a singular one uses the
// residual at the current iterate and adds a correction. The same rhs array holds in turn the
// residual, the solution and the residual of the final evaluation, so the order of the steps
// matters.
int zun_linear_solver_solve(zun_block_solver_t* block) {
    zun_linear_solver_t* s = static_cast<zun_linear_solver_t*>(block->solver);
    const int n = block->n;
    zun_block_solver_options_t* options = block->options;

    if (n == 0) {
        /* Only the block's assignments run; their failure is the block's failure. */
        if (block->F(block->problem_data, s->zero_vector, s->rhs, ZUN_BLOCK_RESIDUALS) != 0) {
            log_evaluation_failure(block);
            return -1;
        }
        return 0;
    }

    // A failure here returns before the log node is opened, so there is nothing to close.
    if (!s->cached_jacobian && obtain_matrix(block, s) != 0) return -1;
    const double* A = jacobian_data(block);

    linear_solve_node node{block->log, {}};
    if (log_level(block) > 4) {
        node.node = zun_log_enter_fmt(block->log, logInfo, "LinearSolve",
                                      "Linear solver invoked for <block:%s>", block->label);
        node.open = true;
        zun_log_reals(block->log, node.node, logInfo, "ivs", block->x, n);
        zun_log_real_matrix(block->log, node.node, logInfo, "A", A, n, n);
    }

    const int singular = factorize(block, s, A);
    /* The equilibration factors belong to the LU path only: the least-squares solve
     * works on the unequilibrated A. */
    const bool row_scaled = !singular && (s->equed == 'R' || s->equed == 'B');
    const bool col_scaled = !singular && (s->equed == 'C' || s->equed == 'B');

    int evaluation;
    if (singular) {
        // The minimum-norm result depends on the point it starts from. Starting at the last
        // accepted values keeps it independent of iterates tried since then.
        if (zun_block_solver_use_save_restore_state_behaviour(block))
            std::memcpy(block->x, block->last_accepted_x, sizeof(double) * n);
        evaluation = block->F(block->problem_data, block->x, s->rhs, ZUN_BLOCK_RESIDUALS);
    } else {
        // Zero is only an evaluation point and may lie outside the variables' bounds, so bound
        // enforcement is switched off for this call. The flag is restored before the result is
        // tested, so a failed evaluation can't leave it off.
        const int enforce_bounds = options->enforce_bounds_flag;
        options->enforce_bounds_flag = 0;
        // The residual is linear, r(x) = r(0) - A*x, so its root is A^-1 * r(0). For r = 6 - 2x, A
        // is 2, r(0) is 6 and x becomes 3. The singular path uses the same relation from its
        // iterate: at x = 1 the residual is 4 and the correction 2.
        evaluation = block->F(block->problem_data, s->zero_vector, s->rhs, ZUN_BLOCK_RESIDUALS);
        options->enforce_bounds_flag = enforce_bounds;
    }
    if (evaluation != 0) {
        // The node is closed first so that the failure message is logged outside it.
        node.leave();
        log_evaluation_failure(block);
        return -1;
    }
    for (int i = 0; i < n; ++i) {
        if (!is_finite(s->rhs[i])) {
            node.leave();
            zun_log_node(block->log, logError, "NaNOutput",
                         "Not a number in block <rhs: %I> from <block: %s>", i, block->label);
            return -1;
        }
    }
    // The factors belong to R*A*C, so the right-hand side needs the same row factors R. The column
    // factors C are applied to the solution further down.
    if (row_scaled)
        for (int i = 0; i < n; ++i) s->rhs[i] *= s->rScale[i];
    if (node.open) zun_log_reals(block->log, node.node, logInfo, "b", s->rhs, n);

    int info = 0;
    if (!singular) {
        char trans = 'N';
        int ld = n, nrhs = 1;
        dgetrs_(&trans, &ld, &nrhs, s->factorization, &ld, s->ipiv, s->rhs, &ld, &info, 1);
        // Marks the held variables as outdated after a regular solve, so a later minimum-norm
        // solve determines them afresh.
        s->update_active_set = 1;
    } else {
        info = minimum_norm_solve(block, s, A);
    }
    if (info != 0) {
        node.leave();
        zun_log_node(block->log, logError, "Error",
                     singular ? "DGELSS failed to solve the linear system in <block: %s> with "
                                "<error: %d>"
                              : "Internal error when solving the linear system in <block: %s> "
                                "with <error_code: %d>",
                     block->label, info);
        return -1;
    }

    // Undoes the column scaling from obtain_matrix. On the singular path this turns the scaled
    // correction into a correction of the real variables.
    if (options->iteration_variable_scaling_mode != zun_iter_var_scaling_none)
        for (int i = 0; i < n; ++i) s->rhs[i] *= block->nominal[i];
    for (int i = 0; i < n; ++i) {
        const double value = col_scaled ? s->rhs[i] * s->cScale[i] : s->rhs[i];
        // The regular solution was computed from zero and replaces the old value; the minimum-norm
        // result is a step and is added to it.
        block->x[i] = singular ? block->x[i] + value : value;
    }
    // Logged before the final evaluation, which overwrites rhs with residuals.
    if (node.open) {
        zun_log_reals(block->log, node.node, logInfo, "x", s->rhs, n);
        zun_log_reals(block->log, node.node, logInfo, "ivs", block->x, n);
    }
    node.leave();

    /* This evaluation puts the solution into the model: when it fails, the model
     * holds a partial update, which is no success. */
    if (block->F(block->problem_data, block->x, s->rhs, ZUN_BLOCK_RESIDUALS) != 0) {
        log_evaluation_failure(block);
        return -1;
    }
    // Only the minimum-norm result is tested against the tolerance, using the residuals the
    // evaluation above has just written to rhs.
    if (singular) return check_minimum_norm_residual(block, s);
    return 0;
}

// Reads the block's current iteration variables into last_accepted_x, the values a later singular
// solve starts from. It does nothing and returns 0 when the save/restore behaviour is off, and it
// passes on the block function's own error code instead of -1.
int zun_linear_completed_integrator_step(zun_block_solver_t* block) {
    if (!zun_block_solver_use_save_restore_state_behaviour(block)) return 0;
    const int code =
        block->F(block->problem_data, block->last_accepted_x, block->res, ZUN_BLOCK_READ_IVS);
    if (code != 0) {
        zun_log_node(block->log, logError, "ReadLastIterationVariables",
                     "Failed to read the iteration variables, <errorCode: %d> in <block: %s>", code,
                     block->label);
        return code;
    }
    if (log_level(block) > 5) {
        zun_log_node_t node =
            zun_log_enter_fmt(block->log, logInfo, "LinearSaveState",
                              "Saving the Linear state in <block:%s>", block->label);
        zun_log_reals(block->log, node, logInfo, "ivs", block->last_accepted_x, block->n);
        zun_log_leave(block->log, node);
    }
    return 0;
}

namespace {

int create_linear_solver(void** solver, zun_block_solver_t* block) {
    // Starting from null means *solver is null when creation fails, a value
    // zun_linear_solver_delete accepts.
    zun_linear_solver_t* state = nullptr;
    const int result = zun_linear_solver_new(&state, block);
    *solver = state;
    return result;
}

}  // namespace

const zun_block_solver_kind_ops_t zun_linear_solver_ops = {
    "linear solver", create_linear_solver, zun_linear_solver_solve, zun_linear_solver_delete,
    zun_linear_completed_integrator_step};

void zun_linear_solver_delete(zun_block_solver_t* block) {
    zun_linear_solver_t* s = static_cast<zun_linear_solver_t*>(block->solver);
    if (s == nullptr) return;
    // This call gets only the block and so reaches the state through block->solver; it has to come
    // before the state is freed.
    zun_linear_solver_sparse_delete(block);
    std::free(s->ipiv);
    std::free(s->factorization);
    std::free(s->jacobian_temp);
    std::free(s->singular_values);
    std::free(s->singular_vectors);
    std::free(s->jacobian_extension);
    std::free(s->rhs);
    std::free(s->rhs_extension_index);
    std::free(s->dependent_set);
    std::free(s->rScale);
    std::free(s->cScale);
    std::free(s->zero_vector);
    std::free(s->rwork);
    std::free(s->dgesdd_work);
    std::free(s->dgesdd_iwork);
    std::free(s);
    // Together with the null check at the top, this makes a second delete do nothing.
    block->solver = nullptr;
}
