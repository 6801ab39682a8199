/* zun_block_solver: the block solver object (creation with the kind's ops table,
 * deletion, completed steps, default callbacks, profiling clock, iterate
 * comparison) and the defaults of the shared options record. */
#include "zun_block_solver.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/* Marks a live record; deletion refuses anything else. */
constexpr double zun_block_solver_canari = 1.2718281828459045e77;

// At least one element is requested, since calloc may return null for a size of zero. A null
// result therefore means that memory ran out, also when n is 0, and allocated() relies on this.
template <class T>
T* zeroed(int n) {
    return static_cast<T*>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(T)));
}

/* Frees what creation allocated, in reverse; every pointer may be null. */
void release(zun_block_solver_t* bs) {
    free(bs->x);
    free(bs->last_accepted_x);
    free(bs->dx);
    // Unlike free, the SUNDIALS destroy calls are guarded here, because release also runs on a
    // record whose allocation stopped halfway.
    if (bs->f_scale) N_VDestroy_Serial(bs->f_scale);
    if (bs->J) SUNDlsMat_DestroyMat(bs->J);
    if (bs->J_scale) SUNDlsMat_DestroyMat(bs->J_scale);
    free(bs->res);
    free(bs->dres);
    free(bs->jac);
    free(bs->ipiv);
    free(bs->residual_error_indicator);
    free(bs->min);
    free(bs->max);
    free(bs->nominal);
    free(bs->residual_nominal);
    free(bs->residual_heuristic_nominal);
    free(bs->initial);
    free(bs->value_references);
    free(bs->start_set);
    free(bs->message_buffer);
    // The context goes after f_scale, which was created in it. The kind's own vectors must be gone
    // by now too, so delete_solver has to run before release whenever create has been called.
    if (bs->sunctx) SUNContext_Free(&bs->sunctx);
    free(bs);
}

// One check after all allocations replaces a test after each. The matrices count only for n above
// 0, as creation skips them otherwise, and message_buffer is left out because it starts as null.
bool allocated(const zun_block_solver_t* bs) {
    const bool matrices = bs->n <= 0 || (bs->J && bs->J_scale);
    return bs->sunctx && bs->x && bs->last_accepted_x && bs->dx && bs->f_scale && matrices &&
           bs->res && bs->dres && bs->jac && bs->ipiv && bs->min && bs->max && bs->nominal &&
           bs->residual_nominal && bs->residual_heuristic_nominal && bs->initial && bs->start_set &&
           bs->value_references && bs->residual_error_indicator;
}

// Gives error nodes a printable string when the options or the label are null.
const char* label_of(const zun_block_solver_options_t* options) {
    return options && options->label ? options->label : "";
}

}  // namespace

// Writes the flag on each call, so the caller need not clear it first.
zun_block_solver_status_t zun_block_default_update_discrete_variables(void* problem_data,
                                                                      int* non_reals_changed_flag) {
    (void)problem_data;
    *non_reals_changed_flag = 0;
    return zun_block_solver_status_success;
}

int zun_block_default_log_discrete_variables(void* problem_data, zun_log_node_t node) {
    (void)problem_data;
    (void)node;
    return 0;
}

// Returning 1 leaves the choice to the start_from_last_integrator_step option alone.
int zun_block_default_restore_solver_state_mode(void* problem_data) {
    (void)problem_data;
    return 1;
}

// The empty braces null every member first. F stays null, and creation refuses such a record, so
// the caller must set F before using it.
zun_block_solver_callbacks_t zun_block_solver_default_callbacks(void) {
    zun_block_solver_callbacks_t cb{};
    cb.update_discrete_variables = zun_block_default_update_discrete_variables;
    cb.log_discrete_variables = zun_block_default_log_discrete_variables;
    cb.restore_solver_state_mode = zun_block_default_restore_solver_state_mode;
    return cb;
}

