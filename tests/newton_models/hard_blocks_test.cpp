/* HardBlocks through fmi2sim: blocks that start at a singular Jacobian, have their
 * root on an active bound, and step into a region where the residual is NaN all
 * reach their closed-form roots at every output instant, with the regularization
 * and illegal-value warnings on the way; the state against a reference integration. */
#include <cmath>
#include <string>
#include <vector>

#include "reference_integration.h"
#include "block_model_test.h"

namespace {

double g(double t) { return 2.0 + 0.5 * std::sin(t); }
double dsdt(double t, double s) { return 1.0 + 1.0 + g(t) * g(t) - s; }

}  // namespace

TEST(HardBlocksSimulation, HardPathsReachTheClosedFormRoots) {
    const simulation sim = simulate("HardBlocks", {"--stop-time", "3.5",
                                      "--output-interval", "0.25", "--tolerance", "1e-9",
                                      "--variables", "x,a,u,s,w"});
    const sim_result& r = sim.result;
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.err.find("<Regularization category=\"warning\">Singular Jacobian detected when "
                         "factorizing in linear solver. Will try to regularize the equations in "
                         "<value name=\"block\">singular_block</value>"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("<IllegalResidualOutput category=\"warning\">The output is illegal in "
                         "<value name=\"block\">nan_block</value>"),
              std::string::npos)
        << r.err;
    const csv_table& tab = sim.table;
    const auto t = tab.values("time"), x = tab.values("x"), a = tab.values("a"),
               u = tab.values("u"), s = tab.values("s"), w = tab.values("w");
    ASSERT_EQ(t.size(), 15u);
    double sref = 0.0, tref = 0.0;
    const double step = 0.001;
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(x[i], 1.0, 1e-9) << t[i];
        EXPECT_NEAR(a[i], 1.0, 1e-9) << t[i];
        EXPECT_LE(a[i], 1.0) << t[i];
        EXPECT_NEAR(u[i], g(t[i]) * g(t[i]), 1e-8) << t[i];
        EXPECT_NEAR(w[i], std::sqrt(4.0 - t[i]), 1e-8) << t[i];
        rk4_until(dsdt, &tref, &sref, t[i], step);
        EXPECT_NEAR(s[i], sref, 1e-6) << t[i];
    }
}

/* Past time 4 the last block has no root: the simulation stops with the solver's
 * messages, the runtime's retry from the restored values, and fmi2Error. */
TEST(HardBlocksSimulation, UnsolvableBlockEndsWithAnErrorAfterTheRetry) {
    const simulation sim = simulate("HardBlocks", {"--stop-time", "5",
                                      "--output-interval", "0.25", "--variables", "w"});
    const sim_result& r = sim.result;
    EXPECT_EQ(r.exit_status, 1);
    const std::string error = "[fmi2Error] ERROR HardBlocks:       <Error category=\"error\">Could not "
                              "converge after re-scaling equations in <value "
                              "name=\"block\">noroot_block</value></Error>";
    const size_t first = r.err.find(error);
    ASSERT_NE(first, std::string::npos) << r.err;
    const size_t retry = r.err.find("retrying with restored values.</Warning>", first);
    ASSERT_NE(retry, std::string::npos) << r.err;
    EXPECT_NE(r.err.find(error, retry), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("fmi2sim: fmi2GetDerivatives returned fmi2Error at t = 4."), std::string::npos)
        << r.err;
    const csv_table& tab = sim.table;
    const auto t = tab.values("time"), w = tab.values("w");
    ASSERT_GE(t.size(), 15u);  // the rows written before the failure are complete and right
    for (size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(w[i], std::sqrt(4.0 - t[i]), 1e-8) << t[i];
}
