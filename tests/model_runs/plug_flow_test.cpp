/* fmi2sim on PlugFlow (spatialDistribution with flow reversal), against closed forms:
 * the outlets show the initial profile in order, and its discontinuities arrive as
 * events, never blended. */
#include <gtest/gtest.h>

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
