/* zun_block_residual: registration and deletion of equation blocks, the adapters
 * that call the generated block functions inside a trap for the block solver, and
 * the completed-step hook. */
#include "zun_block_residual.h"

#include <cstdlib>
#include <cstring>

#include "zun_global.h"

namespace {

// Builds and destroys equation-block records and connects the generated block functions to the
// block solver. Registration checks the target slot, then the constructor fills a zeroed record,
// allocates its arrays, lends the instance's shared options to the solver being created, and
// publishes the record only when that succeeds. While solving, the solver hands the record back as
// an untyped pointer, and the adapters recover the instance from it and run the generated function
// inside a trap. Deletion releases the solver first, then the arrays and the record.
template <class T>
T* zeroed(long n) {
    // A count of zero or less still requests one element, so an empty array normally gets a real
    // pointer that can be freed like the others.
    return static_cast<T*>(std::calloc(n > 0 ? static_cast<size_t>(n) : 1, sizeof(T)));
}

// A null label is copied as an empty string. The result is null when memory runs out; otherwise
// the caller owns it and releases it with free.
zun_string_t copy_label(const char* label) {
    const char* text = label ? label : "";
    const size_t len = std::strlen(text);
    zun_string_t copy = static_cast<zun_string_t>(std::malloc(len + 1));
    if (copy) std::memcpy(copy, text, len + 1);
    return copy;
}

// The count must be the one the array was created with, since each element is freed before the
// array itself. A null array is ignored.
void free_strings(zun_string_t* s, long n) {
    if (!s) return;
    for (long i = 0; i < n; ++i) free(s[i]);
    free(s);
}

// Shared by both registration functions, which differ just in the block array and count they pass.
// A refused index is logged and returns -1 without touching the array.
int add_block(zun_t* zun, zun_block_residual_t** blocks, int n_blocks, int solver,
              zun_block_residual_func_t F, zun_block_dir_der_func_t dF, zun_block_jacobian_func_t J,
              zun_block_jacobian_structure_func_t J_structure, int n, int n_sr, int n_dr, int n_nr,
              int n_dinr, int n_nrt, int n_str, int n_sw, int n_disw, int jacobian_variability,
              int index, const char* label) {
    // Valid indices run from 0 to n_blocks - 1: with three blocks, index 2 is accepted and 3 is
    // refused. A missing array is refused the same way.
    if (blocks == nullptr || index < 0 || index >= n_blocks) {
        /* The generated sizes and the registration disagree: storing would write
         * outside the block array. */
        zun_log_node(zun->log, logError, "InvalidBlockIndex",
                     "Cannot register <block:%s> at <index:%d>: the model has <n_blocks:%d> "
                     "blocks of this kind.",
                     label ? label : "", index, n_blocks);
        return -1;
    }
    // Overwriting an occupied slot would lose the pointer to the earlier record, and with it the
    // means to free it.
    if (blocks[index] != nullptr) {
        zun_log_node(zun->log, logError, "InvalidBlockIndex",
                     "Cannot register <block:%s> at <index:%d>: the slot is taken.",
                     label ? label : "", index);
        return -1;
    }
    // The constructor receives the address of the slot and writes it as its last step, so a
    // failure leaves the slot null.
    return zun_new_block_residual(&blocks[index], zun, solver, F, dF, J, J_structure, n, n_sr, n_dr,
                                  n_nr, n_dinr, n_nrt, n_str, n_sw, n_disw, jacobian_variability,
                                  index, label);
}

}  // namespace

int zun_dae_add_equation_block(zun_t* zun, zun_block_residual_func_t F, zun_block_dir_der_func_t dF,
                               zun_block_jacobian_func_t J,
                               zun_block_jacobian_structure_func_t J_structure, int n, int n_sr,
                               int n_dr, int n_nr, int n_dinr, int n_nrt, int n_str, int n_sw,
                               int n_disw, int jacobian_variability, int attribute_variability,
                               int solver, int index, const char* label, int parent_index) {
    (void)attribute_variability;
    (void)parent_index;
    // The array and n_dae_blocks must already be set up in the instance, because add_block checks
    // the index against them.
    return add_block(zun, zun->dae_block_residuals, zun->n_dae_blocks, solver, F, dF, J,
                     J_structure, n, n_sr, n_dr, n_nr, n_dinr, n_nrt, n_str, n_sw, n_disw,
                     jacobian_variability, index, label);
}

