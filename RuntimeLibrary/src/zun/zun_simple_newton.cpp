/* zun_simple_newton: the minimal Newton method of the block solvers. A NaN residual
 * norm compares false against any bound, so convergence is tested as "finite and
 * small": a non-finite norm or iterate ends the solve as a failure instead of being
 * taken for a solution. */
#include "zun_simple_newton.h"

#include <cstring>

#include "zun_linear_algebra.h"

namespace {

const double newton_tolerance = 1e-8;
const double fd_increment = 1e-4;
const int max_steps = 101;

enum class exit_test { converged, go_on, failed };

exit_test test(const zun_block_solver_t* block) {
    int n = block->n, inc = 1;
    const double norm = n > 0 ? dnrm2_(&n, block->res, &inc) : 0.0;
    for (int i = 0; i < n; ++i)
        if (block->x[i] - block->x[i] != 0.0) return exit_test::failed;
    if (norm - norm != 0.0) return exit_test::failed;
    return norm < newton_tolerance ? exit_test::converged : exit_test::go_on;
}

int residuals(zun_block_solver_t* block) {
    return block->F(block->problem_data, block->x, block->res, ZUN_BLOCK_RESIDUALS);
}

}  // namespace

int zun_simple_newton_jac(zun_block_solver_t* block) {
    const int n = block->n;
    for (int i = 0; i < n; ++i)
        std::memcpy(block->jac + static_cast<size_t>(i) * n, block->res, sizeof(double) * n);
    for (int i = 0; i < n; ++i) {
        double* column = block->jac + static_cast<size_t>(i) * n;
        const double x_i = block->x[i];
        block->x[i] = x_i + fd_increment;
        const int failed = residuals(block);
        block->x[i] = x_i;
        if (failed != 0) return -1;
        for (int k = 0; k < n; ++k) column[k] = (block->res[k] - column[k]) / fd_increment;
    }
    return 0;
}

int zun_simple_newton_solve(zun_block_solver_t* block) {
    const int n = block->n;
    /* An evaluation that failed leaves no residual to judge: the solve fails. */
    if (block->F(block->problem_data, block->x, block->res, ZUN_BLOCK_READ_IVS) != 0) return -1;
    if (residuals(block) != 0) return -1;
    exit_test state = test(block);
    for (int step = 0; step < max_steps && state == exit_test::go_on; ++step) {
        if (zun_simple_newton_jac(block) != 0) return -1;
        if (residuals(block) != 0) return -1;
        int ld = n, nrhs = 1, info = 0;
        dgesv_(&ld, &nrhs, block->jac, &ld, block->ipiv, block->res, &ld, &info);
        /* An exactly singular Jacobian gives no Newton step (the routine leaves the
         * residual in place of one). */
        if (info != 0) return -1;
        for (int i = 0; i < n; ++i) block->x[i] -= block->res[i];
        if (residuals(block) != 0) return -1;
        state = test(block);
    }
    return state == exit_test::converged ? 0 : -1;
}

void zun_simple_newton_delete(zun_block_solver_t* block) { (void)block; }

namespace {

/* No state of its own. */
int create_simple_newton(void** solver, zun_block_solver_t* block) {
    (void)block;
    *solver = nullptr;
    return 0;
}

}  // namespace

const zun_block_solver_kind_ops_t zun_simple_newton_solver_ops = {
    "simple Newton", create_simple_newton, zun_simple_newton_solve, zun_simple_newton_delete,
    nullptr};
