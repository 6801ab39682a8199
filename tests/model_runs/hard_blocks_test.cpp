/* HardBlocks through fmi2sim with each source of the Jacobian: every row against the
 * closed-form roots (a[2] = p^(1/3), a[1] = 5 - 2 a[2]; b[1] = 0 on its bound,
 * b[2] = q; c[1] = w^2, c[2] = 2 w^2), the state against the integral of p^(1/3) by
 * Simpson's rule, and the reports of the hard paths at the first solve. Through the FMI
 * functions, with w_mean = 0.5: w = 0.5 + sin(2 pi t / 10) is negative for t in
 * (5.83, 9.17) and sqrt(c[1]) = w has no root there; the Newton solver fails there, after
 * the retry, and the instance solves again where the root exists. */
#include <gtest/gtest.h>

#include <cmath>

#include "failing_block_unit.h"
#include "sim_process.h"

namespace {

constexpr double two_pi = 6.283185307179586, period = 10.0;

/* Value references of the unit. */
constexpr fmi2ValueReference w_mean = 4, c1 = 55, c2 = 56, y = 47;

double wave(double t) { return std::sin(two_pi * t / period); }
double p_of(double t) { return 8.0 + 4.0 * wave(t); }
double q_of(double t) { return 1.0 + 0.5 * wave(t); }
double w_of(double t) { return 2.0 + 1.0 * wave(t); }

/* y(t) = integral of p^(1/3) from 0, Simpson's rule with 2000 panels per second. */
double y_of(double t) {
    const int n = 2 * static_cast<int>(std::lround(1000.0 * t));
    if (n == 0) return 0.0;
    const double h = t / n;
    double sum = std::cbrt(p_of(0.0)) + std::cbrt(p_of(t));
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4.0 : 2.0) * std::cbrt(p_of(i * h));
    return sum * h / 3.0;
}

struct jacobian_case {
    const char* name;
    const char* mode; /* _nle_jacobian_calculation_mode */
};

class HardBlocks : public ::testing::TestWithParam<jacobian_case> {};

