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

}  // namespace
