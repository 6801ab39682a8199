/* fmi2sim on VariablePipe (a flow-dependent delay), against closed forms: the outlet
 * is the inlet at the time the water entered, and the discontinuities reach the outlet
 * as state events. */
#include <gtest/gtest.h>

#include <cmath>

#include "event_rows.h"

namespace {

const double pi = 3.141592653589793;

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
            run_unit("VariablePipe", {"--tolerance", "1e-9", "--output-interval", "0.1"});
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
    const sim_run run = run_unit(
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

/* fmi2sim's defaults (CVODE, the description's tolerance, 500 output intervals, no
 * step longer than one): the history is sampled at completed steps, which CVODE would
 * otherwise stretch to seconds, as no state depends on the delayed value. At 100 times
 * the stop time the steps are 1.6 s long and the sampled sine is off by its
 * interpolation error; a shorter --max-step shrinks it. */
TEST(DelayModels, VariablePipeAtTheDefaultSettingsIsTheInletWhenTheWaterEntered) {
    const struct {
        std::vector<std::string> args;
        double bound;
    } cases[] = {
        {{}, 2e-4},
        {{"--stop-time", "800"}, sampling_error(1.6) + 1e-3},
        {{"--stop-time", "800", "--max-step", "0.1"}, sampling_error(0.1) + 1e-3},
    };
    for (const auto& c : cases) {
        std::string name = "defaults";
        for (const auto& a : c.args) name += " " + a;
        SCOPED_TRACE(name);
        const sim_run run = run_unit("VariablePipe", c.args);
        const deviation d = worst_deviation(run.table, "T_out", 1e-3, variable_outlet);
        EXPECT_LT(d.worst, c.bound) << "at t = " << d.time;
    }
}

/* The limit applies to Euler's step too: 8 s in steps of at most 0.01 s. */
TEST(DelayModels, MaxStepLimitsTheEulerStep) {
    const sim_run run =
        run_unit("VariablePipe", {"--solver", "euler", "--step", "1", "--max-step", "0.01"});
    EXPECT_GE(summary_steps(run.result), 800L) << run.result.err;
    const deviation d = worst_deviation(run.table, "T_out", 0.02, variable_outlet);
    EXPECT_LT(d.worst, sampling_error(0.01) + 1e-3) << "at t = " << d.time;
}

}  // namespace
