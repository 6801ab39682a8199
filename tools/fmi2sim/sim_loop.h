/* sim_loop: one simulation run of a loaded unit: instantiation, the --set values, the
 * initialization, the Model Exchange loop with state, time and step events, the CSV rows,
 * termination. */
#ifndef FMI2SIM_SIM_LOOP_H
#define FMI2SIM_SIM_LOOP_H

#include <csignal>
#include <string>
#include <vector>

#include "csv_writer.h"
#include "fmu_unit.h"
#include "model_description.h"
#include "progress.h"
#include "sim_logger.h"
#include "sim_options.h"

/* A --set value checked against the model description and converted to its type. */
struct prepared_set {
    const model_variable* variable = nullptr;
    double real = 0.0;
    int integer = 0;
    fmi2Boolean boolean = fmi2False;
    std::string text;
};

/* Checks every --set against the model description. Throws sim_error (usage) for an
 * unknown name, a variable an importer may not set before initialization, and a value
 * that is not of the variable's type. */
std::vector<prepared_set> prepare_sets(
    const model_description& md, const std::vector<std::pair<std::string, std::string>>& sets);

/* The CSV columns: the named variables, else the outputs, else the states. Throws
 * sim_error (usage) for an unknown name. */
std::vector<const model_variable*> select_columns(const model_description& md,
                                                  const std::vector<std::string>& names);

/* Start, stop, tolerance, output interval and Euler step after the defaults. */
struct sim_times {
    double start = 0.0;
    double stop = 1.0;
    double tolerance = 1e-6;
    double output_interval = 0.002;
    double euler_step = 0.0002;
};
sim_times resolve_times(const sim_options& opts, const model_description& md);

struct sim_summary {
    long steps = 0;
    long events = 0;
    long rhs_evaluations = 0;
    double end_time = 0.0;
    bool terminated_by_model = false;
};

/* Set by the SIGINT/SIGTERM handler; the loop stops with an error at the next step. */
extern volatile std::sig_atomic_t sim_interrupted;

/* Runs the simulation, writing the header and rows to csv. Throws sim_error naming the
 * failing call and the time; rows written until then stay complete in the file. */
sim_summary run_simulation(const sim_options& opts, const model_description& md, fmu_unit& unit,
                           const std::string& resource_uri, csv_writer& csv,
                           sim_logger_context& log_ctx);

#endif
