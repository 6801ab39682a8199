/* zun_kinsol_log: what the Newton solver reports. KINSOL's error and info handlers
 * (its only output: KINSOL never writes to a stream here), the progress table, the
 * opening and closing of each KINSOL run, failure reports, the flag names and the
 * condition diagnostic of the scaled Jacobian. */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zun_kinsol_internal.h"
#include "zun_linear_algebra.h"

namespace {

// Double precision machine epsilon, 2^-52. zun_kinsol_log_jacobian_cond_nbr uses it as the limit
// below which the tolerance times the reciprocal estimate counts as ill-conditioned.
const double eps = 2.220446049250313e-16;

/* The norms belong to the failure report: they take its category, so that a warning
 * or an error shows them at the log levels that show the report. */
void log_norm_line(zun_block_solver_t* block, zun_log_node_t node, zun_log_category_t c) {
    // Both norms start at zero, so the line still prints defined numbers if KINSOL's getters
    // decline to write them. The tolerance shown is kin_stol, the one the exit evaluation compares
    // residuals with, and not the tiny kin_ftol.
    double fnorm = 0, steplength = 0;
    KINGetFuncNorm(zun_kinsol_state(block)->kin_mem, &fnorm);
    KINGetStepLength(zun_kinsol_state(block)->kin_mem, &steplength);
    zun_log_fmt(block->log, node, c,
                "<functionL2Norm: %g, scaledStepLength: %g, tolerance: %g>", fnorm, steplength,
                zun_kinsol_state(block)->kin_stol);
}

// Opens a node, adds the message and the norms beneath it, and closes it again, all with the
// category the caller chose. The KINSOL error handler and the two message functions for rejected
// exits share it, so these reports have the same layout.
void failure_report(zun_block_solver_t* block, zun_log_category_t c, const char* type,
                    const char* function, const char* msg) {
    zun_log_node_t node = zun_log_enter_fmt(block->log, c, type,
                                            "Error occured in <function: %s> at <t: %f> when "
                                            "solving <block: %s>",
                                            function, block->cur_time, block->label);
    zun_log_fmt(block->log, node, c, "<msg: %s>", msg);
    log_norm_line(block, node, c);
    zun_log_leave(block->log, node);
}

void kin_err_body(int err_code, const char* function, const char* msg, zun_block_solver_t* block) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    if (s == nullptr) return;
    // Codes -5 and -8 are the line search failures. zun_kinsol_invoke_kinsol judges those exits
    // itself, since a small enough residual can still turn them into a success, and writes its own
    // message only when it rejects them. Reporting them here would log an error for an accepted
    // solution. A scalar block set to use Brent is left out as well.
    const int skip = (block->n == 1 && block->options->use_Brent_in_1d_flag) || err_code == -5 ||
                     err_code == -8;
    if (!skip) {
        zun_log_category_t c = logWarning;
        // Only a negative code during initialization is an error. The same code later is a
        // warning, and so is a positive code such as 99 at any time.
        if (err_code <= 0 && block->init && err_code != 0) c = logError;
        failure_report(block, c, "KinsolError", function, msg);
        if (block->options->check_jac_cond_flag) {
            // The diagnostic factorizes J_scale in place, so the scaled matrix has to be built
            // again right before each call.
            zun_kinsol_build_scaled_jacobian(block);
            zun_kinsol_log_jacobian_cond_nbr(block);
        }
    }
    block->logging_time += zun_block_solver_elapsed_time(block, start);
}

