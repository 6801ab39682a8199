/* The Brent method on one-variable blocks with closed-form roots. */
#include <cfloat>
#include <cmath>

#include <gtest/gtest.h>

#include "block_harness.h"

TEST(BrentSolver, FindsTheCubeRootOfTwo)
{
    block_problem p;
    p.n = 1;
    p.residual = [](const double* x, double* f) {
        f[0] = x[0] * x[0] * x[0] - 2.0;
        return 0;
    };
    p.start = {1.0};
    zun_block_solver_options_t o = block_harness::default_options();
    o.use_Brent_in_1d_flag = 1;
    block_harness h(p, o);
    EXPECT_EQ(h.solve(), 0);
    EXPECT_NEAR(h.model_x()[0], std::cbrt(2.0), 1e-14);
}
