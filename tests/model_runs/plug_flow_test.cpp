/* fmi2sim on PlugFlow (spatialDistribution with flow reversal), against closed forms:
 * the outlets show the initial profile in order, the reversals are events, and every
 * discontinuity arrives as an event, never blended, also at fmi2sim's defaults. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "event_rows.h"

namespace {

const double pi = 3.141592653589793;

/* --- PlugFlow: x = 0.6 sin(pi t / 4), profile with steps at 0.25 and 0.75. --- */

double profile(double p) {
    if (p < 0.25) return 10.0 + 40.0 * p;
    if (p < 0.75) return 40.0 + 40.0 * (p - 0.25);
    return 80.0 + 40.0 * (p - 0.75);
}

double transport(double t) { return 0.6 * std::sin(pi * t / 4.0); }

TEST(DelayModels, PlugFlowShowsTheInitialProfileInOrderAndReportsItsStepsAsEvents) {
    const sim_run run = run_unit("PlugFlow", {"--tolerance", "1e-10", "--output-interval", "0.02",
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

/* The content of the pipe at position p in [0, 1] at time t, followed back along its
 * key p - x: the initial profile when it never left the pipe, else the inflow of the
 * end it entered through. */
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

/* fmi2sim's defaults (CVODE, 500 output intervals, no step longer than one), over the
 * default run and ten periods: every reversal stores its discontinuity, so no outlet
 * value is ever blended across one. */
TEST(DelayModels, PlugFlowAtTheDefaultSettingsFollowsTheContentOfThePipe) {
    for (const char* stop : {"7", "70"}) {
        SCOPED_TRACE(stop);
        const sim_run run = run_unit("PlugFlow", {"--stop-time", stop, "--variables", "T_a,T_b"});
        const deviation left = worst_deviation(run.table, "T_a", 1e-3, plug_left);
        EXPECT_LT(left.worst, 5e-3) << "T_a at t = " << left.time;
        const deviation right = worst_deviation(run.table, "T_b", 1e-3, plug_right);
        EXPECT_LT(right.worst, 5e-3) << "T_b at t = " << right.time;
    }
}

}  // namespace
