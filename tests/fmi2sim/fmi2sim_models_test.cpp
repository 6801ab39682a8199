/* fmi2sim on the project's unit: Norvalde over one day with CVODE against a fine-step
 * RK4 integration of its equations. The runs of the test models are in
 * tests/model_runs. */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "sim_process.h"

namespace {

#ifdef FMI2SIM_HAVE_Norvalde
/* The Norvalde equations with the model's parameter values: states Td, Tu[1], x[1],
 * Tu[2], x[2], Tu[3], x[3] (the model's state order). */
using norvalde_state = std::array<double, 7>;

norvalde_state norvalde_rhs(double t, const norvalde_state& s) {
    const double Cu[3] = {1.0e7, 1.674e7, 2.348e7};
    const double Gh = 200.0, Gue = 150.0, Kh = 0.5, Td0 = 343.15, Tu0 = 293.15, Kc = 50.0, b = 15.0;
    const double Td = s[0];
    const double Qd = 4500.0 + 9000.0 * std::tanh(((Td0 - Td) * 2250.0) * 2 / 9000.0 - 1.0) / 2.0;
    const double Te = 8.0 * std::sin(6.283185307179586 * t / 86400.0) + 278.15;
    norvalde_state d{};
    double heat_out = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double Tu = s[1 + 2 * i];
        const double x = s[2 + 2 * i];
        const double op = 0.5 + std::tanh(((x * b) + 0.5) * 2 - 1.0) / 2.0;
        const double Qh = ((Td - Tu) * Gh) * op;
        const double Que = (Tu - Te) * Gue;
        heat_out += Qh;
        d[1 + 2 * i] = (Qh - Que) / Cu[i];
        d[2 + 2 * i] = ((Tu0 - Tu) + (((x - 0.5) * (-x - 0.5)) * x / 0.0474) * Kh) * Kc;
    }
    d[0] = (Qd - heat_out) / 6000000.0;
    return d;
}

/* Classical RK4 from 0 with step h, recording the state at the multiples of every. */
std::vector<norvalde_state> norvalde_reference(double h, double every, double stop) {
    norvalde_state s = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    std::vector<norvalde_state> out = {s};
    const long steps_per_sample = std::lround(every / h);
    const long samples = std::lround(stop / every);
    long n = 0;
    for (long k = 1; k <= samples; ++k) {
        for (long j = 0; j < steps_per_sample; ++j, ++n) {
            const double t = static_cast<double>(n) * h;
            const auto k1 = norvalde_rhs(t, s);
            norvalde_state y;
            for (int i = 0; i < 7; ++i) y[i] = s[i] + 0.5 * h * k1[i];
            const auto k2 = norvalde_rhs(t + 0.5 * h, y);
            for (int i = 0; i < 7; ++i) y[i] = s[i] + 0.5 * h * k2[i];
            const auto k3 = norvalde_rhs(t + 0.5 * h, y);
            for (int i = 0; i < 7; ++i) y[i] = s[i] + h * k3[i];
            const auto k4 = norvalde_rhs(t + h, y);
            for (int i = 0; i < 7; ++i)
                s[i] += h / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
        }
        out.push_back(s);
    }
    return out;
}

/* The reference, every hour of one day. RK4 with h = 8 ms: h times the fastest
 * eigenvalue (about -264 1/s, the controller states on their stable branches) is about
 * -2.1, inside RK4's stability region (-2.78), and the slow thermal dynamics are resolved
 * far below the tolerances checked below (halving h changes the hourly values by about
 * 1e-5 K). */
const std::vector<norvalde_state>& norvalde_hourly() {
    static const std::vector<norvalde_state> ref = norvalde_reference(0.008, 3600.0, 86400.0);
    return ref;
}

