/* fmi2sim on the delay test models, against closed forms: SupplyPipe (a fixed
 * transport delay: the delayed sine and the inlet step reappearing as a time event one
 * delay later), VariablePipe (a flow-dependent delay: the outlet is the inlet at the
 * time the water entered, and the discontinuities reach the outlet as state events)
 * and PlugFlow (spatialDistribution with flow reversal: the outlets show the initial
 * profile in order, and its discontinuities arrive as events, never blended). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "sim_process.h"

namespace {

const double pi = 3.141592653589793;

struct sim_run {
    sim_result result;
    csv_table table;
};

sim_run simulate(const std::string& unit, const std::vector<std::string>& extra) {
    scratch_dir dir;
    std::vector<std::string> args = {built_fmu(unit), "--output", dir.file("out.csv")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_run run;
    run.result = run_fmi2sim(args, dir);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    run.table = parse_csv(read_file(dir.file("out.csv")));
    return run;
}

/* The value of a column just before and just after the event at time te. */
struct around {
    double before, after;
};
around at_event(const csv_table& t, double te, const std::string& name) {
    const size_t c = t.column(name);
    const size_t i = row_after_event(t, te);
    if (i == 0) return {0.0, 0.0};
    return {t.rows[i - 1][c], t.rows[i][c]};
}

/* Every row away from the events (farther than margin) for which `check` applies. */
void for_rows(const csv_table& t, double margin,
              const std::function<void(const std::vector<double>&)>& check) {
    const auto events = event_times(t);
    for (const auto& row : t.rows) {
        bool near = false;
        for (double e : events) near = near || std::fabs(row[0] - e) <= margin;
        if (!near) check(row);
    }
}

/* --- SupplyPipe: T_out = delay(T_in, 2), a step of 15 K at t = 5. --- */

double supply_inlet(double s) {
    return 80.0 + 10.0 * std::sin(2.0 * pi * s / 20.0) + (s >= 5.0 ? 15.0 : 0.0);
}

TEST(DelayModels, SupplyPipeOutletIsTheDelayedInletAndTheStepReappearsOneDelayLater) {
    const double tau = 2.0;
    for (const char* solver : {"euler", "cvode"}) {
        SCOPED_TRACE(solver);
        const sim_run run = simulate(
            "SupplyPipe", {"--solver", solver, "--step", "0.001", "--output-interval", "0.05"});
        const csv_table& t = run.table;
        /* Time events at the end of the start history, at the step and one delay after
         * it, at exactly these instants. */
        EXPECT_EQ(event_times(t), (std::vector<double>{tau, 5.0, 5.0 + tau}));
        const size_t c_in = t.column("T_in"), c_out = t.column("T_out");
        /* The outlet at the step's return: the value before the step, then after it. */
        const around step = at_event(t, 5.0 + tau, "T_out");
        EXPECT_NEAR(step.before, 90.0, 1e-12);
        EXPECT_NEAR(step.after, 105.0, 1e-12);
        const around inlet = at_event(t, 5.0, "T_in");
        EXPECT_NEAR(inlet.before, 90.0, 1e-12);
        EXPECT_NEAR(inlet.after, 105.0, 1e-12);
        EXPECT_EQ(at_event(t, 5.0, "T_out").after, at_event(t, 5.0, "T_out").before);
        if (std::string(solver) != "euler") continue;
        /* Exact after the first delay interval (samples every millisecond, read on
         * their own keys): the closed form sin(t - tau). Before, the start value. */
        int checked = 0;
        for_rows(t, 0.0, [&](const std::vector<double>& row) {
            const double time = row[0];
            EXPECT_NEAR(row[c_in], supply_inlet(time), 1e-12) << time;
            const double expected = time < tau ? 80.0 : supply_inlet(time - tau);
            EXPECT_NEAR(row[c_out], expected, 1e-9) << time;
            ++checked;
        });
        EXPECT_GT(checked, 200);
    }
}

/* --- VariablePipe: q = q0 (1 + a t), V = 1, step of 15 K at t = 3. --- */

const double q0 = 0.5, a = 0.1, V = 1.0;

double volume_passed(double t) { return q0 * (t + 0.5 * a * t * t); }

/* The instant s at which the water at the outlet at time t entered: the flow between
 * s and t fills the pipe. Found by bisection (negative before the start). */