void kin_info_body(const char* function, const char* msg, zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    // Returning before the clock starts keeps the quiet levels nearly free of cost, and means that
    // the code below can rely on a level of at least 4.
    if (s == nullptr || zun_kinsol_log_level(block) <= 3) return;
    const clock_t start = zun_block_solver_start_clock(block);
    KINMem mem = zun_kinsol_mem(block);
    zun_log_t* log = block->log;
    const int n = block->n;
    const int level = zun_kinsol_log_level(block);
    zun_log_node_t node = zun_log_enter(log, logInfo, "KinsolInfo");
    zun_log_fmt(log, node, logInfo, "<calling_function:%s>", function);
    zun_log_fmt(log, node, logInfo, "<message:%s>", msg);
    // A message from KINStop marks that an iteration has produced a new iterate. The flag stays
    // set until the next "nni" message uses it and clears it at the end of the block below, which
    // is how step and residual data are printed for real progress only.
    if (std::strcmp(function, "KINStop") == 0) s->iterationProgressFlag = 1;
    // Iteration data is recognized by the text: the message must begin with "nni" and come from
    // KINSolInit or KINSol. zun_kinsol_invoke_kinsol builds a message of just this form for an
    // accepted initial guess, so a change to this test must be made there too.
    if ((std::strcmp(function, "KINSolInit") == 0 || std::strcmp(function, "KINSol") == 0) &&
        std::strncmp(msg, "nni", 3) == 0) {
        const long nni = mem->kin_nni;
        const double* pp = N_VGetArrayPointer(mem->kin_pp);
        if (level > 4 && nni > 0) {
            if (s->iterationProgressFlag) {
                zun_log_reals(log, node, logInfo, "actual_step", pp, n);
            } else {
                // Without progress the step vector does not describe a step that was taken, so
                // zeros are logged in its place. work_vector2 is scratch here and is overwritten
                // again for the scaled residuals below.
                double* zeros = N_VGetArrayPointer(s->work_vector2);
                for (int i = 0; i < n; ++i) zeros[i] = 0.0;
                zun_log_reals(log, node, logInfo, "actual_step", zeros, n);
            }
        }
        zun_log_fmt(log, node, logInfo, "<iteration_index:%I>", static_cast<int>(nni));
        double step_norm = 0.0;
        if (s->iterationProgressFlag) {
            const double* sc = N_VGetArrayPointer(mem->kin_uscale);
            // Weighted L2 norm of the step, with KINSOL's variable scales as weights. A step of
            // (3, 8) with scales (1, 0.5) gives sqrt(9 + 16) = 5. Without progress the norm stays
            // 0.
            for (int i = 0; i < n; ++i) step_norm += (sc[i] * pp[i]) * (sc[i] * pp[i]);
            step_norm = std::sqrt(step_norm);
        }
        zun_log_fmt(log, node, logInfo, "<scaled_step_norm:%E>", step_norm);
        double lambda = 0.0, lambda_max = 0.0;
        if (nni > 0 && s->last_xnorm > 0) {
            lambda_max = s->max_step_ratio;
            if (s->iterationProgressFlag) {
                // The step length factor is KINSOL's current step norm over the norm stored in the
                // solver state, with 1 when the stored norm is zero. When bounds are active the
                // result is also multiplied by lambda_max: a ratio of 0.5 with lambda_max 0.4
                // gives 0.2.
                lambda = s->sJpnorm != 0 ? mem->kin_sJpnorm / s->sJpnorm : 1.0;
                if (s->last_num_active_bounds > 0) lambda *= lambda_max;
            }
        }
        s->lambda = lambda;
        s->lambda_max = lambda_max;
        // The row must be printed before last_fnorm is refreshed further down. Row k therefore
        // pairs the residual from before step k with the limits and lambda of step k, and the
        // residual after the last step appears in the closing row that zun_kinsol_invoke_kinsol
        // prints.
        zun_kinsol_print_progress(block, 0, 0);
        if (nni > 0) {
            zun_log_fmt(log, node, logInfo, "<lambda_max:%E>", lambda_max);
            zun_log_fmt(log, node, logInfo, "<lambda:%E>", lambda);
        }
        zun_log_reals(log, node, logInfo, "ivs", N_VGetArrayPointer(mem->kin_uu), n);
        if (s->iterationProgressFlag || nni == 0) {
            double fnorm = 0;
            KINGetFuncNorm(mem, &fnorm);
            zun_log_fmt(log, node, logInfo, "<scaled_residual_norm:%E>", fnorm);
            const double* fval = N_VGetArrayPointer(mem->kin_fval);
            const double* fs = N_VGetArrayPointer(block->f_scale);
            if (level > 4) {
                double* scaled = N_VGetArrayPointer(s->work_vector2);
                for (int i = 0; i < n; ++i) scaled[i] = fval[i] * fs[i];
                zun_log_reals(log, node, logInfo, "scaled_residuals", scaled, n);
            }
            double max_value = 0;
            int max_index = 0;
            zun_kinsol_max_scaled_residual(block, fval, &max_value, &max_index);
            if (n > 0) {
                zun_log_fmt(log, node, logInfo, "<max_scaled_residual_value:%E>", max_value);
                zun_log_fmt(log, node, logInfo, "<max_scaled_residual_index:%I>", max_index);
            }
            // The comparison needs the norm of the previous iterate, so last_fnorm may be replaced
            // only after this block. At iteration 0 the stored norm belongs to an earlier run or
            // scaling, hence the nni test.
            if (fnorm > s->last_fnorm && nni > 0) {
                zun_log_node_t inc = zun_log_enter_fmt(
                    log, logWarning, "ResidualIncreaseAfterLineSearch",
                    "The residual L2 norm has increased, from <norm_old: %E> to <norm_new: %E>",
                    s->last_fnorm, fnorm);
                const double* old = N_VGetArrayPointer(s->last_residual);
                // The block's pivot array is borrowed to collect the indices, so its former
                // content is lost. The comparison takes the unscaled magnitudes and the indices
                // are zero based: old (1, -2, 3) against new (0.5, 4, -5) lists 1 and 2.
                int* idx = block->ipiv;
                int count = 0;
                for (int i = 0; i < n; ++i)
                    if (std::fabs(old[i]) < std::fabs(fval[i])) idx[count++] = i;
                zun_log_node_t vec = zun_log_enter_index_vector_(log, inc, logWarning,
                                                                 "increased_residuals", 'R');
                for (int i = 0; i < count; ++i) zun_log_int_(log, idx[i]);
                zun_log_leave(log, vec);
                zun_log_leave(log, inc);
            }
            s->last_fnorm = fnorm;
            s->last_max_residual = max_value;
            s->last_max_residual_index = max_index;
        }
        // Clearing the flag here makes each KINStop message count for a single iteration report.
        s->iterationProgressFlag = 0;
    }
    zun_log_leave(log, node);
    block->logging_time += zun_block_solver_elapsed_time(block, start);
}

}  // namespace