// Turns options->solver into an ops table and leaves all construction to
// zun_new_block_solver_with_ops. The options must not be null, as the kind is read from them
// before anything else.
int zun_new_block_solver(zun_block_solver_t** block_solver_ptr, zun_callbacks_t* cb, zun_log_t* log,
                         zun_block_solver_callbacks_t solver_callbacks, int n,
                         zun_block_solver_options_t* options, void* problem_data) {
    /* The kind arrives from generated code as an int and may be no enumerator: read
     * it as the int it is, since loading it as the enumeration would be undefined. */
    int kind = 0;
    // The memcpy below copies sizeof(int) bytes, so a kind field of another size must stop the
    // build.
    static_assert(sizeof kind == sizeof options->solver, "the kind is stored as an int");
    std::memcpy(&kind, &options->solver, sizeof kind);
    const zun_block_solver_kind_ops_t* ops = zun_block_solver_kind_ops(kind);
    if (ops == nullptr) {
        /* An unknown kind, or one this runtime is built without: refused, so the
         * unit reports it at instantiation instead of failing at the first solve. */
        zun_log_node(log, logError, "UnsupportedBlockSolver",
                     "Block solver kind <solver:%d> requested for <block:%s> is not available "
                     "in this runtime.",
                     kind, label_of(options));
        return 1;
    }
    return zun_new_block_solver_with_ops(block_solver_ptr, cb, log, solver_callbacks, n, options,
                                         problem_data, ops);
}

// Works in stages: check the arguments, allocate, test all allocations together, fill in the
// fields, then let the kind build its state. The caller's pointer is written only after the last
// stage succeeds, so each failure leaves it as it was.
int zun_new_block_solver_with_ops(zun_block_solver_t** block_solver_ptr, zun_callbacks_t* cb,
                                  zun_log_t* log, zun_block_solver_callbacks_t solver_callbacks,
                                  int n, zun_block_solver_options_t* options, void* problem_data,
                                  const zun_block_solver_kind_ops_t* ops) {
    // completed_integrator_step is not tested because its caller handles null. An n of 0 is
    // accepted; only negative sizes are refused.
    if (ops == nullptr || ops->create == nullptr || ops->solve == nullptr ||
        ops->delete_solver == nullptr || solver_callbacks.F == nullptr || n < 0) {
        zun_log_node(log, logError, "UnsupportedBlockSolver",
                     "Block solver for <block:%s> is incomplete: a required operation or the "
                     "residual function is missing.",
                     label_of(options));
        return 1;
    }
    // The zero-filled record makes each pointer null until it is assigned, which release needs
    // when a later allocation fails.
    zun_block_solver_t* bs =
        static_cast<zun_block_solver_t*>(calloc(1, sizeof(zun_block_solver_t)));
    if (bs == nullptr) {
        zun_log_node(log, logError, "MemoryAllocationFailed",
                     "Could not allocate memory for block solver");
        return 1;
    }
    bs->canari = zun_block_solver_canari;
    bs->log = log;
    bs->callbacks = cb;
    // The options are kept by pointer and read again after creation, for example for res_tol and
    // block_profiling. They must outlive the block solver, and so must the label string.
    bs->options = options;
    bs->n = n;
    bs->problem_data = problem_data;
    bs->n_sr = 0;
    bs->label = options->label;

    // A failed call resets the pointer to null, so f_scale is not created, allocated() reports the
    // failure and release skips the context.
    if (SUNContext_Create(nullptr, &bs->sunctx) != 0) bs->sunctx = nullptr;
    bs->x = zeroed<zun_real_t>(n);
    bs->last_accepted_x = zeroed<zun_real_t>(n);
    bs->dx = zeroed<zun_real_t>(n);
    if (bs->sunctx) bs->f_scale = N_VNew_Serial(n, bs->sunctx);
    bs->scale_update_time = -1.0;
    if (n > 0) {
        bs->J = SUNDlsMat_NewDenseMat(n, n);
        if (bs->J) SUNDlsMat_SetToZero(bs->J);
        bs->J_scale = SUNDlsMat_NewDenseMat(n, n);
        if (bs->J_scale) SUNDlsMat_SetToZero(bs->J_scale);
    }
    bs->res = zeroed<zun_real_t>(n);
    bs->dres = zeroed<zun_real_t>(n);
    bs->jac = zeroed<zun_real_t>(n * n);
    // Holds 2n+1 integers, so 7 for n = 3.
    bs->ipiv = zeroed<int>(2 * n + 1);
    bs->init = 1;
    bs->min = zeroed<zun_real_t>(n);
    bs->max = zeroed<zun_real_t>(n);
    bs->nominal = zeroed<zun_real_t>(n);
    // Both residual nominal vectors have one entry more than there are residuals. The loop below
    // sets the first n to 1.0 and leaves the extra one at zero.
    bs->residual_nominal = zeroed<zun_real_t>(n + 1);
    bs->residual_heuristic_nominal = zeroed<zun_real_t>(n + 1);
    bs->initial = zeroed<zun_real_t>(n);
    bs->start_set = zeroed<zun_real_t>(n);
    bs->value_references = zeroed<int>(n);
    bs->message_buffer = nullptr;
    bs->residual_error_indicator = zeroed<int>(n);
    bs->cur_time = 0.0;
    bs->using_max_min_scaling_flag = 0;
    // Copied at creation, so a later change of this option does not reach an existing block
    // solver, unlike the options read through the pointer.
    bs->jacobian_variability = options->jacobian_variability;
    if (!allocated(bs)) {
        release(bs);
        zun_log_node(log, logError, "MemoryAllocationFailed",
                     "Could not allocate memory for block solver");
        return 1;
    }

    // All scale factors start at 1.0, which leaves residuals unscaled until other factors are
    // computed.
    N_VConst_Serial(1.0, bs->f_scale);
    for (int i = 0; i < n; ++i) {
        bs->residual_nominal[i] = 1.0;
        bs->residual_heuristic_nominal[i] = 1.0;
    }

    /* The kind's constructor sees a complete record: callbacks, counters and flags
     * are set before it runs. */
    bs->init = 1;
    bs->at_event = 1;
    bs->nb_calls = bs->nb_iters = bs->nb_jevals = bs->nb_fevals = 0;
    bs->time_spent = 0.0;
    // dF, Jacobian, Jacobian_structure and the change check are taken over as they are and may
    // stay null, so code using them must test first. The three callbacks after them get a default
    // instead and can be called without a test.
    bs->F = solver_callbacks.F;
    bs->dF = solver_callbacks.dF;
    bs->Jacobian = solver_callbacks.Jacobian;
    bs->Jacobian_structure = solver_callbacks.Jacobian_structure;
    bs->check_discrete_variables_change = solver_callbacks.check_discrete_variables_change;
    bs->update_discrete_variables = solver_callbacks.update_discrete_variables
                                        ? solver_callbacks.update_discrete_variables
                                        : zun_block_default_update_discrete_variables;
    bs->log_discrete_variables = solver_callbacks.log_discrete_variables
                                     ? solver_callbacks.log_discrete_variables
                                     : zun_block_default_log_discrete_variables;
    bs->restore_solver_state_mode = solver_callbacks.restore_solver_state_mode
                                        ? solver_callbacks.restore_solver_state_mode
                                        : zun_block_default_restore_solver_state_mode;
    bs->kind_ops = ops;
    bs->solve = ops->solve;
    bs->delete_solver = ops->delete_solver;
    bs->completed_integrator_step = ops->completed_integrator_step;
    // A kind's delete_solver must cope with a state that create left null or half built, because
    // it is also called after create fails. It runs before release, while the record, its vectors
    // and the context still exist.
    if (ops->create(&bs->solver, bs) != 0) {
        ops->delete_solver(bs);
        release(bs);
        zun_log_node(log, logError, "MemoryAllocationFailed",
                     "Could not allocate memory for block solver");
        return 1;
    }
    *block_solver_ptr = bs;
    return 0;
}

