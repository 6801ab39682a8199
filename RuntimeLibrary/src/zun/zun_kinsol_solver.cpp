/* zun_kinsol_solver: the Newton state record, its creation and deletion, the
 * configuration of KINSOL, the residual callback, the driver with its fallbacks
 * (nominals as start values, steepest descent, rescaling), the exit-flag evaluation
 * and the state saved at completed integrator steps. The solver kind's ops table. */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zun_block_log.h"
#include "zun_kinsol_internal.h"

namespace {

const double zun_dbl_max = 1.7976931348623157e308;

// Maps the log level to KINSOL's print level: up to 3 gives 0, 4 gives 2, and 5 or more gives 3.
// Print level 1 is not used.
int get_print_level(zun_block_solver_t* block) {
    const int level = zun_kinsol_log_level(block);
    if (level <= 3) return 0;
    if (level == 4) return 2;
    return 3;
}

// Asks for at least one element, so a null result means lack of memory and not an empty block. The
// memory is raw zero bytes without constructors, so T must be a plain type, and it has to be
// released with std::free.
template <class T>
T* zeroed(size_t count) {
    return static_cast<T*>(std::calloc(count > 0 ? count : 1, sizeof(T)));
}

// Takes the pointer by reference and clears it, so destroying the same member again does nothing.
void destroy_matrix(SUNDlsMat& m) {
    if (m != nullptr) SUNDlsMat_DestroyMat(m);
    m = nullptr;
}

void destroy_vector(N_Vector& v) {
    if (v != nullptr) N_VDestroy_Serial(v);
    v = nullptr;
}

/* Copies the n*n entries of src into dst (both n-by-n, leading dimension n). */
void copy_matrix(SUNDlsMat src, SUNDlsMat dst) {
    if (src != nullptr && dst != nullptr) SUNDlsMat_DenseCopy(src, dst);
}

/* The KINSet... functions of SUNDIALS 6.4 report an illegal argument on stderr
 * instead of through the error handler, so values are made legal here first: a
 * negative tolerance, count or step length means "KINSOL's default" (0). */
double legal(double v) { return v >= 0.0 ? v : 0.0; }
// With overloads for double and long, a plain int argument would be ambiguous. That is why callers
// cast integer options to long first.
long legal(long v) { return v >= 0 ? v : 0; }

/* The matrix that holds the factorization in use, by the singular flag and handling. */
SUNDlsMat factorized_matrix(zun_kinsol_solver_t* s, int singular, int handling) {
    // Returns null for an unknown handling value, which copy_matrix accepts by doing nothing.
    // Saving passes the live flags and restoring passes the saved ones, so that the data goes back
    // to the matrix it came from.
    if (!singular) return s->J_LU;
    if (handling == 1) return s->JTJ;
    if (handling == 2) return s->J_sing;
    return nullptr;
}

// Apart from mbset, the printed values are the live ones and not the snapshot. The output is right
// only when both agree, that is, directly after saving or at the end of restoring.
void log_saved_state(zun_block_solver_t* block, zun_log_node_t node) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_solver_reset_t* saved = s->saved_state;
    zun_log_t* log = block->log;
    zun_log_fmt(log, node, logInfo, "<mbset: %d> <nni: %d> < nnilset: %d>", saved->mbset,
                static_cast<int>(zun_kinsol_nni(block)),
                static_cast<int>(zun_kinsol_mem(block)->kin_nnilset));
    zun_log_ints(log, node, logInfo, "handling_singular", &s->handling_of_singular_jacobian_flag, 1);
    zun_log_ints(log, node, logInfo, "is_singular", &s->J_is_singular_flag, 1);
    zun_log_ints(log, node, logInfo, "force_rescaling", &block->force_rescaling, 1);
    zun_log_reals(log, node, logInfo, "residual_scaling_update_time", &block->scale_update_time, 1);
    zun_log_reals(log, node, logInfo, "iv_scaling", N_VGetArrayPointer(s->kin_y_scale), block->n);
    zun_log_reals(log, node, logInfo, "residual_scaling", N_VGetArrayPointer(block->f_scale),
                  block->n);
}

}  // namespace

void zun_kinsol_report_exception(zun_block_solver_t* block, const char* what) {
    zun_log_node(block->log, logError, "Error", "Internal error <msg:%s>", what);
}

int zun_kinsol_run(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    // Tells kin_f that a call comes from inside a KINSOL run, where a failed trial point may be
    // disguised as a huge residual. Outside a run the real code must be returned.
    s->in_kinsol_flag = 1;
    const int flag =
        KINSol(s->kin_mem, s->kin_y, KIN_LINESEARCH, s->kin_y_scale, block->f_scale);
    s->in_kinsol_flag = 0;
    // A trap noted during the run is thrown only now, when KINSol has returned and none of its C
    // frames is left on the stack. The mark is cleared before throwing, so the next run does not
    // throw it again.
    if (s->pending_trap_flag) {
        s->pending_trap_flag = 0;
        throw zun_trap_unwind{s->pending_trap_depth};
    }
    return flag;
}

// Records one letter per notable action, such as 's' for rescaling or 'r' for a regularized step.
// After eight letters the last one becomes '?', so "ssdrmsdr" followed by another letter reads
// "ssdrmsd?". The terminator is written at index 8 at most, which requires room for nine
// characters.
void kin_char_log(zun_kinsol_solver_t* solver, char c) {
    if (solver->char_log_length < 8) {
        solver->char_log[solver->char_log_length++] = c;
        solver->char_log[solver->char_log_length] = '\0';
    } else {
        solver->char_log[7] = '?';
    }
}

void kin_reset_char_log(zun_kinsol_solver_t* solver) {
    solver->char_log_length = 0;
    solver->char_log[0] = '\0';
}

/* --- Creation and deletion. --- */