// Finds the entry that is largest in magnitude after scaling but returns it with its sign. Scaled
// residuals (-3, 2, 3) give value -3 and index 0, because the strict comparison keeps the first of
// equal entries. Starting from -1 lets an all-zero vector select index 0, and a block with no
// equations yields value 0 and index 0. A NaN entry never wins the comparison.
void zun_kinsol_max_scaled_residual(zun_block_solver_t* block, const double* fval, double* value,
                                    int* index) {
    const double* fs = N_VGetArrayPointer(block->f_scale);
    double best = -1.0;
    *value = 0.0;
    *index = 0;
    for (int i = 0; i < block->n; ++i) {
        const double v = fs[i] * fval[i];
        if (std::fabs(v) > best) {
            best = std::fabs(v);
            *value = v;
            *index = i;
        }
    }
}

// KINSOL calls this with the block that was registered through KINSetErrHandlerFn as eh_data. The
// body runs inside zun_kinsol_firewall because the caller is KINSOL's C code, through which no C++
// exception should unwind; zun_kinsol_run raises a pending trap once KINSOL has returned.
void kin_err(int err_code, const char* /*module*/, const char* function, char* msg, void* eh_data) {
    zun_block_solver_t* block = static_cast<zun_block_solver_t*>(eh_data);
    zun_kinsol_firewall(block, 0, [&] {
        kin_err_body(err_code, function, msg, block);
        return 0;
    });
}

void kin_info(const char* /*module*/, const char* function, char* msg, void* eh_data) {
    zun_block_solver_t* block = static_cast<zun_block_solver_t*>(eh_data);
    zun_kinsol_firewall(block, 0, [&] {
        kin_info_body(function, msg, block);
        return 0;
    });
}

