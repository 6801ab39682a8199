/* fmi2sim on BouncingBall: the bounce times against the closed form, with CVODE and with
 * explicit Euler, and one output interval over the whole run finds the same events. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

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

}  // namespace