int zun_kinsol_solver_new(zun_kinsol_solver_t** solver_ptr, zun_block_solver_t* block) {
    // Builds the state and hands it to the block early. When it returns -1 before that point,
    // nothing is left allocated. A later failure returns a nonzero flag with the state still
    // attached, and zun_kinsol_solver_delete has to release it.
    const int n = block->n;
    if (block->sunctx == nullptr) return -1;
    void* mem = KINCreate(block->sunctx);
    if (mem == nullptr) return -1;
    zun_kinsol_solver_t* s = zeroed<zun_kinsol_solver_t>(1);
    if (s == nullptr) {
        KINFree(&mem);
        return -1;
    }
    /* The handlers need the state; they are installed before anything can fail, so
     * that no KINSOL message reaches stderr. */
    block->solver = s;
    s->kin_mem = mem;
    KINSetErrHandlerFn(mem, kin_err, block);
    KINSetInfoHandlerFn(mem, kin_info, block);

    // The vector wraps block->x without owning it. KINSOL therefore iterates directly in the
    // block's array, and a write through either name changes both.
    s->kin_y = N_VMake_Serial(n, block->x, block->sunctx);
    s->kin_y_scale = N_VNew_Serial(n, block->sunctx);
    s->gradient = N_VNew_Serial(n, block->sunctx);
    s->last_residual = N_VNew_Serial(n, block->sunctx);
    s->has_compression_setup_flag = 0;
    s->kin_jac_update_time = -1.0;
    s->is_first_newton_solve_flag = 1;
    s->current_nni = 0;
    // This tolerance is so small that the criterion it is given to practically does not stop the
    // run. The exit mode decides whether it goes to the residual or to the step.
    s->kin_ftol = 1e-15;
    s->kin_stol = block->options->min_tol;
    // A dense matrix of size zero cannot be created. For an empty block these members stay null
    // from the zeroed allocation, and the destroy helpers skip them.
    if (n > 0) {
        s->JTJ = SUNDlsMat_NewDenseMat(n, n);
        s->J_LU = SUNDlsMat_NewDenseMat(n, n);
        s->J_sing = SUNDlsMat_NewDenseMat(n, n);
        s->J_Dependency = SUNDlsMat_NewDenseMat(n, n);
    }
    s->J_is_singular_flag = 0;
    s->equed = 'N';
    s->rScale = zeroed<double>(n + 1);
    s->cScale = zeroed<double>(n + 1);
    s->range_limits = zeroed<double>(n + 1);
    s->range_limited = zeroed<int>(n + 1);
    s->jac_compression_groups = zeroed<int>(n + 1);
    s->jac_compression_group_index = zeroed<int>(n + 1);
    s->range_most_limiting = 0;
    s->work_vector = N_VNew_Serial(n, block->sunctx);
    s->work_vector2 = N_VNew_Serial(n, block->sunctx);
    // Created without data of its own. A user lends it an array, which must be taken away again
    // before the vector is destroyed.
    s->work_vector3 = N_VNewEmpty_Serial(n, block->sunctx);
    s->lapack_work = zeroed<double>(4 * (n + 1));
    s->lapack_iwork = zeroed<int>(n + 2);
    s->lapack_ipiv = zeroed<int>(n + 2);
    s->dgesdd_lwork = n * (7 * n + 4);
    s->dgesdd_work = zeroed<double>(s->dgesdd_lwork);
    s->dgesdd_iwork = zeroed<int>(8 * n);
    s->sundials_permutationwork = zeroed<sunindextype>(n + 1);
    // The size must match the lwork of 5n that the minimum-norm step passes to dgelss.
    s->dgelss_rwork = zeroed<double>(5 * n);
    s->singular_values = zeroed<double>(n);
    kin_reset_char_log(s);
    s->max_step_ratio = 1.0;
    // Unit factors are the starting state that zun_kinsol_init builds on: it writes only the
    // entries whose nominal value differs from 1.
    if (s->kin_y_scale != nullptr) N_VConst_Serial(1.0, s->kin_y_scale);

    int flag = KINInit(mem, kin_f, s->kin_y);
    if (flag != 0) zun_kinsol_error_handling(block, flag);

    /* The runtime's linear solver: a non-null setup hook is what makes KINSOL call
     * it (the older setup switch no longer exists); no init or free hook. */
    KINMem kin_mem = static_cast<KINMem>(mem);
    kin_mem->kin_inexact_ls = SUNFALSE;
    kin_mem->kin_lsetup = zun_kin_lsetup;
    kin_mem->kin_lsolve = zun_kin_lsolve;
    kin_mem->kin_linit = nullptr;
    kin_mem->kin_lfree = nullptr;

    flag = KINSetUserData(mem, block);
    if (flag != 0) zun_kinsol_error_handling(block, flag);
    /* The hooks above write into KINSOL's private record: make sure that record has
     * the layout this build was compiled against. */
    if (flag == 0 && (kin_mem->kin_user_data != block || kin_mem->kin_eh_data != block)) {
        zun_log_node(block->log, logError, "KinsolError",
                     "KINSOL memory layout does not match the KINSOL library in <block: %s>",
                     block->label);
        // Both fields were set to the block through KINSOL's public functions. Finding something
        // else at the compiled offsets means that the hooks above were written to the wrong
        // places, so creation must fail.
        flag = -1;
    }
    KINSetFuncNormTol(mem, s->kin_ftol);
    KINSetScaledStepTol(mem, legal(s->kin_stol));
    KINSetNumMaxIters(mem, legal(static_cast<long>(block->options->max_iter)));
    KINSetPrintLevel(mem, get_print_level(block));
    // The first run has to begin with a Jacobian setup. The driver switches this off after that
    // run, so that later ones can start with the factors already present.
    KINSetNoInitSetup(mem, SUNFALSE);

    // The snapshot has matrices, scale vectors and pivots of its own, so later solves cannot alter
    // it. Its saved_flag starts at zero, which makes a restore before the first save do nothing.
    zun_kinsol_solver_reset_t* saved = zeroed<zun_kinsol_solver_reset_t>(1);
    if (saved != nullptr) {
        if (n > 0) {
            saved->J = SUNDlsMat_NewDenseMat(n, n);
            saved->J_modified = SUNDlsMat_NewDenseMat(n, n);
        }
        saved->kin_f_scale = N_VNew_Serial(n, block->sunctx);
        saved->kin_y_scale = N_VNew_Serial(n, block->sunctx);
        saved->lapack_ipiv = zeroed<int>(n + 2);
        saved->handling_of_singular_jacobian_flag = 1;
    }
    s->saved_state = saved;
    *solver_ptr = s;
    return flag;
}

