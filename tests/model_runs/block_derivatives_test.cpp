/* BlockDerivatives: directional derivatives through a linear and a nonlinear block,
 * against central differences of fmi2GetDerivatives at the same point, with a regular
 * and a singular linear block (least-squares path), and right after the point was set
 * (the derivative is taken at the new point). The simulation against an RK4
 * integration of the reduced equations. */
#include <algorithm>
#include <array>
#include <cmath>

#include "block_model_test.h"

namespace {

constexpr fmi2ValueReference k = 0, der_s1 = 2, der_s2 = 3, s1 = 4, s2 = 5;

/* k != 1: a = s1 - s2, b = s2, w^3 + w = s1 + s2. */
std::array<double, 2> reduced_rhs(const std::array<double, 2>& s) {
    const double a = s[0] - s[1], b = s[1], target = a + 2.0 * b;
    double w = 0.0;
    for (int i = 0; i < 60; ++i) w -= (w * w * w + w - target) / (3.0 * w * w + 1.0);
    return {-s[0] + w, -2.0 * s[1] + a * b};
}

TEST(BlockDerivativesSimulation, MatchesRK4OfTheReducedEquations) {
    const simulation s = simulate("BlockDerivatives", {"--tolerance", "1e-9", "--output-interval",
                                                       "0.1", "--variables", "s1,s2"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    const auto t = s.column("time"), a = s.column("s1"), b = s.column("s2");
    ASSERT_EQ(t.size(), 21u);
    std::array<double, 2> x = {1.0, 0.5};
    const double h = 1e-3;
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(a[i], x[0], 1e-6) << t[i];
        EXPECT_NEAR(b[i], x[1], 1e-6) << t[i];
        for (int n = 0; n < 100; ++n) {
            const auto k1 = reduced_rhs(x);
            const auto k2 = reduced_rhs({x[0] + h / 2 * k1[0], x[1] + h / 2 * k1[1]});
            const auto k3 = reduced_rhs({x[0] + h / 2 * k2[0], x[1] + h / 2 * k2[1]});
            const auto k4 = reduced_rhs({x[0] + h * k3[0], x[1] + h * k3[1]});
            for (int j = 0; j < 2; ++j) x[j] += h / 6 * (k1[j] + 2 * k2[j] + 2 * k3[j] + k4[j]);
        }
    }
}

struct BlockDerivativesTest : BlockModelTest, ::testing::WithParamInterface<double> {
    const char* model() const override { return "BlockDerivatives"; }
    const double time = 0.3;
    const std::vector<double> point = {0.8, 0.3};

    /* d(der(s1), der(s2)) / d(s_j) by the unit. */
    std::array<double, 2> directional(int j) {
        const fmi2ValueReference unknown[] = {der_s1, der_s2}, known = s1 + j;
        const double seed = 1.0;
        std::array<double, 2> out{};
        EXPECT_EQ(lib->fmi2GetDirectionalDerivative(c, unknown, 2, &known, 1, &seed, out.data()),
                  fmi2OK);
        return out;
    }
    /* The same by central differences of the derivatives around the point. */
    std::array<double, 2> central(int j) {
        const double h = 1e-5;
        std::vector<double> plus = point, minus = point, dp, dm;
        plus[j] += h;
        minus[j] -= h;
        EXPECT_EQ(derivatives_at(time, plus, &dp), fmi2OK);
        EXPECT_EQ(derivatives_at(time, minus, &dm), fmi2OK);
        return {(dp[0] - dm[0]) / (2 * h), (dp[1] - dm[1]) / (2 * h)};
    }
};

void expect_agree(const std::array<double, 2>& derivative, const std::array<double, 2>& reference,
                  const char* what) {
    for (int i = 0; i < 2; ++i)
        EXPECT_NEAR(derivative[i], reference[i], 1e-6 * std::fabs(reference[i]) + 1e-12)
            << what << " entry " << i;
}

TEST_P(BlockDerivativesTest, AgreeWithCentralDifferencesAtANewlySetPoint) {
    initialize({{k, GetParam()}});
    std::vector<double> der;
    ASSERT_EQ(derivatives_at(0.0, {1.0, 0.5}, &der), fmi2OK);
    const std::array<double, 2> at_start = directional(0);
    /* The point changes and the derivative is asked for at once. */
    ASSERT_EQ(lib->fmi2SetTime(c, time), fmi2OK);
    ASSERT_EQ(lib->fmi2SetContinuousStates(c, point.data(), 2), fmi2OK);
    const std::array<double, 2> fresh = directional(0);
    std::array<std::array<double, 2>, 2> reference = {central(0), central(1)};
    expect_agree(fresh, reference[0], "right after the states were set");
    EXPECT_GT(std::fabs(fresh[0] - at_start[0]) + std::fabs(fresh[1] - at_start[1]), 1e-2)
        << "the derivative at the previous point would differ";
    for (int j = 0; j < 2; ++j) {
        ASSERT_EQ(derivatives_at(time, point, &der), fmi2OK);
        expect_agree(directional(j), reference[j], j == 0 ? "seed s1" : "seed s2");
    }
    const bool singular_reported =
        std::count_if(importer.lines.begin(), importer.lines.end(), [](const logged_line& line) {
            return line.message.find(
                       "Singular Jacobian detected for <value "
                       "name=\"dir_block\">linear_ab</value>") != std::string::npos;
        }) > 0;
    EXPECT_EQ(singular_reported, GetParam() == 1.0);
}

/* k = 2: regular linear block; k = 1: singular but consistent (least squares). */
INSTANTIATE_TEST_SUITE_P(BlockDerivatives, BlockDerivativesTest, ::testing::Values(2.0, 1.0),
                         [](const auto& info) {
                             return std::string(info.param == 1.0 ? "singular" : "regular");
                         });

}  // namespace
