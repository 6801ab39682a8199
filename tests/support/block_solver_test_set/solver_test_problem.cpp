/* solver_test_problem: the block function adapter of the solver tests. */
#include "solver_test_problem.h"

#include <algorithm>
#include <cfloat>

namespace {

// Serves a solver_test_problem to a block solver through C callbacks that get the problem back as
// an opaque data pointer. make resets model_x to the start values and registers block_F, adding
// the derivative and pattern callbacks only when the problem supplies those functions. Both
// storing and residual calls write model_x, so it ends up holding the last point passed in by
// either, while residual_points records only the residual calls made through block_F. The solver
// keeps using the problem's address, so the problem must stay alive while solves run.
int block_F(void* data, zun_real_t* x, zun_real_t* res, int mode) {
    auto* p = static_cast<solver_test_problem*>(data);
    const int n = p->n();
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            std::copy(p->model_x.begin(), p->model_x.end(), x);
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            std::copy(x, x + n, p->model_x.begin());
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            std::copy(x, x + n, p->model_x.begin());
            p->residual_points.emplace_back(x, x + n);
            return p->residual(x, res);
        case ZUN_BLOCK_NOMINAL_VALUES:
            std::copy(p->nominal.begin(), p->nominal.end(), x);
            return 0;
        case ZUN_BLOCK_MIN_VALUES:
            std::copy(p->min.begin(), p->min.end(), x);
            return 0;
        case ZUN_BLOCK_MAX_VALUES:
            std::copy(p->max.begin(), p->max.end(), x);
            return 0;
        case ZUN_BLOCK_START_VALUES:
            std::copy(p->start.begin(), p->start.end(), x);
            return 0;
        case ZUN_BLOCK_IV_VREFS:
            for (int i = 0; i < n; ++i) x[i] = i;
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            std::fill(x, x + n, 1.0);
            return 0;
        default:
            /* Residual nominals and the rest: nothing declared. */
            return 0;
    }
}

// Computes dres = J * dx from the full Jacobian, stored by column: with n = 2, the entry in row 0,
// column 1 is jac[2]. The matrix starts zeroed, so jacobian may fill in just the non-zeros. The
// residual evaluated at the end is not added to residual_points and leaves model_x alone.
int block_dF(void* data, zun_real_t* x, zun_real_t* dx, zun_real_t* res, zun_real_t* dres,
             int mode) {
    auto* p = static_cast<solver_test_problem*>(data);
    (void)mode;
    const int n = p->n();
    p->dir_der_calls += 1;
    std::vector<double> jac(static_cast<size_t>(n) * n);
    p->jacobian(x, jac.data());
    for (int i = 0; i < n; ++i) {
        dres[i] = 0.0;
        for (int j = 0; j < n; ++j) dres[i] += jac[i + static_cast<size_t>(j) * n] * dx[j];
    }
    return p->residual(x, res);
}

/* The block's Jacobian callback: only the dependency pattern is declared. */
int block_J(void* data, zun_real_t* x, zun_real_t** jac, int mode) {
    (void)x;
    auto* p = static_cast<solver_test_problem*>(data);
    // Requests for actual Jacobian values are refused with -1; only the pattern is served.
    if (mode != ZUN_BLOCK_JACOBIAN_DEPENDENCY) return -1;
    p->pattern(jac);
    return 0;
}

}  // namespace

std::vector<std::string> nodes_named(const std::vector<std::string>& messages,
                                     const std::string& type) {
    std::vector<std::string> out;
    for (const auto& m : messages) {
        // Searching backwards from position 0 can match only at the start. It is a prefix test, so
        // type "Solve" also accepts a message starting with "<Solver".
        if (m.rfind("<" + type, 0) == 0) out.push_back(m);
    }
    return out;
}

solver_test_problem::solver_test_problem(int n)
    : start(n, 0.0), nominal(n, 1.0), min(n, -DBL_MAX), max(n, DBL_MAX), model_x(n, 0.0) {}

block_solver_fixture_on::block_solver_fixture_on(runtime_instance& h) : host(h) {
    zun_block_solver_init_default_options(&options);
}

block_solver_fixture_on::~block_solver_fixture_on() { zun_delete_block_solver(&solver); }

bool block_solver_fixture_on::make(solver_test_problem& problem, zun_block_solver_kind_t kind) {
    // Overwrites any kind a test put into options by hand; edits to other fields, apart from the
    // label, survive.
    options.solver = kind;
    options.label = label;
    zun_block_solver_callbacks_t cb = zun_block_solver_default_callbacks();
    cb.F = block_F;
    if (problem.jacobian) cb.dF = block_dF;
    if (problem.pattern) cb.Jacobian = block_J;
    // A problem reused after an earlier solve would otherwise still hold that solve's last point.
    problem.model_x = problem.start;
    return zun_new_block_solver(&solver, &host.zun->zun_callbacks, host.zun->log, cb, problem.n(),
                                &options, &problem) == 0;
}

int block_solver_fixture_on::solve(double t, int at_event) {
    return zun_block_solver_solve(solver, t, at_event, solver->init);
}

// The base holding inst comes first in the base list, so inst exists before the reference to it is
// bound and is destroyed only after the solver.
block_solver_fixture::block_solver_fixture() : block_solver_fixture_on(inst) {
    if (inst.built) inst.zun->zun_callbacks.log_options.log_level = 4;
}