// Copes with a partly built state: null members are skipped by the helpers and by std::free. A
// second call finds block->solver null and returns.
void zun_kinsol_solver_delete(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    if (s == nullptr) return;
    // Releases only the wrapper; the array block->x belongs to the block.
    destroy_vector(s->kin_y);
    destroy_vector(s->kin_y_scale);
    destroy_vector(s->gradient);
    destroy_vector(s->last_residual);
    destroy_vector(s->work_vector);
    destroy_vector(s->work_vector2);
    if (s->work_vector3 != nullptr) {
        // Removes a borrowed array first, so that the vector refers to no foreign data when it is
        // destroyed.
        N_VSetArrayPointer(nullptr, s->work_vector3);
        destroy_vector(s->work_vector3);
    }
    destroy_matrix(s->JTJ);
    destroy_matrix(s->J_LU);
    destroy_matrix(s->J_sing);
    destroy_matrix(s->J_Dependency);
    std::free(s->rScale);
    std::free(s->cScale);
    std::free(s->range_limits);
    std::free(s->range_limited);
    std::free(s->jac_compression_groups);
    std::free(s->jac_compression_group_index);
    std::free(s->lapack_work);
    std::free(s->lapack_iwork);
    std::free(s->lapack_ipiv);
    std::free(s->dgesdd_work);
    std::free(s->dgesdd_iwork);
    std::free(s->sundials_permutationwork);
    std::free(s->dgelss_rwork);
    std::free(s->singular_values);
    // The bound arrays are released only when bounds were recorded. The count is zero in a fresh
    // state, so a solver that was never initialized skips this part.
    if (s->num_bounds > 0) {
        std::free(s->bound_vindex);
        std::free(s->bound_kind);
        std::free(s->bound_limiting);
        std::free(s->bounds);
        std::free(s->active_bounds);
    }
    if (s->saved_state != nullptr) {
        destroy_matrix(s->saved_state->J);
        destroy_matrix(s->saved_state->J_modified);
        destroy_vector(s->saved_state->kin_f_scale);
        destroy_vector(s->saved_state->kin_y_scale);
        std::free(s->saved_state->lapack_ipiv);
        std::free(s->saved_state);
    }
    if (s->kin_mem != nullptr) KINFree(&s->kin_mem);
    std::free(s);
    block->solver = nullptr;
}

/* --- Residual. --- */

int zun_kinsol_residual(zun_block_solver_t* block, N_Vector yy, N_Vector ff) {
    // Returns 0 for a usable residual, a positive value for a failure that a different point may
    // cure, and -1 for illegal input. The driver can call this directly and see the real code,
    // while KINSOL goes through kin_f.
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    block->nb_fevals += 1;
    double* y = N_VGetArrayPointer(yy);
    double* f = N_VGetArrayPointer(ff);
    int result;
    // The input is tested before the model is called, so the model's equations are not evaluated
    // at an illegal point.
    if (zun_check_and_log_illegal_iv_input(block, y, n) == -1) {
        result = -1;
    } else {
        const int code = block->F(block->problem_data, y, f, ZUN_BLOCK_RESIDUALS);
        if (code != 0) {
            zun_log_node_t node = zun_log_enter_fmt(
                block->log, logWarning, "ErrOutput",
                "<errorCode: %d> returned from function evaluation in <block: %s>", code,
                block->label);
            if (zun_kinsol_log_level(block) > 2)
                zun_log_reals(block->log, node, logWarning, "ivs", y, n);
            zun_log_leave(block->log, node);
            result = 1;
        } else {
            result = zun_check_and_log_illegal_residual_output(block, f, y,
                                                               block->residual_heuristic_nominal, n);
            /* KINSOL's line search cannot recover from a norm that is not finite (it
             * loops on NaN step lengths): a residual that is not finite, or so large
             * that the norm would overflow, is always a recoverable failure. */
            const double* fs = N_VGetArrayPointer(block->f_scale);
            // The comparison is negated so that NaN fails it as well. The limit leaves room for
            // the norm: an entry of 1e100 has the square 1e200, and even a long sum of those stays
            // far below the largest double of about 1.8e308.
            for (int i = 0; i < n && result == 0; ++i)
                if (!(std::fabs(f[i] * fs[i]) <= 1e100)) result = 1;
            // Remembers the points closest to zero on each side of the root as a bracket for the
            // one-variable method. With -3 stored, a residual of -1 replaces it and -5 does not.
            // An exact zero is counted on the negative side.
            if (result == 0 && n == 1 && block->options->use_Brent_in_1d_flag) {
                if (f[0] <= 0.0 && f[0] > s->f_neg_max_1d) {
                    s->f_neg_max_1d = f[0];
                    s->y_neg_max_1d = y[0];
                } else if (f[0] > 0.0 && f[0] < s->f_pos_min_1d) {
                    s->f_pos_min_1d = f[0];
                    s->y_pos_min_1d = y[0];
                }
            }
        }
    }
    block->func_eval_time += zun_block_solver_elapsed_time(block, start);
    return result;
}

int kin_f(N_Vector yy, N_Vector ff, void* problem_data) {
    zun_block_solver_t* block = static_cast<zun_block_solver_t*>(problem_data);
    return zun_kinsol_firewall(block, -1, [&] {
        int result = zun_kinsol_residual(block, yy, ff);
        zun_kinsol_solver_t* s = zun_kinsol_state(block);
        /* KINSOL 6.4 ends its line search at any failed evaluation, where the older
         * KINSOL retried with a shorter step. A recoverable failure at a trial point
         * (every evaluation after the first of a run) is therefore answered with a
         * huge finite residual: it fails the sufficient-decrease test, and the line
         * search backtracks to a shorter step. */
        if (result > 0 && s->in_kinsol_flag && zun_kinsol_mem(block)->kin_nfe > 0) {
            double* f = N_VGetArrayPointer(ff);
            const double* fs = N_VGetArrayPointer(block->f_scale);
            // Dividing by the scale factor makes each scaled entry 1e100 / n, whatever the
            // scaling. For n = 4 the entries are 2.5e99 and the norm is 5e99, which is huge but
            // can still be squared without overflow. A factor that is not positive is replaced by
            // 1.
            for (int i = 0; i < block->n; ++i) f[i] = 1e100 / (fs[i] > 0 ? fs[i] : 1.0) / block->n;
            result = 0;
        }
        return result;
    });
}

/* --- Nominal start values. --- */

int zun_kinsol_use_nominals_as_start(zun_block_solver_t* block) {
    // Nominal values are worth trying only if at least one variable has no start value of its own.
    // Otherwise the substitution would just repeat the given start values. An empty block gives 0.
    if (block->n <= 0) return 0;
    for (int i = 0; i < block->n; ++i)
        if (block->start_set[i] == 0) return 1;
    return 0;
}

// Overwrites the current iterate, and with it block->x. Given start values are kept; the other
// variables get their nominal value, with the sign turned if the upper limit lies below it. A
// nominal of 100 with a maximum of 0 starts at -100.
void zun_kinsol_set_nominals_as_start(zun_block_solver_t* block) {
    double* x = N_VGetArrayPointer(zun_kinsol_state(block)->kin_y);
    for (int i = 0; i < block->n; ++i) {
        if (block->start_set[i] != 0)
            x[i] = block->initial[i];
        else if (block->max[i] >= block->nominal[i])
            x[i] = block->nominal[i];
        else
            x[i] = -block->nominal[i];
    }
}

