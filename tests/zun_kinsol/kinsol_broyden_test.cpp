/* The Broyden update of the Newton solver's Jacobian between evaluations: after each
 * update the Jacobian maps the last step onto the change of the residual (the secant
 * condition), so a solve started with one Jacobian converges on updates alone. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"
#include "kinsol_log_lines.h"

/* 2 x0 + x1 = 4, x0 + 3 x1 = 7 (root (1, 2)) with a Jacobian callback that returns a
 * fixed, 20 % wrong matrix. Reusing it, Newton converges only linearly and ends
 * within the tolerance, not on the root. Broyden's method on a linear system ends on
 * the root within 2n steps (Gay's theorem), with the one Jacobian of the start and
 * at most 2n - 1 updates. */
TEST(KinsolBroyden, EndsOnTheRootOfALinearSystemWithinTwoNSteps) {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = 2 * x[0] + x[1] - 4.0;
        f[1] = x[0] + 3 * x[1] - 7.0;
        return 0;
    };
    p.jacobian = [](const double*, double* j) {
        j[0] = 2.5;
        j[1] = 1.4;
        j[2] = 0.6;
        j[3] = 3.3;
    };
    p.start = {0.0, 0.0};
    const std::string update = "<BroydenJacobianUpdate><value name=\"block\">\"block 1\"</value>";
    struct row {
        const char* name;
        zun_block_solver_jacobian_update_mode_t mode;
        int min_updates, max_updates;
        double error; /* allowed distance from the root */
    };
    const row rows[] = {
        {"reuse", zun_reuse_jacobian_update_mode, 0, 0, 1e-6},
        {"Broyden", zun_broyden_jacobian_update_mode, 1, 2 * p.n - 1, 1e-13},
    };
    for (const row& r : rows) {
        zun_block_solver_options_t o = block_harness::default_options();
        o.jacobian_update_mode = r.mode;
        o.jacobian_calculation_mode = zun_calculate_externally_jacobian_calculation_mode;
        block_harness h(p, o, 4);
        EXPECT_EQ(h.solve(), 0) << r.name;
        EXPECT_NEAR(h.model_x()[0], 1.0, r.error) << r.name;
        EXPECT_NEAR(h.model_x()[1], 2.0, r.error) << r.name;
        EXPECT_GE(count_lines(h.lines, update), r.min_updates) << r.name;
        EXPECT_LE(count_lines(h.lines, update), r.max_updates) << r.name;
        if (r.mode == zun_broyden_jacobian_update_mode) {
            EXPECT_EQ(h.jacobian_calls, 1) << r.name;
        }
    }
}