TEST_P(HardBlocks, EveryRowHoldsTheClosedFormRoots) {
    scratch_dir dir;
    const std::string csv = dir.file("hard.csv");
    const sim_result r = run_fmi2sim(
        {built_fmu("HardBlocks"), "--stop-time", "20", "--output-interval", "0.1", "--tolerance",
         "1e-8", "--variables", "p,q,w,a[1],a[2],b[1],b[2],c[1],c[2],y", "--set",
         std::string("_nle_jacobian_calculation_mode=") + GetParam().mode, "--output", csv},
        dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    ASSERT_EQ(t.rows.size(), 201u);
    for (const auto& row : t.rows) {
        const double time = row[0], p = p_of(time), q = q_of(time), w = w_of(time);
        EXPECT_NEAR(row[1], p, 1e-13);
        EXPECT_NEAR(row[2], q, 1e-14);
        EXPECT_NEAR(row[3], w, 1e-14);
        EXPECT_NEAR(row[4], 5.0 - 2.0 * std::cbrt(p), 1e-9) << "a[1] at t = " << time;
        EXPECT_NEAR(row[5], std::cbrt(p), 1e-9) << "a[2] at t = " << time;
        EXPECT_GE(row[6], 0.0) << "b[1] below its bound at t = " << time;
        EXPECT_LE(row[6], 1e-12) << "b[1] at t = " << time;
        EXPECT_NEAR(row[7], q, 1e-9) << "b[2] at t = " << time;
        EXPECT_NEAR(row[8], w * w, 1e-8) << "c[1] at t = " << time;
        EXPECT_NEAR(row[9], 2.0 * w * w, 2e-8) << "c[2] at t = " << time;
        EXPECT_NEAR(row[10], y_of(time), 1e-6 * (1.0 + time)) << "y at t = " << time;
    }
}

INSTANTIATE_TEST_SUITE_P(JacobianSources, HardBlocks,
                         ::testing::Values(jacobian_case{"OwnJacobian", "8"},
                                           jacobian_case{"ForwardDifferences", "0"},
                                           jacobian_case{"CentralDifferences", "1"},
                                           jacobian_case{"CompressedDifferences", "9"}),
                         [](const ::testing::TestParamInfo<jacobian_case>& info) {
                             return info.param.name;
                         });

/* The lines of text contains `expected` as consecutive lines. */
bool contains_lines(const std::vector<std::string>& text,
                    const std::vector<std::string>& expected) {
    for (size_t i = 0; i + expected.size() <= text.size(); ++i) {
        size_t j = 0;
        while (j < expected.size() && text[i + j] == expected[j]) ++j;
        if (j == expected.size()) return true;
    }
    return false;
}

/* At the first solve, from the start points: the exactly singular Jacobian of
 * "singular" is regularized, and the first full Newton step of "domain" lands at
 * c = (100 - 2 * 10 * (10 - 2), 2 * that) = (-60, -120), where the residual is not a
 * number: reported, and KINSOL retries with a shorter step. */
TEST(HardBlocksReports, FirstSolveTakesTheRegularizedAndTheShortenedSteps) {
    scratch_dir dir;
    const sim_result r =
        run_fmi2sim({built_fmu("HardBlocks"), "--stop-time", "1", "--output", "out.csv"}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::vector<std::string> err = split_lines(r.err);
    const std::string w = "[fmi2Warning] WARNING HardBlocks: ";
    EXPECT_TRUE(contains_lines(
        err,
        {w + "  <Regularization category=\"warning\">Singular Jacobian detected when factorizing "
             "in linear solver. Will try to regularize the equations in <value "
             "name=\"block\">singular</value>",
         w + "    <vector name=\"ivs\">        0.0000000000000000E+00,         "
             "0.0000000000000000E+00</vector>",
         w + "  </Regularization>"}))
        << r.err;
    EXPECT_TRUE(contains_lines(
        err, {w + "  <RangeError category=\"warning\"><value name=\"exp\">\"sqrt(c[1])\"</value>, "
                  "<value name=\"val\">\"-6.00000000000000E+01\"</value></RangeError>",
              w + "  <IllegalResidualOutput category=\"warning\">The output is illegal in <value "
                  "name=\"block\">domain</value>",
              w + "    <vector name=\"NaNResidualIndices\" flags=\"residual_index\">0</vector>",
              w + "    <vector name=\"illegal_ivs\">       -6.0000000000000000E+01,        "
                  "-1.2000000000000000E+02</vector>"}))
        << r.err;
    /* No error: the hard paths end in solutions. */
    EXPECT_EQ(r.err.find("[fmi2Error]"), std::string::npos) << r.err;
}

struct HardBlocksUnit : FailingBlockUnit {
    void SetUp() override { start("HardBlocks", w_mean, 0.5, 1, 1.0); }
};


TEST_F(HardBlocksUnit, ABlockWithoutRootFailsAfterTheRetryAndTheInstanceSolvesAgain) {
    const size_t from = importer.lines.size();
    ASSERT_EQ(lib->fmi2SetTime(c, 7.5), fmi2OK); /* w = -0.5 */
    double der = 0.0;
    EXPECT_EQ(lib->fmi2GetDerivatives(c, &der, 1), fmi2Error);
    /* One solve: KINSOL's line search gives up next to the edge of the domain, the
     * rescaled retry gives up too. */
    const std::vector<std::string> kinsol_error = {
        "  <KinsolError category=\"error\">Error occured in <value "
        "name=\"function\">KINSol</value> at <value name=\"t\">        "
        "7.5000000000000000E+00</value> when solving <value name=\"block\">domain</value>",
        "    <value name=\"msg\">\"The line search algorithm was unable to find an iterate "
        "sufficiently distinct from the current iterate.\"</value>",
        "    <value name=\"functionL2Norm\">x</value>, <value name=\"scaledStepLength\">x</value>, "
        "<value name=\"tolerance\">        1.0000000000000000E-10</value>",
        "  </KinsolError>"};
    std::vector<std::string> solve = kinsol_error;
    solve.push_back(
        "  <NonConverge category=\"warning\">The equations with initial scaling didn't converge "
        "to a solution in <value name=\"block\">domain</value></NonConverge>");
    solve.insert(solve.end(), kinsol_error.begin(), kinsol_error.end());
    solve.push_back(
        "  <Error category=\"error\">Could not converge after re-scaling equations in <value "
        "name=\"block\">domain</value></Error>");
    /* The derivative read: the solve, the retry from the last accepted values, the
     * same solve again, the error. */
    std::vector<std::string> expected = solve;
    expected.push_back(
        "<Warning category=\"warning\">Evaluating the derivatives failed at <value "
        "name=\"t\">        7.5000000000000000E+00</value>, retrying with restored "
        "values.</Warning>");
    expected.insert(expected.end(), solve.begin(), solve.end());
    expected.push_back(
        "<Error category=\"error\">Evaluating the derivatives failed at <value name=\"t\">    "
        "    7.5000000000000000E+00</value></Error>");
    EXPECT_EQ(messages_since(from), expected);
    EXPECT_EQ(importer.lines.back().status, fmi2Error);

    /* A new point where the root exists: solved without a report, and the instance
     * goes on. */
    const size_t after = importer.lines.size();
    ASSERT_EQ(lib->fmi2SetTime(c, 2.5), fmi2OK); /* w = 1.5 */
    EXPECT_EQ(lib->fmi2GetDerivatives(c, &der, 1), fmi2OK);
    EXPECT_EQ(messages_since(after), std::vector<std::string>{});
    double v[2] = {0.0, 0.0};
    const fmi2ValueReference vr[2] = {c1, c2};
    ASSERT_EQ(lib->fmi2GetReal(c, vr, 2, v), fmi2OK);
    EXPECT_NEAR(v[0], 2.25, 1e-9);
    EXPECT_NEAR(v[1], 4.5, 2e-9);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    EXPECT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    EXPECT_EQ(lib->fmi2Terminate(c), fmi2OK);
}

/* The failure leaves the instance as it was at the last accepted step: the state
 * integral and the block's variables read back unchanged, and the failing point fails
 * the same way again. */
TEST_F(HardBlocksUnit, AFailedPointChangesNothingAndFailsAgain) {
    const fmi2ValueReference vr[3] = {c1, c2, y};
    double before[3], after[3];
    ASSERT_EQ(lib->fmi2GetReal(c, vr, 3, before), fmi2OK);
    ASSERT_EQ(lib->fmi2SetTime(c, 7.5), fmi2OK);
    double der = 0.0;
    EXPECT_EQ(lib->fmi2GetDerivatives(c, &der, 1), fmi2Error);
    const size_t first = importer.lines.size();
    EXPECT_EQ(lib->fmi2GetDerivatives(c, &der, 1), fmi2Error);
    EXPECT_GT(importer.lines.size(), first);
    ASSERT_EQ(lib->fmi2SetTime(c, 1.0), fmi2OK);
    ASSERT_EQ(lib->fmi2GetReal(c, vr, 3, after), fmi2OK);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(after[i], before[i]) << i;
}


}  // namespace
