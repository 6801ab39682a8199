/* fake_kind: solver kinds for tests, plugged into block solvers through their ops
 * tables as a real kind is. fake_newton_ops: Newton's method with a forward-
 * difference Jacobian and the illegal-value checks, enough for small test blocks;
 * fake_scripted_ops: runs the test's fake_kind().solve. Both count their calls. */
#ifndef FAKE_KIND_H
#define FAKE_KIND_H

#include <functional>

#include "zun_block_solver.h"

struct fake_kind_state {
    int created = 0, deleted = 0, solves = 0, steps = 0;
    /* Result of the next creations (0 accepts). */
    int create_result = 0;
    /* Result of the completed-step hook. */
    int step_result = 0;
    /* The scripted kind's solve. */
    std::function<int(zun_block_solver_t*)> solve;
};

fake_kind_state& fake_kind();
void fake_kind_reset();

extern const zun_block_solver_kind_ops_t fake_newton_ops;
extern const zun_block_solver_kind_ops_t fake_scripted_ops;

#endif
