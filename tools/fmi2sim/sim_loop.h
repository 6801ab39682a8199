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
#include "sim_setup.h"

struct sim_summary {
    long steps = 0;
    long events = 0;
    long rhs_evaluations = 0;
    double end_time = 0.0;
    bool terminated_by_model = false;
};

/* Set by the SIGINT/SIGTERM handler; the loop stops with an error at the next step. */
extern volatile std::sig_atomic_t sim_interrupted;

struct input_table;

/* Runs the simulation, writing the header and rows to csv. inputs: the --input table or
 * nullptr; instance_name: empty for the model identifier. Throws sim_error naming the
 * failing call and the time; rows written until then stay complete in the file. */
sim_summary run_simulation(const sim_options& opts, const model_description& md, fmu_unit& unit,
                           const std::string& resource_uri, csv_writer& csv,
                           sim_logger_context& log_ctx, const input_table* inputs = nullptr,
                           const std::string& instance_name = "");

#endif
