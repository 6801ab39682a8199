/* plotter: a PNG of the result columns over time, drawn by gnuplot. The script goes
 * through a pipe to the fixed command "gnuplot"; file names appear only inside the
 * script as single-quoted gnuplot strings, never on a shell command line. */
#ifndef FMI2SIM_PLOTTER_H
#define FMI2SIM_PLOTTER_H

#include <string>
#include <vector>

/* Whether an executable gnuplot is on the PATH. */
bool gnuplot_available();

/* Checks that a PNG can be asked for at this path: non-empty, no control characters.
 * Throws sim_error (usage) otherwise. */
void check_plot_path(const std::string& png_path);

/* Plots columns 2..n_columns of csv_lines (header first) against column 1 into
 * png_path. Throws sim_error when gnuplot is missing, fails, or writes no file. */
void plot_png(const std::vector<std::string>& csv_lines, size_t n_columns,
              const std::string& png_path, const std::string& title);

#endif