double entry_time(double t) {
    double lo = -10.0, hi = t;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (volume_passed(t) - volume_passed(mid) > V ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

/* The instant at which water that entered at s reaches the outlet. */
double arrival_time(double s) {
    double lo = s, hi = s + 100.0;
    for (int k = 0; k < 200; ++k) {
        const double mid = 0.5 * (lo + hi);
        (entry_time(mid) < s ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double variable_inlet(double s) {
    return 80.0 + 10.0 * std::sin(2.0 * pi * s / 20.0) + (s >= 3.0 ? 15.0 : 0.0);
}

TEST(DelayModels, VariablePipeOutletIsTheInletWhenTheWaterEntered) {
    /* CVODE locates the state events where the start of the history and the inlet step
     * reach the outlet; the time event of the step itself is exact. */
    {
        const sim_run run =
            simulate("VariablePipe", {"--tolerance", "1e-9", "--output-interval", "0.1"});
        const auto events = event_times(run.table);
        ASSERT_EQ(events.size(), 3u);
        EXPECT_NEAR(events[0], arrival_time(0.0), 1e-8);
        EXPECT_EQ(events[1], 3.0);
        EXPECT_NEAR(events[2], arrival_time(3.0), 1e-8);
        const around start = at_event(run.table, events[0], "T_out");
        EXPECT_NEAR(start.before, 80.0, 1e-9);
        EXPECT_NEAR(start.after, 80.0, 1e-6);
        const around step = at_event(run.table, events[2], "T_out");
        EXPECT_NEAR(step.before, variable_inlet(3.0 - 1e-12), 1e-6);
        EXPECT_NEAR(step.after, variable_inlet(3.0), 1e-6);
    }
    /* Samples every millisecond: the outlet follows the inlet at the entry time. */
    const sim_run run = simulate(
        "VariablePipe", {"--solver", "euler", "--step", "0.001", "--output-interval", "0.05"});
    const csv_table& t = run.table;
    const size_t c_out = t.column("T_out");
    int checked = 0;
    for_rows(t, 0.003, [&](const std::vector<double>& row) {
        const double s = entry_time(row[0]);
        const double expected = s < 0.0 ? 80.0 : variable_inlet(s);
        EXPECT_NEAR(row[c_out], expected, 1e-6) << row[0];
        ++checked;
    });
    EXPECT_GT(checked, 150);
}

/* --- PlugFlow: x = 0.6 sin(pi t / 4), profile with steps at 0.25 and 0.75. --- */

double profile(double p) {
    if (p < 0.25) return 10.0 + 40.0 * p;
    if (p < 0.75) return 40.0 + 40.0 * (p - 0.25);
    return 80.0 + 40.0 * (p - 0.75);
}

double transport(double t) { return 0.6 * std::sin(pi * t / 4.0); }

TEST(DelayModels, PlugFlowShowsTheInitialProfileInOrderAndReportsItsStepsAsEvents) {
    const sim_run run = simulate("PlugFlow", {"--tolerance", "1e-10", "--output-interval", "0.02",
                                              "--variables", "x,T_a,T_b"});
    const csv_table& t = run.table;
    const size_t c_x = t.column("x"), c_a = t.column("T_a"), c_b = t.column("T_b");
    /* The step at 0.75 reaches the right end at x = 0.25. The reversals (v = 0 at t = 2
     * and 6) are events of the relation v >= 0: at the first one the right inflow
     * starts a new segment at the key the outlet had reached, 1 - 0.6 = 0.4. After
     * it the inlet discontinuity of the initial event (key 0) returns to the left end
     * at x = 0, the step at 0.25 at x = -0.25, and the reversal's discontinuity at
     * x = -0.4. */
    const double t1 = 4.0 / pi * std::asin(0.25 / 0.6);
    const double t4 = 4.0 + 4.0 / pi * std::asin(0.4 / 0.6);
    const auto events = event_times(t);
    ASSERT_EQ(events.size(), 6u);
    const double expected_events[] = {t1, 2.0, 4.0, 4.0 + t1, t4, 6.0};
    for (size_t k = 0; k < 6; ++k) EXPECT_NEAR(events[k], expected_events[k], 1e-6) << k;
    /* Never blended: each side of a discontinuity on its own row. */
    const struct {
        size_t event;
        const char* column;
        double before, after;
    } sides[] = {
        {0, "T_b", 80.0, 60.0}, {1, "T_b", profile(0.4), 95.0}, {2, "T_a", 5.0, 10.0},
        {3, "T_a", 20.0, 40.0}, {4, "T_a", profile(0.4), 95.0}, {5, "T_a", 95.0, 5.0},
    };
    for (const auto& side : sides) {
        SCOPED_TRACE(side.event);
        const around a = at_event(t, events[side.event], side.column);
        EXPECT_NEAR(a.before, side.before, 1e-6);
        EXPECT_NEAR(a.after, side.after, 1e-6);
    }
    /* In between, each end shows its inflow or the stored profile: moving right the
     * right end shows the profile from 1 down to 0.4, moving back the left end shows
     * the left inflow, then the profile from 0 up to 0.4, then the right inflow. */
    int checked = 0;
    for_rows(t, 1e-3, [&](const std::vector<double>& row) {
        const double time = row[0], x = row[c_x];
        SCOPED_TRACE(time);
        EXPECT_NEAR(x, transport(time), 1e-6);
        const bool right_moving = std::cos(pi * time / 4.0) > 0.0;
        if (time <= 2.0) {
            EXPECT_EQ(row[c_a], 5.0);
            EXPECT_NEAR(row[c_b], profile(1.0 - x), 1e-9);
        } else if (time <= 6.0) {
            EXPECT_FALSE(right_moving);
            EXPECT_EQ(row[c_b], 95.0);
            if (time < 4.0) {
                EXPECT_NEAR(row[c_a], 5.0, 1e-9);
            } else {
                EXPECT_NEAR(row[c_a], time < t4 ? profile(-x) : 95.0, 1e-9);
            }
        } else {
            EXPECT_TRUE(right_moving);
            EXPECT_EQ(row[c_a], 5.0);
            EXPECT_NEAR(row[c_b], 95.0, 1e-9);
        }
        ++checked;
    });
    EXPECT_GT(checked, 300);
}

/* --- fmi2sim's default settings. --- */

/* The content of a pipe of PlugFlow at position p in [0, 1] at time t, followed back
 * along its key p - x: the initial profile when it never left the pipe, else the
 * inflow of the end it entered through. */
double plug_material(double key, double t) {
    const double h = 1e-3;
    for (double s = t; s > 0.0;) {
        const double earlier = std::max(0.0, s - h);
        const double p = key + transport(earlier);
        if (p < 0.0) return 5.0;
        if (p > 1.0) return 95.0;
        s = earlier;
    }
    return profile(key);
}
double plug_left(double t) {
    return std::cos(pi * t / 4.0) >= 0.0 ? 5.0 : plug_material(-transport(t), t);
}
double plug_right(double t) {
    return std::cos(pi * t / 4.0) >= 0.0 ? plug_material(1.0 - transport(t), t) : 95.0;
}

double variable_outlet(double t) {
    const double s = entry_time(t);
    return s < 0.0 ? 80.0 : variable_inlet(s);
}

/* Samples of the inlet every h, read by linear interpolation, are off by at most
 * h^2 / 8 times the largest second derivative of the swing. */
double sampling_error(double h) {
    const double w = 2.0 * pi / 20.0;
    return h * h / 8.0 * 10.0 * w * w;
}

/* The runs a user starts without options (CVODE, the description's tolerance, 500
 * output intervals, no step longer than one) against the closed forms, away from the
 * events (which CVODE locates to its tolerance). The history is sampled at completed
 * steps, so steps much longer than the output interval would blur it. */
TEST(DelayModels, DefaultSettingsFollowTheClosedForms) {
    const struct {
        const char* unit;
        std::vector<std::string> args;
        const char* column;
        double (*expected)(double);
        double bound;
    } cases[] = {
        {"SupplyPipe",
         {},
         "T_out",
         [](double t) { return t < 2.0 ? 80.0 : supply_inlet(t - 2.0); },
         2e-4},
        {"VariablePipe", {}, "T_out", variable_outlet, 2e-4},
        /* 100 times as long: output interval and steps of 1.6 s. */
        {"VariablePipe",
         {"--stop-time", "800"},
         "T_out",
         variable_outlet,
         sampling_error(1.6) + 1e-3},
        {"VariablePipe",
         {"--stop-time", "800", "--max-step", "0.1"},
         "T_out",
         variable_outlet,
         sampling_error(0.1) + 1e-3},
        {"PlugFlow", {"--variables", "T_a,T_b"}, "T_a", plug_left, 5e-3},
        {"PlugFlow", {"--variables", "T_a,T_b"}, "T_b", plug_right, 5e-3},
        /* Ten periods: every reversal stores its discontinuity. */
        {"PlugFlow", {"--stop-time", "70", "--variables", "T_a,T_b"}, "T_a", plug_left, 5e-3},
        {"PlugFlow", {"--stop-time", "70", "--variables", "T_a,T_b"}, "T_b", plug_right, 5e-3},
    };
    for (const auto& c : cases) {
        std::string name = std::string(c.unit) + " " + c.column;
        for (const auto& a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        const sim_run run = simulate(c.unit, c.args);
        const size_t col = run.table.column(c.column);
        double worst = 0.0, worst_time = 0.0;
        for_rows(run.table, 1e-3, [&](const std::vector<double>& row) {
            const double e = std::fabs(row[col] - c.expected(row[0]));
            if (!(e <= worst)) {
                worst = e;
                worst_time = row[0];
            }
        });
        EXPECT_LT(worst, c.bound) << "at t = " << worst_time;
    }
}

/* The limit applies to Euler's step too: 8 s in steps of at most 0.01 s. */
TEST(DelayModels, MaxStepLimitsTheEulerStep) {
    const sim_run run =
        simulate("VariablePipe", {"--solver", "euler", "--step", "1", "--max-step", "0.01"});
    /* The summary "... (euler): N steps, ...": at least 800, whatever the step asked. */
    const size_t at = run.result.err.find("(euler): ");
    ASSERT_NE(at, std::string::npos) << run.result.err;
    EXPECT_GE(std::stol(run.result.err.substr(at + 9)), 800) << run.result.err;
    const size_t c_out = run.table.column("T_out");
    double worst = 0.0;
    for_rows(run.table, 0.02, [&](const std::vector<double>& row) {
        worst = std::max(worst, std::fabs(row[c_out] - variable_outlet(row[0])));
    });
    EXPECT_LT(worst, sampling_error(0.01) + 1e-3);
}

}  // namespace
