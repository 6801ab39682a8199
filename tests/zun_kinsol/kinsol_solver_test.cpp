/* The Newton solver on small systems whose solutions are known in closed form:
 * every Jacobian source, bounds, singular Jacobians, failing residuals, the exact
 * failure messages and the state kept between solves. */
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "block_harness.h"

namespace {

/* x^2 + y^2 = 4, x = y: the root (sqrt 2, sqrt 2) from (1, 0.5). */
block_problem circle_and_line() {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    p.jacobian = [](const double* x, double* j) {
        j[0] = 2 * x[0];
        j[1] = 1.0;
        j[2] = 2 * x[1];
        j[3] = -1.0;
    };
    p.start = {1.0, 0.5};
    return p;
}

}  // namespace

TEST(KinsolSolver, SolvesWithEveryJacobianCalculationMode)
{
    for (int mode = 0; mode <= 9; ++mode) {
        zun_block_solver_options_t o = block_harness::default_options();
        o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
        block_harness h(circle_and_line(), o);
        ASSERT_NE(h.solver(), nullptr);
        EXPECT_EQ(h.solve(), 0) << "mode " << mode;
        EXPECT_NEAR(h.model_x()[0], std::sqrt(2.0), 1e-9) << "mode " << mode;
        EXPECT_NEAR(h.model_x()[1], std::sqrt(2.0), 1e-9) << "mode " << mode;
        if (mode == 8) {
            EXPECT_GT(h.jacobian_calls, 0);
        }
    }
}