/* --- One KINSOL run and the exit-flag evaluation. --- */

int zun_kinsol_invoke_kinsol(zun_block_solver_t* block) {
    // Runs KINSOL once and turns its flag into the solver's verdict. Zero means accepted under the
    // chosen exit criterion; any other value is KINSOL's own flag. The tolerances are set again on
    // each call because the driver changes them between runs.
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    void* mem = s->kin_mem;
    KINMem kin_mem = static_cast<KINMem>(mem);
    const zun_block_solver_options_t* opts = block->options;
    switch (opts->solver_exit_criterion_mode) {
    case zun_exit_criterion_step_residual:
    // In the step-based modes the working tolerance kin_stol limits the step, and the residual
    // gets the tiny kin_ftol. KINSOL then stops mostly on small steps, and the residual is judged
    // afterwards.
    case zun_exit_criterion_step:
        KINSetFuncNormTol(mem, legal(s->kin_ftol));
        KINSetScaledStepTol(mem, legal(s->kin_stol));
        break;
    // Here the roles are exchanged: the residual is measured against kin_stol, and a small step
    // hardly ends the run.
    case zun_exit_criterion_residual:
        KINSetFuncNormTol(mem, legal(s->kin_stol));
        KINSetScaledStepTol(mem, legal(s->kin_ftol));
        break;
    default:
        break;
    }
    zun_log_node_t node = zun_kinsol_solver_print_solve_start(block);
    int flag = zun_kinsol_run(block);
    double* fval = N_VGetArrayPointer(kin_mem->kin_fval);
    // KINSOL found the start point good enough and made no iteration, so the residual values
    // normally set during the iterations are filled in here. The caller sees 0, as for an ordinary
    // success.
    if (flag == KIN_INITIAL_GUESS_OK) {
        zun_kinsol_max_scaled_residual(block, fval, &s->last_max_residual,
                                       &s->last_max_residual_index);
        s->last_fnorm = N_VWL2Norm(kin_mem->kin_fval, block->f_scale);
        kin_mem->kin_fnorm = s->last_fnorm;
        char msg[256];
        std::snprintf(msg, sizeof msg, "nni = %4ld   nfe = %6ld   fnorm = %26.16g", kin_mem->kin_nni,
                      kin_mem->kin_nfe, s->last_fnorm);
        kin_info("", "KINSolInit", msg, block);
        zun_kinsol_print_progress(block, 2, 1);
        flag = 0;
    } else {
        zun_kinsol_print_progress(block, 1, flag);
        // These flags say only that KINSOL could not move on, not whether the point is a solution.
        // The largest scaled residual decides that, so a stalled run at a good point can still be
        // accepted.
        if (flag == KIN_STEP_LT_STPTOL || flag == KIN_LINESEARCH_NONCONV ||
            flag == KIN_LINESEARCH_BCFAIL) {
            double* w = N_VGetArrayPointer(s->work_vector);
            const double* fs = N_VGetArrayPointer(block->f_scale);
            double norm = 0.0;
            for (int i = 0; i < block->n; ++i) {
                w[i] = std::fabs(fs[i] * fval[i]);
                if (w[i] > norm) norm = w[i];
            }
            const int small = norm <= s->kin_stol;
            int accepted;
            // For a small-step flag, a residual norm of 1e-3 and kin_stol = 1e-4, the step mode
            // accepts, while the step-and-residual mode and the residual mode refuse. If the line
            // search failed at a norm of 1e-5, the step-and-residual mode still refuses and the
            // others accept.
            switch (opts->solver_exit_criterion_mode) {
            case zun_exit_criterion_step_residual:
                accepted = flag == KIN_STEP_LT_STPTOL && small;
                break;
            case zun_exit_criterion_step:
                accepted = flag == KIN_STEP_LT_STPTOL || small;
                break;
            default:
                accepted = small;
                break;
            }
            if (!accepted) {
                if (flag == KIN_LINESEARCH_NONCONV) {
                    zun_kinsol_linesearch_error_message(
                        block,
                        "The line search algorithm was unable to find an iterate sufficiently "
                        "distinct from the current iterate.");
                } else if (flag == KIN_LINESEARCH_BCFAIL) {
                    long nbcf = 0;
                    KINGetNumBetaCondFails(mem, &nbcf);
                    char msg[256];
                    std::snprintf(msg, sizeof msg,
                                  "The line search algorithm was unable to to satisfy the "
                                  "beta-condition for %ld iterations.",
                                  nbcf);
                    zun_kinsol_linesearch_error_message(block, msg);
                } else {
                    zun_kinsol_small_step_nonconv_info_message(block);
                }
            }
            // Logged for accepted and refused points alike, since a bad condition number can
            // explain why the steps became small.
            if (opts->check_jac_cond_flag) {
                zun_kinsol_build_scaled_jacobian(block);
                zun_kinsol_log_jacobian_cond_nbr(block);
            }
            // A refused point keeps its nonzero flag, including the positive one for a small step,
            // so callers must test against zero and not for negative values.
            if (accepted) flag = 0;
        }
    }
    zun_kinsol_solver_print_solve_end(block, node, flag);
    return flag;
}

/* --- First solve. --- */

