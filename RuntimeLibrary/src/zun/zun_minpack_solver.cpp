/* zun_minpack_solver: equation blocks solved by cminpack's hybrj. The library
 * calls back into the block function through minpack_f (and fcn for fdjac1); those
 * two are the C edge: nothing may unwind through the library's frames, so an
 * exception is caught there, the library is stopped with a negative code, and the
 * exception is raised again once hybrj has returned. */
#include "zun_minpack_solver.h"

#include <cminpack.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "zun_block_residual.h"
#include "zun_linear_algebra.h"
#include "zun_log.h"

namespace {

/* The library's budget of residual evaluations per solve (Jacobians not counted). */
constexpr int max_function_evaluations = 200;
/* Relative step of fdjac1: sqrt(1e-8) = 1e-4 of each variable. */
constexpr double fdjac1_epsfcn = 1e-8;

/* What the library hands back to the callbacks: the block and the exception that
 * stopped it, if any. */
struct minpack_call {
    zun_block_solver_t* block;
    std::exception_ptr pending;
    /* The point of the last evaluation that set the model's variables. */
    const double* last_point;
    bool last_was_residual;
};

int log_level(const zun_block_solver_t* block) { return block->callbacks->log_options.log_level; }

zun_minpack_solver_t* state(zun_block_solver_t* block) {
    return static_cast<zun_minpack_solver_t*>(block->solver);
}

double* zeroed(size_t n) { return static_cast<double*>(std::calloc(n + 1, sizeof(double))); }

/* The block function only reads x in this mode; the library's iterate is const. */
int residuals(zun_block_solver_t* block, const double* y, double* f) {
    return block->F(block->problem_data, const_cast<double*>(y), f, ZUN_BLOCK_RESIDUALS);
}

/* fdjac1's residual callback. */
int fcn(void* p, int n, const double* x, double* fvec, int iflag) {
    auto* call = static_cast<minpack_call*>(p);
    try {
        (void)n;
        (void)iflag;
        call->block->nb_fevals += 1;
        call->last_point = x;
        call->last_was_residual = false;
        return residuals(call->block, x, fvec);
    } catch (...) {
        call->pending = std::current_exception();
        return -1;
    }
}

int report_error(zun_block_solver_t* block, int rc) {
    zun_log_node(block->log, logWarning, "ErrOutput",
                 "<errorCode: %d> returned from function evaluation in <block: %s>", rc,
                 block->label);
    return rc;
}

int jacobian(minpack_call* call, int n, const double* y, double* fvec, double* fjac) {
    zun_block_solver_t* block = call->block;
    zun_minpack_solver_t* s = state(block);
    int rc = 0;
    if (block->dF == nullptr) {
        /* The model is put at y before it is perturbed; fvec must stay as the library
         * has it, so the values go into scratch. */
        rc = residuals(block, y, block->dres);
        call->last_point = y;
        call->last_was_residual = false;
        if (rc == 0) {
            std::memcpy(s->ytemp, y, sizeof(double) * n);
            if (fdjac1(fcn, call, n, s->ytemp, fvec, fjac, n, n - 1, n - 1, fdjac1_epsfcn,
                       s->rworkj1, s->rworkj2) < 0) {
                rc = -1;
            }
        }
    } else {
        for (int i = 0; i < n; ++i) {
            block->dx[i] = 1.0;
            rc |= block->dF(block->problem_data, const_cast<double*>(y), block->dx, s->rworkj1,
                            block->dres, ZUN_BLOCK_RESIDUALS);
            std::memcpy(fjac + static_cast<size_t>(i) * n, block->dres, sizeof(double) * n);
            block->dx[i] = 0.0;
        }
        call->last_point = y;
        call->last_was_residual = false;
    }
    if (log_level(block) >= 4) {
        zun_log_node_t node =
            zun_log_enter_fmt(block->log, logInfo, "JacobianUpdated", "<block:%s>", block->label);
        if (log_level(block) > 5) {
            zun_log_real_matrix(block->log, node, logInfo, "jacobian", fjac, n, n);
        }
        zun_log_leave(block->log, node);
    }
    return rc == 0 ? 0 : report_error(block, rc);
}

int minpack_f_body(minpack_call* call, int n, const double* y, double* fvec, double* fjac,
                   int iflag) {
    zun_block_solver_t* block = call->block;
    block->nb_fevals += 1;
    /* The progress print evaluates nothing, and the library also calls it after a
     * callback stopped it: screening it would report the same iterate twice. */
    for (int i = 0; iflag != 0 && i < n; ++i) {
        if (!std::isfinite(y[i])) {
            zun_log_node(block->log, logWarning, "NaNInput",
                         "Not a number in <input: #r%d#> to <block: %s>",
                         block->value_references[i], block->label);
            return -1;
        }
    }
    if (iflag == 0) {
        block->nb_iters += 1;
        zun_log_node_t node = zun_log_enter_(block->log, logInfo, "MinpackInfo");
        zun_log_fmt(block->log, node, logInfo, "<iteration_index:%I>", block->nb_iters);
        zun_log_reals(block->log, node, logInfo, "ivs", y, n);
        zun_log_reals(block->log, node, logInfo, "residual", fvec, n);
        double norm = 0.0;
        for (int i = 0; i < n; ++i) norm = std::fmax(norm, std::fabs(fvec[i]));
        zun_log_fmt(block->log, node, logInfo, "<residual_norm:%E>", norm);
        zun_log_leave(block->log, node);
        return 0;
    }
    if (iflag == 1) {
        const int rc = residuals(block, y, fvec);
        call->last_point = y;
        call->last_was_residual = true;
        if (rc != 0) return report_error(block, rc);
        int non_finite = 0;
        for (int i = 0; i < n; ++i) {
            if (!std::isfinite(fvec[i])) {
                zun_log_node(block->log, logWarning, "NANOutput",
                             "Not a number in <output: %I> from <block: %s>", i, block->label);
                non_finite = 1;
            }
        }
        return non_finite;
    }
    return jacobian(call, n, y, fvec, fjac);
}

/* hybrj's callback: iflag 0 progress, 1 residuals, 2 Jacobian. */
int minpack_f(void* p, int n, const double* y, double* fvec, double* fjac, int ldfjac, int iflag) {
    auto* call = static_cast<minpack_call*>(p);
    (void)ldfjac;
    try {
        return minpack_f_body(call, n, y, fvec, fjac, iflag);
    } catch (...) {
        call->pending = std::current_exception();
        return -1;
    }
}

/* The library's exit flags 0 to 5. Every text takes the flag and the label; those
 * that name the tolerance take it third (an unused trailing argument is not read). */
struct exit_report {
    zun_log_category_t category;
    const char* type;
    const char* text;
};
const exit_report exit_reports[] = {
    {logError, "Error", "<returnCode: %d> returned from <block: %s> improper input parameters."},
    {logInfo, "Info",
     "<returnCode: %d> returned from <block: %s> relative error between two consecutive "
     "iterates is at most <xtol: %f>."},
    {logError, "Error",
     "<returnCode: %d> returned from <block: %s> reached the maximum number of function calls "
     "allowed."},
    {logError, "Error",
     "<returnCode: %d> returned from <block: %s> <xtol: %f> is too small. no further "
     "improvement in the approximate solution x is possible."},
    {logError, "Error",
     "<returnCode: %d> returned from <block: %s> iteration is not making good progress, as "
     "measured by the improvement from the last five jacobian evaluations."},
    {logError, "Error",
     "<returnCode: %d> returned from <block: %s> iteration is not making good progress, as "
     "measured by the improvement from the last ten iterations."},
};

void report_exit_flag(zun_block_solver_t* block, int flag, double ytol, bool accepted) {
    /* A negative flag: a callback stopped the library and has reported why. */
    if (flag < 0 || flag > 5) return;
    const exit_report& r = exit_reports[flag];
    if (accepted) {
        zun_log_node(block->log, logInfo, "Info", r.text, flag, block->label, ytol);
    } else {
        zun_log_node(block->log, r.category, r.type, r.text, flag, block->label, ytol);
    }
}

/* Flags 4 and 5 say only that the last steps gained little; at a root, where no step
 * can gain anything, the library stops with them too. Such a stop is judged as the other
 * kinds judge a residual against the block's tolerance: a Jacobian at the result gives
 * the residual scale factors, and the scaled residual's max norm must be within res_tol.
 * The library's fjac holds its Q factor by now and is free to take that Jacobian. */
bool stalled_at_a_root(minpack_call* call) {
    zun_block_solver_t* block = call->block;
    const int n = block->n;
    if (jacobian(call, n, block->x, block->res, block->jac) != 0) return false;
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < n; ++k) {
            SUNDLS_DENSE_ELEM(block->J, k, j) = block->jac[static_cast<size_t>(j) * n + k];
        }
    }
    zun_update_f_scale(block);
    double norm = 0.0;
    zun_scaled_vector_norm(block->res, zun_solver_get_f_scales(block), n, 0, &norm);
    if (!(norm <= block->options->res_tol)) return false;
    /* A quiet run (the Newton kind's fallback) reports no exit of its own. */
    if (static_cast<const zun_minpack_solver_t*>(block->solver)->quiet) return true;
    zun_log_node(block->log, logInfo, "MinpackResidualAccepted",
                 "The scaled residual <res_scaled: %g> of <block: %s> is within <tolerance: %g>: "
                 "the solution is accepted.",
                 norm, block->label, block->options->res_tol);
    return true;
}

}  // namespace

