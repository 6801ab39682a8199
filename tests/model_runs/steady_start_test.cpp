/* SteadyStart: a steady-state start whose states come out of two initialization
 * blocks (linear for x1, x2; simple Newton for y). The states are the closed-form
 * steady state (Cramer's rule, cube root) and stay there. */
#include <cmath>

#include "block_model_test.h"

namespace {

// One parameter set for the simulation test; name becomes the suffix of the test's name, so it
// must be unique and made of letters, digits and underscores.
struct steady_case {
    const char* name;
    double b1, b2, u, k;
};

/* -a11*x1 + a12*x2 + b1*u = 0 and a21*x1 - a22*x2 + b2*u = 0 with a = (2, 1, 1, 3). */
void steady_state(const steady_case& c, double* x1, double* x2) {
    // With the defaults b1 = 1, b2 = 3, u = 1, det is 5, which gives x1 = (3 + 3)/5 = 1.2 and x2 =
    // (6 + 1)/5 = 1.4.
    const double a11 = 2, a12 = 1, a21 = 1, a22 = 3, det = a11 * a22 - a12 * a21;
    *x1 = (c.b1 * c.u * a22 + a12 * c.b2 * c.u) / det;
    *x2 = (a11 * c.b2 * c.u + a21 * c.b1 * c.u) / det;
}

class SteadyStartSimulation : public ::testing::TestWithParam<steady_case> {};

TEST_P(SteadyStartSimulation, StartsAndStaysInTheSteadyState) {
    const steady_case& c = GetParam();
    // std::to_string keeps six decimals, so a case needing more digits would simulate other values
    // than steady_state uses.
    const simulation s =
        simulate("SteadyStart", {"--set", "b1=" + std::to_string(c.b1), "--set",
                                 "b2=" + std::to_string(c.b2), "--set", "u=" + std::to_string(c.u),
                                 "--set", "k=" + std::to_string(c.k), "--variables", "x1,x2,y"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    double x1, x2;
    steady_state(c, &x1, &x2);
    const auto t = s.column("time"), a = s.column("x1"), b = s.column("x2"), y = s.column("y");
    // One row at the start plus one for each of the 500 default output intervals; an event would
    // add rows and break the count.
    ASSERT_EQ(t.size(), 501u);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(a[i], x1, 1e-12) << t[i];
        EXPECT_NEAR(b[i], x2, 1e-12) << t[i];
        // Looser than for x1 and x2, since y comes from an iteration that stops at a tolerance.
        EXPECT_NEAR(y[i], std::cbrt(c.k), 1e-9) << t[i];
    }
}

INSTANTIATE_TEST_SUITE_P(SteadyStart, SteadyStartSimulation,
                         ::testing::Values(steady_case{"defaults", 1.0, 3.0, 1.0, 8.0},
                                           steady_case{"changed_parameters", -2.0, 0.5, 2.0, 27.0}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SteadyStartTest : BlockModelTest {
    const char* model() const override { return "SteadyStart"; }
};

// Sets no parameters, so the expected states are those of the "defaults" case, in the order x1,
// x2, y.
TEST_F(SteadyStartTest, DerivativesVanishAfterInitialization) {
    initialize();
    double x[3], der[3];
    ASSERT_EQ(lib->fmi2GetContinuousStates(c, x, 3), fmi2OK);
    EXPECT_NEAR(x[0], 1.2, 1e-15);
    EXPECT_NEAR(x[1], 1.4, 1e-15);
    EXPECT_NEAR(x[2], 2.0, 1e-9);
    ASSERT_EQ(lib->fmi2GetDerivatives(c, der, 3), fmi2OK);
    EXPECT_NEAR(der[0], 0.0, 1e-14);
    EXPECT_NEAR(der[1], 0.0, 1e-14);
    EXPECT_NEAR(der[2], 0.0, 1e-8) << "the simple-Newton tolerance";
}

}  // namespace
