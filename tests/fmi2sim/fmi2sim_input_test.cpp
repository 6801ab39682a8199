/* fmi2sim --input on Feedthrough (y = u; der(x) = if on then u else 0; switches counts
 * the changes of on that the unit sees at events): Real inputs interpolated linearly and
 * Boolean inputs held, values held before the first and after the last row, an event at
 * every change of the Boolean and at every jump, all against the closed form; and the
 * checks of the file against the model description. */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "sim_process.h"

namespace {

#ifdef FMI2SIM_HAVE_Feedthrough

struct input_run {
    sim_result result;
    csv_table table;
};

input_run run_with_input(const std::string& input_csv, const std::vector<std::string>& extra) {
    scratch_dir dir;
    std::ofstream(dir.file("in.csv")) << input_csv;
    std::vector<std::string> args = {
        built_fmu("Feedthrough"), "--input", "in.csv", "--output", "out.csv", "--variables",
        "u,on,y,x,switches"};
    args.insert(args.end(), extra.begin(), extra.end());
    input_run run;
    run.result = run_fmi2sim(args, dir);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    run.table = parse_csv(read_file(dir.file("out.csv")));
    return run;
}

/* The table of the main case. Before 0.5 and after 3.5 the values are held; u rises
 * from 1 to 3 over [0.5, 1.5], holds 3, jumps to -1 at 2.5 while on goes false, rises to
 * 1 at 3 where on comes back, and jumps to 2 at 3.5 with on unchanged. Blanks, CR LF
 * line ends, a blank line and both spellings of the Booleans are accepted. */
const char* const main_table =
    "time, u, on\r\n"
    "0.5, 1, true\r\n"
    "1.5, 3, true\r\n"
    "\r\n"
    "2.5, 3, false\r\n"
    "2.5, -1, false\r\n"
    "3, 1, 1\r\n"
    "3.5, 1, 1\r\n"
    "3.5, 2, 1\r\n";

/* u of main_table after any event at t. */
double u_exact(double t) {
    if (t < 0.5) return 1.0;
    if (t <= 1.5) return 1.0 + 2.0 * (t - 0.5);
    if (t < 2.5) return 3.0;
    if (t <= 3.0) return -1.0 + 4.0 * (t - 2.5);
    if (t < 3.5) return 1.0;
    return 2.0;
}

/* x = integral of u while on (on except on [2.5, 3)). */
double x_exact(double t) {
    if (t <= 0.5) return t;
    if (t <= 1.5) {
        const double s = t - 0.5;
        return 0.5 + s + s * s;
    }
    if (t <= 2.5) return 2.5 + 3.0 * (t - 1.5);
    if (t <= 3.0) return 5.5;
    if (t <= 3.5) return 5.5 + (t - 3.0);
    return 6.0 + 2.0 * (t - 3.5);
}

TEST(fmi2sim_input, real_interpolated_boolean_held_events_at_steps_and_jumps) {
    const input_run run = run_with_input(main_table, {"--output-interval", "0.25"});
    const csv_table& t = run.table;
    ASSERT_EQ(t.names, (std::vector<std::string>{"time", "u", "on", "y", "x", "switches"}));
    // The Boolean steps at 2.5 and 3 and the jump at 3.5; none at the rows where only the
    // slope of u changes (0.5, 1.5) and none at the first row.
    EXPECT_EQ(event_times(t), (std::vector<double>{2.5, 3.0, 3.5}));
    ASSERT_EQ(t.rows.size(), 17u + 3u);  // 0, 0.25, ..., 4 and a second row per event
    const size_t u = t.column("u"), on = t.column("on"), y = t.column("y"), x = t.column("x"),
                 switches = t.column("switches");
    for (size_t i = 0; i < t.rows.size(); ++i) {
        const auto& row = t.rows[i];
        const double time = row[0];
        const bool before_event = i + 1 < t.rows.size() && t.rows[i + 1][0] == time;
        // The feedthrough at the rows of the table (0.5, 1.5, ...) and between them.
        double u_expected = u_exact(time);
        if (before_event) u_expected = time == 2.5 ? 3.0 : time == 3.5 ? 1.0 : u_expected;
        EXPECT_EQ(row[u], u_expected) << "t = " << time;
        EXPECT_EQ(row[y], u_expected) << "t = " << time;
        const bool on_expected = before_event ? time != 3.0 : (time < 2.5 || time >= 3.0);
        EXPECT_EQ(row[on], on_expected ? 1.0 : 0.0) << "t = " << time;
        EXPECT_NEAR(row[x], x_exact(time), 1e-6) << "t = " << time;
        // The unit saw each Boolean step at its event: switches counts it between the
        // rows before and after.
        const double switches_expected = time < 2.5 || (time == 2.5 && before_event)   ? 0.0
                                         : time < 3.0 || (time == 3.0 && before_event) ? 1.0
                                                                                       : 2.0;
        EXPECT_EQ(row[switches], switches_expected) << "t = " << time;
    }
    EXPECT_EQ(t.rows.back()[0], 4.0);
    EXPECT_NEAR(t.rows.back()[x], 7.0, 1e-6);
}

/* A pulse of area 1 two milliseconds wide in a run of 20 s: both integrators stop at
 * every row of the table, so no step passes over it. Euler's step of 0.5 takes the
 * value at the start of each piece: 0 on [10, 10.001], 1000 on [10.001, 10.002]. */
TEST(fmi2sim_input, integrators_stop_at_every_row) {
    const char* const pulse = "time,u,on\n0,0,1\n10,0,1\n10.001,1000,1\n10.002,0,1\n";
    const std::vector<std::vector<std::string>> solvers = {{"--solver", "cvode"},
                                                           {"--solver", "euler", "--step", "0.5"}};
    for (const auto& solver : solvers) {
        std::vector<std::string> extra = {"--stop-time", "20", "--output-interval", "5"};
        extra.insert(extra.end(), solver.begin(), solver.end());
        const input_run run = run_with_input(pulse, extra);
        EXPECT_TRUE(event_times(run.table).empty()) << solver[1];
        ASSERT_FALSE(run.table.rows.empty());
        EXPECT_EQ(run.table.rows.back()[0], 20.0);
        EXPECT_NEAR(run.table.rows.back()[run.table.column("x")], 1.0, 1e-6) << solver[1];
    }
}

/* Smaller tables: where the values at the start come from, rows outside the run. */
struct edge_case {
    const char* label;
    const char* table;
    std::vector<std::string> extra;
    std::vector<double> event_times;
    std::vector<std::pair<double, double>> y_at;  // time -> y (the row after any event)
};

void PrintTo(const edge_case& c, std::ostream* os) { *os << c.label; }

const edge_case edge_cases[] = {
    {"a jump at the start takes the last row's value",
     "time,u\n0,5\n0,7\n1,7\n",
     {"--stop-time", "1", "--output-interval", "0.5"},
     {},
     {{0.0, 7.0}, {0.5, 7.0}, {1.0, 7.0}}},
    {"rows before the start are interpolated",
     "time,u\n-1,0\n1,4\n",
     {"--stop-time", "2", "--output-interval", "0.5"},
     {},
     {{0.0, 2.0}, {0.5, 3.0}, {1.0, 4.0}, {2.0, 4.0}}},
    {"an event after the stop time is not reached",
     "time,u,on\n0,1,0\n5,1,1\n",
     {"--stop-time", "2", "--output-interval", "1"},
     {},
     {{0.0, 1.0}, {2.0, 1.0}}},
    {"a Boolean step on the stop time is an event there",
     "time,u,on\n0,1,0\n2,1,1\n",
     {"--stop-time", "2", "--output-interval", "1"},
     {2.0},
     {{0.0, 1.0}, {1.0, 1.0}, {2.0, 1.0}}},
    {"a single row holds for the whole run",
     "time,u,on\n3,-2.5,1\n",
     {"--stop-time", "1", "--output-interval", "0.5"},
     {},
     {{0.0, -2.5}, {0.5, -2.5}, {1.0, -2.5}}},
};

class fmi2sim_input_edge : public ::testing::TestWithParam<edge_case> {};

TEST_P(fmi2sim_input_edge, values_and_events) {
    const edge_case& c = GetParam();
    const input_run run = run_with_input(c.table, c.extra);
    EXPECT_EQ(event_times(run.table), c.event_times);
    const auto& rows = run.table.rows;
    for (const auto& [time, y] : c.y_at) {
        size_t last = rows.size();
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i][0] == time) last = i;
        }
        ASSERT_LT(last, rows.size()) << "no row at " << time;
        EXPECT_EQ(rows[last][run.table.column("y")], y) << "t = " << time;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, fmi2sim_input_edge, ::testing::ValuesIn(edge_cases));

