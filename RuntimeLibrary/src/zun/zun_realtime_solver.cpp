/* zun_realtime_solver: bounded Newton iteration for equation blocks. All arrays
 * are allocated at creation; a solve allocates nothing. */
#include "zun_realtime_solver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zun_block_residual.h"
#include "zun_linear_algebra.h"
#include "zun_log.h"

namespace {

/* The iteration budget of one solve. */
constexpr int max_iterations = 20;

int log_level(const zun_block_solver_t* block) { return block->callbacks->log_options.log_level; }

zun_realtime_solver_t* state(zun_block_solver_t* block) {
    return static_cast<zun_realtime_solver_t*>(block->solver);
}

/* One letter per Jacobian event; a ninth event marks the row as overflowing. */
void append_char_log(zun_realtime_solver_t* s, char c) {
    // The array holds nine characters, so at most eight letters fit before the terminator: the
    // eighth goes to index 7 and the terminator to index 8.
    if (s->char_log_length < 8) {
        s->char_log[s->char_log_length++] = c;
        s->char_log[s->char_log_length] = '\0';
    } else {
        // The length stays at 8, so further events end up here again and the row keeps its first
        // seven letters followed by the mark.
        s->char_log[7] = '?';
    }
}

// Evaluates at any x into any f, so the Jacobian can write its perturbed residuals to block->dres
// and leave the residuals at the iterate untouched.
int residuals(zun_block_solver_t* block, zun_real_t* x, zun_real_t* f) {
    return block->F(block->problem_data, x, f, ZUN_BLOCK_RESIDUALS);
}

/* The residuals at the iterate: a failed evaluation, or residuals that are not
 * finite, end the solve (an iterate whose residuals are NaN is not one to continue
 * from, nor one to leave in the model as a result). */
bool iterate_residuals(zun_block_solver_t* block, zun_real_t* x, zun_real_t* f) {
    if (residuals(block, x, f) != 0) return false;
    // A return code of 0 does not rule out NaN or infinity in f, hence the separate scan.
    for (int i = 0; i < block->n; ++i) {
        if (!std::isfinite(f[i])) return false;
    }
    return true;
}

void progress_row(zun_block_solver_t* block, zun_realtime_solver_t* s) {
    const int n = block->n;
    // nbr_iterations is reset by each solve and incremented before the row is written, so the
    // header appears once per solve, ahead of its first row.
    if (s->nbr_iterations == 1) {
        zun_log_node(block->log, logInfo, "Progress", "<source:%s><message:%s><isheader:%d>",
                     "zun_realtime_solver",
                     "iter       res_norm      max_res: ind   wrms: ind      rcond ", 1);
    }
    // The index is that of the largest residual by magnitude; the value is printed with its sign.
    // With n = 0 there is no element to read, which the conditional below covers.
    const int i = zun_linear_algebra_idamax(block->res, n);
    char row[128];
    std::snprintf(row, sizeof row, "%4d%-4s%11.4e % 11.4e:%4d %11.4e:%4d %11.4e",
                  static_cast<int>(s->nbr_iterations), s->char_log,
                  zun_linear_algebra_norm(block->res, n), n > 0 ? block->res[i] : 0.0, i,
                  s->last_wrms, static_cast<int>(s->last_wrms_id), s->last_jacobian_rcond);
    // The letters cover only the time since the previous row. In Broyden mode a solve that
    // evaluates its Jacobian shows "JB" in the first row and "B" in the later ones.
    s->char_log_length = 0;
    s->char_log[0] = '\0';
    zun_log_node(block->log, logInfo, "Progress", "<source:%s><block:%s><message:%s>",
                 "zun_realtime_solver", block->label, row);
}

}  // namespace

