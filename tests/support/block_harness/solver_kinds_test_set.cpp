/* solver_kinds_test_set: a test-set case as an equation block for any solver kind. */
#include "solver_kinds_test_set.h"

#include <cmath>

#include "zun_realtime_solver.h"

namespace {

double norm2(int problem, const std::vector<double>& x) {
    return nonlinear_test_set::residual_norm(problem, static_cast<int>(x.size()), x.data());
}

}  // namespace

const char* kind_name(zun_block_solver_kind_t kind) {
    switch (kind) {
        case ZUN_SIMPLE_NEWTON_SOLVER:
            return "simple Newton";
        case ZUN_KINSOL_SOLVER:
            return "Newton";
        case ZUN_LINEAR_SOLVER:
            return "linear";
        case ZUN_MINPACK_SOLVER:
            return "Powell";
        case ZUN_REALTIME_SOLVER:
            return "real-time";
    }
    return "";
}

solver_kind_runner::solver_kind_runner() {
    if (inst.built) inst.zun->zun_callbacks.log_options.log_level = 0;
}

kind_result solver_kind_runner::run(
    zun_block_solver_kind_t kind, const nonlinear_test_set::test_case& c,
    const std::function<void(zun_block_solver_options_t&)>& configure, bool offer_derivative) {
    kind_result r;
    // Returning before available is set makes solved() false whatever the other fields hold.
    if (!inst.built || zun_block_solver_kind_ops(kind) == nullptr) return r;
    r.available = true;
    const int problem = c.problem;
    const int n = c.n;
    block_problem p(n);
    nonlinear_test_set::start_point(problem, n, c.factor, p.start.data());
    p.residual = [problem, n](const double* x, double* f) {
        nonlinear_test_set::residual(problem, n, x, f);
        return 0;
    };
    if (offer_derivative) {
        p.jacobian = [problem, n](const double* x, double* jac) {
            nonlinear_test_set::jacobian(problem, n, x, jac);
        };
    }
    // Declared after p, so the fixture and its solver are destroyed before the problem they point
    // to.
    block_solver_fixture_on fixture(inst);
    // An empty function is skipped. make() sets the solver kind and the label afterwards, so
    // changes to those two do not last.
    if (configure) configure(fixture.options);
    if (!fixture.make(p, kind)) {
        // A refused creation keeps available true and norm at 0.0; the non-zero rc is what stops
        // it from counting as solved.
        r.rc = -99;
        return r;
    }
    inst.clear_log();
    r.rc = fixture.solve();
    r.norm = norm2(problem, p.model_x);
    // Relies on record_points being on by default; discrete updates are not among these points.
    r.fevals = static_cast<int>(p.residual_points.size());
    // n directional derivatives make one Jacobian: 20 calls with n = 10 count as 2, and an
    // incomplete set is dropped by the integer division.
    r.jevals = n > 0 ? p.dir_der_calls / n : 0;
    r.finite = true;
    for (double v : p.model_x) r.finite = r.finite && std::isfinite(v);
    r.iterations = fixture.solver->nb_iters;
    r.converged = r.rc == 0;
    // The cast to the real-time record is valid for this kind only. Here rc == 0 is not enough for
    // converged: the non-convergence count must be zero too.
    if (kind == ZUN_REALTIME_SOLVER) {
        const auto* s = static_cast<const zun_realtime_solver_t*>(fixture.solver->solver);
        r.iterations = s->nbr_iterations;
        r.converged = r.rc == 0 && s->nbr_non_convergence == 0;
    }
    inst.clear_log();
    return r;
}
