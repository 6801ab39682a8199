/* The ExternalCooler unit: directional derivatives of its external function (no
 * generated derivative; the runtime differences it through the callback record)
 * against the analytic Jacobian, with the states at their bounds, and a simulation
 * by fmi2sim against the closed-form solution. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_process.h"
#include "test_importer.h"

namespace {

constexpr fmi2ValueReference der_T = 4, der_s = 5, T = 6, s = 7;
constexpr double k = 0.05, Ta = 290.0, a = 0.5, T0 = 370.0, s0 = -1.0;

/* d(der T, der s)/d(T, s) of der(T) = -k (T - Ta)(1 + s^2), der(s) = -a s. */
struct jacobian {
    double dTdT, dTds, dsdT, dsds;
};
jacobian analytic(double t_value, double s_value) {
    return {-k * (1.0 + s_value * s_value), -2.0 * k * s_value * (t_value - Ta), 0.0, -a};
}

struct ExternalCoolerTest : ::testing::Test {
    static fmu_library& library() {
        static fmu_library lib("ExternalCooler");
        return lib;
    }
    fmu_library& lib = library();
    test_importer importer;
    fmi2Component c = nullptr;

    void SetUp() override {
        c = instantiate(lib, importer);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        ASSERT_EQ(lib.fmi2NewDiscreteStates(c, &info), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);
    }
    void TearDown() override {
        if (c != nullptr) lib.fmi2FreeInstance(c);
    }
    /* The derivatives' directional derivative along (seed_T, seed_s). */
    std::vector<double> directional(double seed_T, double seed_s) {
        const fmi2ValueReference known[] = {T, s}, unknown[] = {der_T, der_s};
        const double seed[] = {seed_T, seed_s};
        std::vector<double> d(2, -1.0);
        EXPECT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, known, 2, seed, d.data()),
                  fmi2OK);
        return d;
    }
};

/* Inside the ranges and at every corner of them: the external function refuses
 * inputs outside its ranges, so a derivative at a bound exists only when the
 * runtime perturbed that input inwards. */
TEST_F(ExternalCoolerTest, DirectionalDerivativeMatchesTheAnalyticJacobian) {
    const double points[][2] = {
        {T0, s0}, {330.0, 0.4}, {380.0, -1.0}, {380.0, 1.0}, {280.0, -1.0}, {280.0, 1.0},
    };
    for (const auto& p : points) {
        const double x[2] = {p[0], p[1]};
        ASSERT_EQ(lib.fmi2SetContinuousStates(c, x, 2), fmi2OK);
        const jacobian j = analytic(p[0], p[1]);
        const auto along_T = directional(1.0, 0.0);
        EXPECT_NEAR(along_T[0], j.dTdT, 1e-6) << p[0] << ", " << p[1];
        EXPECT_NEAR(along_T[1], j.dsdT, 1e-6) << p[0] << ", " << p[1];
        const auto along_s = directional(0.0, 1.0);
        EXPECT_NEAR(along_s[0], j.dTds, 1e-6) << p[0] << ", " << p[1];
        EXPECT_NEAR(along_s[1], j.dsds, 1e-6) << p[0] << ", " << p[1];
        const auto mixed = directional(2.0, -3.0);
        EXPECT_NEAR(mixed[0], 2.0 * j.dTdT - 3.0 * j.dTds, 1e-6);
        EXPECT_NEAR(mixed[1], 2.0 * j.dsdT - 3.0 * j.dsds, 1e-6);
    }
    for (const auto& m : importer.messages(fmi2Error)) ADD_FAILURE() << m;
    for (const auto& m : importer.messages(fmi2Warning)) ADD_FAILURE() << m;
}

/* A state outside the function's ranges has no derivatives: the evaluation that
 * precedes the directional derivative fails, and the call is one error. */
TEST_F(ExternalCoolerTest, StateOutsideTheRangesIsAnError) {
    const double x[2] = {390.0, 0.0};
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, x, 2), fmi2OK);
    const fmi2ValueReference known[] = {T}, unknown[] = {der_T};
    const double seed[] = {1.0};
    double d = 0.0;
    EXPECT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 1, known, 1, seed, &d), fmi2Error);
    EXPECT_EQ(importer.messages(fmi2Error),
              (std::vector<std::string>{
                  "<Error category=\"error\">Evaluating the derivatives failed while evaluating "
                  "the directional derivatives at <value name=\"t\">        "
                  "0.0000000000000000E+00</value></Error>"}));
}

/* T - Ta = (T0 - Ta) exp(-k (t + s0^2 (1 - exp(-2 a t)) / (2 a))), s = s0 exp(-a t). */
TEST(ExternalCoolerSimulation, FmiSimMatchesTheClosedForm) {
    scratch_dir dir;
    const std::string csv = dir.file("cooler.csv");
    const sim_result r = run_fmi2sim({built_fmu("ExternalCooler"), "--variables", "T,s",
                                      "--output-interval", "0.5", "--output", csv},
                                     dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    ASSERT_EQ(t.rows.size(), 41u);
    for (const auto& row : t.rows) {
        const double time = row[0];
        const double s_exact = s0 * std::exp(-a * time);
        const double T_exact =
            Ta + (T0 - Ta) * std::exp(-k * (time + s0 * s0 * (1.0 - std::exp(-2.0 * a * time)) /
                                                       (2.0 * a)));
        /* Tolerance 1e-8 (the model's default experiment) with nominals 300 and 1. */
        EXPECT_NEAR(row[t.column("T")], T_exact, 1e-4) << time;
        EXPECT_NEAR(row[t.column("s")], s_exact, 1e-6) << time;
    }
}

}  // namespace
