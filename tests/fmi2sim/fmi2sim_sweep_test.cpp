/* fmi2sim --sweep: a study over Norvalde's Td0 on several threads gives, row for row,
 * the bytes of the same runs made one by one; a run the model fails is marked in the
 * summary while the others complete; --rows slices; the study file's checks. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sim_process.h"

namespace {

bool exists(const std::string& path) { return std::filesystem::exists(path); }

#ifdef FMI2SIM_HAVE_Norvalde

// The stop time and interval fix the output grid: 21600 / 60 = 360 intervals, so 361 output times.
// The sweep and the single runs it is compared with both take these options; with different ones
// their files could not match.
const std::vector<std::string> norvalde_run = {"--stop-time", "21600", "--output-interval", "60"};

// Runs the sweep first, then repeats each row on its own with --set and --output, and compares
// whole files as text. No tolerance is applied, so a difference in the last printed digit of one
// value fails the test.
TEST(fmi2sim_sweep, rows_match_single_runs_bit_for_bit) {
    scratch_dir dir;
    // The values stay strings so that the study cell, the --set argument and the summary cell
    // carry the same spelling. They are not in ascending order, so results stored in order of
    // value rather than of row would show up.
    const std::vector<std::string> td0 = {"340", "343.15", "345.5", "338.25", "350"};
    std::string study = "Td0\n";
    for (const auto& v : td0) study += v + "\n";
    std::ofstream(dir.file("study.csv")) << study;
    // Five rows on three threads: there are more runs than threads, so the rows cannot all be
    // given a thread of their own.
    std::vector<std::string> args = {built_fmu("Norvalde"), "--sweep", "study.csv", "--jobs", "3",
                                     "--output-dir",        "out"};
    args.insert(args.end(), norvalde_run.begin(), norvalde_run.end());
    const sim_result sweep = run_fmi2sim(args, dir);
    ASSERT_EQ(sweep.exit_status, 0) << sweep.err;
    // rfind(text, 0) looks for the text at position 0 only, so a result of 0 means "starts with".
    // What follows the last comma of the closing line is left unchecked.
    EXPECT_EQ(last_line(sweep.err).rfind("fmi2sim: Norvalde: 5 runs of study.csv (rows 0:5) on 3 "
                                         "threads: 5 succeeded, 0 failed, 0 not run, ",
                                         0),
              0u)
        << sweep.err;
    // The summary's columns are the row number, the study's own columns, status and message, then
    // the columns of the run's CSV from time on.
    std::vector<std::string> summary = {"row,Td0,status,message,time,Td,Tu[1],Tu[2],Tu[3]"};
    for (size_t row = 0; row < td0.size(); ++row) {
        std::vector<std::string> single = {built_fmu("Norvalde"), "--set", "Td0=" + td0[row],
                                           "--output", "single.csv"};
        single.insert(single.end(), norvalde_run.begin(), norvalde_run.end());
        const sim_result r = run_fmi2sim(single, dir);
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string expected = read_file(dir.file("single.csv"));
        const std::string got = read_file(dir.file("out/run-" + std::to_string(row) + ".csv"));
        EXPECT_EQ(got, expected) << "row " << row;
        EXPECT_EQ(split_lines(got).size(), 362u) << "row " << row;  // header, 0..21600 by 60
        // A successful run has an empty message, hence the two commas after ok. The rest is the
        // last line of the run's CSV: row 0 must read "0,340,ok,," followed by that line.
        summary.push_back(std::to_string(row) + "," + td0[row] + ",ok,," + last_line(expected));
    }
    EXPECT_EQ(split_lines(read_file(dir.file("out/summary.csv"))), summary);
}

/* Cu[1] = 0 divides by zero in the first derivative evaluation: that run fails, the rows
 * around it run to the end. */
