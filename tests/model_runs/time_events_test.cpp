/* fmi2sim on TimeEvents: the time events at their exact instants, the stop time
 * included. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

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

}  // namespace
