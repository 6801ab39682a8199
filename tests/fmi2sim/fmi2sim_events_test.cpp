/* The Model Exchange loop of fmi2sim on SimProbe (x' = -k x, reset to 1 at x = 0.5,
 * ticks every 0.25, optional step event and termination): rows at the output instants
 * and around every event, state events located by CVODE, time events at their exact
 * instants (also on the stop time), step events, termination, the logger, the summary. */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>

#include "sim_process.h"

namespace {

const double ln2 = std::log(2.0);

struct probe_run {
    sim_result result;
    csv_table table;
};

probe_run run_probe(const std::vector<std::string>& extra) {
    scratch_dir dir;
    std::vector<std::string> args = {built_fmu("SimProbe"), "--output", dir.file("out.csv"),
                                     "--variables", "x,y,resets,ticks,stepped"};
    args.insert(args.end(), extra.begin(), extra.end());
    probe_run run;
    run.result = run_fmi2sim(args, dir);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    run.table = parse_csv(read_file(dir.file("out.csv")));
    return run;
}

TEST(fmi2sim_events, cvode_rows_state_and_time_events) {
    const probe_run run = run_probe({"--output-interval", "0.1"});
    const csv_table& t = run.table;
    ASSERT_EQ(t.names, (std::vector<std::string>{"time", "x", "y", "resets", "ticks", "stepped"}));
    // Time events at exactly 0.25, 0.5, 0.75 and on the stop time 1; the state event at
    // ln 2 located to the accuracy the tolerance 1e-8 (from DefaultExperiment) allows.
    const auto events = event_times(t);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], 0.25);
    EXPECT_EQ(events[1], 0.5);
    EXPECT_NEAR(events[2], ln2, 1e-6);
    EXPECT_EQ(events[3], 0.75);
    EXPECT_EQ(events[4], 1.0);
    // Output instants 0, 0.1, ..., 1 as the nearest doubles of the decimals.
    std::vector<double> plain;
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const double time = t.rows[i][0];
        bool is_event = false;
        for (double e : events) is_event = is_event || time == e;
        if (!is_event) plain.push_back(time);
    }
    EXPECT_EQ(plain, (std::vector<double>{0.0, 0.1, 0.2, 0.3, 0.4, 0.6, 0.7, 0.8, 0.9}));
    EXPECT_EQ(t.rows.size(), plain.size() + 2 * events.size());  // 0.5 and 1 are events
    // Before and after the reset: the state jumps from the threshold to 1.
    const size_t after = row_after_event(t, events[2]);
    EXPECT_NEAR(t.rows[after - 1][t.column("x")], 0.5, 1e-9);
    EXPECT_EQ(t.rows[after - 1][t.column("resets")], 0.0);
    EXPECT_EQ(t.rows[after][t.column("x")], 1.0);
    EXPECT_EQ(t.rows[after][t.column("resets")], 1.0);
    // The integrator restarted from the new state: x = exp(-(t - t_reset)) afterwards.
    for (size_t i = after + 1; i < t.rows.size(); ++i) {
        EXPECT_NEAR(t.rows[i][t.column("x")], std::exp(-(t.rows[i][0] - events[2])), 1e-6);
    }
    // Each tick counts once, the one on the stop time too.
    EXPECT_EQ(t.rows.back()[t.column("ticks")], 4.0);
    EXPECT_EQ(t.rows[row_after_event(t, 0.25) - 1][t.column("ticks")], 0.0);
    EXPECT_EQ(t.rows[row_after_event(t, 0.25)][t.column("ticks")], 1.0);
}

TEST(fmi2sim_events, euler_lands_on_time_events_and_finds_the_crossing) {
    const probe_run run =
        run_probe({"--solver", "euler", "--step", "1e-4", "--output-interval", "0.125"});
    const auto events = event_times(run.table);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], 0.25);
    EXPECT_EQ(events[1], 0.5);
    // Explicit Euler reports the crossing at the end of the step that made it; its global
    // error of about h t / 2 in x shifts the crossing by less than 1e-4.
    EXPECT_GE(events[2], ln2 - 1e-4);
    EXPECT_LE(events[2], ln2 + 2e-4);
    EXPECT_EQ(events[3], 0.75);
    EXPECT_EQ(events[4], 1.0);
    EXPECT_NE(run.result.err.find("(euler)"), std::string::npos) << run.result.err;
}

TEST(fmi2sim_events, step_event_from_completed_integrator_step) {
    const probe_run run = run_probe({"--set", "step_event_time=0.55", "--stop-time", "0.6"});
    const auto events = event_times(run.table);
    ASSERT_EQ(events.size(), 3u);  // 0.25, 0.5, the step event; no tick at 0.6
    const double te = events[2];
    EXPECT_GE(te, 0.55);
    EXPECT_LT(te, 0.6);
    const size_t after = row_after_event(run.table, te);
    EXPECT_EQ(run.table.rows[after - 1][run.table.column("stepped")], 0.0);
    EXPECT_EQ(run.table.rows[after][run.table.column("stepped")], 1.0);
    EXPECT_EQ(run.table.rows.back()[0], 0.6);
}