int zun_realtime_solver_new(zun_realtime_solver_t** solver_ptr, zun_block_solver_t* block) {
    const size_t n = static_cast<size_t>(block->n > 0 ? block->n : 0);
    // Zeroed memory matters here: factorization_valid starts at 0, which forces a Jacobian
    // evaluation in the first solve, and array pointers not yet allocated are null.
    auto* s = static_cast<zun_realtime_solver_t*>(std::calloc(1, sizeof(zun_realtime_solver_t)));
    if (s == nullptr) return -1;
    // The extra element in this and the following requests keeps the size above zero. With n = 0
    // calloc could otherwise return null without being out of memory, and the check below would
    // report a failure.
    s->jacobian = static_cast<zun_real_t*>(std::calloc(n * n + 1, sizeof(zun_real_t)));
    s->dx = static_cast<zun_real_t*>(std::calloc(n + 1, sizeof(zun_real_t)));
    s->df = static_cast<zun_real_t*>(std::calloc(n + 1, sizeof(zun_real_t)));
    s->factorization = static_cast<zun_real_t*>(std::calloc(n * n + 1, sizeof(zun_real_t)));
    s->pivots = static_cast<zun_int_t*>(std::calloc(n + 1, sizeof(zun_int_t)));
    s->weights = static_cast<zun_real_t*>(std::calloc(n + 1, sizeof(zun_real_t)));
    s->lapack_work = static_cast<zun_real_t*>(std::calloc(4 * n + 1, sizeof(zun_real_t)));
    s->lapack_iwork = static_cast<int*>(std::calloc(4 * n + 1, sizeof(int)));
    s->last_wrms_id = -1;
    s->last_jacobian_norm = -1.0;
    s->last_jacobian_rcond = -1.0;
    *solver_ptr = s;
    // The state has already been handed to the caller at this point, so a partly allocated one can
    // still be released through zun_realtime_solver_delete; free accepts the null pointers.
    if (s->jacobian == nullptr || s->dx == nullptr || s->df == nullptr ||
        s->factorization == nullptr || s->pivots == nullptr || s->weights == nullptr ||
        s->lapack_work == nullptr || s->lapack_iwork == nullptr) {
        return -1;
    }
    return 0;
}

void zun_realtime_solver_delete(zun_block_solver_t* block) {
    zun_realtime_solver_t* s = state(block);
    if (s != nullptr) {
        std::free(s->jacobian);
        std::free(s->dx);
        std::free(s->df);
        std::free(s->factorization);
        std::free(s->pivots);
        std::free(s->weights);
        std::free(s->lapack_work);
        std::free(s->lapack_iwork);
        std::free(s);
    }
    // Clearing the pointer makes a repeated delete find null and free nothing.
    block->solver = nullptr;
}

void zun_realtime_compute_weights(const zun_real_t* x, const zun_real_t* nominals,
                                  zun_real_t* weights, zun_real_t tolerance, int N) {
    for (int i = 0; i < N; ++i) {
        // With x = 3, nominal = 1 and tolerance = 1e-6 the weight is 1 / 4e-6 = 250000, so a step
        // component of 4e-6 has weighted size 1, the limit the convergence test compares with.
        weights[i] = 1.0 / (std::fabs(x[i]) * tolerance + std::fabs(nominals[i]) * tolerance);
    }
}

// Perturbs one variable of block->x at a time, in place, and fills one column per variable. f must
// hold the residuals at the unperturbed x and must not be block->dres, which each perturbed
// evaluation overwrites.
int zun_realtime_solver_jacobian(zun_block_solver_t* block, zun_real_t* f, zun_real_t* jacobian) {
    const int n = block->n;
    zun_real_t* x = block->x;
    if (log_level(block) > 3) append_char_log(state(block), 'J');
    const double delta = block->options->jacobian_finite_difference_delta;
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        // The increment scales with the larger of nominal and current value, so a variable near
        // zero still gets a usable step. With delta = 1e-8, nominal = 2 and x = -5, h is 5e-8, and
        // the next line turns it into -5e-8.
        double h = delta * std::fmax(std::fabs(block->nominal[i]), std::fabs(xi));
        // Stepping away from zero keeps the perturbed value on the same side of zero as x.
        if (xi < 0.0) h = -h;
        x[i] = xi + h;
        if (residuals(block, x, block->dres) != 0) {
            /* Outside the block's domain on this side: difference backwards. */
            h = -h;
            x[i] = xi + h;
            if (residuals(block, x, block->dres) != 0) {
                x[i] = xi;
                return -1;
            }
        }
        // Column i becomes (dres - f) / h. Since h carries its sign, the same formula serves the
        // forward and the backward step.
        zun_linear_algebra_daxpby(1.0 / h, block->dres, -1.0 / h, f,
                                  jacobian + static_cast<size_t>(i) * n, n);
        // The saved value is put back instead of subtracting h, which could leave a rounding error
        // in the iterate.
        x[i] = xi;
    }
    return 0;
}

