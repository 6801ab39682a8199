/* The MINPACK-1 test set through the Newton solver kind. */
#include <cstdio>

#include <gtest/gtest.h>

#include "conformance.h"
#include "nonlinear_test_set_cminpack.h"

namespace nts = nonlinear_test_set;

TEST(KinsolConformance, Table)
{
    int solved[11] = {0};
    for (const nts::test_case& c : nts::cases()) {
        const nts::reference_result j = nts::run_hybrj(c);
        std::printf("%-34s hybrj %d %4d %3d |", nts::case_label(c).c_str(), j.solved(), j.nfev, j.njev);
        for (int mode = 0; mode <= 9; ++mode) {
            zun_block_solver_options_t o;
            zun_block_solver_init_default_options(&o);
            o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
            const conformance_result r = run_conformance_case(c, o, mode >= 8);
            solved[mode] += r.solved();
            std::printf(" %d:%d %4d %3d %8.1e", mode, r.solved(), r.nfev, r.njev, r.norm);
        }
        std::printf("\n");
    }
    for (int mode = 0; mode <= 9; ++mode) std::printf("mode %d solved %d\n", mode, solved[mode]);
}
