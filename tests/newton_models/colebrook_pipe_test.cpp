/* ColebrookPipe through fmi2sim: the friction factor at every output instant within
 * 1e-10 of an exact solve of Colebrook-White written here (bisection to the last
 * bit), within 2% of Haaland's explicit formula, and the pressure drop that follows. */
#include <cmath>
#include <string>
#include <vector>

#include "block_model_test.h"

namespace {

const double D = 0.1, roughness = 4.5e-5, L = 200.0, rho = 998.0;

double colebrook(double f, double re) {
    return 1.0 / std::sqrt(f) + 2.0 * std::log10(roughness / (3.7 * D) + 2.51 / (re * std::sqrt(f)));
}

double colebrook_exact(double re) {
    double lo = 1e-4, hi = 1.0;  // residual > 0 at lo, < 0 at hi
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        (colebrook(mid, re) > 0 ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double haaland(double re) {
    const double a = -1.8 * std::log10(std::pow(roughness / (D * 3.7), 1.11) + 6.9 / re);
    return 1.0 / (a * a);
}

}  // namespace

TEST(ColebrookPipeSimulation, FrictionFactorMatchesAnExactSolveAndHaaland) {
    const simulation sim = simulate("ColebrookPipe", {"--stop-time",
                                      "10", "--output-interval", "0.25", "--variables", "f,Re,dp"});
    const sim_result& r = sim.result;
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table& t = sim.table;
    const auto f = t.values("f"), re = t.values("Re"), dp = t.values("dp");
    ASSERT_EQ(f.size(), 41u);
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_NEAR(f[i], colebrook_exact(re[i]), 1e-10) << "Re " << re[i];
        EXPECT_NEAR(f[i] / haaland(re[i]), 1.0, 0.02) << "Re " << re[i];
        const double v = re[i] * 1e-3 / (rho * D);
        EXPECT_NEAR(dp[i], f[i] * L / D * rho * v * v / 2.0, 1e-9 * dp[i]);
    }
}
