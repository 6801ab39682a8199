/* fmi2sim on Cascade: chained when-clauses settle at every event, on the default output
 * grid. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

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

}  // namespace
