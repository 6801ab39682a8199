/* SingularLinear: a linear block whose matrix turns singular at t_s. Consistent, the
 * minimum-norm correction keeps the equations satisfied and leaves x1 - x2 where the
 * last regular solve put it; inconsistent, the failure is reported once per solve and
 * fmi2Error reaches the importer only after the retry from the last accepted values
 * has failed too. */
#include <cmath>

#include "block_model_test.h"

namespace {

constexpr fmi2ValueReference q = 2, x1 = 9, x2 = 10;

/* u = V*(1 + t) with V = 1; before t_s = 0.5 the regular solution is x2 = (q - 1)*u/(c - 1)
 * with c - 1 = t_s - t, and x1 = u - x2. */
double u(double t) { return 1.0 + t; }

bool has_line(const std::string& text, const std::string& line) {
    return text.find(line) != std::string::npos;
}

TEST(SingularLinearSimulation, ConsistentSingularBlockKeepsTheEquationsSatisfied) {
    const simulation s =
        simulate("SingularLinear", {"--output-interval", "0.05", "--variables", "x1,x2,y"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    const auto t = s.column("time"), a = s.column("x1"), b = s.column("x2"), y = s.column("y");
    double difference = NAN;
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(a[i] + b[i], u(t[i]), 1e-12) << t[i];
        EXPECT_NEAR(y[i], t[i], 1e-5) << t[i];
        if (t[i] < 0.5) {
            EXPECT_EQ(b[i], 0.0) << t[i];
        } else if (std::isnan(difference)) {
            difference = a[i] - b[i];
        } else {
            EXPECT_NEAR(a[i] - b[i], difference, 1e-12) << t[i];
        }
    }
    EXPECT_FALSE(std::isnan(difference));
    EXPECT_TRUE(has_line(s.result.err,
                         "[fmi2Warning] WARNING SingularLinear:   <SingularJacobian "
                         "category=\"warning\">Singular Jacobian detected for <value "
                         "name=\"block\">singular_block</value> at <value name=\"t\">"))
        << s.result.err;
}

TEST(SingularLinearSimulation, InconsistentSingularBlockStopsTheSimulation) {
    const simulation s = simulate(
        "SingularLinear", {"--output-interval", "0.05", "--set", "q=2", "--variables", "x1,x2"});
    EXPECT_EQ(s.result.exit_status, 1);
    EXPECT_TRUE(has_line(s.result.err, "<UnsolveableLinearSystem category=\"error\">"))
        << s.result.err;
    const auto t = s.column("time"), b = s.column("x2");
    ASSERT_GE(t.size(), 1u);
    for (size_t i = 0; i < t.size(); ++i) {
        ASSERT_LT(t[i], 0.5);
        EXPECT_NEAR(b[i], u(t[i]) / (0.5 - t[i]), 1e-9 * std::fabs(b[i])) << t[i];
    }
}

struct SingularLinearTest : BlockModelTest {
    const char* model() const override { return "SingularLinear"; }
};

TEST_F(SingularLinearTest, InconsistencyIsAnErrorOnlyAfterTheRetryFailed) {
    initialize({{q, 2.0}});
    std::vector<double> der;
    ASSERT_EQ(derivatives_at(0.25, {0.25}, &der), fmi2OK);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    ASSERT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    const size_t from = importer.lines.size();
    EXPECT_EQ(derivatives_at(0.75, {0.75}, &der), fmi2Error);
    const std::string singular =
        "  <SingularJacobian category=\"warning\">Singular Jacobian detected for <value "
        "name=\"block\">singular_block</value> at <value name=\"t\">        "
        "7.5000000000000000E-01</value></SingularJacobian>";
    /* The least-squares residuals of x1 + x2 = u, x1 + x2 = 2u are -u/2 and u/2. From the
     * iterate of t = 0.25, (-3.75, 5), the minimum-norm step (0.6875, 0.6875) gives
     * (-3.0625, 5.6875); the residual scale is 1/5.6875 (largest row entry times the
     * iterate's magnitude), so the scaled norm is 0.875/5.6875. */
    const std::vector<std::string> unsolvable = {
        "  <UnsolveableLinearSystem category=\"error\">Failed to calculate a valid minimum norm "
        "solution to the linear system in <value name=\"block\">singular_block</value> at <value "
        "name=\"t\">        7.5000000000000000E-01</value>",
        "    <vector name=\"residuals\">       -8.7500000000000000E-01,         "
        "8.7500000000000000E-01</vector>",
        "    <vector name=\"scaled_max_norm\">        1.5384615384615385E-01</vector>",
        "    <vector name=\"tolerance\">        1.0000000000000000E-10</vector>",
        "  </UnsolveableLinearSystem>"};
    std::vector<std::string> expected = {singular};
    expected.insert(expected.end(), unsolvable.begin(), unsolvable.end());
    expected.push_back(
        "<Warning category=\"warning\">Evaluating the derivatives failed at <value name=\"t\">   "
        "     7.5000000000000000E-01</value>, retrying with restored values.</Warning>");
    expected.push_back(singular);
    expected.insert(expected.end(), unsolvable.begin(), unsolvable.end());
    expected.push_back(
        "<Error category=\"error\">Evaluating the derivatives failed at <value name=\"t\">        "
        "7.5000000000000000E-01</value></Error>");
    EXPECT_EQ(messages_since(from), expected);

    /* Back before t_s the block is regular again. */
    ASSERT_EQ(derivatives_at(0.3, {0.3}, &der), fmi2OK);
    EXPECT_NEAR(real(x2), u(0.3) / 0.2, 1e-12);
    EXPECT_NEAR(real(x1) + real(x2), u(0.3), 1e-12);
}

}  // namespace
