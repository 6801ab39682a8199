/* sim_options: the command line of fmi2sim. Parses the options (before or after the
 * FMU file, as "--name value" or "--name=value") into a plain record; defaults that
 * depend on the model description are resolved later by the simulation loop. */
#ifndef FMI2SIM_SIM_OPTIONS_H
#define FMI2SIM_SIM_OPTIONS_H

#include <optional>
#include <string>
#include <utility>
#include <vector>

enum class solver_kind { cvode, euler };

struct sim_options {
    std::string fmu_path;
    std::optional<double> start_time;
    std::optional<double> stop_time;
    std::optional<double> tolerance;
    solver_kind solver = solver_kind::cvode;
    std::optional<double> step;                             // Euler step size
    std::optional<double> max_step;                         // longest step of either solver
    std::optional<double> output_interval;                  // distance of the output instants
    std::string output_path;                                // empty: CSV on stdout
    std::vector<std::pair<std::string, std::string>> sets;  // --set NAME=VALUE, in order
    std::vector<std::string> variables;                     // empty: outputs, else states
    std::optional<int> log_level;
    std::string plot_path;   // empty: no plot
    std::string input_path;  // --input: empty for none
    // Parameter study: --sweep FILE.csv, --jobs N, --output-dir DIR, --rows A:B.
    std::string sweep_path;   // empty: a single run
    std::optional<int> jobs;  // default: the number of cores
    std::string output_dir = ".";
    bool rows_given = false;
    size_t rows_begin = 0;  // 0-based data row indices, rows_end excluded
    size_t rows_end = static_cast<size_t>(-1);
    bool help = false;
};

/* Parses argv. Throws sim_error (usage) naming the offending option on any mistake:
 * unknown option, missing or malformed value, a second FMU file, no FMU file, a study
 * option without --sweep, --output or --plot with --sweep. */
sim_options parse_sim_options(int argc, const char* const argv[]);

/* The --help text. */
const char* sim_usage_text();

#endif
