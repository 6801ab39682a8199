/* sim_sweep: a parameter study (--sweep FILE.csv): every data row of the file is one
 * run whose columns are --set values, applied after the command line's own --set
 * options. The runs share the loaded unit, each with its own instance ("run-<row>"),
 * on --jobs threads; run r writes <output-dir>/run-r.csv, and a summary file gets one
 * line per row: its parameters, status, message and final values. A failing run is
 * reported there and on stderr; the others go on. */
#ifndef FMI2SIM_SIM_SWEEP_H
#define FMI2SIM_SIM_SWEEP_H

#include <string>
#include <vector>

#include "csv_reader.h"
#include "fmu_unit.h"
#include "model_description.h"
#include "progress.h"
#include "sim_options.h"

struct input_table;

/* The study file, checked: row numbers count the data rows from 0. */
struct sweep_study {
    csv_file file;
    size_t begin = 0;  // the slice of --rows, clipped to the rows of the file
    size_t end = 0;
};

/* Reads the file and checks every row as --set checks its values (names, whether they
 * may be set, value types); each name at most once, at least one row. Throws
 * sim_error (usage) naming the file, the line and the problem. */
sweep_study read_sweep_study(const sim_options& opts, const model_description& md);

/* Runs the rows of the slice and writes the summary. Returns the exit status: 0 when
 * every run succeeded, 1 otherwise. Throws sim_error when the output directory or the
 * summary cannot be written. */
int run_sweep(const sweep_study& study, const sim_options& opts, const model_description& md,
              fmu_unit& unit, const std::string& resource_uri, const input_table* inputs,
              progress_bar& progress);

/* The number of cores this process may run on (at least 1). */
int available_cores();

#endif
