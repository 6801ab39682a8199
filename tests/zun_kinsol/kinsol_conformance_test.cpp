/* The MINPACK-1 test set (55 cases of the hybrd driver) through the Newton solver
 * kind with the default options and each Jacobian calculation mode, judged as the
 * test set judges: ||F||_2 <= 1e-8 at the iterate the model holds afterwards. The
 * reference is cminpack's hybrj on the same problems in the same run. */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "conformance.h"
#include "nonlinear_test_set_cminpack.h"

namespace nts = nonlinear_test_set;

namespace {

/* Cases hybrj solves that the damped Newton method with its line search does not
 * solve from the standard start with the default options (measured; KINSOL's line
 * search stalls in these valleys or at their singular points). */
const std::set<std::string> newton_hard = {
    "Wood n=4 x10",          "Wood n=4 x100",          "Chebyquad n=5 x10",
    "Chebyquad n=5 x100",    "Chebyquad n=6 x10",      "Chebyquad n=6 x100",
    "Chebyquad n=7 x10",     "Brown almost-linear n=10 x1", "Brown almost-linear n=10 x100",
    "trigonometric n=10 x10", "trigonometric n=10 x100", "variably dimensioned n=10 x100",
    "Watson n=6 x10",        "Chebyquad n=9 x1"};

zun_block_solver_options_t options_with_mode(int mode) {
    zun_block_solver_options_t o;
    zun_block_solver_init_default_options(&o);
    o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
    return o;
}

}  // namespace

/* Every case hybrj solves, apart from the measured hard ones, is solved with the
 * default options (one-sided differences). */
TEST(KinsolConformance, SolvesTheCasesHybrjSolves)
{
    int solved = 0;
    for (const nts::test_case& c : nts::cases()) {
        const std::string label = nts::case_label(c);
        const conformance_result r = run_conformance_case(c, options_with_mode(0), false);
        solved += r.solved();
        if (nts::run_hybrj(c).solved() && newton_hard.count(label) == 0) {
            EXPECT_TRUE(r.solved()) << label << " norm " << r.norm << " flag " << r.flag;
        }
    }
    EXPECT_GE(solved, 40);
}

/* Every calculation mode solves the large majority of the table. */
TEST(KinsolConformance, EveryJacobianCalculationModeSolvesTheTable)
{
    for (int mode = 0; mode <= 9; ++mode) {
        int solved = 0;
        for (const nts::test_case& c : nts::cases()) {
            const conformance_result r = run_conformance_case(c, options_with_mode(mode), mode >= 8);
            solved += r.solved();
        }
        EXPECT_GE(solved, 38) << "mode " << mode;
    }
}