void compare_with_reference(const std::vector<std::string>& extra, double max_error) {
    scratch_dir dir;
    const std::string csv = dir.file("norvalde.csv");
    std::vector<std::string> args = {
        built_fmu("Norvalde"), "--stop-time", "86400", "--output-interval", "60", "--output", csv};
    args.insert(args.end(), extra.begin(), extra.end());
    const sim_result r = run_fmi2sim(args, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    ASSERT_EQ(t.names, (std::vector<std::string>{"time", "Td", "Tu[1]", "Tu[2]", "Tu[3]"}));
    ASSERT_EQ(t.rows.size(), 1441u);  // every minute of the day, no events
    const auto& ref = norvalde_hourly();
    const char* names[4] = {"Td", "Tu[1]", "Tu[2]", "Tu[3]"};
    const int state_of[4] = {0, 1, 3, 5};
    for (size_t hour = 0; hour <= 24; hour += 2) {
        const auto& row = t.rows[hour * 60];
        ASSERT_EQ(row[0], hour * 3600.0);
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(row[t.column(names[j])], ref[hour][state_of[j]], max_error)
                << names[j] << " at hour " << hour;
        }
    }
}

TEST(fmi2sim_norvalde, one_day_with_cvode_matches_fine_rk4) {
    // The model's tolerance 1e-6 (DefaultExperiment): absolute tolerances of 1e-6 times the
    // nominals, 3e-4 K for the temperatures. CVODE's global error stays at a few local
    // tolerances on these damped dynamics (about 1e-3 K measured); 1e-2 K keeps a margin of
    // ten and still catches a wrong equation, parameter or lost step (whole kelvins).
    compare_with_reference({}, 1e-2);
    // With 1e-9 the error falls to about 1e-5 K (measured); 1e-4 K fails if --tolerance did
    // not reach CVODE, which gives 1e-3 K at the default.
    compare_with_reference({"--tolerance", "1e-9"}, 1e-4);
}

/* Output instants far apart compared with the steps: 30 days of Norvalde at 600 s and
 * in one single output interval, each about 340000 CVODE steps (an importer that lets
 * CVODE take at most its default 500 steps per output interval stops after 45390 s).
 * With the same step limit (by default it is the output interval) the output grid does
 * not change CVODE's steps, so both runs end in the same state, and the first day of
 * the 600 s run agrees with the RK4 reference. */
TEST(fmi2sim_norvalde, output_intervals_far_longer_than_the_steps) {
    struct run_case {
        const char* interval;
        size_t rows;
    };
    const run_case cases[] = {{"600", 4321}, {"2592000", 2}};
    std::vector<std::vector<double>> last_rows;
    for (const run_case& c : cases) {
        SCOPED_TRACE(c.interval);
        scratch_dir dir;
        const std::string csv = dir.file("norvalde.csv");
        const sim_result r =
            run_fmi2sim({built_fmu("Norvalde"), "--stop-time", "2592000", "--output-interval",
                         c.interval, "--max-step", "2592000", "--output", csv},
                        dir);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_GT(summary_steps(r), 100L * 500L) << r.err;
        const csv_table t = parse_csv(read_file(csv));
        ASSERT_EQ(t.rows.size(), c.rows);
        const double interval = std::atof(c.interval);
        for (size_t i = 0; i < t.rows.size(); ++i)
            ASSERT_EQ(t.rows[i][0], static_cast<double>(i) * interval);
        last_rows.push_back(t.rows.back());
        if (c.rows == 4321) {
            const auto& ref = norvalde_hourly();
            for (size_t hour = 0; hour <= 24; hour += 6) {
                EXPECT_NEAR(t.rows[hour * 6][t.column("Td")], ref[hour][0], 1e-2) << hour;
                EXPECT_NEAR(t.rows[hour * 6][t.column("Tu[3]")], ref[hour][5], 1e-2) << hour;
            }
        }
    }
    ASSERT_EQ(last_rows.size(), 2u);
    EXPECT_EQ(last_rows[0], last_rows[1]);
}
#endif

}  // namespace