// Writes one row of the progress table. Flag 0 gives a full row for an iteration, 1 gives the
// closing row with the residual only, and 2 gives the row of an accepted initial guess, whose
// header the preceding kin_info call has already printed.
void zun_kinsol_print_progress(zun_block_solver_t* block, int logResidualOnlyFlag,
                               int convergence_flag) {
    if (zun_kinsol_log_level(block) <= 3) return;
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    long nni = zun_kinsol_nni(block);
    if (nni == 0 && logResidualOnlyFlag != 2)
        zun_log_node(block->log, logInfo, "Progress", "<source:%s><message:%s><isheader:%d>",
                     "zun_kinsol_solver",
                     "iter       res_norm      max_res: ind   nlb  nab   lambda_max: ind      lambda",
                     1);
    // A closing row describes the iterate after the last counted step, so it takes the next
    // number: three iterations end with row 4. A beta-condition failure keeps the count as it is.
    if (logResidualOnlyFlag != 0 && convergence_flag != KIN_LINESEARCH_BCFAIL) nni += 1;
    if (nni < 1) return;
    char buffer[256];
    int len = std::snprintf(buffer, sizeof buffer, "%4d%-4s%11.4e % 11.4e:%4d", static_cast<int>(nni),
                            s->char_log, s->last_fnorm, s->last_max_residual,
                            s->last_max_residual_index + 1);
    // The marks collected through kin_char_log belong to this row alone and are emptied as soon as
    // they are in the buffer.
    kin_reset_char_log(s);
    // The second part is appended at offset len, which is valid only if the first part was neither
    // an error nor cut short.
    if (logResidualOnlyFlag == 0 && len > 0 && len < static_cast<int>(sizeof buffer)) {
        // A negative index means that no variable limited the step. Otherwise the index is printed
        // one based, followed by an "r" when a range limit and not a bound was the tightest.
        if (s->last_bounding_index < 0)
            std::snprintf(buffer + len, sizeof buffer - len, "  %4d %4d  %11.4e       %11.4e",
                          s->last_num_limiting_bounds, s->last_num_active_bounds, s->lambda_max,
                          s->lambda);
        else
            std::snprintf(buffer + len, sizeof buffer - len,
                          s->range_most_limiting ? "  %4d %4d  %11.4e:%4dr %11.4e"
                                                 : "  %4d %4d  %11.4e:%4d  %11.4e",
                          s->last_num_limiting_bounds, s->last_num_active_bounds, s->lambda_max,
                          s->last_bounding_index + 1, s->lambda);
    }
    zun_log_node(block->log, logInfo, "Progress", "<source:%s><block:%s><message:%s>",
                 "zun_kinsol_solver", block->label, buffer);
}

// Below level 4 no node is opened and an empty one is returned. zun_kinsol_solver_print_solve_end
// tests the same threshold before it leaves the node, so the two conditions have to change
// together or nodes would be left open or closed twice.
zun_log_node_t zun_kinsol_solver_print_solve_start(zun_block_solver_t* block) {
    zun_log_node_t node{};
    if (zun_kinsol_log_level(block) <= 3) return node;
    zun_log_t* log = block->log;
    const int n = block->n;
    node = zun_log_enter_fmt(log, logInfo, "NewtonSolve", "Newton solver invoked for <block:%s>",
                             block->label);
    if (zun_kinsol_log_level(block) >= 5) {
        zun_kinsol_solver_t* s = zun_kinsol_state(block);
        zun_log_vrefs(log, node, logInfo, "variables", 'r', block->value_references, n);
        zun_log_reals(log, node, logInfo, "max", block->max, n);
        zun_log_reals(log, node, logInfo, "min", block->min, n);
        zun_log_reals(log, node, logInfo, "nominal", block->nominal, n);
        zun_log_reals(log, node, logInfo, "initial_guess", N_VGetArrayPointer(s->kin_y), n);
        zun_log_reals(log, node, logInfo, "ranges", s->range_limits, n);
    }
    return node;
}

void zun_kinsol_solver_print_solve_end(zun_block_solver_t* block, zun_log_node_t node, int flag) {
    if (zun_kinsol_log_level(block) < 4) return;
    zun_log_fmt(block->log, node, logInfo, "Newton solver finished with <kinsol_exit_flag:%s>",
                zun_kinsol_flag_to_name(flag));
    zun_log_leave(block->log, node);
}

const char* zun_kinsol_flag_to_name(int flag) {
    switch (flag) {
    case 0: return "KIN_SUCCESS";
    case 1: return "KIN_INITIAL_GUESS_OK";
    case 2: return "KIN_STEP_LT_STPTOL";
    case 99: return "KIN_WARNING";
    case -1: return "KIN_MEM_NULL";
    case -2: return "KIN_ILL_INPUT";
    case -3: return "KIN_NO_MALLOC";
    case -4: return "KIN_MEM_FAIL";
    case -5: return "KIN_LINESEARCH_NONCONV";
    case -6: return "KIN_MAXITER_REACHED";
    case -7: return "KIN_MXNEWT_5X_EXCEEDED";
    case -8: return "KIN_LINESEARCH_BCFAIL";
    case -9: return "KIN_LINSOLV_NO_RECOVERY";
    case -10: return "KIN_LINIT_FAIL";
    case -11: return "KIN_LSETUP_FAIL";
    case -12: return "KIN_LSOLVE_FAIL";
    case -13: return "KIN_SYSFUNC_FAIL";
    case -14: return "KIN_FIRST_SYSFUNC_ERR";
    case -15: return "KIN_REPTD_SYSFUNC_ERR";
    default: return "UNKNOWN";
    }
}