int zun_dae_init_add_equation_block(zun_t* zun, zun_block_residual_func_t F,
                                    zun_block_dir_der_func_t dF, zun_block_jacobian_func_t J,
                                    zun_block_jacobian_structure_func_t J_structure, int n,
                                    int n_sr, int n_dr, int n_nr, int n_dinr, int n_nrt, int n_str,
                                    int n_sw, int n_disw, int jacobian_variability,
                                    int attribute_variability, int solver, int index,
                                    const char* label, int parent_index) {
    (void)attribute_variability;
    (void)parent_index;
    // Initialization blocks have their own array and count, so the same index can be used here and
    // in the DAE array without a clash.
    return add_block(zun, zun->dae_init_block_residuals, zun->n_dae_init_blocks, solver, F, dF, J,
                     J_structure, n, n_sr, n_dr, n_nr, n_dinr, n_nrt, n_str, n_sw, n_disw,
                     jacobian_variability, index, label);
}

// Passes a null ops table, which makes the constructor below create the solver through
// zun_new_block_solver, from the kind stored in the options.
int zun_new_block_residual(zun_block_residual_t** block, zun_t* zun, int solver,
                           zun_block_residual_func_t F, zun_block_dir_der_func_t dF,
                           zun_block_jacobian_func_t J,
                           zun_block_jacobian_structure_func_t J_structure, int n, int n_sr,
                           int n_dr, int n_nr, int n_dinr, int n_nrt, int n_str, int n_sw,
                           int n_disw, int jacobian_variability, int index, const char* label) {
    return zun_new_block_residual_with_ops(block, zun, solver, F, dF, J, J_structure, n, n_sr, n_dr,
                                           n_nr, n_dinr, n_nrt, n_str, n_sw, n_disw,
                                           jacobian_variability, index, label, nullptr);
}