int zun_kinsol_init(zun_block_solver_t* block, int* jacobian_failed) {
    // Prepares the first solve: tolerances, scale factors, bounds, a first residual and a first
    // Jacobian. A Jacobian failure is passed through jacobian_failed, separately from the residual
    // result that is returned, because the driver answers the two with different codes.
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    void* mem = s->kin_mem;
    KINMem kin_mem = static_cast<KINMem>(mem);
    const zun_block_solver_options_t* opts = block->options;
    zun_log_t* log = block->log;
    const int n = block->n;
    *jacobian_failed = 0;

    zun_log_node_t node = zun_log_enter_fmt(log, logInfo, "SolverOptions", "<block:%s>", block->label);
    zun_log_fmt(log, node, logInfo, "Tolerance <tolerance: %g>", opts->res_tol);
    zun_log_fmt(log, node, logInfo, "Max number of iterations <max_iter: %d>", opts->max_iter);
    zun_log_fmt(log, node, logInfo, "Step limit <step_limit_factor: %g>", opts->step_limit_factor);
    if (opts->experimental_mode != 0)
        zun_log_fmt(log, node, logInfo, "Experimental <experimental_mode: %d>",
                    opts->experimental_mode);
    zun_log_fmt(log, node, logInfo, " <rescale_after_singular_jac: %d>",
                opts->rescale_after_singular_jac_flag);
    zun_log_fmt(log, node, logInfo, " <use_Brent_in_1d: %d>", opts->use_Brent_in_1d_flag);
    zun_log_fmt(log, node, logInfo, " <check_jac_cond: %d>", opts->check_jac_cond_flag);
    zun_log_fmt(log, node, logInfo, " <enforce_bounds: %d>", opts->enforce_bounds_flag);
    zun_log_fmt(log, node, logInfo, " <iteration_variable_scaling: %d>",
                static_cast<int>(opts->iteration_variable_scaling_mode));
    zun_log_fmt(log, node, logInfo, " <residual_equation_scaling: %d>",
                static_cast<int>(opts->residual_equation_scaling_mode));
    zun_log_fmt(log, node, logInfo, " <solver_exit_criterion: %d>",
                static_cast<int>(opts->solver_exit_criterion_mode));
    zun_log_fmt(log, node, logInfo, " <regularization_tolerance: %g>",
                opts->regularization_tolerance);
    zun_log_fmt(log, node, logInfo, " <min_residual_scaling_factor: %g>",
                opts->min_residual_scaling_factor);
    zun_log_fmt(log, node, logInfo, " <max_residual_scaling_factor: %g>",
                opts->max_residual_scaling_factor);
    zun_log_fmt(log, node, logInfo, " <jacobian_finite_difference_delta: %g>",
                opts->jacobian_finite_difference_delta);
    zun_log_fmt(log, node, logInfo, " <use_jacobian_equilibration: %d>",
                opts->use_jacobian_equilibration_flag);
    zun_log_fmt(log, node, logInfo, " <Brent_ignore_error: %d>", opts->brent_ignore_error_flag);
    zun_log_fmt(log, node, logInfo, " <jacobian_update_mode: %d>",
                static_cast<int>(opts->jacobian_update_mode));
    zun_log_fmt(log, node, logInfo, " <jacobian_calculation_mode: %d>",
                static_cast<int>(opts->jacobian_calculation_mode));
    zun_log_fmt(log, node, logInfo, " <log_level: %d>", zun_kinsol_log_level(block));
    zun_log_fmt(log, node, logInfo, " <jacobian_check: %d>", opts->block_jacobian_check);
    zun_log_fmt(log, node, logInfo, " <jacobian_check_tolerance: %g>",
                opts->block_jacobian_check_tol);
    zun_log_fmt(log, node, logInfo, " <step_limit_factor: %g>", opts->step_limit_factor);
    zun_log_fmt(log, node, logInfo, " <max_iter_no_jacobian: %d>", opts->max_iter_no_jacobian);
    zun_log_fmt(log, node, logInfo, " <active_bounds_mode: %d>",
                static_cast<int>(opts->active_bounds_mode));
    zun_log_fmt(log, node, logInfo, " <start_from_last_integrator_step: %d>",
                opts->start_from_last_integrator_step);
    zun_log_leave(log, node);

    // The level was also set at creation; setting it again picks up a log level that has changed
    // since.
    KINSetPrintLevel(mem, get_print_level(block));
    // Modes that keep a Jacobian over several iterations need KINSOL's residual monitoring, which
    // asks for a new one when progress is poor. The KINSOL switch is worded the other way round,
    // hence the exchanged constants.
    const int monitor = opts->jacobian_update_mode == zun_broyden_jacobian_update_mode ||
                        opts->jacobian_update_mode == zun_reuse_jacobian_update_mode ||
                        (opts->experimental_mode & zun_block_solver_experimental_Sparse_Broyden) ||
                        (opts->experimental_mode & zun_block_solver_experimental_use_modifiedBFGS);
    KINSetNoResMon(mem, monitor ? SUNFALSE : SUNTRUE);

    /* KINSOL wants the setup count to be a multiple of the sub-setup count. */
    const int m = opts->max_iter_no_jacobian;
    KINSetMaxSetupCalls(mem, legal(static_cast<long>(m)));
    // Multiples of 5 keep KINSOL's default sub-setup count of 5, and zero means the default for
    // both counts. Otherwise a divisor is chosen: 9 gives 3, 7 gives 1 and 8 gives 2. A negative
    // number leaves the sub-setup count alone.
    if (m >= 0 && m != static_cast<int>(std::trunc(m / 5.0)) * 5) {
        if (m % 3 == 0)
            KINSetMaxSubSetupCalls(mem, 3);
        else if (m % 2 == 1)
            KINSetMaxSubSetupCalls(mem, 1);
        else
            KINSetMaxSubSetupCalls(mem, 2);
    }

    // The larger of the two limits wins, so a residual tolerance tighter than min_tol has no
    // effect on this value.
    s->kin_stol = opts->min_tol > opts->res_tol ? opts->min_tol : opts->res_tol;
    s->kin_ftol = 1e-15;
    // The value -1 asks for a default limit on the condition number, the reciprocal of the
    // residual tolerance: 1e-6 gives 1e6. The comparison is exact because -1 serves as a marker
    // and is not a computed value.
    s->kin_reg_tol =
        opts->regularization_tolerance == -1.0 ? 1.0 / opts->res_tol : opts->regularization_tolerance;
    KINSetScaledStepTol(mem, legal(s->kin_stol));
    KINSetFuncNormTol(mem, legal(s->kin_ftol));
    KINSetNumMaxIters(mem, legal(static_cast<long>(opts->max_iter)));

    // Starting at 1 keeps the step limit from becoming tiny when all nominal values are small. A
    // factor of 10 with nominals 0.1 and 50 allows steps of scaled length 500; with nominals 0.1
    // and 0.2 the limit is 10.
    double max_nominal = 1.0;
    for (int i = 0; i < n; ++i)
        if (std::fabs(block->nominal[i]) > max_nominal) max_nominal = std::fabs(block->nominal[i]);
    s->max_nw_step = opts->step_limit_factor * max_nominal;
    KINSetMaxNewtonStep(mem, legal(s->max_nw_step));

    double* yscale = N_VGetArrayPointer(s->kin_y_scale);
    if (opts->iteration_variable_scaling_mode != zun_iter_var_scaling_none) {
        for (int i = 0; i < n; ++i) {
            const double a = std::fabs(block->nominal[i]);
            // The factor is the reciprocal of the nominal size, so 50 gives 0.02 and a variable at
            // its nominal value measures 1. A nominal of zero would divide by zero and gets 1 /
            // kin_stol instead.
            if (a != 1.0) yscale[i] = a == 0.0 ? 1.0 / s->kin_stol : 1.0 / a;
        }
    }

    s->last_xnorm = 1.0;
    zun_kinsol_init_bounds(block);

    // KINSol has not run yet, so its residual vector is filled by hand for the work that is done
    // before the first run.
    int r = zun_kinsol_residual(block, s->kin_y, kin_mem->kin_fval);
    if (r != 0) {
        // The second attempt needs the option, an initialization and at least one variable without
        // a start value. If it also fails, r stays nonzero and is returned at the end.
        if (opts->use_nominals_as_fallback_in_init && block->init &&
            zun_kinsol_use_nominals_as_start(block)) {
            zun_kinsol_set_nominals_as_start(block);
            zun_log_node(log, logWarning, "NominalsAsInitialGuess",
                         "Failed to evaluate the residual using the default initial guess. "
                         "Attempting using the nominal values in <block:%s>",
                         block->label);
            r = zun_kinsol_residual(block, s->kin_y, kin_mem->kin_fval);
        }
        if (r != 0)
            zun_log_node(log, logError, "InitialEvaluation",
                         "Residual function evaluation failed at initial point for <block: %s>",
                         block->label);
    }
    // KINSol sets this pointer itself when it is called, but the Jacobian setup below runs
    // earlier.
    kin_mem->kin_uscale = s->kin_y_scale;

    // The dependency pattern is asked for once and then kept, as it groups columns for the
    // compressed evaluation. If the query or the grouping fails, the flag stays zero and the next
    // initialization tries again.
    if (!s->has_compression_setup_flag && block->Jacobian != nullptr &&
        opts->jacobian_calculation_mode == zun_compression_jacobian_calculation_mode && n > 0) {
        if (block->Jacobian(block->problem_data, nullptr, s->J_Dependency->cols,
                            ZUN_BLOCK_JACOBIAN_DEPENDENCY) == 0 &&
            zun_kin_setup_column_partition(block) == 0) {
            if (zun_kinsol_log_level(block) > 3) {
                zun_log_node_t dep =
                    zun_log_enter_fmt(log, logInfo, "DependencyMatrix", "<block:%s>", block->label);
                if (zun_kinsol_log_level(block) > 5) {
                    zun_log_real_matrix(log, dep, logInfo, "dependency_matrix",
                                        s->J_Dependency->data, n, n);
                    zun_log_ints(log, dep, logInfo, "column_partitioning_groups",
                                 s->jac_compression_groups, n);
                    zun_log_ints(log, dep, logInfo, "column_partitioning_group_index",
                                 s->jac_compression_group_index, n);
                }
                zun_log_leave(log, dep);
            }
            s->has_compression_setup_flag = 1;
        }
    }

    // Done outside a KINSOL run because the driver computes residual scale factors from this
    // Jacobian before the first run starts.
    if (zun_kin_lsetup_body(block) != 0) {
        zun_log_node(log, logError, "InitialEvaluation",
                     "Jacobian evaluation failed at initial point for <block: %s>", block->label);
        *jacobian_failed = 1;
    }
    return r;
}