// Any nonzero flag is logged as an error, including KINSOL's positive codes, so callers should
// pass only results for which zero is the sole good outcome.
void zun_kinsol_error_handling(zun_block_solver_t* block, int flag) {
    if (flag != 0)
        zun_log_node(block->log, logError, "KinsolError", "KINSOL returned with <kinsol_flag: %s>",
                     zun_kinsol_flag_to_name(flag));
}

void zun_kinsol_linesearch_error_message(zun_block_solver_t* block, const char* msg) {
    failure_report(block, logError, "KinsolError", "KINSol", msg);
}

void zun_kinsol_small_step_nonconv_info_message(zun_block_solver_t* block) {
    // When both step and residual must be satisfied, a small step with a large residual is a
    // failed solve and is logged as an error. In the other modes it is information only.
    const zun_log_category_t c =
        block->options->solver_exit_criterion_mode == zun_exit_criterion_step_residual ? logError
                                                                                        : logInfo;
    failure_report(block, c, "KinsolErrorInfo", "KINSol",
                   "Step norm criterion is satisfied but residual norm is above the tolerance.");
}

// Fills J_scale with J, each column multiplied by the size of its variable and each row by its
// residual scale, and leaves J untouched. Without residual scaling a plain copy is made, still
// needed because the condition check overwrites J_scale.
void zun_kinsol_build_scaled_jacobian(zun_block_solver_t* block) {
    const int n = block->n;
    if (n < 1) return;
    if (block->options->residual_equation_scaling_mode == zun_residual_scaling_none) {
        SUNDlsMat_DenseCopy(block->J, block->J_scale);
        return;
    }
    const double* fs = N_VGetArrayPointer(block->f_scale);
    const double stol = zun_kinsol_state(block)->kin_stol;
    for (int j = 0; j < n; ++j) {
        // The variable's size is the largest of the tolerance, its nominal and its current value,
        // so a variable at zero does not wipe out its column. Nominal 10 and x = -25 give 25; an
        // entry 0.2 with row scale 0.5 then becomes 2.5.
        const double m = std::fmax(stol, std::fmax(std::fabs(block->nominal[j]), std::fabs(block->x[j])));
        for (int i = 0; i < n; ++i) block->J_scale->cols[j][i] = block->J->cols[j][i] * m * fs[i];
    }
}

void zun_kinsol_log_jacobian_cond_nbr(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    if (n < 1) return;
    int info = 0;
    // The LU factors replace J_scale and the pivots go to lapack_iwork. dgecon needs only the
    // factors, so it may reuse that array as its workspace afterwards.
    dgetrf_(&n, &n, block->J_scale->data, &n, s->lapack_iwork, &info);
    if (info != 0) {
        zun_log_node(block->log, logWarning, "SingularJacobian",
                     "Singular Jacobian detected when checking condition number in <block:%s>. "
                     "Solver may fail to converge.",
                     block->label);
        return;
    }
    const double one = 1.0;
    double rc = 0;
    // The matrix norm is passed as 1, so rc is the reciprocal of the estimated infinity norm of
    // the inverse alone. With a tolerance of 1e-6 the warning below appears once rc drops under
    // about 2.2e-10.
    dgecon_("I", &n, block->J_scale->data, &n, &one, &rc, s->lapack_work, s->lapack_iwork, &info, 1);
    if (s->kin_stol * rc < eps) {
        zun_log_node_t node = zun_log_enter_fmt(
            block->log, logWarning, "IllConditionedJacobian",
            "<JacobianInverseConditionEstimate:%E> Solver may fail to converge in <block: %s>.", rc,
            block->label);
        if (zun_kinsol_log_level(block) > 3)
            zun_log_reals(block->log, node, logWarning, "ivs", block->x, n);
        zun_log_leave(block->log, node);
    } else {
        zun_log_node(block->log, logInfo, "JacobianCondition", "<JacobianInverseConditionEstimate:%E>",
                     rc);
    }
}