void zun_delete_block_solver(zun_block_solver_t** block_solver_ptr, zun_log_t* log) {
    zun_block_solver_t* bs = *block_solver_ptr;
    *block_solver_ptr = nullptr;
    if (bs == nullptr) return;
    if (bs->canari != zun_block_solver_canari) {
        /* Not (or no longer) a block solver: freeing it could free foreign memory or
         * free twice, and its fields (its log among them) are not to be trusted, so it
         * is reported through the caller's log and left alone. */
        if (log != nullptr)
            zun_log_node(log, logError, "AssertionError", "<msg:%s> in <source:%s>",
                         "block_solver->canari == zun_block_solver_canari", "zun/zun_block_solver");
        else
            std::fprintf(stderr,
                         "AssertionError: block_solver->canari == zun_block_solver_canari in "
                         "zun/zun_block_solver\n");
        return;
    }
    bs->canari = 0.0;
    bs->delete_solver(bs);
    release(bs);
}

// The hook is optional, so a kind without one counts as successful.
int zun_block_solver_completed_integrator_step(zun_block_solver_t* block_solver) {
    if (block_solver->completed_integrator_step == nullptr) return 0;
    return block_solver->completed_integrator_step(block_solver);
}

clock_t zun_block_solver_start_clock(zun_block_solver_t* block_solver) {
    return block_solver->options->block_profiling ? clock() : 0;
}