// Works in order: check the arguments, allocate and fill the record, prepare options and
// callbacks, create the solver, then store the record through block. Every failure return comes
// before that store, so the caller's pointer is unchanged on -1.
int zun_new_block_residual_with_ops(zun_block_residual_t** block, zun_t* zun, int solver,
                                    zun_block_residual_func_t F, zun_block_dir_der_func_t dF,
                                    zun_block_jacobian_func_t J,
                                    zun_block_jacobian_structure_func_t J_structure, int n,
                                    int n_sr, int n_dr, int n_nr, int n_dinr, int n_nrt,
                                    int n_str, int n_sw, int n_disw, int jacobian_variability,
                                    int index, const char* label,
                                    const zun_block_solver_kind_ops_t* ops) {
    // F is mandatory, while dF, J and J_structure may be null. Zero sizes are accepted, since
    // zeroed copes with empty arrays.
    if (F == nullptr || n < 0 || n_sr < 0 || n_dr < 0 || n_nr < 0 || n_dinr < 0 || n_str < 0 ||
        n_sw < 0 || n_disw < 0) {
        zun_log_node(zun->log, logError, "InvalidBlock",
                     "Cannot register <block:%s>: no block function or a negative size.",
                     label ? label : "");
        return -1;
    }
    // The zero fill matters beyond the assignments below: fields not set here, such as event_iter
    // and at_event, start at zero.
    zun_block_residual_t* b =
        static_cast<zun_block_residual_t*>(std::calloc(1, sizeof(zun_block_residual_t)));
    if (b == nullptr) {
        zun_log_node(zun->log, logError, "MemoryAllocationFailed",
                     "Could not allocate memory for <block:%s>", label ? label : "");
        return -1;
    }
    b->F = F;
    b->dF = dF;
    b->J = J;
    b->J_structure = J_structure;
    b->n = n;
    b->zun = zun;
    b->jacobian_variability = jacobian_variability;
    b->n_sr = n_sr;
    b->n_dr = n_dr;
    b->n_nr = n_nr;
    b->n_nrt = n_nrt;
    b->n_str = n_str;
    b->n_sw = n_sw;
    b->n_direct_nr = n_dinr;
    b->n_direct_sw = n_disw;
    // Starts at zero, although bool_direct_index below gets room for n_dinr entries.
    b->n_direct_bool = 0;
    b->index = index;
    // Points into the instance, so all blocks of an instance share one options record and the
    // instance must outlive its blocks.
    b->options = &zun->options.block_solver_options;
    b->label = copy_label(label);

    // Each history holds this many rows of one block vector. With 32 rows and n = 3, x_old has 96
    // reals.
    const long rows = ZUN_BLOCK_HISTORY_ROWS;
    b->x = zeroed<zun_real_t>(n);
    b->dx = zeroed<zun_real_t>(n);
    b->dv = zeroed<zun_real_t>(n);
    b->res = zeroed<zun_real_t>(n);
    b->dres = zeroed<zun_real_t>(n);
    // The cast precedes the multiplication, so the product is formed in long rather than int.
    b->jac = zeroed<zun_real_t>(static_cast<long>(n) * n);
    b->fac = zeroed<zun_real_t>(static_cast<long>(n) * n);
    // Room for 2n + 1 integers: 7 for n = 3.
    b->ipiv = zeroed<int>(2L * n + 1);
    b->dgelss_rwork = zeroed<zun_real_t>(10L * n);
    // Records the length of dgelss_rwork in reals, so the two must change together: both are 30
    // for n = 3.
    b->dgelss_iwork = 10 * n;
    b->min = zeroed<zun_real_t>(n);
    b->max = zeroed<zun_real_t>(n);
    b->nominal = zeroed<zun_real_t>(n);
    b->initial = zeroed<zun_real_t>(n);
    b->value_references = zeroed<int>(n);
    b->work_ivs = zeroed<zun_real_t>(n);
    b->x_old = zeroed<zun_real_t>(rows * n);
    b->sw_old = zeroed<zun_real_t>(rows * n_sw);
    b->nr_old = zeroed<zun_real_t>(rows * n_nr);
    b->dr_old = zeroed<zun_real_t>(rows * n_dr);
    // Filled with strings rather than zero bytes. Deletion recomputes the same rows * n_str count
    // to free them.
    b->str_old = zun_create_strings(static_cast<size_t>(rows * n_str));
    b->sw_index = zeroed<zun_int_t>(n_sw);
    b->sr_vref = zeroed<zun_int_t>(n_sr);
    b->sw_direct_index = zeroed<zun_int_t>(n_disw);
    b->nr_index = zeroed<zun_int_t>(n_nr);
    b->nr_pre_index = zeroed<zun_int_t>(n_nr);
    b->nr_direct_index = zeroed<zun_int_t>(n_dinr);
    b->bool_direct_index = zeroed<zun_int_t>(n_dinr);
    b->str_index = zeroed<zun_int_t>(n_str);
    b->str_pre_index = zeroed<zun_int_t>(n_str);
    b->nr_vref = zeroed<zun_int_t>(n_nr);
    b->str_vref = zeroed<zun_int_t>(n_str);
    b->dr_index = zeroed<zun_int_t>(n_dr);
    b->dr_pre_index = zeroed<zun_int_t>(n_dr);
    b->dr_vref = zeroed<zun_int_t>(n_dr);
    b->discrete_nominals = zeroed<zun_real_t>(n_dr);
    b->work_switches = zeroed<zun_real_t>(n_sw);
    b->work_non_reals = zeroed<zun_real_t>(n_nr);
    b->work_discrete_reals = zeroed<zun_real_t>(n_dr);
    b->work_strings = zun_create_strings(static_cast<size_t>(n_str));
    // The buffer grows with the block: n = 3 gives 3500 characters.
    b->message_buffer = zeroed<char>(500L * n + 2000);
    // Sized by the instance's whole variable vector rather than the block, so n_z must have its
    // final value before blocks are registered.
    b->z_snapshot = zeroed<zun_real_t>(zun->n_z);
    // While this is non-zero, zun_block_restore_solver_state_mode answers 0 whatever the
    // instance's setting.
    b->init = 1;

    /* The per-block fields of the shared options record: the block solver copies
     * label and jacobian_variability at its creation. */
    zun_block_solver_options_t* options = b->options;
    options->label = const_cast<zun_string_t>(label ? label : "");
    // Because the record is shared, the kind and variability written here stay until another
    // registration replaces them. They describe the latest block, not a particular one.
    options->solver = static_cast<zun_block_solver_kind_t>(solver);
    options->jacobian_variability =
        static_cast<zun_block_solver_jac_variability_t>(jacobian_variability);

    zun_block_solver_callbacks_t callbacks = zun_block_solver_default_callbacks();
    callbacks.F = zun_block_residual;
    // The adapters call their generated function without a null test, so an optional one is
    // offered to the solver just when the block supplies it. The same holds for the two Jacobian
    // callbacks.
    callbacks.dF = dF ? zun_block_dir_der : nullptr;
    callbacks.Jacobian = J ? zun_block_jacobian : nullptr;
    callbacks.Jacobian_structure = J_structure ? zun_block_jacobian_structure : nullptr;
    callbacks.check_discrete_variables_change = zun_block_check_discrete_variables_change;
    callbacks.update_discrete_variables = zun_block_update_discrete_variables;
    callbacks.log_discrete_variables = zun_block_log_discrete_variables;
    callbacks.restore_solver_state_mode = zun_block_restore_solver_state_mode;

    /* The block solver's label is the record's own copy, which lives as long as it;
     * the shared options record keeps the caller's pointer. */
    options->label = b->label ? b->label : options->label;
    // The record b is passed as the problem data, which the adapters later cast back. It must
    // therefore stay at the same address for the solver's lifetime.
    const int created =
        ops ? zun_new_block_solver_with_ops(&b->block_solver, &zun->zun_callbacks, zun->log,
                                            callbacks, n, options, b, ops)
            : zun_new_block_solver(&b->block_solver, &zun->zun_callbacks, zun->log, callbacks, n,
                                   options, b);
    // Puts the caller's pointer back before the failure branch can free b->label; otherwise the
    // shared options would point to released memory.
    options->label = const_cast<zun_string_t>(label ? label : "");
    if (created != 0) {
        /* Refused kind or no memory, already reported: a block without a solver
         * must not be kept, its first solve would have nothing to run. */
        zun_delete_block_residual(b);
        return -1;
    }
    // Set after creation because n_sr is not among the creation arguments.
    b->block_solver->n_sr = n_sr;
    // The choice follows solver even when an ops table was given: the linear kind uses the
    // coefficient matrix, and any other kind builds its columns from dF.
    b->evaluate_jacobian = solver == ZUN_LINEAR_SOLVER ? zun_linear_solver_evaluate_jacobian
                                                       : zun_kinsol_solver_evaluate_jacobian;
    *block = b;
    return 0;
}

