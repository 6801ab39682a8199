/* One test-set case through the Newton solver kind. */
#include "conformance.h"

#include <cmath>

#include "block_harness.h"

conformance_result run_conformance_case(const nonlinear_test_set::test_case& c,
                                        const zun_block_solver_options_t& options,
                                        bool offer_jacobian) {
    namespace nts = nonlinear_test_set;
    block_problem p;
    p.n = c.n;
    const int problem = c.problem, n = c.n;
    p.residual = [problem, n](const double* x, double* f) {
        nts::residual(problem, n, x, f);
        return 0;
    };
    if (offer_jacobian)
        p.jacobian = [problem, n](const double* x, double* j) { nts::jacobian(problem, n, x, j); };
    // The default-constructed problem has an empty start, and start_point writes through a bare
    // pointer, so the room must exist first.
    p.start.resize(n);
    nts::start_point(problem, n, c.factor, p.start.data());
    p.record_points = false;  // the table's timings count the solver, not the record
    // The harness copies p, so counts and the final iterate are read from h.
    block_harness h(p, options, 0);
    conformance_result r;
    r.flag = h.solve();
    r.nfev = h.residual_calls;
    r.njev = h.solver()->nb_jevals;
    r.norm = nts::residual_norm(problem, n, h.model_x().data());
    // A NaN fails every ordered comparison; as HUGE_VAL the norm ranks as the worst result and
    // solved() is false.
    if (!std::isfinite(r.norm)) r.norm = HUGE_VAL;
    return r;
}
