/* fmi2sim on the project's units: Norvalde over one day with CVODE against a fine-step
 * RK4 integration of its equations, and the test models BouncingBall (bounce times
 * against the closed form), TimeEvents (events at their exact instants), Toggle and
 * Cascade (chained when-clauses, on the default output grid). */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>

#include "sim_process.h"

namespace {

/* The number of steps in fmi2sim's summary line (the last line on stderr). */
long summary_steps(const sim_result& r) {
    const auto lines = split_lines(r.err);
    if (lines.empty()) return -1;
    const std::string& last = lines.back();
    const size_t colon = last.find("): ");
    if (colon == std::string::npos) return -1;
    return std::atol(last.c_str() + colon + 3);
}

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

#ifdef FMI2SIM_HAVE_BouncingBall
TEST(fmi2sim_bouncing_ball, bounce_times_match_the_closed_form) {
    const std::string md = read_file(built_fmu_dir("BouncingBall") + "/modelDescription.xml");
    const double h0 = start_value(md, "h0");
    const double g = start_value(md, "g");
    const double e = start_value(md, "e");
    ASSERT_EQ(h0, 1.0);
    ASSERT_EQ(g, 9.81);
    ASSERT_EQ(e, 0.7);
    scratch_dir dir;
    const sim_result r =
        run_fmi2sim({built_fmu("BouncingBall"), "--variables", "h,v,bounces", "--tolerance",
                     "1e-10", "--stop-time", "2.4", "--output-interval", "0.1"},
                    dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(r.out);
    const size_t bounces = t.column("bounces");
    // A bounce is the event whose rows before and after differ in the bounce count.
    std::vector<double> times;
    for (size_t i = 1; i < t.rows.size(); ++i) {
        if (t.rows[i][0] == t.rows[i - 1][0] && t.rows[i][bounces] != t.rows[i - 1][bounces]) {
            EXPECT_EQ(t.rows[i][bounces], t.rows[i - 1][bounces] + 1);
            EXPECT_LT(t.rows[i - 1][t.column("v")], 0.0);  // falling before ...
            EXPECT_NEAR(t.rows[i][t.column("v")], -e * t.rows[i - 1][t.column("v")], 1e-12);
            times.push_back(t.rows[i][0]);
        }
    }
    // Free fall from h0: t1 = sqrt(2 h0 / g); each bounce leaves with e times the impact
    // speed, so the n-th flight lasts 2 e^n t1 and t_n = t1 (1 + 2 (e + ... + e^(n-1))).
    ASSERT_EQ(times.size(), 8u);  // t_8 = 2.385, t_9 = 2.437
    const double t1 = std::sqrt(2.0 * h0 / g);
    double closed = t1;
    for (size_t n = 0; n < times.size(); ++n) {
        // With the tolerance 1e-10 the located bounces are within about 1e-9 relative
        // (measured); the errors of earlier bounces carry into later ones, so the bound
        // is 1e-7 relative: a wrong event location or restart shifts them by far more.
        EXPECT_NEAR(times[n], closed, 1e-7 * closed) << "bounce " << n + 1;
        closed += 2.0 * std::pow(e, static_cast<double>(n + 1)) * t1;
    }
}

/* One output interval over the whole run, far longer than the steps: the events are
 * still found and written, with CVODE at the very times of a run with a fine output
 * grid (with the same step limit the grid does not change CVODE's steps), with Euler
 * after 24000 fixed steps. */
TEST(fmi2sim_bouncing_ball, one_output_interval_over_the_whole_run) {
    auto event_times = [](const csv_table& t) {
        std::vector<double> times;
        for (size_t i = 1; i < t.rows.size(); ++i)
            if (t.rows[i][0] == t.rows[i - 1][0]) times.push_back(t.rows[i][0]);
        return times;
    };
    scratch_dir dir;
    const std::vector<std::string> common = {
        built_fmu("BouncingBall"), "--variables", "h,v", "--stop-time", "2.4", "--max-step", "2.4"};
    auto run = [&](std::vector<std::string> extra) {
        std::vector<std::string> args = common;
        args.insert(args.end(), extra.begin(), extra.end());
        const sim_result r = run_fmi2sim(args, dir);
        EXPECT_EQ(r.exit_status, 0) << r.err;
        return r;
    };
    const sim_result fine = run({"--output-interval", "0.1"});
    const sim_result whole = run({"--output-interval", "2.4"});
    const csv_table t_fine = parse_csv(fine.out);
    const csv_table t_whole = parse_csv(whole.out);
    /* Each bounce is two events: the crossing and the restart just above the floor. */
    ASSERT_EQ(event_times(t_fine).size(), 16u);
    EXPECT_EQ(event_times(t_whole), event_times(t_fine));
    ASSERT_EQ(t_whole.rows.size(), 2u + 2u * 16u);
    EXPECT_EQ(t_whole.rows.back()[0], 2.4);
    EXPECT_EQ(t_whole.rows.back(), t_fine.rows.back());

    const sim_result euler =
        run({"--output-interval", "2.4", "--solver", "euler", "--step", "1e-4"});
    const csv_table t_euler = parse_csv(euler.out);
    EXPECT_EQ(event_times(t_euler).size(), 16u);
    ASSERT_FALSE(t_euler.rows.empty());
    EXPECT_EQ(t_euler.rows.back()[0], 2.4);
    EXPECT_GE(summary_steps(euler), 24000L) << euler.err;
}
#endif

#ifdef FMI2SIM_HAVE_TimeEvents
TEST(fmi2sim_time_events, events_at_their_exact_instants_including_the_stop_time) {
    scratch_dir dir;
    const sim_result r =
        run_fmi2sim({built_fmu("TimeEvents"), "--variables",
                     "x,ticks,n_phase0,n_phase1,seen_phase0", "--output-interval", "0.1"},
                    dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(r.out);
    // sample(0, 0.25) ticks at every multiple of 0.25 (the one at 0 during initialization)
    // and the two-phase event at t_event = 1 is one event: 8 events up to the stop time 2.
    std::vector<double> events;
    for (size_t i = 1; i < t.rows.size(); ++i) {
        if (t.rows[i][0] == t.rows[i - 1][0]) {
            events.push_back(t.rows[i][0]);
            EXPECT_EQ(t.rows[i][t.column("ticks")], t.rows[i - 1][t.column("ticks")] + 1);
        }
    }
    std::vector<double> expected;
    for (int k = 1; k <= 8; ++k) expected.push_back(0.25 * k);
    EXPECT_EQ(events, expected);
    EXPECT_EQ(t.rows.front()[t.column("ticks")], 1.0);
    EXPECT_EQ(t.rows.back()[0], 2.0);
    EXPECT_EQ(t.rows.back()[t.column("ticks")], 9.0);  // the tick on the stop time counted
    // Both phases at t_event, phase 1 seeing phase 0's result, each once.
    EXPECT_EQ(t.rows.back()[t.column("n_phase0")], 1.0);
    EXPECT_EQ(t.rows.back()[t.column("n_phase1")], 1.0);
    EXPECT_EQ(t.rows.back()[t.column("seen_phase0")], 1.0);
    EXPECT_NEAR(t.rows.back()[t.column("x")], 2.0, 1e-9);
}
#endif

#ifdef FMI2SIM_HAVE_Toggle
TEST(fmi2sim_toggle, event_iteration_runs_until_the_unit_settles_or_fails) {
    scratch_dir dir;
    // Five changing iterations of the initial event, then a settled event iteration.
    const sim_result settled = run_fmi2sim(
        {built_fmu("Toggle"), "--set", "toggle_limit=5", "--variables", "i,count"}, dir);
    ASSERT_EQ(settled.exit_status, 0) << settled.err;
    const csv_table t = parse_csv(settled.out);
    ASSERT_FALSE(t.rows.empty());
    EXPECT_EQ(t.rows.front()[t.column("count")], 5.0);
    EXPECT_EQ(t.rows.front()[t.column("i")], 1.0);
    // Without a limit the unit gives up in its 30th iteration; fmi2sim names the call.
    const sim_result endless = run_fmi2sim({built_fmu("Toggle")}, dir);
    EXPECT_EQ(endless.exit_status, 1);
    const auto lines = split_lines(endless.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "fmi2sim: fmi2NewDiscreteStates returned fmi2Error at t = 0");
    EXPECT_EQ(endless.out, "time,i\n");
}
#endif

#ifdef FMI2SIM_HAVE_Cascade
TEST(fmi2sim_cascade, chained_when_clauses_settle_at_every_event_on_the_default_output_grid) {
    scratch_dir dir;
    // No --output-interval: the default is (stop - start) / 500 = 0.004 over the
    // model's default experiment [0, 2].
    const sim_result r = run_fmi2sim({built_fmu("Cascade"), "--variables", "first,second"}, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(r.out);
    EXPECT_EQ(event_times(t), (std::vector<double>{0.5, 1.0, 1.5, 2.0}));
    std::vector<double> grid;
    double k = 0.0;  // events so far
    for (size_t i = 0; i < t.rows.size(); ++i) {
        if (i > 0 && t.rows[i][0] == t.rows[i - 1][0]) {
            // The row after the k-th event: both when-clauses have counted it.
            k += 1.0;
            EXPECT_EQ(t.rows[i][t.column("first")], k) << t.rows[i][0];
            EXPECT_EQ(t.rows[i][t.column("second")], k) << t.rows[i][0];
            EXPECT_EQ(t.rows[i - 1][t.column("second")], k - 1) << t.rows[i][0];
        } else {
            grid.push_back(t.rows[i][0]);
        }
    }
    ASSERT_EQ(grid.size(), 501u);
    for (size_t k = 0; k < grid.size(); ++k) {
        EXPECT_NEAR(grid[k], 0.004 * static_cast<double>(k), 1e-12) << "row " << k;
    }
}
#endif

}  // namespace
