/* Every failure of fmi2sim ends in one line on stderr naming the problem, a non-zero
 * exit status, and (once the simulation has started) a CSV whose rows are complete. */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include "sim_process.h"

namespace {

// Reads the description from the unpacked unit on each call and returns a fresh string, so a case
// can cut or edit its copy without touching the built unit or another case.
std::string probe_md() { return read_file(built_fmu_dir("SimProbe") + "/modelDescription.xml"); }
std::string probe_so() {
    return read_file(built_fmu_dir("SimProbe") + "/binaries/linux64/SimProbe.so");
}

// One row of the table: the test calls make_fmu with its scratch directory, runs fmi2sim on the
// returned path with extra_args, then compares the exit status and the last stderr line.
struct error_case {
    // Also becomes the test name once characters other than letters and digits turn into
    // underscores, so labels must still differ after that replacement.
    const char* label;
    // Creates the FMU file in dir and returns its path.
    std::function<std::string(const scratch_dir&)> make_fmu;
    // Appended after the FMU path and --output, so a case lists only the options it is about.
    std::vector<std::string> extra_args;
    // In this table 1 goes with an FMU that cannot be opened, loaded or instantiated, and 2 with a
    // command line that is rejected.
    int exit_status;
    // Expected last stderr line; "{FMU}" stands for the FMU path.
    std::string expected;
    // Set where the message ends in text the table does not fix, such as the position of an XML
    // error or the loader's own words; then only the start of the line is compared.
    bool prefix_only = false;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label for a parameter
// instead of the raw bytes of the struct.
void PrintTo(const error_case& c, std::ostream* os) { *os << c.label; }

// Replaces the first placeholder only, 5 being the length of "{FMU}"; text without one comes back
// unchanged.
std::string replace_fmu(std::string text, const std::string& fmu) {
    const size_t at = text.find("{FMU}");
    if (at != std::string::npos) text.replace(at, 5, fmu);
    return text;
}

// For the cases whose fault lies in the options: the built FMU is used as it is and the scratch
// directory is ignored.
std::string probe_fmu(const scratch_dir&) { return built_fmu("SimProbe"); }

// The table holds functions rather than paths because the scratch directory exists only while a
// test runs; the archives are written then, not when the table is initialized.
const error_case error_cases[] = {
    {"missing file",
     [](const scratch_dir& d) { return d.file("absent.fmu"); },
     {},
     1,
     "fmi2sim: cannot open {FMU}: no such file"},
    {"not a zip",
     [](const scratch_dir& d) {
         const std::string p = d.file("text.fmu");
         std::ofstream(p) << "this is a text file, not a zip archive\n";
         return p;
     },
     {},
     1,
     "fmi2sim: {FMU} is not an FMU: not a zip archive"},
    {"zip without modelDescription.xml",
     [](const scratch_dir& d) {
         const std::string p = d.file("nomd.fmu");
         write_zip(p, {{"binaries/linux64/SimProbe.so", probe_so()}});
         return p;
     },
     {},
     1,
     "fmi2sim: the FMU has no modelDescription.xml"},
    {"malformed XML",
     [](const scratch_dir& d) {
         const std::string p = d.file("badxml.fmu");
         std::string md = probe_md();
         // The tag is 16 characters long, so 24 characters after it survive and the document ends
         // with its elements still open.
         md.resize(md.find("<ModelVariables>") + 40);  // cut inside an element
         write_zip(p, {{"modelDescription.xml", md}});
         return p;
     },
     {},
     1,
     "fmi2sim: invalid modelDescription.xml: line ",
     true},
    {"no ModelExchange element",
     [](const scratch_dir& d) {
         const std::string p = d.file("cs.fmu");
         std::string md = probe_md();
         const size_t at = md.find("<ModelExchange");
         // Erases up to and including the next "/>", so the element has to be self-closing. With
         // the element at 100 and "/>" at 150, 150 + 2 - 100 = 52 characters go.
         md.erase(at, md.find("/>", at) + 2 - at);
         write_zip(p, {{"modelDescription.xml", md}});
         return p;
     },
     {},
     1,
     "fmi2sim: invalid modelDescription.xml: the FMU does not support Model Exchange (no "
     "ModelExchange element)"},
    {"unit outside its directory",
     [](const scratch_dir& d) {
         const std::string p = d.file("slip.fmu");
         // The description is the valid one, so the name of the second entry is the only thing
         // left to object to.
         write_zip(p, {{"modelDescription.xml", probe_md()}, {"../escape.txt", "x"}});
         return p;
     },
     {},
     1,
     "fmi2sim: {FMU} is not a valid FMU: the entry '../escape.txt' would be unpacked outside its "
     "directory"},
    {"missing binary",
     [](const scratch_dir& d) {
         const std::string p = d.file("nobin.fmu");
         write_zip(p, {{"modelDescription.xml", probe_md()}});
         return p;
     },
     {},
     1,
     "fmi2sim: the FMU has no binary binaries/linux64/SimProbe.so for this platform"},
    {"binary the loader refuses",
     [](const scratch_dir& d) {
         const std::string p = d.file("junkbin.fmu");
         // The entry exists under the expected name, which takes the run past the missing-binary
         // error and on to the loader.
         write_zip(p, {{"modelDescription.xml", probe_md()},
                       {"binaries/linux64/SimProbe.so", "not an ELF file"}});
         return p;
     },
     {},
     1,
     "fmi2sim: cannot load binaries/linux64/SimProbe.so: ",
     true},
    {"failed instantiation",
     [](const scratch_dir& d) {
         const std::string p = d.file("guid.fmu");
         std::string md = probe_md();
         const size_t at = md.find("sim-probe-0001");
         // Both strings have 14 characters. The binary is packed as built, so it no longer agrees
         // with the description and refuses to create an instance.
         md.replace(at, 14, "sim-probe-9999");
         write_zip(p, {{"modelDescription.xml", md}, {"binaries/linux64/SimProbe.so", probe_so()}});
         return p;
     },
     {},
     1,
     "fmi2sim: fmi2Instantiate failed: the unit created no instance of SimProbe"},
    {"unknown --set name",
     probe_fmu,
     {"--set", "nosuch=1"},
     2,
     "fmi2sim: --set nosuch=1: the model has no variable 'nosuch'"},
    {"Real value that is no number",
     probe_fmu,
     {"--set", "k=fast"},
     2,
     "fmi2sim: --set k=fast: 'k' is a Real variable and 'fast' is not a finite real number"},
    {"Integer value with a fraction",
     probe_fmu,
     {"--set", "_log_level=2.5"},
     2,
     "fmi2sim: --set _log_level=2.5: '_log_level' is an Integer variable and '2.5' is not an "
     "integer"},
    {"Boolean value",
     probe_fmu,
     {"--set", "verbose=yes"},
     2,
     "fmi2sim: --set verbose=yes: 'verbose' is a Boolean variable and 'yes' is not true, false, "
     "1 or 0"},
    {"constant",
     probe_fmu,
     {"--set", "c=4"},
     2,
     "fmi2sim: --set c=4: 'c' cannot be set before initialization (causality local, variability "
     "constant)"},
    {"calculated output",
     probe_fmu,
     {"--set", "y=1"},
     2,
     "fmi2sim: --set y=1: 'y' cannot be set before initialization (causality output, "
     "variability continuous)"},
    {"unknown --variables name",
     probe_fmu,
     {"--variables", "x,nosuch"},
     2,
     "fmi2sim: --variables: the model has no variable 'nosuch'"},
    {"unknown option",
     probe_fmu,
     {"--stoptime", "1"},
     2,
     "fmi2sim: unknown option '--stoptime' (see --help)"},
    {"step limit not positive",
     probe_fmu,
     {"--max-step", "0"},
     2,
     "fmi2sim: option --max-step: the value must be positive, not '0'"},
    {"stop before start",
     probe_fmu,
     {"--start-time", "2", "--stop-time", "1"},
     2,
     "fmi2sim: the stop time must be later than the start time"},
};

class fmi2sim_error : public ::testing::TestWithParam<error_case> {};

TEST_P(fmi2sim_error, one_line_and_nonzero_exit) {
    const error_case& c = GetParam();
    // Declared before the FMU is made because make_fmu writes into it, and it must outlive the run
    // that reads the file.
    scratch_dir dir;
    const std::string fmu = c.make_fmu(dir);
    std::vector<std::string> args = {fmu, "--output", dir.file("out.csv")};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    const sim_result r = run_fmi2sim(args, dir);
    EXPECT_EQ(r.exit_status, c.exit_status) << r.err;
    const std::string expected = replace_fmu(c.expected, fmu);
    const std::string line = last_line(r.err);
    if (c.prefix_only) {
        // A line shorter than the expected prefix makes substr return the whole line, which then
        // compares unequal instead of throwing.
        EXPECT_EQ(line.substr(0, expected.size()), expected) << r.err;
    } else {
        EXPECT_EQ(line, expected) << r.err;
    }
    // Exactly one line of fmi2sim's own.
    size_t own = 0;
    // rfind with position 0 can match only at the start of the line, so output from the unit or a
    // quoted message is not counted.
    for (const auto& l : split_lines(r.err)) own += l.rfind("fmi2sim: ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(own, 1u) << r.err;
    // Checked in every case, though only the archive with the "../" entry could create this file.
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/../escape.txt"));
}

INSTANTIATE_TEST_SUITE_P(cases, fmi2sim_error, ::testing::ValuesIn(error_cases),
                         [](const ::testing::TestParamInfo<error_case>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p != '\0'; ++p) {
                                 // GoogleTest accepts only letters, digits and underscores here:
                                 // "not a zip" becomes "not_a_zip". The cast is needed because
                                 // std::isalnum is undefined for negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

/* A failing fmi2 call in the middle of the run: the call and the time are named, the
 * unit's own message is shown with its variable reference expanded, and the rows up to
 * the failure are complete. */
TEST(fmi2sim_error_during_run, names_call_and_time_and_keeps_rows) {
    scratch_dir dir;
    const std::string csv = dir.file("out.csv");
    // The failure at 0.45 lies between the output instants 0.4 and 0.5, so 0.4 is the last row
    // expected.
    const sim_result r = run_fmi2sim({built_fmu("SimProbe"), "--set", "fail_time=0.45",
                                      "--output-interval", "0.1", "--output", csv},
                                     dir);
    EXPECT_EQ(r.exit_status, 1);
    const auto lines = split_lines(r.err);
    // The unit's own message comes first, then the closing line of fmi2sim.
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0].rfind("[fmi2Error] logError SimProbe: the derivative of x cannot be "
                             "evaluated at 0.4",
                             0),
              0u)
        << lines[0];
    // Stops at "0.4" because the exact time of the failing evaluation depends on the integrator's
    // steps; 0.45 and 0.4512 would both match.
    const std::string prefix = "fmi2sim: fmi2GetDerivatives returned fmi2Error at t = 0.4";
    EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix);
    const csv_table table = parse_csv(read_file(csv));
    // 0, 0.1, 0.2, the tick at 0.25 (two rows), 0.3, 0.4.
    const std::vector<double> expected_times = {0.0, 0.1, 0.2, 0.25, 0.25, 0.3, 0.4};
    // Compares doubles exactly, so the times in the CSV must read back as the nearest doubles of
    // these decimals.
    EXPECT_EQ(table.values("time"), expected_times);
}

/* The same with the CSV on stdout: rows are flushed before the error line. */
TEST(fmi2sim_error_during_run, flushes_stdout_rows) {
    scratch_dir dir;
    const sim_result r =
        run_fmi2sim({"--set=fail_time=0.35", built_fmu("SimProbe"), "--output-interval=0.1"}, dir);
    EXPECT_EQ(r.exit_status, 1);
    const csv_table table = parse_csv(r.out);
    // No --variables option is given, so these are the default columns; x is not among them.
    EXPECT_EQ(table.names, (std::vector<std::string>{"time", "y", "resets", "ticks", "stepped"}));
    // Rows at 0, 0.1, 0.2, twice at the 0.25 tick, and at 0.3; the failure at 0.35 comes before
    // the next output instant.
    EXPECT_EQ(table.rows.size(), 6u) << r.out;
}

}  // namespace

namespace {

/* The unpacked FMU goes into a temporary directory below $TMPDIR that is gone after the
 * run, whether it succeeded or failed. */
TEST(fmi2sim_temp_dir, removed_after_success_and_failure) {
    scratch_dir dir;
    const std::string tmp = dir.file("tmp");
    // A directory of its own, empty at the start; the CSV files and nobin.fmu go beside it, so
    // whatever is found inside was left by a run.
    std::filesystem::create_directory(tmp);
    const std::string nobin = dir.file("nobin.fmu");
    write_zip(nobin, {{"modelDescription.xml", probe_md()}});
    // A run that succeeds, one that fails before the binary is loaded, and one that fails in
    // mid-simulation.
    const struct {
        std::vector<std::string> args;
        int exit_status;
    } runs[] = {
        {{built_fmu("SimProbe"), "--output", dir.file("o.csv")}, 0},
        {{nobin}, 1},
        {{built_fmu("SimProbe"), "--set", "fail_time=0.5", "--output", dir.file("p.csv")}, 1}};
    for (const auto& run : runs) {
        const sim_result r = run_fmi2sim(run.args, dir, {"TMPDIR=" + tmp});
        EXPECT_EQ(r.exit_status, run.exit_status) << r.err;
        // Checked after each run rather than once at the end, so a leftover is reported with the
        // FMU that caused it.
        EXPECT_TRUE(std::filesystem::is_empty(tmp)) << run.args[0];
    }
}

}  // namespace
