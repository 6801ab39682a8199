/* NewtonBlocks: small nonlinear blocks solved by simple Newton. The circle-line
 * intersection and the state it drives against their closed forms; a block whose
 * root disappears and one whose difference Jacobian turns exactly singular end the
 * simulation with an error instead of a wrong value, and the instance recovers where
 * the blocks are solvable again. */
#include <cmath>

#include "block_model_test.h"

namespace {

constexpr fmi2ValueReference w0 = 3, w_rate = 4, x1 = 9, x2 = 10, y = 11, w = 12;

/* r = 1 + 0.5*sin(t); with m = 1, x1 = x2 = r/sqrt(2); der(z) = sqrt(2)*r - z, z(0) = 0. */
double radius(double t) { return 1.0 + 0.5 * std::sin(t); }
double z_exact(double t) {
    const double K = std::sqrt(2.0), c = 0.5 * std::sqrt(2.0);
    return K * (1.0 - std::exp(-t)) + c / 2.0 * (std::sin(t) - std::cos(t) + std::exp(-t));
}

TEST(NewtonBlocksSimulation, SolvableBlocksMatchTheirClosedForms) {
    const simulation s = simulate("NewtonBlocks", {"--tolerance", "1e-9", "--output-interval",
                                                   "0.05", "--variables", "x1,x2,y,w,z"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    const auto t = s.column("time"), a = s.column("x1"), b = s.column("x2");
    const auto yv = s.column("y"), wv = s.column("w"), z = s.column("z");
    ASSERT_EQ(t.size(), 21u);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(a[i], radius(t[i]) / std::sqrt(2.0), 1e-8) << t[i];
        EXPECT_NEAR(b[i], a[i], 1e-8) << t[i];
        EXPECT_NEAR(yv[i], 2.0, 1e-8) << t[i];
        EXPECT_NEAR(wv[i], 0.5, 1e-12) << t[i];
        EXPECT_NEAR(z[i], z_exact(t[i]), 1e-6) << t[i];
    }
}

struct failing_run {
    const char* name;
    std::vector<std::string> set;
    const char* column;
    double (*exact)(double t);
};

class NewtonBlocksFailureTest : public ::testing::TestWithParam<failing_run> {};

TEST_P(NewtonBlocksFailureTest, StopsWithAnErrorOnceTheBlockIsUnsolvable) {
    std::vector<std::string> args = {"--stop-time", "2",           "--output-interval",
                                     "0.05",        "--variables", "y,w"};
    for (const std::string& setting : GetParam().set) args.insert(args.end(), {"--set", setting});
    const simulation s = simulate("NewtonBlocks", args);
    EXPECT_EQ(s.result.exit_status, 1);
    EXPECT_NE(s.result.err.find("Evaluating the derivatives failed at"), std::string::npos)
        << s.result.err;
    const auto t = s.column("time"), v = s.column(GetParam().column);
    ASSERT_GE(t.size(), 10u);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_LT(t[i], 1.0 + 1e-6);
        if (t[i] < 0.9) {
            EXPECT_NEAR(v[i], GetParam().exact(t[i]), 1e-6) << t[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    NewtonBlocks, NewtonBlocksFailureTest,
    ::testing::Values(
        /* y^2 + p = 0 with p = t - 1: y = sqrt(1 - t), no root after t = 1 */
        failing_run{"root_disappears",
                    {"p0=-1", "p_rate=1"},
                    "y",
                    [](double t) { return std::sqrt(1.0 - t); }},
        /* clamp(w) = t: w = t, difference Jacobian 0 once w > 1 */
        failing_run{"singular_jacobian", {"w0=0", "w_rate=1"}, "w", [](double t) { return t; }}),
    [](const auto& info) { return std::string(info.param.name); });

struct NewtonBlocksTest : BlockModelTest {
    const char* model() const override { return "NewtonBlocks"; }
};

TEST_F(NewtonBlocksTest, SingularDifferenceJacobianFailsTheEvaluationAndTheInstanceRecovers) {
    initialize({{w0, 0.0}, {w_rate, 1.0}});
    std::vector<double> der;
    ASSERT_EQ(derivatives_at(0.5, {0.0}, &der), fmi2OK);
    EXPECT_NEAR(real(w), 0.5, 1e-12);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    ASSERT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    const size_t from = importer.lines.size();
    EXPECT_EQ(derivatives_at(1.5, {0.0}, &der), fmi2Error);
    EXPECT_EQ(messages_since(from),
              (std::vector<std::string>{
                  "<Warning category=\"warning\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        1.5000000000000000E+00</value>, retrying with restored "
                  "values.</Warning>",
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        1.5000000000000000E+00</value></Error>"}));
    ASSERT_EQ(derivatives_at(0.75, {0.0}, &der), fmi2OK);
    EXPECT_NEAR(real(w), 0.75, 1e-12);
    EXPECT_NEAR(real(x1), radius(0.75) / std::sqrt(2.0), 1e-8);
    EXPECT_NEAR(real(x2), radius(0.75) / std::sqrt(2.0), 1e-8);
    EXPECT_NEAR(real(y), 2.0, 1e-8);
}

}  // namespace