TEST(fmi2sim_events, terminate_simulation_ends_the_run) {
    const probe_run run = run_probe({"--set", "terminate_time=0.8", "--stop-time", "2"});
    EXPECT_EQ(run.table.rows.back()[0], 0.8);
    EXPECT_EQ(event_times(run.table).back(), 0.8);
    EXPECT_NE(run.result.err.find("SimProbe terminated by the model, t = 0 to 0.8 (cvode)"),
              std::string::npos)
        << run.result.err;
}

TEST(fmi2sim_events, output_grid_that_does_not_divide_the_span) {
    // Start at 0.1 with an interval of 0.4: rows at 0.1, 0.5 and 0.9, then the stop time;
    // the ticks keep their own instants.
    const probe_run run =
        run_probe({"--start-time", "0.1", "--stop-time", "1", "--output-interval", "0.4"});
    const auto events = event_times(run.table);
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0], 0.25);
    EXPECT_EQ(events[1], 0.1 + 0.4);
    EXPECT_EQ(events[4], 1.0);
    EXPECT_EQ(run.table.rows.front()[0], 0.1);
    EXPECT_EQ(run.table.rows[run.table.rows.size() - 3][0], 0.1 + 2 * 0.4);
    EXPECT_EQ(run.table.rows.back()[0], 1.0);
}

TEST(fmi2sim_logger, expands_references_and_hash_marks) {
    scratch_dir dir;
    const sim_result r = run_fmi2sim(
        {built_fmu("SimProbe"), "--set", "verbose=true", "--output", dir.file("o.csv")}, dir);
    EXPECT_EQ(r.exit_status, 0);
    const auto lines = split_lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    // #r0# is x, #r1# is k, ## is one hash mark, #r99# names no variable and stays.
    EXPECT_EQ(lines[0],
              "[fmi2Warning] logWarning SimProbe: x starts at 1 with k = 1, # probe #r99#");
    const std::regex summary(
        "fmi2sim: SimProbe t = 0 to 1 \\(cvode\\): [0-9]+ steps, 5 events, [0-9]+ "
        "right-hand-side evaluations, [0-9.]+ s wall time");
    EXPECT_TRUE(std::regex_match(lines[1], summary)) << lines[1];
}

TEST(fmi2sim_logger, log_level_sets_debug_logging_and_the_parameter) {
    scratch_dir dir;
    const sim_result quiet =
        run_fmi2sim({built_fmu("SimProbe"), "--output", dir.file("o.csv")}, dir);
    EXPECT_EQ(quiet.err.find("[fmi2OK]"), std::string::npos) << quiet.err;
    const sim_result r = run_fmi2sim(
        {built_fmu("SimProbe"), "--log-level", "4", "--output", dir.file("o.csv")}, dir);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(split_lines(r.err).at(0),
              "[fmi2OK] logInfo SimProbe: _log_level = 4, logLevel4 requested");
}

TEST(fmi2sim_csv, typed_columns_and_quoting) {
    scratch_dir dir;
    const sim_result r =
        run_fmi2sim({built_fmu("SimProbe"), "--variables", "label,verbose,_log_level,k", "--set",
                     "label=a \"b\", c", "--set", "verbose=1", "--set", "_log_level=0", "--set",
                     "k=2.5", "--stop-time", "0.2", "--output-interval", "0.1"},
                    dir);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const auto lines = split_lines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0], "time,label,verbose,_log_level,k");
    EXPECT_EQ(lines[1], "0,\"a \"\"b\"\", c\",1,0,2.5");
    EXPECT_EQ(lines[3], "0.2,\"a \"\"b\"\", c\",1,0,2.5");
}

TEST(fmi2sim_plot, png_through_gnuplot_or_a_clear_error) {
    scratch_dir dir;
    const std::string png = dir.file("it's a plot.png");
    const sim_result r =
        run_fmi2sim({built_fmu("SimProbe"), "--output", dir.file("o.csv"), "--plot", png}, dir);
    // Without gnuplot on the PATH the run stops before simulating.
    const sim_result missing =
        run_fmi2sim({built_fmu("SimProbe"), "--output", dir.file("p.csv"), "--plot", png}, dir,
                    {"PATH=" + dir.path});
    EXPECT_EQ(missing.exit_status, 1);
    EXPECT_EQ(missing.err, "fmi2sim: --plot " + png +
                               ": gnuplot is not installed (not on the PATH); install gnuplot or "
                               "leave out --plot\n");
    bool have_gnuplot = false;
    for (const char* d : {"/usr/bin/gnuplot", "/usr/local/bin/gnuplot", "/bin/gnuplot"}) {
        have_gnuplot = have_gnuplot || std::filesystem::exists(d);
    }
    if (!have_gnuplot) GTEST_SKIP() << "gnuplot is not installed";
    EXPECT_EQ(r.exit_status, 0) << r.err;
    const std::string bytes = read_file(png);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
}

}  // namespace