// The option must have the same value at both clock calls. If it were switched on in between,
// start_clock would be 0 and the result would cover the whole clock count. The time is processor
// time in seconds: 250000 ticks at 1000000 per second give 0.25.
double zun_block_solver_elapsed_time(zun_block_solver_t* block_solver, clock_t start_clock) {
    if (!block_solver->options->block_profiling) return 0.0;
    return static_cast<double>(clock() - start_clock) / CLOCKS_PER_SEC;
}

int zun_block_solver_compare_iter_vars(zun_block_solver_t* block_solver, const zun_real_t* x_pre,
                                       const zun_real_t* x_post) {
    // The tolerance has a part relative to x_pre and a part relative to the nominal, which keeps
    // it above zero near x_pre = 0. With res_tol 1e-6, nominal 1 and x_pre 2 the limit is 3e-6: a
    // difference of 2e-6 passes and 4e-6 does not.
    const double tol = block_solver->options->res_tol;
    for (int i = 0; i < block_solver->n; ++i) {
        // The test is written as a negated <= so that a NaN in either iterate counts as a
        // difference; a plain > would let it pass as equal.
        if (!(std::fabs(x_pre[i] - x_post[i]) <=
              tol * std::fabs(x_pre[i]) + tol * block_solver->nominal[i])) {
            return 0;
        }
    }
    return 1;
}

// The callback is asked only when the option is set. It needs no null test, since creation puts in
// the default.
int zun_block_solver_use_save_restore_state_behaviour(zun_block_solver_t* block_solver) {
    return block_solver->options->start_from_last_integrator_step != 0 &&
           block_solver->restore_solver_state_mode(block_solver->problem_data) != 0;
}

// Assigns field by field without clearing the record first, so a field added to the options needs
// its own line here or it stays uninitialised.
void zun_block_solver_init_default_options(zun_block_solver_options_t* bsop) {
    // One static string serves all records that keep the default label, so it must be neither
    // written to nor freed.
    static char empty_label[] = "";
    // Besides its use as a solver option, this is the tolerance for comparing iterates in
    // zun_block_solver_compare_iter_vars.
    bsop->res_tol = 1e-6;
    bsop->min_tol = 1e-12;
    bsop->step_limit_factor = 10.0;
    bsop->regularization_tolerance = -1.0; /* stands for 1/res_tol */
    bsop->max_iter = 100;
    bsop->max_iter_no_jacobian = 10;
    bsop->solver_exit_criterion_mode = zun_exit_criterion_hybrid;
    bsop->enforce_bounds_flag = 1;
    bsop->use_jacobian_equilibration_flag = 0;
    bsop->use_Brent_in_1d_flag = 0;
    bsop->block_jacobian_check = 0;
    bsop->block_jacobian_check_tol = 1e-6;
    bsop->jacobian_update_mode = zun_reuse_jacobian_update_mode;
    bsop->jacobian_calculation_mode = zun_onesided_diffs_jacobian_calculation_mode;
    bsop->residual_equation_scaling_mode = zun_residual_scaling_auto;
    bsop->active_bounds_mode = zun_project_newton_step_active_bounds_mode;
    // The two limits are reciprocal, so scale factors may range equally far above and below 1.
    bsop->max_residual_scaling_factor = 1e10;
    bsop->min_residual_scaling_factor = 1e-10;
    bsop->iteration_variable_scaling_mode = zun_iter_var_scaling_nominal;
    bsop->rescale_each_step_flag = 0;
    bsop->rescale_after_singular_jac_flag = 0;
    bsop->check_jac_cond_flag = 0;
    bsop->brent_ignore_error_flag = 0;
    bsop->experimental_mode = zun_block_solver_experimental_none;
    bsop->events_epsilon = 1e-10;
    bsop->time_events_epsilon = 2.220446049250313e-14; /* 100 times 2^-52 */
    bsop->use_newton_for_brent = 0;
    bsop->active_bounds_threshold = 0.0;
    bsop->use_nominals_as_fallback_in_init = 0;
    bsop->start_from_last_integrator_step = 0;
    // This is the square root of the double machine epsilon 2^-52, the usual relative step for
    // one-sided differences: a smaller step adds rounding error, a larger one truncation error.
    bsop->jacobian_finite_difference_delta = 1.4901161193847656e-08; /* 2^-26 */
    bsop->block_profiling = 0;
    // Creation looks this kind up and refuses the block solver when the runtime has no ops table
    // for it.
    bsop->solver = ZUN_KINSOL_SOLVER;
    bsop->jacobian_variability = ZUN_CONTINUOUS_VARIABILITY;
    bsop->label = empty_label;
}