TEST(fmi2sim_sweep, failing_run_is_marked_and_the_others_complete) {
    scratch_dir dir;
    // The bad value sits in row 1, between two good rows, so the test sees both a run before the
    // failure and one after it complete.
    std::ofstream(dir.file("study.csv")) << "Td0,Cu[1]\n343.15,1e7\n343.15,0\n340,1e7\n";
    // Here the options take the --name=value form, and --jobs is left out, so the tool's own
    // choice of thread count applies.
    std::vector<std::string> args = {built_fmu("Norvalde"), "--sweep=study.csv",
                                     "--output-dir=out"};
    args.insert(args.end(), norvalde_run.begin(), norvalde_run.end());
    const sim_result r = run_fmi2sim(args, dir);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const auto err = split_lines(r.err);
    size_t own = 0;
    // Counts the lines that the simulator itself writes. Two are expected: the failure of run 1
    // and the closing count of runs. The unit's log message has a different prefix and is not
    // counted.
    for (const auto& l : err) own += l.rfind("fmi2sim: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(own, 2u) << r.err;
    EXPECT_NE(std::find(err.begin(), err.end(),
                        "fmi2sim: run 1: fmi2GetDerivatives returned fmi2Error at t = 0"),
              err.end())
        << r.err;
    // The unit's messages name the run's instance.
    EXPECT_NE(r.err.find("[fmi2Error] ERROR run-1: "), std::string::npos) << r.err;
    EXPECT_NE(last_line(r.err).find(": 2 succeeded, 1 failed, 0 not run, "), std::string::npos)
        << r.err;
    const auto summary = split_lines(read_file(dir.file("out/summary.csv")));
    ASSERT_EQ(summary.size(), 4u);
    EXPECT_EQ(summary[0], "row,Td0,Cu[1],status,message,time,Td,Tu[1],Tu[2],Tu[3]");
    EXPECT_EQ(summary[1], "0,343.15,1e7,ok,," + last_line(read_file(dir.file("out/run-0.csv"))));
    // A failed run keeps its study cells and gives the reason as its message. The five commas
    // after it leave time, Td and the three Tu columns empty, so the line still has the header's
    // ten fields.
    EXPECT_EQ(summary[2], "1,343.15,0,failed,fmi2GetDerivatives returned fmi2Error at t = 0,,,,,");
    EXPECT_EQ(summary[3], "2,340,1e7,ok,," + last_line(read_file(dir.file("out/run-2.csv"))));
    // Reaching exactly 21600 shows that rows 0 and 2 ran to the stop time and were not cut short
    // when row 1 failed.
    for (size_t row : {0u, 2u}) {
        const csv_table t =
            parse_csv(read_file(dir.file("out/run-" + std::to_string(row) + ".csv")));
        ASSERT_FALSE(t.rows.empty());
        EXPECT_EQ(t.rows.back()[0], 21600.0) << "row " << row;
    }
}

#endif

/* SimProbe studies: the statuses, text cells quoted again in the summary, slices. */
const char* const probe_study =
    "k,terminate_time,fail_time,label\n"
    "1,10,10,plain\n"
    "2,0.8,10,\"with, comma\"\n"
    "1,10,0.45,x\n"
    "0.5,10,10,\"say \"\"hi\"\"\"\n"
    "3,10,10,last\n";

// Of the five rows, row 1 ends itself at 0.8 and row 2 fails from 0.45 on. The other rows have
// both times at 10, past the stop time of 1, and run to the end.
TEST(fmi2sim_sweep, statuses_and_quoted_cells_in_the_summary) {
    scratch_dir dir;
    std::ofstream(dir.file("study.csv")) << probe_study;
    // The scratch directory starts empty, so both levels of a/b have to be created by the run.
    // label is a study column and also a chosen output, which is why it appears twice in the
    // header below.
    const sim_result r = run_fmi2sim({built_fmu("SimProbe"), "--sweep", "study.csv", "--jobs", "2",
                                      "--output-dir", "a/b", "--variables", "x,label"},
                                     dir);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    const auto summary = split_lines(read_file(dir.file("a/b/summary.csv")));
    ASSERT_EQ(summary.size(), 6u);
    EXPECT_EQ(summary[0], "row,k,terminate_time,fail_time,label,status,message,time,x,label");
    auto final_row = [&](int row) {
        return last_line(read_file(dir.file("a/b/run-" + std::to_string(row) + ".csv")));
    };
    EXPECT_EQ(summary[1], "0,1,10,10,plain,ok,," + final_row(0));
    EXPECT_EQ(final_row(0).rfind("1,", 0), 0u);  // the stop time
    EXPECT_EQ(summary[2], "1,2,0.8,10,\"with, comma\",terminated,," + final_row(1));
    // A run that the model terminates still has a last output row, at its terminate_time of 0.8,
    // and the summary copies it just as for a run that is ok.
    EXPECT_EQ(final_row(1).rfind("0.8,", 0), 0u);
    // 14 is the length of the expected ending: the separating comma, two quotes and the 11
    // characters of the label. The quotes must be written again because the label contains a
    // comma.
    EXPECT_EQ(final_row(1).substr(final_row(1).size() - 14), ",\"with, comma\"");
    // The time of failure is left out of the comparison: it is that of the first derivative
    // evaluation at or past 0.45, which depends on the solver's steps.
    const std::string failed = "2,1,10,0.45,x,failed,fmi2GetDerivatives returned fmi2Error at t = ";
    EXPECT_EQ(summary[3].substr(0, failed.size()), failed);
    // Three commas at the end mean that time, x and label are empty for the failed run.
    EXPECT_EQ(summary[3].substr(summary[3].size() - 3), ",,,");
    EXPECT_EQ(summary[4], "3,0.5,10,10,\"say \"\"hi\"\"\",ok,," + final_row(3));
    EXPECT_EQ(summary[5], "4,3,10,10,last,ok,," + final_row(4));
}

// One --rows argument with the file rows it should run and the summary file it should write. The
// rows in run must be in ascending order, since the test compares them with the summary lines one
// by one.
struct slice_case {
    const char* rows;
    std::vector<int> run;
    const char* summary;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to be in the same namespace as
// slice_case. It makes a failing case show its option instead of raw bytes.
void PrintTo(const slice_case& c, std::ostream* os) { *os << "--rows " << c.rows; }

class fmi2sim_sweep_slice : public ::testing::TestWithParam<slice_case> {};

/* --rows A:B: 0-based data rows, A included, B excluded, B clipped to the file. */
TEST_P(fmi2sim_sweep_slice, runs_only_its_rows) {
    const slice_case& c = GetParam();
    scratch_dir dir;
    std::ofstream(dir.file("study.csv")) << probe_study;
    const sim_result r =
        run_fmi2sim({built_fmu("SimProbe"), "--sweep", "study.csv", "--rows", c.rows}, dir);
    // Row 2 of the probe study is the one that fails, so a slice that includes it must exit with
    // 1. Slice 1:3 does; 4:99 and the empty slice 2:2 must exit with 0.
    const bool has_failing_row = std::find(c.run.begin(), c.run.end(), 2) != c.run.end();
    EXPECT_EQ(r.exit_status, has_failing_row ? 1 : 0) << r.err;
    const auto summary = split_lines(read_file(dir.file(c.summary)));
    // The extra line is the header. An empty slice therefore still writes a summary, with the
    // header alone.
    ASSERT_EQ(summary.size(), c.run.size() + 1) << c.summary;
    for (size_t i = 0; i < c.run.size(); ++i) {
        // The first column holds the row's number in the study file, not its position in the
        // slice: for "3:" the first data line starts with 3.
        EXPECT_EQ(summary[i + 1].substr(0, summary[i + 1].find(',')), std::to_string(c.run[i]));
    }
    // The study has rows 0 to 4. Going on to 5 also checks that nothing runs past the end of the
    // file when B is too large.
    for (int row = 0; row < 6; ++row) {
        const bool expected = std::find(c.run.begin(), c.run.end(), row) != c.run.end();
        EXPECT_EQ(exists(dir.file("run-" + std::to_string(row) + ".csv")), expected) << row;
    }
    // A slice names its summary after its bounds, so slices with different bounds can share one
    // directory without replacing each other's summary.
    EXPECT_FALSE(exists(dir.file("summary.csv")));
}

// The names show the bounds after clipping to the five data rows: "3:" becomes 3-5 and "4:99"
// becomes 4-5. "7:9" starts past the end, so both bounds become 5 and no run is made.
const slice_case slice_cases[] = {
    {"1:3", {1, 2}, "summary-1-3.csv"}, {"3:", {3, 4}, "summary-3-5.csv"},
    {":1", {0}, "summary-0-1.csv"},     {"4:99", {4}, "summary-4-5.csv"},
    {"2:2", {}, "summary-2-2.csv"},     {"7:9", {}, "summary-5-5.csv"},
};

INSTANTIATE_TEST_SUITE_P(cases, fmi2sim_sweep_slice, ::testing::ValuesIn(slice_cases));

/* Mistakes in the study or the options: one line, exit status 2, no run started. */
struct sweep_error_case {
    const char* label;
    // nullptr means that the study file is not created at all, which differs from an empty file.
    const char* study;
    std::vector<std::string> args;  // after the FMU
    // The complete stderr text without its final newline.
    std::string expected;
};

void PrintTo(const sweep_error_case& c, std::ostream* os) { *os << c.label; }

const sweep_error_case sweep_error_cases[] = {
    {"unknown name",
     "k,nosuch\n1,2\n",
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv line 2: --set nosuch=2: the model has no variable 'nosuch'"},
    {"value of the wrong type",
     "k\n1\nfast\n",
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv line 3: --set k=fast: 'k' is a Real variable and 'fast' is not a "
     "finite real number"},
    {"variable that cannot be set",
     "y\n1\n",
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv line 2: --set y=1: 'y' cannot be set before initialization "
     "(causality output, variability continuous)"},
    {"a column twice",
     "k,tick,k\n1,2,3\n",
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv: the column 'k' appears twice"},
    {"no rows",
     "k\n",
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv: the file has no rows after its header"},
    {"short row",
     "k,tick\n1\n",
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv line 2: 1 field where the header has 2"},
    {"missing file",
     nullptr,
     {"--sweep", "s.csv"},
     "fmi2sim: --sweep s.csv: cannot open the file: No such file or directory"},
    {"--jobs 0",
     "k\n1\n",
     {"--sweep", "s.csv", "--jobs", "0"},
     "fmi2sim: option --jobs: expected an integer from 1 to 4096, not '0'"},
    {"--jobs -2",
     "k\n1\n",
     {"--sweep", "s.csv", "--jobs", "-2"},
     "fmi2sim: option --jobs: expected an integer from 1 to 4096, not '-2'"},
    {"--rows reversed",
     "k\n1\n",
     {"--sweep", "s.csv", "--rows", "3:1"},
     "fmi2sim: option --rows: expected A:B, 0-based data rows from A up to but not including B "
     "(either may be left out), not '3:1'"},
    {"--rows without colon",
     "k\n1\n",
     {"--sweep", "s.csv", "--rows", "2"},
     "fmi2sim: option --rows: expected A:B, 0-based data rows from A up to but not including B "
     "(either may be left out), not '2'"},
    {"--jobs without --sweep", "k\n1\n", {"--jobs", "2"}, "fmi2sim: option --jobs needs --sweep"},
    {"--rows without --sweep", "k\n1\n", {"--rows", "0:1"}, "fmi2sim: option --rows needs --sweep"},
    {"--output-dir without --sweep",
     "k\n1\n",
     {"--output-dir", "d"},
     "fmi2sim: option --output-dir needs --sweep"},
    {"--output with --sweep",
     "k\n1\n",
     {"--sweep", "s.csv", "--output", "o.csv"},
     "fmi2sim: option --output cannot be combined with --sweep (each run writes its CSV into the "
     "--output-dir)"},
    {"--plot with --sweep",
     "k\n1\n",
     {"--sweep", "s.csv", "--plot", "p.png"},
     "fmi2sim: option --plot cannot be combined with --sweep (each run writes its CSV into the "
     "--output-dir)"},
};

class fmi2sim_sweep_error : public ::testing::TestWithParam<sweep_error_case> {};

TEST_P(fmi2sim_sweep_error, one_line_and_exit_status_2) {
    const sweep_error_case& c = GetParam();
    scratch_dir dir;
    if (c.study != nullptr) std::ofstream(dir.file("s.csv")) << c.study;
    std::vector<std::string> args = {built_fmu("SimProbe")};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const sim_result r = run_fmi2sim(args, dir);
    EXPECT_EQ(r.exit_status, 2) << r.err;
    // Comparing the whole of stderr, not searching in it, is what enforces the single line: an
    // additional message of any kind fails the case.
    EXPECT_EQ(r.err, c.expected + "\n");
    // Without --output-dir, results go to the working directory, here the scratch directory, so
    // this is where a run started by mistake would leave its files.
    EXPECT_FALSE(exists(dir.file("run-0.csv")));
    EXPECT_FALSE(exists(dir.file("summary.csv")));
}

INSTANTIATE_TEST_SUITE_P(cases, fmi2sim_sweep_error, ::testing::ValuesIn(sweep_error_cases));

#ifdef FMI2SIM_HAVE_Feedthrough
/* With --input every run of the study gets the same table; an input the study sets as
 * well is refused before anything runs. */
TEST(fmi2sim_sweep, with_inputs) {
    scratch_dir dir;
    // Time 1 is given twice, with on going from 0 to 1 between the two rows. That makes a jump at
    // t = 1, which has to appear as the only event.
    std::ofstream(dir.file("in.csv")) << "time,u,on\n0,0,0\n1,2,0\n1,2,1\n3,-1,1\n";
    // The study changes nothing but _log_level, so both runs must give the same file as the single
    // run without it.
    std::ofstream(dir.file("study.csv")) << "_log_level\n1\n3\n";
    const sim_result sweep = run_fmi2sim(
        {built_fmu("Feedthrough"), "--input", "in.csv", "--sweep", "study.csv", "--jobs", "2"},
        dir);
    ASSERT_EQ(sweep.exit_status, 0) << sweep.err;
    const sim_result single =
        run_fmi2sim({built_fmu("Feedthrough"), "--input", "in.csv", "--output", "single.csv"}, dir);
    ASSERT_EQ(single.exit_status, 0) << single.err;
    const std::string expected = read_file(dir.file("single.csv"));
    // Checks that the reference run really has the event at 1, so the comparisons below cover an
    // input jump and not just a smooth curve.
    EXPECT_EQ(event_times(parse_csv(expected)), std::vector<double>{1.0});
    EXPECT_EQ(read_file(dir.file("run-0.csv")), expected);
    EXPECT_EQ(read_file(dir.file("run-1.csv")), expected);

    std::ofstream(dir.file("inputs.csv")) << "u\n1\n";
    const sim_result both =
        run_fmi2sim({built_fmu("Feedthrough"), "--input", "in.csv", "--sweep", "inputs.csv"}, dir);
    EXPECT_EQ(both.exit_status, 2);
    EXPECT_EQ(both.err,
              "fmi2sim: --input in.csv: the input 'u' is also given with --set or --sweep; give it "
              "in one "
              "place\n");
}
#endif

/* An output directory that cannot be made: one line, exit status 1. */
TEST(fmi2sim_sweep, output_dir_that_cannot_be_created) {
    scratch_dir dir;
    std::ofstream(dir.file("s.csv")) << "k\n1\n";
    // A regular file stands where the parent directory is needed, so creating plain/sub fails with
    // "Not a directory". The exit status is 1, not the 2 used for mistakes in the study or
    // options.
    std::ofstream(dir.file("plain")) << "a file, not a directory\n";
    const sim_result r =
        run_fmi2sim({built_fmu("SimProbe"), "--sweep", "s.csv", "--output-dir", "plain/sub"}, dir);
    EXPECT_EQ(r.exit_status, 1) << r.err;
    EXPECT_EQ(r.err, "fmi2sim: cannot create the output directory plain/sub: Not a directory\n");
}

}  // namespace
