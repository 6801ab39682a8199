/* zun_block_residual_solve: the solve entry point of generated code and the
 * discrete side of a block's local event iteration. */
#include "zun_block_residual.h"

int zun_solve_block_residual(zun_block_residual_t* block) {
    zun_t* zun = block->zun;
    zun->block_level += 1;
    block->event_iter = 0;
    const int result = zun_block_solver_solve(block->block_solver, (*zun->z)[zun->offs_t], 0,
                                              static_cast<int>(zun->atInitial));
    zun->block_level -= 1;
    if (block->init) {
        block->init = 0;
        zun_block_solver_completed_integrator_step(block->block_solver);
    }
    block->nb_calls += 1;
    return result;
}

zun_block_solver_status_t zun_block_update_discrete_variables(void* b,
                                                              int* non_reals_changed_flag) {
    (void)b;
    *non_reals_changed_flag = 0;
    return zun_block_solver_status_success;
}

int zun_block_check_discrete_variables_change(void* b, double* x) {
    (void)b;
    (void)x;
    return 1;
}

int zun_block_log_discrete_variables(void* b, zun_log_node_t node) {
    (void)b;
    (void)node;
    return 0;
}

zun_int_t zun_block_check_infinite_loop(zun_block_residual_t* block, zun_real_t* sw, zun_real_t* x,
                                        int iter) {
    (void)block;
    (void)sw;
    (void)x;
    (void)iter;
    return 0;
}

int zun_block_update_pre(zun_block_residual_t* block) {
    (void)block;
    return 0;
}

int zun_block_get_sw_nr_dr(zun_block_residual_t* block, zun_real_t* switches, zun_real_t* non_reals,
                           zun_real_t* discrete_reals, zun_string_t* strings) {
    (void)block;
    (void)switches;
    (void)non_reals;
    (void)discrete_reals;
    (void)strings;
    return 0;
}

int zun_block_set_sw_nr_dr(zun_block_residual_t* block, zun_real_t* switches, zun_real_t* non_reals,
                           zun_real_t* discrete_reals, zun_string_t* strings) {
    (void)block;
    (void)switches;
    (void)non_reals;
    (void)discrete_reals;
    (void)strings;
    return 0;
}
