/* block_problem: the callbacks that connect a block solver to a block_problem. */
#include "block_problem.h"

namespace {

block_problem* problem(void* p) { return static_cast<block_problem*>(p); }

// The mode decides which arrays carry data and in which direction: x is output when the variables
// are read and input when they are stored or evaluated. A non-zero return reports failure to the
// solver.
int problem_F(void* pd, zun_real_t* x, zun_real_t* residual, int mode) {
    block_problem* p = problem(pd);
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            if (p->read_failure != 0) return p->read_failure;
            for (int i = 0; i < p->n; ++i) x[i] = p->model_x[i];
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            for (int i = 0; i < p->n; ++i) p->model_x[i] = x[i];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            ++p->residual_calls;
            // The call is already counted here, so a failed evaluation shows up in residual_calls
            // but leaves model_x and enforce_bounds_seen unchanged.
            if (p->fail_residual) return -1;
            if (p->options) p->enforce_bounds_seen.push_back(p->options->enforce_bounds_flag);
            for (int i = 0; i < p->n; ++i) p->model_x[i] = x[i];
            p->residual(x, residual);
            return 0;
        case ZUN_BLOCK_LINEAR_MATRIX:
            ++p->matrix_requests;
            if (p->fail_matrix) return -1;
            // The matrix travels in the residual array, column by column: with n = 2, entry 2 is
            // row 0 of column 1.
            for (size_t i = 0; i < p->A.size(); ++i) residual[i] = p->A[i];
            return 0;
        case ZUN_BLOCK_NOMINAL_VALUES:
            // With no declared nominals the loop does nothing and x keeps what the caller put
            // there.
            for (size_t i = 0; i < p->nominals.size(); ++i) x[i] = p->nominals[i];
            return 0;
        case ZUN_BLOCK_START_VALUES:
            for (int i = 0; i < p->n; ++i) x[i] = 0.0;
            return 0;
        case ZUN_BLOCK_IV_VREFS:
            for (int i = 0; i < p->n; ++i) x[i] = i;
            return 0;
        default: /* nothing declared: prefilled arrays stay */
            return 0;
    }
}

int problem_check(void* pd, double* x) { return problem(pd)->check(x); }

}  // namespace

zun_block_solver_t* BlockSolverTest::make(block_problem& p, zun_block_solver_kind_t kind,
                                          zun_block_solver_jac_variability_t variability) {
    zun_block_solver_callbacks_t callbacks = zun_block_solver_default_callbacks();
    callbacks.F = problem_F;
    // Installed only when set, because calling an empty std::function throws.
    if (p.check) callbacks.check_discrete_variables_change = problem_check;
    options.solver = kind;
    options.jacobian_variability = variability;
    p.options = &options;
    zun_block_solver_t* s = nullptr;
    EXPECT_EQ(zun_new_block_solver(&s, &instance.zun->zun_callbacks, instance.zun->log, callbacks,
                                   p.n, &options, &p),
              0);
    if (s == nullptr) return nullptr;
    // Done after creation, so it replaces whatever nominal values the new solver holds.
    for (int i = 0; i < p.n; ++i) s->nominal[i] = 1.0;
    solvers.push_back(s);
    return s;
}
