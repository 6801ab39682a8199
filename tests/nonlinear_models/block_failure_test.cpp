/* Blocks that cannot converge, through the FMI functions of the units:
 * - HardBlocks with w_mean = 0.5: w = 0.5 + sin(2 pi t / 10) is negative for t in
 *   (5.83, 9.17) and sqrt(c[1]) = w has no root there (the Newton solver);
 * - ColebrookPipe with Q_amp = 0.01499: around t = 2700 the flow falls to 1e-5 m3/s,
 *   Re to about 130, and the Colebrook root leaves the declared range [0.005, 0.1] of
 *   the friction factor (the Brent method).
 * The derivative read reports the solver's failure, retries once from the last
 * accepted values, fails again and returns fmi2Error; the instance then solves at a
 * point where the root exists. */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "test_importer.h"

namespace {

constexpr fmi2ValueReference w_mean = 4, c1 = 55, c2 = 56, y = 47;
constexpr fmi2ValueReference Q_amp = 7, Re = 54, f = 55;

/* An instance of a unit with one parameter changed, initialized at t = 0, in
 * continuous-time mode with one accepted step at t_step. */
struct FailingBlockUnit : ::testing::Test {
    static fmu_library& library(const char* unit) {
        static fmu_library hard_blocks("HardBlocks"), colebrook_pipe("ColebrookPipe");
        return std::string(unit) == "HardBlocks" ? hard_blocks : colebrook_pipe;
    }
    fmu_library* lib = nullptr;
    test_importer importer;
    fmi2Component c = nullptr;
    size_t nx = 0;