int zun_delete_block_residual(zun_block_residual_t* b) {
    if (b == nullptr) return 0;
    zun_delete_block_solver(&b->block_solver, b->zun != nullptr ? b->zun->log : nullptr);
    const long rows = ZUN_BLOCK_HISTORY_ROWS;
    free(b->x);
    free(b->dx);
    free(b->dv);
    free(b->res);
    free(b->dres);
    free(b->label);
    free(b->sw_old);
    free(b->nr_old);
    free(b->dr_old);
    free_strings(b->str_old, rows * b->n_str);
    free(b->x_old);
    free(b->sw_index);
    free(b->sr_vref);
    free(b->sw_direct_index);
    free(b->nr_index);
    free(b->nr_pre_index);
    free(b->nr_direct_index);
    free(b->bool_direct_index);
    free(b->str_index);
    free(b->str_pre_index);
    free(b->nr_vref);
    free(b->str_vref);
    free(b->dr_index);
    free(b->dr_pre_index);
    free(b->dr_vref);
    free(b->jac);
    free(b->fac);
    free(b->dgelss_rwork);
    free(b->ipiv);
    free(b->min);
    free(b->max);
    free(b->nominal);
    free(b->discrete_nominals);
    free(b->message_buffer);
    free(b->initial);
    free(b->value_references);
    free(b->work_switches);
    free(b->work_non_reals);
    free(b->work_discrete_reals);
    free_strings(b->work_strings, b->n_str);
    free(b->work_ivs);
    free(b->z_snapshot);
    free(b);
    return 0;
}

