/* sim_process: what the fmi2sim tests share: running the built fmi2sim as a subprocess
 * (no shell) with captured stdout and stderr, reading its CSV, and writing zip files. */
#ifndef FMI2SIM_TEST_SIM_PROCESS_H
#define FMI2SIM_TEST_SIM_PROCESS_H

#include <map>
#include <string>
#include <vector>

/* A scratch directory for one test, removed by the destructor. */
struct scratch_dir {
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

struct sim_result {
    int exit_status = -1;  // -1: killed by a signal
    std::string out;       // stdout
    std::string err;       // stderr
};

/* Runs fmi2sim with the arguments (argv[1..]) in the scratch directory, with this
 * environment ("NAME=VALUE" entries) or, when env is empty, the test's own. */
sim_result run_fmi2sim(const std::vector<std::string>& args, const scratch_dir& dir,
                       const std::vector<std::string>& env = {});

/* The lines of text (without their newlines). */
std::vector<std::string> split_lines(const std::string& text);

/* The last line of a text, or "" (on stderr fmi2sim's own line comes after the unit's
 * messages). */
std::string last_line(const std::string& text);

/* A CSV table as fmi2sim writes it: a header and numeric rows. */
struct csv_table {
    std::vector<std::string> names;                // header, "time" first
    std::vector<std::vector<double>> rows;         // every row has names.size() values
    size_t column(const std::string& name) const;  // index; fails the test when missing
    std::vector<double> values(const std::string& name) const;
};

/* Parses CSV text; records a test failure for an incomplete last line, a row with the
 * wrong number of fields, or a field that is not a number. */
csv_table parse_csv(const std::string& text);

/* The times that appear in two consecutive rows: the events. */
std::vector<double> event_times(const csv_table& t);
/* The row index just after the event at time te (the second of its two rows); fails
 * the test when there is none. */
size_t row_after_event(const csv_table& t, double te);

/* Contents of a file. */
std::string read_file(const std::string& path);

/* The path of a unit in the build tree: <build>/<name>.fmu and the unpacked
 * <build>/fmus/<name>/ directory. */
std::string built_fmu(const std::string& name);
std::string built_fmu_dir(const std::string& name);

/* The number of steps in fmi2sim's summary line (the last line on stderr); -1
 * without one. */
long summary_steps(const sim_result& r);

/* Writes a zip archive with these entries (name -> bytes). */
void write_zip(const std::string& path, const std::map<std::string, std::string>& entries);

/* The start value of a scalar variable in a model description text, from its
 * <ScalarVariable name="..."> element; fails the test when it is missing. */
double start_value(const std::string& model_description, const std::string& name);

#endif
