/* LinearNetwork: the resistor bridge with its algebraic loop solved by a dense and a
 * torn linear block of constant variability. Checked against the closed-form
 * capacitor charge (the node voltages are affine in vC), the torn solution against the
 * dense one to 1e-12, one matrix request per block for the whole run, and faults
 * injected into the dense block: a division by zero fails the solve, the evaluation is
 * rolled back and retried, and the instance goes on. On the runtime itself (the model
 * linked into the test): a block function whose checked division by zero fails the
 * dense solve leaves the trap depth and the log's node stack where they were, at the
 * most verbose log level, and the next evaluation solves again. */
#include <cmath>

#include "LinearNetwork_model.h"
#include "block_model_test.h"
#include "runtime_instance.h"
#include "zun_log.h"
#include "zun_model.h"

namespace {

constexpr fmi2ValueReference fault_time = 9, fault_count = 0x1000000B, vC = 13, va = 14, vb = 15,
                             va_t = 16, vb_t = 17;

/* The network with the model's parameters, solved by hand: (va, vb) = G^-1 * (V0*g1 +
 * vC*g6, V0*g2), so va = alpha + beta*vC, and der(vC) = (va - vC)/(R6*C). */
struct network {
    double V0 = 10.0, g1 = 1.0 / 100, g2 = 1.0 / 200, g3 = 1.0 / 300, g4 = 1.0 / 400,
           g5 = 1.0 / 500, g6 = 1.0 / 50, C = 0.001;
    double G00 = g1 + g3 + g5 + g6, G11 = g2 + g4 + g5, det = G00 * G11 - g5 * g5;
    double alpha = V0 * (G11 * g1 + g5 * g2) / det, beta = G11 * g6 / det;
    double tau = C / g6 / (1.0 - beta), v_inf = alpha / (1.0 - beta);

    double vC(double t) const { return v_inf * (1.0 - std::exp(-t / tau)); }
    double va(double vc) const { return alpha + beta * vc; }
    double vb(double vc) const { return (G00 * V0 * g2 + g5 * (V0 * g1 + g6 * vc)) / det; }
};

TEST(LinearNetworkSimulation, MatchesTheClosedFormAndTheTornFormEqualsTheDenseForm) {
    const network net;
    const simulation s = simulate(
        "LinearNetwork", {"--tolerance", "1e-9", "--output-interval", "0.01", "--variables",
                          "vC,va,vb,va_t,vb_t,dense_matrix_requests,"
                          "torn_matrix_requests"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    const auto t = s.column("time"), vc = s.column("vC");
    const auto a = s.column("va"), b = s.column("vb"), at = s.column("va_t"), bt = s.column("vb_t");
    ASSERT_EQ(t.size(), 101u);
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_NEAR(vc[i], net.vC(t[i]), 1e-6 * net.v_inf) << t[i];
        EXPECT_NEAR(a[i], net.va(vc[i]), 1e-12) << t[i];
        EXPECT_NEAR(b[i], net.vb(vc[i]), 1e-12) << t[i];
        EXPECT_NEAR(at[i], a[i], 1e-12) << t[i];
        EXPECT_NEAR(bt[i], b[i], 1e-12) << t[i];
    }
    for (const char* counter : {"dense_matrix_requests", "torn_matrix_requests"})
        for (double n : s.column(counter)) EXPECT_EQ(n, 1.0) << counter;
}

struct LinearNetworkTest : BlockModelTest {
    const char* model() const override { return "LinearNetwork"; }
    const network net;
    /* Derivatives at t with vC on its closed-form trajectory; the step is accepted. */
    fmi2Status step(double t) {
        std::vector<double> der;
        const fmi2Status status = derivatives_at(t, {net.vC(t)}, &der);
        if (status == fmi2OK) {
            fmi2Boolean enter = fmi2False, terminate = fmi2False;
            EXPECT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
        }
        return status;
    }
};

const std::string divide_by_zero =
    "  <DivideByZero category=\"warning\"><value name=\"exp\">\"1.0 / fault_den\"</value>, "
    "<value name=\"val\">\"1.00000000000000E+00, 0.00000000000000E+00\"</value></DivideByZero>";
const std::string not_a_number =
    "  <NaNOutput category=\"error\">Not a number in block <value name=\"rhs\" "
    "flags=\"index\">0</value> from <value name=\"block\">dense_network</value></NaNOutput>";
const std::string retrying =
    "<Warning category=\"warning\">Evaluating the derivatives failed at <value name=\"t\">        "
    "5.0000000000000000E-01</value>, retrying with restored values.</Warning>";

TEST_F(LinearNetworkTest, FailedBlockFunctionIsRetriedFromTheLastAcceptedValues) {
    initialize({{fault_time, 0.5}}, {{fault_count, 1}});
    ASSERT_EQ(step(0.25), fmi2OK);
    const size_t from = importer.lines.size();
    ASSERT_EQ(step(0.5), fmi2OK);
    EXPECT_EQ(messages_since(from),
              (std::vector<std::string>{divide_by_zero, not_a_number, retrying}));
    EXPECT_NEAR(real(va), net.va(net.vC(0.5)), 1e-12);
    ASSERT_EQ(step(0.75), fmi2OK);
    EXPECT_NEAR(real(vb), net.vb(net.vC(0.75)), 1e-12);
}

TEST_F(LinearNetworkTest, FailureThatSurvivesTheRetryIsAnErrorAndTheInstanceGoesOn) {
    initialize({{fault_time, 0.5}}, {{fault_count, 2}});
    ASSERT_EQ(step(0.25), fmi2OK);
    const size_t from = importer.lines.size();
    EXPECT_EQ(step(0.5), fmi2Error);
    EXPECT_EQ(messages_since(from),
              (std::vector<std::string>{
                  divide_by_zero, not_a_number, retrying, divide_by_zero, not_a_number,
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        5.0000000000000000E-01</value></Error>"}));
    /* The faults are used up: the same point evaluates, and so do later ones. */
    ASSERT_EQ(step(0.5), fmi2OK);
    EXPECT_NEAR(real(va_t), net.va(net.vC(0.5)), 1e-12);
    ASSERT_EQ(step(1.0), fmi2OK);
    EXPECT_NEAR(real(vb_t), net.vb(net.vC(1.0)), 1e-12);
    EXPECT_NEAR(real(vC), net.vC(1.0), 1e-15);
    EXPECT_EQ(lib->fmi2Terminate(c), fmi2OK);
}


TEST(LinearNetworkRuntime, FailedBlockLeavesTrapsAndLogAsTheyWere) {
    runtime_instance instance;
    ASSERT_TRUE(instance.built);
    zun_t* zun = instance.zun;
    zun->zun_callbacks.log_options.log_level = 6;
    _globals->faults_left = 1;
    _fault_time_9 = 0.0;
    const int depth = zun->current_try_depth, log_top = zun->log->topindex;
    EXPECT_NE(zun_ode_derivatives(zun), 0);
    EXPECT_EQ(zun->current_try_depth, depth);
    EXPECT_EQ(zun->log->topindex, log_top);
    EXPECT_EQ(_globals->faults_left, 0);
    ASSERT_EQ(zun_ode_derivatives(zun), 0);
    EXPECT_EQ(zun->current_try_depth, depth);
    EXPECT_EQ(zun->log->topindex, log_top);
    /* vC = 0: va = V0*(G11*g1 + g5*g2)/det of the bridge's conductance matrix. */
    const network net;
    EXPECT_NEAR(_va_14, net.va(0.0), 1e-12);
    EXPECT_NEAR(_va_t_16, _va_14, 1e-12);
}

}  // namespace