// A missing record or solver counts as nothing to do and gives 0, so callers may pass empty slots.
int zun_block_residual_completed_integrator_step(zun_block_residual_t* block) {
    if (block == nullptr || block->block_solver == nullptr) return 0;
    return zun_block_solver_completed_integrator_step(block->block_solver);
}

/* --- Adapters: the generated functions inside a trap, -1 when an error unwound. --- */

int zun_block_residual(void* b, zun_real_t* x, zun_real_t* residual, int mode) {
    zun_block_residual_t* block = static_cast<zun_block_residual_t*>(b);
    zun_t* zun = block->zun;
    // The generated function expects the instance, not the record, hence the unwrapping. Its own
    // return value passes through when no error unwinds.
    return zun_try(zun, [&] { return block->F(zun, x, residual, mode); });
}

// The solver calls this just for blocks registered with J, because the callback is left null
// otherwise.
int zun_block_jacobian(void* b, zun_real_t* x, zun_real_t** jac, int mode) {
    zun_block_residual_t* block = static_cast<zun_block_residual_t*>(b);
    zun_t* zun = block->zun;
    return zun_try(zun, [&] { return block->J(zun, x, jac, mode); });
}

// Like the Jacobian adapter, but the entries are integers describing structure rather than reals.
int zun_block_jacobian_structure(void* b, zun_real_t* x, zun_int_t** jac, int mode) {
    zun_block_residual_t* block = static_cast<zun_block_residual_t*>(b);
    zun_t* zun = block->zun;
    return zun_try(zun, [&] { return block->J_structure(zun, x, jac, mode); });
}

// Swaps the instance's derivative pointer for the duration of the call and swaps it back
// afterwards. x, dx, residual and dRes go to dF unchanged.
int zun_block_dir_der(void* b, zun_real_t* x, zun_real_t* dx, zun_real_t* residual,
                      zun_real_t* dRes, int mode) {
    zun_block_residual_t* block = static_cast<zun_block_residual_t*>(b);
    zun_t* zun = block->zun;
    /* The block's derivative runs on a seed buffer of its own, so the seeds and
     * results of the derivative the importer asked for stay untouched. */
    zun_real_t* const remembered = *zun->dz;
    // The buffer is picked by the current dz_active_index, which this function reads but does not
    // advance.
    zun_real_t* const seeds = zun->dz_active_variables_buf[zun->dz_active_index];
    *zun->dz = seeds;
    zun->dz_active_variables[0] = seeds;
    // Clears all n_v entries, so seeds left from an earlier call cannot add to this derivative.
    std::memset(seeds, 0, static_cast<size_t>(zun->n_v) * sizeof(zun_real_t));
    // The trap turns an unwinding error into a result, so the restoring lines below run after a
    // failure too. Returning straight from here would leave the instance on the block's buffer.
    const int result = zun_try(zun, [&] { return block->dF(zun, x, dx, residual, dRes, mode); });
    // Sets the entry again in case dF changed it.
    zun->dz_active_variables[0] = seeds;
    *zun->dz = remembered;
    return result;
}

// Gives 1 when the instance asks for restoring and the block is past its initial state. With the
// setting on, init = 1 gives 0 and init = 0 gives 1.
int zun_block_restore_solver_state_mode(void* b) {
    zun_block_residual_t* block = static_cast<zun_block_residual_t*>(b);
    return block->zun->save_restore_solver_state_mode != 0 && block->init == 0;
}