void zun_realtime_solver_broyden_update(zun_real_t* jacobian, zun_real_t* df, zun_real_t* dx,
                                        int N) {
    /* The step taken was -dx: J + (df - J(-dx))(-dx)^T / (dx^T dx). */
    zun_linear_algebra_dgemv(1.0, jacobian, dx, 1.0, df, N, 0);
    // df now holds df + J dx, the part of the residual change that the old Jacobian did not
    // predict. In one dimension, J = 2, dx = 0.5 and df = -1.5 give -0.5; with d = 0.25 and a = -4
    // the update adds 1, and J = 3 equals df / -dx.
    const double d = zun_linear_algebra_ddot(dx, dx, N);
    // For a vanishing step the division would blow up rounding noise; a factor of 0 leaves the
    // Jacobian as it was.
    const double a = d < 1e-14 ? 0.0 : -1.0 / d;
    zun_linear_algebra_dger(a, df, dx, jacobian, N);
}

int zun_realtime_solver_perform_broyden_update(zun_block_solver_t* block, zun_real_t* df,
                                               zun_real_t* dx) {
    zun_realtime_solver_t* s = state(block);
    const int n = block->n;
    zun_realtime_solver_broyden_update(s->jacobian, df, dx, n);
    // The factorization works in place, so it gets a copy: the next Broyden update needs the
    // unfactored matrix.
    std::memcpy(s->factorization, s->jacobian, sizeof(zun_real_t) * n * n);
    if (log_level(block) > 3) append_char_log(s, 'B');
    s->factorization_valid = zun_linear_algebra_LU_factorize(s->factorization, s->pivots, n) == 0;
    if (!s->factorization_valid) {
        zun_realtime_solver_error_handling(block, block->x,
                                           ZUN_REALTIME_SOLVER_LU_FACTORIZATION_FAIL);
        return -1;
    }
    return 0;
}

void zun_realtime_solver_error_handling(zun_block_solver_t* block, zun_real_t* x, int return_code) {
    // The defaults stay in force for a code that matches none of the cases.
    const char* name = "UnknownFailure";
    const char* text =
        "Unknown <errorCode: %d> returned from the realtime solver in <block: %s> at <t: %f>.";
    switch (return_code) {
        case ZUN_REALTIME_SOLVER_BLOCK_EVALUATION_FAIL:
            name = "BlockEvaluationFailed";
            text =
                "Failed to evaulation block function, <errorCode: %d> returned in <block: %s> at "
                "<t: %f>.";
            break;
        case ZUN_REALTIME_SOLVER_JACOBIAN_APPROXIMATION_FAIL:
            name = "BlockJacobianFailed";
            text =
                "Failed to approximate the block Jacobian, <errorCode: %d> returned in <block: "
                "%s> at <t: %f>.";
            break;
        case ZUN_REALTIME_SOLVER_LU_FACTORIZATION_FAIL:
            name = "BlockJacobianFactorizationFailed";
            text =
                "Failed to perform the LU factorization of the block Jacobian, <errorCode: %d> "
                "returned in <block: %s> at <t: %f>.";
            break;
        case ZUN_REALTIME_SOLVER_LU_SOLVE_FAIL:
            name = "BlockJacobianSolveFailed";
            text =
                "Failed to solve the linear system using the LU factorization of the block "
                "Jacobian, <errorCode: %d> returned in <block: %s> at <t: %f>.";
            break;
        default:
            break;
    }
    // One call serves all the texts, so each of them must take the error code, the block label and
    // the time, in this order.
    zun_log_node_t node = zun_log_enter_fmt(block->log, logWarning, name, text, return_code,
                                            block->label, block->cur_time);
    if (log_level(block) > 2) zun_log_reals(block->log, node, logWarning, "ivs", x, block->n);
    zun_log_leave(block->log, node);
}