    void start(const char* unit, fmi2ValueReference parameter, double value, size_t states,
               double t_step) {
        lib = &library(unit);
        nx = states;
        c = instantiate(*lib, importer);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(lib->fmi2SetReal(c, &parameter, 1, &value), fmi2OK);
        ASSERT_EQ(lib->fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(lib->fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(lib->fmi2ExitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        do {
            ASSERT_EQ(lib->fmi2NewDiscreteStates(c, &info), fmi2OK);
        } while (info.newDiscreteStatesNeeded);
        ASSERT_EQ(lib->fmi2EnterContinuousTimeMode(c), fmi2OK);
        ASSERT_EQ(lib->fmi2SetTime(c, t_step), fmi2OK);
        std::vector<double> der(nx);
        ASSERT_EQ(lib->fmi2GetDerivatives(c, der.data(), nx), fmi2OK);
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        ASSERT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    }
    void TearDown() override {
        if (c != nullptr) lib->fmi2FreeInstance(c);
    }
    fmi2Status derivatives_at(double t) {
        std::vector<double> der(nx);
        EXPECT_EQ(lib->fmi2SetTime(c, t), fmi2OK);
        return lib->fmi2GetDerivatives(c, der.data(), nx);
    }
    /* The captured messages from line `from` on, without the reports of the iterates
     * the solver tried ("RangeError" of the checked square root and
     * "IllegalResidualOutput" with its vectors): those follow KINSOL's own path; nor
     * the runtime's header line, which comes with the first line shown. In
     * the norm line of a KINSOL report the residual norm and the step length, which
     * are KINSOL's too, read "x". */
    std::vector<std::string> messages_since(size_t from) const {
        std::vector<std::string> out;
        bool in_illegal = false;
        for (size_t i = from; i < importer.lines.size(); ++i) {
            const std::string& m = importer.lines[i].message;
            if (m.find("<IllegalResidualOutput ") != std::string::npos) in_illegal = true;
            const bool skip = in_illegal || m.find("<RangeError ") != std::string::npos ||
                              m.find("<ZUNRuntime>") != std::string::npos;
            if (m.find("</IllegalResidualOutput>") != std::string::npos) in_illegal = false;
            static const std::regex norms(
                "<value name=\"functionL2Norm\">[^<]*</value>, <value "
                "name=\"scaledStepLength\">[^<]*</value>");
            if (!skip)
                out.push_back(std::regex_replace(m, norms,
                                                 "<value name=\"functionL2Norm\">x</value>, <value "
                                                 "name=\"scaledStepLength\">x</value>"));
        }
        return out;
    }
};

struct HardBlocksUnit : FailingBlockUnit {
    void SetUp() override { start("HardBlocks", w_mean, 0.5, 1, 1.0); }
};

struct ColebrookPipeUnit : FailingBlockUnit {
    void SetUp() override { start("ColebrookPipe", Q_amp, 0.01499, 2, 100.0); }
};

TEST_F(HardBlocksUnit, ABlockWithoutRootFailsAfterTheRetryAndTheInstanceSolvesAgain) {
    const size_t from = importer.lines.size();
    ASSERT_EQ(lib->fmi2SetTime(c, 7.5), fmi2OK); /* w = -0.5 */
    double der = 0.0;
    EXPECT_EQ(lib->fmi2GetDerivatives(c, &der, 1), fmi2Error);
    /* One solve: KINSOL's line search gives up next to the edge of the domain, the
     * rescaled retry gives up too; so does the last fallback: the Powell hybrid method
     * steps out of the domain (its screening reports the NaN residual and the NaN
     * iterate that follows), and the Newton runs from where it, the pseudo-transient
     * continuation and Levenberg-Marquardt stopped end like the others. Only then the
     * failure is reported. */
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
        "  <NANOutput category=\"warning\">Not a number in <value name=\"output\" "
        "flags=\"index\">0</value> from <value name=\"block\">domain</value></NANOutput>");
    solve.push_back(
        "  <NaNInput category=\"warning\">Not a number in <value name=\"input\">\"#r55#\"</value> "
        "to <value name=\"block\">domain</value></NaNInput>");
    for (int run = 0; run < 3; ++run)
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

/* The Brent method finds no sign change of the Colebrook residual in [0.005, 0.1]
 * at t = 2700 (Re about 130): the same report before and after the retry, fmi2Error,
 * and the exact root again at t = 900. */
TEST_F(ColebrookPipeUnit, NoBracketFailsAfterTheRetryAndTheInstanceSolvesAgain) {
    const size_t from = importer.lines.size();
    EXPECT_EQ(derivatives_at(2700.0), fmi2Error);
    const std::string no_bracket =
        "  <BrentBracketFailed category=\"error\">Could not bracket the root in <value "
        "name=\"block\">friction</value>. Iteration variable <value "
        "name=\"variable\">\"#r55#\"</value>, search interval bounds: <value name=\"min\">     "
        "   5.0000000000000001E-03</value>, <value name=\"max\">        "
        "1.0000000000000001E-01</value>.</BrentBracketFailed>";
    EXPECT_EQ(messages_since(from),
              (std::vector<std::string>{
                  no_bracket,
                  "<Warning category=\"warning\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        2.7000000000000000E+03</value>, retrying with restored "
                  "values.</Warning>",
                  no_bracket,
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        2.7000000000000000E+03</value></Error>"}));

    /* t = 900: Q = 0.015 + 0.01499, the root inside the range again. */
    const size_t after = importer.lines.size();
    EXPECT_EQ(derivatives_at(900.0), fmi2OK);
    EXPECT_EQ(messages_since(after), std::vector<std::string>{});
    const fmi2ValueReference vr[2] = {Re, f};
    double v[2] = {0.0, 0.0};
    ASSERT_EQ(lib->fmi2GetReal(c, vr, 2, v), fmi2OK);
    /* Colebrook-White at that Re, by bisection in 1/sqrt(f) to the last step */
    const double a = 4.5e-5 / (3.7 * 0.1), b = 2.51 / v[0];
    double lo = 1.0, hi = 30.0;
    for (;;) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        (mid + 2.0 * std::log10(a + b * mid) > 0.0 ? hi : lo) = mid;
    }
    EXPECT_NEAR(v[1], 1.0 / (lo * lo), 1e-10);
}

}  // namespace
