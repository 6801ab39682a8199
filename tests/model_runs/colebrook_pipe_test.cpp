/* ColebrookPipe through fmi2sim: the friction factor of every output row against the
 * Colebrook-White equation solved in the test by bisection to the last representable
 * step, and against the explicit Haaland formula; the delivered energy against RK4
 * with that exact friction factor. The one-variable block goes to the Brent method
 * with _use_Brent_in_1d (the model's setting) and to KINSOL without it. A short run on
 * a fine grid checks the pressure drop that follows from the friction factor. Through
 * the FMI functions, with Q_amp = 0.01499: around t = 2700 the flow falls to 1e-5 m3/s,
 * Re to about 130, and the Colebrook root leaves the declared range [0.005, 0.1] of the
 * friction factor; the Brent method fails there, after the retry, and the instance
 * solves again where the root exists. */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "block_model_test.h"
#include "failing_block_unit.h"
#include "sim_process.h"

namespace {

/* The model's parameter values. */
constexpr double D = 0.1, L = 200.0, roughness = 4.5e-5, rho = 998.0, mu = 1.0e-3, g = 9.81;
constexpr double Q_mean = 0.015, Q_amp = 0.01, period = 3600.0, A = 20.0;
constexpr double pi = 3.141592653589793;

/* Value references of the unit. */
constexpr fmi2ValueReference vr_Q_amp = 7, vr_Re = 54, vr_f = 55;

double flow(double t) { return Q_mean + Q_amp * std::sin(2.0 * pi * t / period); }
double reynolds(double Q) { return 4.0 * rho * Q / (pi * D * mu); }

/* Colebrook-White in y = 1/sqrt(f): y + 2 log10(roughness / (3.7 D) + 2.51 y / Re) rises
 * strictly in y; bisection on [1, 30] until the midpoint is an end. */
double colebrook(double Re) {
    const double a = roughness / (3.7 * D), b = 2.51 / Re;
    double lo = 1.0, hi = 30.0;
    for (;;) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        (mid + 2.0 * std::log10(a + b * mid) > 0.0 ? hi : lo) = mid;
    }
    const double y = 0.5 * (lo + hi);
    return 1.0 / (y * y);
}

double haaland(double Re) {
    const double y = -1.8 * std::log10(std::pow(roughness / D / 3.7, 1.11) + 6.9 / Re);
    return 1.0 / (y * y);
}

/* Pump head at level h: the level plus the friction loss. */
double head(double t, double h) {
    const double Q = flow(t), v = 4.0 * Q / (pi * D * D);
    return h + colebrook(reynolds(Q)) * (L / D) * rho * v * v / 2.0 / (rho * g);
}

/* h and E every `every` seconds from h = 1, E = 0, RK4 with step dt. */
std::vector<std::array<double, 2>> integrate(double dt, double every, double stop) {
    std::vector<std::array<double, 2>> out;
    double h = 1.0, E = 0.0, t = 0.0;
    out.push_back({h, E});
    auto rhs = [](double t, double h) {
        const double Q = flow(t);
        return std::array<double, 2>{Q / A, rho * g * Q * head(t, h)};
    };
    const long per = std::lround(every / dt), samples = std::lround(stop / every);
    for (long s = 1; s <= samples; ++s) {
        for (long j = 0; j < per; ++j, t += dt) {
            const auto k1 = rhs(t, h);
            const auto k2 = rhs(t + 0.5 * dt, h + 0.5 * dt * k1[0]);
            const auto k3 = rhs(t + 0.5 * dt, h + 0.5 * dt * k2[0]);
            const auto k4 = rhs(t + dt, h + dt * k3[0]);
            h += dt / 6.0 * (k1[0] + 2.0 * k2[0] + 2.0 * k3[0] + k4[0]);
            E += dt / 6.0 * (k1[1] + 2.0 * k2[1] + 2.0 * k3[1] + k4[1]);
        }
        out.push_back({h, E});
    }
    return out;
}

struct brent_case {
    const char* name;
    std::vector<std::string> extra;
};

class ColebrookPipe : public ::testing::TestWithParam<brent_case> {};

