/* fmi2sim on the delay test models, against closed forms: SupplyPipe (a fixed
 * transport delay: the delayed sine and the inlet step reappearing as a time event one
 * delay later), VariablePipe (a flow-dependent delay: the outlet is the inlet at the
 * time the water entered, and the discontinuities reach the outlet as state events)
 * and PlugFlow (spatialDistribution with flow reversal: the outlets show the initial
 * profile in order, and its discontinuities arrive as events, never blended). */
#include <gtest/gtest.h>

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
    /* The step at 0.75 reaches the right end at x = 0.25; after the reversal the inlet
     * discontinuity of the initial event (key 0) returns to the left end at x = 0 and
     * the step at 0.25 at x = -0.25. */
    const double t1 = 4.0 / pi * std::asin(0.25 / 0.6);
    const auto events = event_times(t);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_NEAR(events[0], t1, 1e-6);
    EXPECT_NEAR(events[1], 4.0, 1e-6);
    EXPECT_NEAR(events[2], 4.0 + t1, 1e-6);
    /* Never blended: each side of a discontinuity on its own row. */
    const around right = at_event(t, events[0], "T_b");
    EXPECT_NEAR(right.before, 80.0, 1e-6);
    EXPECT_NEAR(right.after, 60.0, 1e-6);
    const around inlet = at_event(t, events[1], "T_a");
    EXPECT_NEAR(inlet.before, 5.0, 1e-9);
    EXPECT_NEAR(inlet.after, 10.0, 1e-6);
    const around left = at_event(t, events[2], "T_a");
    EXPECT_NEAR(left.before, 20.0, 1e-6);
    EXPECT_NEAR(left.after, 40.0, 1e-6);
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
            } else if (-x < 0.399) {
                EXPECT_NEAR(row[c_a], profile(-x), 1e-9);
            } else if (-x > 0.401) {
                EXPECT_NEAR(row[c_a], 95.0, 1e-9);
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

}  // namespace