/* --- The driver. --- */

/* Residual scale factors come from a Jacobian taken at some earlier point of the solve;
 * far from that point they can make a residual that is not small look converged (a row
 * whose derivatives were huge there gets a tiny factor). A success whose unscaled
 * residual is not already within the tolerance is judged once more with factors from a
 * Jacobian at the solution itself. Returns 1 when the success holds, 0 when it does not;
 * when that Jacobian cannot be evaluated the success is kept. */
static int zun_kinsol_success_holds_at_own_scaling(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const double* fval = N_VGetArrayPointer(zun_kinsol_mem(block)->kin_fval);
    const int n = block->n;
    double unscaled = 0.0;
    for (int i = 0; i < n; ++i) unscaled = std::fmax(unscaled, std::fabs(fval[i]));
    // The test on the plain residual needs no Jacobian, so a success that is clear without scaling
    // costs nothing more.
    if (unscaled <= s->kin_stol) return 1;
    s->updated_jacobian_flag = 0;
    if (zun_kin_lsetup_body(block) != 0) return 1;
    // Replaces the scale factors in use, so a following run works with those of the current point.
    // With a tolerance of 1e-6, a residual of 1e-2 passes under an old factor of 1e-6, but with a
    // factor of 1 it fails.
    zun_update_f_scale(block);
    const double* fs = N_VGetArrayPointer(block->f_scale);
    double scaled = 0.0;
    for (int i = 0; i < n; ++i) scaled = std::fmax(scaled, std::fabs(fs[i] * fval[i]));
    return scaled <= s->kin_stol;
}

