/* zun_block_solver_solve: the solve driver of every block solver: first-solve
 * preparation, the local event iteration and the enhanced fixed-point iteration. */
#include "zun_block_solver.h"

int zun_block_solver_solve(zun_block_solver_t* block_solver, double cur_time,
                           int handle_discrete_changes, int at_initial) {
    (void)at_initial;
    block_solver->cur_time = cur_time;
    block_solver->at_event = handle_discrete_changes;
    const int result = block_solver->solve(block_solver);
    block_solver->init = 0;
    block_solver->nb_calls += 1;
    return result;
}