int zun_minpack_solver_new(zun_minpack_solver_t** solver_ptr, zun_block_solver_t* block) {
    const size_t n = static_cast<size_t>(block->n > 0 ? block->n : 0);
    auto* s = static_cast<zun_minpack_solver_t*>(std::calloc(1, sizeof(zun_minpack_solver_t)));
    *solver_ptr = s;
    if (s == nullptr) return -1;
    s->lr = static_cast<int>(n * (n + 1) / 2 + 1);
    s->yscale = zeroed(n);
    s->ytemp = zeroed(n);
    s->qTf = zeroed(n);
    s->qr = zeroed(static_cast<size_t>(s->lr));
    s->rwork1 = zeroed(n);
    s->rwork2 = zeroed(n);
    s->rwork3 = zeroed(n);
    s->rwork4 = zeroed(n);
    s->rworkj1 = zeroed(n);
    s->rworkj2 = zeroed(n);
    double* all[] = {s->yscale, s->ytemp,  s->qTf,    s->qr,      s->rwork1,
                     s->rwork2, s->rwork3, s->rwork4, s->rworkj1, s->rworkj2};
    for (double* a : all) {
        if (a == nullptr) return -1;
    }
    return 0;
}

void zun_minpack_solver_delete(zun_block_solver_t* block) {
    zun_minpack_solver_t* s = state(block);
    if (s != nullptr) {
        double* all[] = {s->yscale, s->ytemp,  s->qTf,    s->qr,      s->rwork1,
                         s->rwork2, s->rwork3, s->rwork4, s->rworkj1, s->rworkj2};
        for (double* a : all) std::free(a);
        std::free(s);
    }
    block->solver = nullptr;
}