int zun_kinsol_solver_solve(zun_block_solver_t* block) {
    // Solves the block from the current values of the model. The stages are preparation, scaling,
    // a first KINSOL run, optional steepest descent, a rescaled run and a last check of the
    // scaling. Zero means solved; otherwise a code of the failing stage is returned.
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    void* mem = s->kin_mem;
    const zun_block_solver_options_t* opts = block->options;
    zun_log_t* log = block->log;
    const int n = block->n;

    if (n == 1) {
        if (opts->use_Brent_in_1d_flag) return zun_brent_solver_solve(block);
        s->f_pos_min_1d = zun_dbl_max;
        s->f_neg_max_1d = -zun_dbl_max;
    }
    const double curtime = block->cur_time;
    if (block->init) {
        int jacobian_failed = 0;
        const int r = zun_kinsol_init(block, &jacobian_failed);
        if (jacobian_failed) return 1;
        if (r != 0) return r;
    } else {
        // The order matters: restoring writes the last accepted values into the model, and the
        // read below then brings them into block->x as the start point.
        if (zun_block_solver_use_save_restore_state_behaviour(block)) {
            const int r = zun_kinsol_restore_state(block);
            if (r != 0) return r;
        }
        const int code = block->F(block->problem_data, block->x, block->res, ZUN_BLOCK_READ_IVS);
        if (code != 0) {
            zun_log_node(log, logWarning, "ErrorReadingInitialGuess",
                         "<errorCode: %d> returned from <block: %s> when reading initial guess.",
                         code, block->label);
            return code;
        }
        // After the first run KINSOL no longer starts with a setup of its own. With this flag
        // still set, the first linear solve would be refused, so the Jacobian is evaluated here.
        if (s->force_new_J_flag && zun_kin_lsetup_body(block) != 0) {
            zun_log_node(log, logError, "Error",
                         "Jacobian evaluation failed at initial point for <block: %s>",
                         block->label);
            return -1;
        }
    }

    // New factors are computed at initialization, when an earlier failure or a singular step has
    // asked for them, or once per time point if the option is set: the time must have moved beyond
    // the last update.
    if (block->init || (opts->rescale_each_step_flag && curtime > block->scale_update_time) ||
        block->force_rescaling) {
        if (opts->residual_equation_scaling_mode != zun_residual_scaling_none) kin_char_log(s, 's');
        zun_update_f_scale(block);
        zun_regularize_and_do_condition_estimate_on_scaled_jacobian(block);
    }

    // The flag makes the linear solve return the gradient direction instead of a Newton step. It
    // has to be cleared after the run, or the later runs would not use Newton steps either.
    const int sd_first = opts->experimental_mode & zun_block_solver_experimental_steepest_descent_first;
    if (sd_first) {
        KINSetNoResMon(mem, SUNFALSE);
        s->use_steepest_descent_flag = 1;
    }
    // Allows the aggressive rescaling inside the linear solve during this run only. The fallbacks
    // below work with the factors they are given.
    s->is_first_newton_solve_flag = 1;
    int flag = zun_kinsol_invoke_kinsol(block);
    // From now on a run begins with the existing factors. That saves an evaluation, but code that
    // invalidates them must set force_new_J_flag.
    KINSetNoInitSetup(mem, SUNTRUE);
    s->is_first_newton_solve_flag = 0;
    if (sd_first) {
        KINSetNoResMon(mem, SUNTRUE);
        s->use_steepest_descent_flag = 0;
    }

    if ((opts->experimental_mode & zun_block_solver_experimental_steepest_descent) && flag != 0) {
        zun_log_node(log, logInfo, "Progress", "<source:%s><block:%s><message:%s>",
                     "zun_kinsol_solver", block->label, "Attempting steepest descent iterations");
        s->use_steepest_descent_flag = 1;
        // Calls KINSOL directly and not through zun_kinsol_invoke_kinsol, so the point is not
        // judged by the exit criterion. Only a flag of 0 or a start point that was good enough
        // ends as a success here.
        flag = zun_kinsol_run(block);
        s->use_steepest_descent_flag = 0;
        if (flag == KIN_INITIAL_GUESS_OK) flag = 0;
    }

    // At initialization this second run happens even after a success, because the first factors
    // came from the start point and not from the solution. Later it serves only as a fallback
    // after a failure.
    if (opts->residual_equation_scaling_mode != zun_residual_scaling_none &&
        (flag != 0 || block->init)) {
        zun_log_node(log, logInfo, "Rescaling", "Attempting rescaling in <block:%s>", block->label);
        // KINSOL restarts its iteration counter with each run, so the count so far must be added
        // before the next one.
        block->nb_iters += static_cast<int32_t>(zun_kinsol_nni(block));
        if (flag != 0 && flag != 2)
            zun_log_node(log, logWarning, "NonConverge",
                         "The equations with initial scaling didn't converge to a solution in "
                         "<block: %s>",
                         block->label);
        kin_char_log(s, 's');
        zun_update_f_scale(block);
        zun_regularize_and_do_condition_estimate_on_scaled_jacobian(block);
        // Asks for a small residual instead of a small step in the rescaled run. The exit modes
        // listed in zun_kinsol_invoke_kinsol set their own tolerances again, so this exchange
        // takes effect only for a mode that is not listed there.
        KINSetScaledStepTol(mem, legal(s->kin_ftol));
        KINSetFuncNormTol(mem, legal(s->kin_stol));
        int l = zun_kinsol_invoke_kinsol(block);
        KINSetScaledStepTol(mem, legal(s->kin_stol));
        KINSetFuncNormTol(mem, legal(s->kin_ftol));
        if (l == 0) {
            flag = 0;
        } else {
            // The rescaled run failed, so neither the Jacobian nor the factors are kept: the next
            // solve must start with new ones, even if the nominal values succeed below.
            s->force_new_J_flag = 1;
            block->force_rescaling = 1;
            // A solution that is lost once the factors fit the point is not trusted, so the
            // earlier success is turned into a failure.
            if (flag == 0) {
                zun_log_node(log, logError, "Error",
                             "The equations with initial scaling solved fine, re-scaled equations "
                             "failed in <block: %s>",
                             block->label);
                flag = l;
            } else {
                int solved = 0;
                if (opts->use_nominals_as_fallback_in_init && block->init &&
                    zun_kinsol_use_nominals_as_start(block)) {
                    zun_kinsol_set_nominals_as_start(block);
                    zun_log_node(log, logWarning, "NominalsAsInitialGuess",
                                 "Failed to compute a solution using the default initial guess. "
                                 "Attempting using the nominal values in <block:%s>",
                                 block->label);
                    // Last resort at initialization: the same factors, but with the nominal values
                    // in place of the missing start values. The result replaces l, so a failure
                    // reports the flag of this final run.
                    l = zun_kinsol_invoke_kinsol(block);
                    solved = l == 0;
                }
                if (solved) {
                    flag = 0;
                } else {
                    zun_log_node(log, logError, "Error",
                                 "Could not converge after re-scaling equations in <block: %s>",
                                 block->label);
                    flag = l;
                }
            }
        }
    }

    /* A success judged with stale scale factors is solved once more from where it ended,
     * with the factors of that point (the check leaves them in place); close to a root
     * this takes an iteration or two. It is refused when it still does not hold. */
    if (flag == 0 && opts->residual_equation_scaling_mode != zun_residual_scaling_none &&
        !zun_kinsol_success_holds_at_own_scaling(block) &&
        (zun_kinsol_invoke_kinsol(block) != 0 || !zun_kinsol_success_holds_at_own_scaling(block))) {
        zun_log_node(log, zun_block_log_failure_category(block->init),
                     zun_block_log_failure_type(block->init, "Error", "Warning"),
                     "The residuals of <block: %s> are within the tolerance only with the scaling "
                     "of another point; the solution is not accepted",
                     block->label);
        block->force_rescaling = 1;
        flag = -1;
    }
    // Hands the final iterate to the model whether or not the solve succeeded, so the model's
    // variables match block->x when the caller looks at the flag.
    block->F(block->problem_data, block->x, nullptr, ZUN_BLOCK_STORE_IVS);
    block->nb_iters += static_cast<int32_t>(zun_kinsol_nni(block));
    return flag;
}

/* --- State at completed integrator steps. --- */