// Evaluates at most one finite-difference Jacobian per solve. Without Broyden updates the same
// factors serve every iteration; with them each step corrects and refactors the matrix, and the
// result carries over to the next solve.
int zun_realtime_solver_solve(zun_block_solver_t* block) {
    zun_realtime_solver_t* s = state(block);
    const int n = block->n;
    const double tol = block->options->res_tol;
    const bool broyden = block->options->jacobian_update_mode == zun_broyden_jacobian_update_mode;
    const int level = log_level(block);
    zun_real_t* x = block->x;
    zun_real_t* res = block->res;

    const clock_t start_clock = zun_block_solver_start_clock(block);
    block->F(block->problem_data, x, res, ZUN_BLOCK_READ_IVS);
    s->nbr_iterations = 0;
    if (!iterate_residuals(block, x, res)) {
        zun_realtime_solver_error_handling(block, x, ZUN_REALTIME_SOLVER_BLOCK_EVALUATION_FAIL);
        return -1;
    }

    // Both times stay zero in a solve that reuses the factors of an earlier one.
    double jacobian_time = 0.0, lu_time = 0.0;
    if (!broyden || block->init || block->at_event || !s->factorization_valid) {
        const clock_t jacobian_clock = zun_block_solver_start_clock(block);
        // The Jacobian is written straight into the array that is factored below; s->jacobian is
        // filled only in Broyden mode.
        const int rc = zun_realtime_solver_jacobian(block, res, s->factorization);
        jacobian_time = zun_block_solver_elapsed_time(block, jacobian_clock);
        if (rc != 0) {
            zun_realtime_solver_error_handling(block, x,
                                               ZUN_REALTIME_SOLVER_JACOBIAN_APPROXIMATION_FAIL);
            return -1;
        }
        // The condition estimate further down needs the norm of the unfactored matrix, so it is
        // taken before the factorization overwrites it.
        if (level > 3) {
            s->last_jacobian_norm =
                zun_linear_algebra_dlange_work(s->factorization, n, 'I', s->lapack_work);
        }
        // This copy also has to precede the factorization, since it is the matrix that later
        // updates start from.
        if (broyden) std::memcpy(s->jacobian, s->factorization, sizeof(zun_real_t) * n * n);
        const clock_t lu_clock = zun_block_solver_start_clock(block);
        const int info = zun_linear_algebra_LU_factorize(s->factorization, s->pivots, n);
        lu_time = zun_block_solver_elapsed_time(block, lu_clock);
        s->factorization_valid = info == 0;
        if (info != 0) {
            zun_realtime_solver_error_handling(block, x, ZUN_REALTIME_SOLVER_LU_FACTORIZATION_FAIL);
            return -1;
        }
        if (level > 3) {
            s->last_jacobian_rcond = zun_linear_algebra_dgecon_work(
                s->factorization, s->last_jacobian_norm, n, 'I', s->lapack_work, s->lapack_iwork);
        }
    }

    zun_log_node_t node{};
    if (level > 4) {
        node = zun_log_enter_fmt(block->log, logInfo, "RealtimeSolver",
                                 "Realtime solver invoked for <block:%s>", block->label);
        zun_log_reals(block->log, node, logInfo, "ivs", x, n);
        if (level > 5) {
            zun_log_real_matrix(block->log, node, logInfo, "LU", s->factorization, n, n);
        }
    }
    /* A failure inside the iteration closes the trace node before it returns. */
    auto fail = [&](int code) {
        zun_realtime_solver_error_handling(block, x, code);
        if (level > 4) zun_log_leave(block->log, node);
        return -1;
    };

    int k = 0;
    for (;;) {
        s->nbr_iterations += 1;
        // The linear solve replaces the residuals in res by the step, so the old residuals are
        // saved first.
        if (broyden) std::memcpy(s->df, res, sizeof(zun_real_t) * n);
        if (zun_linear_algebra_LU_solve(s->factorization, s->pivots, res, n) != 0) {
            return fail(ZUN_REALTIME_SOLVER_LU_SOLVE_FAIL);
        }
        /* A nearly singular Jacobian can give a step that is not finite: that is a
         * failed solve, not an iterate to continue from. */
        for (int i = 0; i < n; ++i) {
            // The check runs before x is changed, so a rejected step leaves the last finite
            // iterate in place.
            if (!std::isfinite(res[i])) return fail(ZUN_REALTIME_SOLVER_LU_SOLVE_FAIL);
        }
        /* res now holds the Newton step s: x - s is the next iterate. */
        for (int i = 0; i < n; ++i) x[i] -= res[i];
        zun_realtime_compute_weights(x, block->nominal, s->weights, tol, n);
        s->last_wrms = zun_linear_algebra_wrms(s->weights, res, n);
        // The step must be saved before the next evaluation writes the new residuals over it.
        if (broyden) std::memcpy(s->dx, res, sizeof(zun_real_t) * n);
        if (level > 3) s->last_wrms_id = zun_linear_algebra_idamax(res, n);
        if (!iterate_residuals(block, x, res))
            return fail(ZUN_REALTIME_SOLVER_BLOCK_EVALUATION_FAIL);
        if (broyden) {
            // Turns the saved residuals into their change, new minus old, as the update expects.
            for (int i = 0; i < n; ++i) s->df[i] = res[i] - s->df[i];
            if (zun_realtime_solver_perform_broyden_update(block, s->df, s->dx) != 0) {
                // The update has already reported its failure; calling fail here would log a
                // second warning, so only the trace node is closed.
                if (level > 4) zun_log_leave(block->log, node);
                return -1;
            }
        }
        if (level > 3) progress_row(block, s);
        // Convergence is judged by the weighted size of the step just taken, not by the residuals.
        // Testing after the evaluation means that res belongs to the final x.
        if (s->last_wrms < 1.0) break;
        k += 1;
        // k counts the steps that missed the test, so it reaches 20 after the twentieth; a solve
        // that converges at its first step leaves with k = 0.
        if (k == max_iterations) break;
    }

    if (level > 4) {
        zun_log_reals(block->log, node, logInfo, "ivs", x, n);
        zun_log_reals(block->log, node, logInfo, "residual", res, n);
        zun_log_leave(block->log, node);
    }
    const double elapsed = zun_block_solver_elapsed_time(block, start_clock);
    // The loop has two exits, and repeating its test tells convergence from an exhausted budget.
    if (s->last_wrms < 1.0) {
        zun_log_node(block->log, logInfo, "RealtimeConvergence",
                     "Succeeded to converge <block: %s> at <t: %f> with <WRMS: %f> after "
                     "<iteration: %d> and after elapsed <time: %f> whereof <Jac: %f> and <LU: "
                     "%f>.",
                     block->label, block->cur_time, s->last_wrms, k, elapsed, jacobian_time,
                     lu_time);
    } else {
        // Running out of iterations is counted and warned about, yet the function still returns 0
        // and x keeps the last iterate.
        s->nbr_non_convergence += 1;
        zun_log_node(block->log, logWarning, "RealtimeNonConvergence",
                     "Failed to converge <block: %s> at <t: %f> due to <WRMS: %f> after "
                     "<iteration: %d> and after elapsed <time: %f> whereof <Jac: %f> and <LU: "
                     "%f>. Continuing...",
                     block->label, block->cur_time, s->last_wrms, k, elapsed, jacobian_time,
                     lu_time);
    }
    return 0;
}

namespace {

// The state pointer is stored even when creation fails: it is null if the state itself could not
// be allocated, otherwise it points to the partly filled state.
int create_realtime_solver(void** solver, zun_block_solver_t* block) {
    zun_realtime_solver_t* s = nullptr;
    const int rc = zun_realtime_solver_new(&s, block);
    *solver = s;
    return rc;
}

}  // namespace

const zun_block_solver_kind_ops_t zun_realtime_solver_ops = {
    "realtime solver", create_realtime_solver, zun_realtime_solver_solve,
    zun_realtime_solver_delete, nullptr};