/* Mistakes in the file: one line on stderr naming file, line and problem; exit status 2. */
struct input_error_case {
    const char* label;
    const char* table;  // nullptr: no file
    std::vector<std::string> extra;
    std::string expected;
};

void PrintTo(const input_error_case& c, std::ostream* os) { *os << c.label; }

const input_error_case input_error_cases[] = {
    {"unknown name",
     "time,u,nosuch\n0,1,2\n",
     {},
     "fmi2sim: --input in.csv: the model has no variable 'nosuch'"},
    {"output",
     "time,y\n0,1\n",
     {},
     "fmi2sim: --input in.csv: 'y' is not an input (causality output)"},
    {"parameter",
     "time,_log_level\n0,1\n",
     {},
     "fmi2sim: --input in.csv: '_log_level' is not an input (causality parameter)"},
    {"no time column",
     "t,u\n0,1\n",
     {},
     "fmi2sim: --input in.csv: the first column must be 'time', not 't'"},
    {"a column twice",
     "time,u,on,u\n0,1,0,1\n",
     {},
     "fmi2sim: --input in.csv: the column 'u' appears twice"},
    {"input also given with --set",
     "time,u\n0,1\n",
     {"--set", "u=2"},
     "fmi2sim: --input in.csv: the input 'u' is also given with --set or --sweep; give it in one "
     "place"},
    {"decreasing time",
     "time,u\n0,1\n2,1\n1,1\n",
     {},
     "fmi2sim: --input in.csv line 4: the time 1 is earlier than the time 2 of the row before; "
     "times must not decrease"},
    {"time that is no number",
     "time,u\n0,1\nsoon,2\n",
     {},
     "fmi2sim: --input in.csv line 3: the time 'soon' is not a finite number"},
    {"infinite time",
     "time,u\ninf,2\n",
     {},
     "fmi2sim: --input in.csv line 2: the time 'inf' is not a finite number"},
    {"Boolean value",
     "time,on\n0,maybe\n",
     {},
     "fmi2sim: --input in.csv line 2: 'on' is a Boolean variable and 'maybe' is not true, false, "
     "1 or 0"},
    {"Real value",
     "time,u\n0,1\n1,\n",
     {},
     "fmi2sim: --input in.csv line 3: 'u' is a Real variable and '' is not a finite real number"},
    {"short row",
     "time,u\n0\n",
     {},
     "fmi2sim: --input in.csv line 2: 1 field where the header has 2"},
    {"long row",
     "time,u\n0,1,2\n",
     {},
     "fmi2sim: --input in.csv line 2: 3 fields where the header has 2"},
    {"open quote",
     "time,u\n0,\"1\n1,2\n",
     {},
     "fmi2sim: --input in.csv line 2: a quoted field is not closed"},
    {"text after a quote",
     "time,u\n0,\"1\"x\n",
     {},
     "fmi2sim: --input in.csv line 2: text after a closing quote"},
    {"no rows", "time,u\n", {}, "fmi2sim: --input in.csv: the file has no rows after its header"},
    {"empty file", "", {}, "fmi2sim: --input in.csv: the file is empty (no header line)"},
    {"missing file",
     nullptr,
     {},
     "fmi2sim: --input in.csv: cannot open the file: No such file or directory"},
};

class fmi2sim_input_error : public ::testing::TestWithParam<input_error_case> {};

TEST_P(fmi2sim_input_error, one_line_and_exit_status_2) {
    const input_error_case& c = GetParam();
    scratch_dir dir;
    if (c.table != nullptr) std::ofstream(dir.file("in.csv")) << c.table;
    std::vector<std::string> args = {built_fmu("Feedthrough"), "--input", "in.csv", "--output",
                                     "out.csv"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const sim_result r = run_fmi2sim(args, dir);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(r.err, c.expected + "\n");
}

INSTANTIATE_TEST_SUITE_P(cases, fmi2sim_input_error, ::testing::ValuesIn(input_error_cases));

#endif

}  // namespace