int zun_kinsol_completed_integrator_step(zun_block_solver_t* block) {
    // Takes the snapshot that later solves start from. It must run after an accepted step, because
    // the model's values at this moment become last_accepted_x. A one-variable block using the
    // other method has its own snapshot.
    if (block->n == 1 && block->options->use_Brent_in_1d_flag &&
        zun_block_solver_use_save_restore_state_behaviour(block))
        return zun_brent_completed_integrator_step(block);
    if (!zun_block_solver_use_save_restore_state_behaviour(block)) return 0;
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_solver_reset_t* saved = s->saved_state;
    zun_log_t* log = block->log;
    const int code =
        block->F(block->problem_data, block->last_accepted_x, block->res, ZUN_BLOCK_READ_IVS);
    if (code != 0) {
        zun_log_node(log, logError, "ReadLastIterationVariables",
                     "Failed to read the iteration variables, <errorCode: %d> in <block: %s>", code,
                     block->label);
        return code;
    }
    const int verbose = zun_kinsol_log_level(block) > 5;
    zun_log_node_t node{};
    if (verbose) {
        node = zun_log_enter_fmt(log, logInfo, "KinsolSaveState",
                                 "Saving the Kinsol state in <block:%s>", block->label);
        zun_log_reals(log, node, logInfo, "ivs", block->last_accepted_x, block->n);
    }
    // Saves the factors actually in use, which may be in J_LU, JTJ or J_sing. The plain Jacobian
    // is saved as well, since it cannot be read directly from the overwritten matrix.
    copy_matrix(factorized_matrix(s, s->J_is_singular_flag, s->handling_of_singular_jacobian_flag),
                saved->J_modified);
    copy_matrix(block->J, saved->J);
    saved->force_rescaling = block->force_rescaling;
    saved->kin_scale_update_time = block->scale_update_time;
    saved->force_new_J_flag = s->force_new_J_flag;
    saved->handling_of_singular_jacobian_flag = s->handling_of_singular_jacobian_flag;
    saved->J_is_singular_flag = s->J_is_singular_flag;
    // Stores how many iterations ago the last setup took place, not the counter itself, because
    // the counter restarts with each run. With 7 iterations and the setup at 5 this is 2;
    // restoring at iteration 3 puts the setup at 1.
    saved->mbset = static_cast<int>(zun_kinsol_nni(block) - zun_kinsol_mem(block)->kin_nnilset);
    N_VScale(1.0, block->f_scale, saved->kin_f_scale);
    N_VScale(1.0, s->kin_y_scale, saved->kin_y_scale);
    // LU factors are useless without their row exchanges, so the pivots must be saved and restored
    // together with the matrix.
    std::memcpy(saved->lapack_ipiv, s->lapack_ipiv, sizeof(int) * (block->n + 2));
    // Set after the data is in place, so a read failure earlier in this function does not mark an
    // empty snapshot as usable.
    saved->saved_flag = 1;
    if (verbose) {
        log_saved_state(block, node);
        zun_log_leave(log, node);
    }
    return 0;
}

int zun_kinsol_restore_state(zun_block_solver_t* block) {
    // Brings back the Newton data of the last accepted step, so that a repeated solve starts from
    // the same state, whatever rejected attempts did in between. The driver calls this before it
    // reads the start values from the model.
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_solver_reset_t* saved = s->saved_state;
    zun_log_t* log = block->log;
    /* Before the first completed integrator step nothing has been saved: the snapshot
     * holds a zero iterate, a zero Jacobian and unset scale factors, so the solve
     * starts from the model's values as it does without the saved state. */
    if (saved == nullptr || !saved->saved_flag) return 0;
    // Writes to the model only; block->x is left as it is until the driver reads the values back.
    const int code =
        block->F(block->problem_data, block->last_accepted_x, nullptr, ZUN_BLOCK_STORE_IVS);
    if (code != 0) {
        zun_log_node(log, logError, "ErrorSettingInitialGuess",
                     "<errorCode: %d> returned from <block: %s> when setting the initial guess.",
                     code, block->label);
        return code;
    }
    const int verbose = zun_kinsol_log_level(block) > 5;
    zun_log_node_t node{};
    if (verbose) {
        node = zun_log_enter_fmt(log, logInfo, "KinsolRestoreState",
                                 "Restoring the Kinsol state in <block:%s>", block->label);
        zun_log_reals(log, node, logInfo, "ivs", block->last_accepted_x, block->n);
    }
    // The target is chosen by the saved flags, because the live ones still describe the latest
    // solve and are overwritten only further down.
    copy_matrix(saved->J_modified, factorized_matrix(s, saved->J_is_singular_flag,
                                                     saved->handling_of_singular_jacobian_flag));
    copy_matrix(saved->J, block->J);
    block->scale_update_time = saved->kin_scale_update_time;
    block->force_rescaling = saved->force_rescaling;
    s->force_new_J_flag = saved->force_new_J_flag;
    s->handling_of_singular_jacobian_flag = saved->handling_of_singular_jacobian_flag;
    s->J_is_singular_flag = saved->J_is_singular_flag;
    // A scale factor of 1 makes this a plain copy into the existing vectors, so pointers that
    // KINSOL holds to them stay valid.
    N_VScale(1.0, saved->kin_f_scale, block->f_scale);
    N_VScale(1.0, saved->kin_y_scale, s->kin_y_scale);
    std::memcpy(s->lapack_ipiv, saved->lapack_ipiv, sizeof(int) * (block->n + 2));
    // Moves the setup mark so that its distance from the current counter equals the saved one.
    // KINSOL uses this distance to decide when the Jacobian is due for renewal.
    zun_kinsol_mem(block)->kin_nnilset = zun_kinsol_nni(block) - saved->mbset;
    if (verbose) {
        log_saved_state(block, node);
        zun_log_leave(log, node);
    }
    return 0;
}

/* --- The solver kind. --- */

namespace {

// Adapts the typed constructor to the untyped signature of the table. The pointer is passed on
// even when the result is nonzero: it is null if creation failed early, otherwise it is the
// attached state.
int kinsol_create(void** solver, zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = nullptr;
    const int r = zun_kinsol_solver_new(&s, block);
    *solver = s;
    return r;
}

}  // namespace

// The entries are positional: name, create, solve, delete and completed step. A change in the
// order of the structure's members must be repeated here.
const zun_block_solver_kind_ops_t zun_kinsol_solver_ops = {
    "Newton solver", kinsol_create, zun_kinsol_solver_solve, zun_kinsol_solver_delete,
    zun_kinsol_completed_integrator_step};
