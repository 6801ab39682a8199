/* SwitchedBlocks: switches decided inside linear loops. The ideal-diode rectifier
 * against an RK4 integration of its piecewise load equation; the switch pair, whose
 * plain fixed-point iteration loops whenever the diode starts to conduct, against
 * its consistent solutions, with the enhanced iteration seen in the log. */
#include <cmath>

#include "block_model_test.h"

namespace {

/* der(vC) with the diode on (V > vC: series resistance R1 + Ron) or off (conductance
 * Goff in series with R1); the model's parameters. */
double load_rhs(double t, double vc) {
    const double V0 = 10.0, R1 = 10.0, R2 = 1000.0, C = 1e-4, Ron = 1e-5, Goff = 1e-5;
    const double V = V0 * std::sin(6.283185307179586 * t);
    const double id = V > vc ? (V - vc) / (R1 + Ron) : Goff * (V - vc) / (R1 * Goff + 1.0);
    return (id - vc / R2) / C;
}

/* RK4 from vC(0) = 0 with step h, sampled every `every`. */
std::vector<double> load_reference(double h, double every, double stop) {
    std::vector<double> out = {0.0};
    double v = 0.0;
    const long per_sample = std::lround(every / h), samples = std::lround(stop / every);
    long n = 0;
    for (long k = 0; k < samples; ++k) {
        for (long j = 0; j < per_sample; ++j, ++n) {
            const double t = static_cast<double>(n) * h;
            const double k1 = load_rhs(t, v), k2 = load_rhs(t + h / 2, v + h / 2 * k1),
                         k3 = load_rhs(t + h / 2, v + h / 2 * k2), k4 = load_rhs(t + h, v + h * k3);
            v += h / 6 * (k1 + 2 * k2 + 2 * k3 + k4);
        }
        out.push_back(v);
    }
    return out;
}

TEST(SwitchedBlocksSimulation, RectifierAndSwitchPairFollowTheirReferences) {
    const simulation s = simulate("SwitchedBlocks", {"--tolerance", "1e-8", "--output-interval",
                                                     "0.01", "--variables", "vC,s,x1,x2"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    const std::vector<double> reference = load_reference(1e-5, 0.01, 4.0);
    const auto t = s.column("time"), vc = s.column("vC"), sv = s.column("s");
    const auto x1 = s.column("x1"), x2 = s.column("x2");
    size_t compared = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const double k = t[i] / 0.01;
        if (std::fabs(k - std::round(k)) < 1e-6) {
            EXPECT_NEAR(vc[i], reference[std::lround(k)], 2e-3) << t[i];
            ++compared;
        }
        if (std::fabs(sv[i]) < 1e-6) continue; /* at a diode event */
        /* conducting: (1, -2); off: (-1, -1) */
        EXPECT_EQ(x1[i], sv[i] > 0.0 ? 1.0 : -1.0) << t[i];
        EXPECT_EQ(x2[i], sv[i] > 0.0 ? -2.0 : -1.0) << t[i];
    }
    EXPECT_EQ(compared, 401u);
    /* Turned on four times and off four times. */
    EXPECT_NE(s.result.err.find("8 events"), std::string::npos) << s.result.err;
}

TEST(SwitchedBlocksSimulation, LoopingFixedPointIterationIsResolvedByTheEnhancedIteration) {
    const simulation s = simulate(
        "SwitchedBlocks", {"--stop-time", "1.2", "--log-level", "4", "--variables", "x1,x2"});
    ASSERT_EQ(s.result.exit_status, 0) << s.result.err;
    const std::string block = "<value name=\"block\">switch_pair_block</value>";
    for (const std::string& text :
         {"Detected infinite loop in fixed point iteration in " + block,
          "Found consistent solution using enhanced fixed point iteration in " + block})
        EXPECT_NE(s.result.err.find(text), std::string::npos) << text;
    EXPECT_EQ(s.result.err.find("Failed to find a consistent solution"), std::string::npos);
}

}  // namespace