TEST_P(ColebrookPipe, FrictionFactorOfEveryRowIsTheExactColebrookRoot) {
    scratch_dir dir;
    const std::string csv = dir.file("pipe.csv");
    std::vector<std::string> args = {built_fmu("ColebrookPipe"),
                                     "--stop-time",
                                     "3600",
                                     "--output-interval",
                                     "10",
                                     "--tolerance",
                                     "1e-8",
                                     "--variables",
                                     "Q,Re,f,h,E",
                                     "--output",
                                     csv};
    args.insert(args.end(), GetParam().extra.begin(), GetParam().extra.end());
    const sim_result r = run_fmi2sim(args, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    ASSERT_EQ(t.rows.size(), 361u);
    static const auto ref = integrate(0.5, 10.0, 3600.0);

    double max_haaland = 0.0;
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const auto& row = t.rows[i];
        const double time = row[0], Re = row[2], f = row[3];
        EXPECT_NEAR(row[1], flow(time), 1e-15) << "t = " << time;
        EXPECT_NEAR(Re, reynolds(flow(time)), 1e-9 * Re) << "t = " << time;
        const double exact = colebrook(Re);
        EXPECT_NEAR(f, exact, 1e-10) << "t = " << time;
        const double deviation = std::fabs(haaland(Re) - exact) / exact;
        max_haaland = std::max(max_haaland, deviation);
        EXPECT_LT(std::fabs(f - haaland(Re)) / f, 0.02) << "t = " << time;
        EXPECT_NEAR(row[4], ref[i][0], 1e-6) << "t = " << time;
        EXPECT_NEAR(row[5], ref[i][1], 1e-5 * ref[i][1]) << "t = " << time;
    }
    RecordProperty("max_haaland_deviation", std::to_string(max_haaland));
}

INSTANTIATE_TEST_SUITE_P(
    Solvers, ColebrookPipe,
    ::testing::Values(brent_case{"Brent", {}},
                      brent_case{"Kinsol", {"--set", "_use_Brent_in_1d=false"}}),
    [](const ::testing::TestParamInfo<brent_case>& info) { return info.param.name; });

/* The Brent method announces itself from log level 7 on ("BrentSolve"; the option
 * parameter _log_level goes beyond fmi2sim's --log-level); without _use_Brent_in_1d
 * the block goes to KINSOL ("NewtonSolve") and Brent never runs. */
TEST(ColebrookPipeSolver, UseBrentIn1dChoosesTheMethod) {
    struct row {
        const char* flag;
        bool brent;
    };
    for (const row& c : {row{"true", true}, row{"false", false}}) {
        scratch_dir dir;
        const sim_result r =
            run_fmi2sim({built_fmu("ColebrookPipe"), "--stop-time", "1", "--output-interval", "1",
                         "--log-level", "6", "--set", "_log_level=7", "--set",
                         std::string("_use_Brent_in_1d=") + c.flag},
                        dir);
        ASSERT_EQ(r.exit_status, 0) << r.err.substr(0, 2000);
        const bool brent = r.err.find(
                               "<BrentSolve>Brent solver invoked for <value name=\"block\">"
                               "friction</value> with <value name=\"variable\">\"f\"</value>") !=
                           std::string::npos;
        const bool newton = r.err.find("<NewtonSolve") != std::string::npos;
        EXPECT_EQ(brent, c.brent) << c.flag;
        EXPECT_EQ(newton, !c.brent) << c.flag;
    }
}

/* A short run on a fine grid at the default tolerance: the friction factor at every
 * output instant within 1e-10 of the exact root and 2% of Haaland's formula, and the
 * pressure drop that follows from it. */
TEST(ColebrookPipeSimulation, FrictionFactorMatchesAnExactSolveAndHaaland) {
    const simulation sim = simulate("ColebrookPipe", {"--stop-time",
                                      "10", "--output-interval", "0.25", "--variables", "f,Re,dp"});
    const sim_result& r = sim.result;
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table& t = sim.table;
    const auto f = t.values("f"), re = t.values("Re"), dp = t.values("dp");
    ASSERT_EQ(f.size(), 41u);
    for (size_t i = 0; i < f.size(); ++i) {
        EXPECT_NEAR(f[i], colebrook(re[i]), 1e-10) << "Re " << re[i];
        EXPECT_NEAR(f[i] / haaland(re[i]), 1.0, 0.02) << "Re " << re[i];
        const double v = re[i] * mu / (rho * D);
        EXPECT_NEAR(dp[i], f[i] * L / D * rho * v * v / 2.0, 1e-9 * dp[i]);
    }
}

struct ColebrookPipeUnit : FailingBlockUnit {
    void SetUp() override { start("ColebrookPipe", vr_Q_amp, 0.01499, 2, 100.0); }
};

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
    const fmi2ValueReference vr[2] = {vr_Re, vr_f};
    double v[2] = {0.0, 0.0};
    ASSERT_EQ(lib->fmi2GetReal(c, vr, 2, v), fmi2OK);
    /* Colebrook-White at that Re, by bisection in 1/sqrt(f) to the last step */
    EXPECT_NEAR(v[1], colebrook(v[0]), 1e-10);
}

}  // namespace
