/* fmi2sim: command-line FMI 2.0 Model Exchange simulator. Unpacks the FMU into a
 * temporary directory, reads its model description, loads its binary, simulates and
 * writes CSV (and optionally a PNG plot). One line on stderr for every failure. */
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "csv_writer.h"
#include "fmu_archive.h"
#include "fmu_unit.h"
#include "model_description.h"
#include "plotter.h"
#include "progress.h"
#include "sim_error.h"
#include "sim_input.h"
#include "sim_logger.h"
#include "sim_loop.h"
#include "sim_options.h"
#include "sim_sweep.h"

namespace {

// Takes one command line through to an exit code. run checks the options, unpacks the FMU, reads
// its description and checks sets, sweep and inputs against it; only then does it load the binary
// and either hand over to run_sweep or simulate once. Failures travel as exceptions to main, which
// clears the progress display and prints the message. The signal handler only sets the shared flag
// sim_interrupted.
extern "C" void on_signal(int) { sim_interrupted = 1; }

const char* solver_name(solver_kind kind) { return kind == solver_kind::cvode ? "cvode" : "euler"; }

int run(int argc, char** argv, progress_bar& progress) {
    const sim_options opts = parse_sim_options(argc, argv);
    if (opts.help) {
        std::fputs(sim_usage_text(), stdout);
        return 0;
    }
    if (!opts.plot_path.empty()) {
        // Plot problems are reported here, before any unpacking or simulation time is spent.
        check_plot_path(opts.plot_path);
        if (!gnuplot_available()) {
            throw sim_error("--plot " + opts.plot_path +
                            ": gnuplot is not installed (not on the PATH); install gnuplot or "
                            "leave out --plot");
        }
    }
    // Declared before the unit, so it is destroyed after it: the library is unloaded before its
    // directory is removed.
    temp_dir dir("fmi2sim-");
    unpack_fmu(opts.fmu_path, dir.path);
    const model_description md = read_model_description(dir.path + "/modelDescription.xml");
    // Check the command line against the model before anything is loaded.
    resolve_times(opts, md);
    prepare_sets(md, opts.sets);
    std::optional<sweep_study> study;
    if (!opts.sweep_path.empty()) study = read_sweep_study(opts, md);
    std::optional<input_table> inputs;
    if (!opts.input_path.empty()) {
        std::vector<std::string> set_names;
        for (const auto& s : opts.sets) set_names.push_back(s.first);
        if (study) {
            // Variables set by the sweep count as set too, so the input table is checked against
            // both sources.
            set_names.insert(set_names.end(), study->file.header.begin(), study->file.header.end());
        }
        inputs = read_input_table(opts.input_path, md, set_names);
    }
    // Null means no input table. The pointer refers into inputs, which lives until run returns.
    const input_table* input_ptr = inputs ? &*inputs : nullptr;
    const size_t n_columns = select_columns(md, opts.variables).size();
    if (!opts.plot_path.empty() && n_columns == 0) {
        throw sim_error(
            "--plot: the model has neither outputs nor states to plot; name the "
            "variables with --variables",
            true);
    }
    fmu_unit unit(dir.path, md.model_identifier);
    const std::string resource_uri = file_uri(dir.path + "/resources");
    // A sweep ends here; the logger context, CSV writer and plot below serve a single run.
    if (study) return run_sweep(*study, opts, md, unit, resource_uri, input_ptr, progress);

    sim_logger_context log_ctx;
    log_ctx.md = &md;
    log_ctx.progress = &progress;
    log_ctx.show_all = opts.log_level.has_value();
    // The first call served only as a check, its result being dropped; this one supplies the
    // times.
    const sim_times times = resolve_times(opts, md);
    progress_start(progress, times.start, times.stop);
    // Lines are kept in memory only when a plot will need them.
    csv_writer csv(opts.output_path, !opts.plot_path.empty());
    const sim_summary s = run_simulation(opts, md, unit, resource_uri, csv, log_ctx, input_ptr);
    // Cleared first, so that the summary starts on a clean line.
    progress_clear(progress);
    std::fprintf(stderr,
                 "fmi2sim: %s%s t = %g to %g (%s): %ld steps, %ld events, %ld right-hand-side "
                 "evaluations, %.3f s wall time\n",
                 md.model_name.c_str(), s.terminated_by_model ? " terminated by the model," : "",
                 times.start, s.end_time, solver_name(opts.solver), s.steps, s.events,
                 s.rhs_evaluations, progress_wall_seconds(progress));
    // One more than the selected variables, for the leading time column: 3 variables make 4
    // columns.
    if (!opts.plot_path.empty()) plot_png(csv.lines, n_columns + 1, opts.plot_path, md.model_name);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // With SIGPIPE ignored, writing to a closed pipe returns an error, which csv_write_line turns
    // into a sim_error, instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    // Lives outside the try block so that the handlers can still clear it.
    progress_bar progress;
    try {
        return run(argc, argv, progress);
    } catch (const sim_error& e) {
        progress_clear(progress);
        std::fprintf(stderr, "fmi2sim: %s\n", e.what());
        // Exit code 2 marks a usage error and 1 any other failure.
        return e.usage ? 2 : 1;
    } catch (const std::exception& e) {
        progress_clear(progress);
        std::fprintf(stderr, "fmi2sim: %s\n", e.what());
        return 1;
    } catch (...) {
        progress_clear(progress);
        std::fprintf(stderr, "fmi2sim: unexpected failure\n");
        return 1;
    }
}