int zun_minpack_solver_solve(zun_block_solver_t* block) {
    zun_minpack_solver_t* s = state(block);
    const zun_block_solver_options_t* options = block->options;
    const int n = block->n;
    const double factor = 10.0 * options->step_limit_factor;
    int mode = 2;
    if (options->iteration_variable_scaling_mode == zun_iter_var_scaling_heuristics) {
        mode = 1;
    } else {
        for (int i = 0; i < n; ++i) s->yscale[i] = 1.0 / block->nominal[i];
    }
    if (block->init) {
        s->ytol = n < 2 && options->use_Brent_in_1d_flag
                      ? options->min_tol
                      : std::fmax(options->res_tol, options->min_tol);
    }
    block->nb_iters = 0;
    const bool trace = log_level(block) >= 5;
    zun_log_node_t node{};
    if (trace) {
        node = zun_log_enter_fmt(block->log, logInfo, "PowellHybridMethod",
                                 "MINPACK invoked for <block:%s>", block->label);
        zun_log_vrefs(block->log, node, logInfo, "variables", 'r', block->value_references, n);
        zun_log_reals(block->log, node, logInfo, "max", block->max, n);
        zun_log_reals(block->log, node, logInfo, "min", block->min, n);
        zun_log_reals(block->log, node, logInfo, "nominal", block->nominal, n);
        zun_log_reals(block->log, node, logInfo, "initial_guess", block->initial, n);
    }

    minpack_call call = {block, nullptr, nullptr, false};
    int nfev = 0, njev = 0;
    const int flag = hybrj(minpack_f, &call, n, block->x, block->res, block->jac, n, s->ytol,
                           max_function_evaluations, s->yscale, mode, factor, 1, &nfev, &njev,
                           s->qr, s->lr, s->qTf, s->rwork1, s->rwork2, s->rwork3, s->rwork4);
    const bool accepted =
        flag == 1 || (!call.pending && (flag == 4 || flag == 5) && stalled_at_a_root(&call));
    if (call.pending) {
        if (trace) zun_log_leave(block->log, node);
        std::rethrow_exception(call.pending);
    }
    s->exit_flag = flag;
    if (!s->quiet) report_exit_flag(block, flag, s->ytol, accepted && flag != 1);
    if (trace) {
        zun_log_fmt(block->log, node, logInfo,
                    "Minpack solver finished with <minpack_exit_flag: %d>", flag);
        zun_log_leave(block->log, node);
    }
    if (!accepted) return -1;
    /* The library's last evaluation may have been a rejected trial point or a
     * difference column: the model must hold the variables of the result. */
    const bool model_at_result = call.last_was_residual && call.last_point != nullptr &&
                                 std::memcmp(call.last_point, block->x, sizeof(double) * n) == 0;
    if (!model_at_result) {
        block->nb_fevals += 1;
        const int rc = residuals(block, block->x, block->dres);
        if (rc != 0) {
            report_error(block, rc);
            return -1;
        }
    }
    return 0;
}

namespace {

int create_minpack_solver(void** solver, zun_block_solver_t* block) {
    zun_minpack_solver_t* s = nullptr;
    const int rc = zun_minpack_solver_new(&s, block);
    *solver = s;
    return rc;
}

}  // namespace

const zun_block_solver_kind_ops_t zun_minpack_solver_ops = {"minpack solver", create_minpack_solver,
                                                            zun_minpack_solver_solve,
                                                            zun_minpack_solver_delete, nullptr};
