/* fmi2sim on Toggle: the event iteration runs until the unit settles, or fails when it
 * never does. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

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

}  // namespace
