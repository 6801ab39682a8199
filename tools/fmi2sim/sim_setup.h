/* sim_setup: the command line checked against the model description: --set values
 * converted to the variables' types, the CSV columns, and the start and stop times,
 * tolerance, output interval and Euler step after their defaults. */
#ifndef FMI2SIM_SIM_SETUP_H
#define FMI2SIM_SIM_SETUP_H

#include <string>
#include <utility>
#include <vector>

#include "model_description.h"
#include "sim_options.h"

/* A --set value checked against the model description and converted to its type. */
struct prepared_set {
    const model_variable* variable = nullptr;
    double real = 0.0;
    int integer = 0;
    fmi2Boolean boolean = fmi2False;
    std::string text;
};

/* The value text converted to the variable's type. Throws sim_error (usage) starting
 * with what for a value that is not of the type (a finite real number; an integer;
 * true, false, 1 or 0; any text for a String). */
prepared_set convert_value(const model_variable& v, const std::string& value,
                           const std::string& what);

/* Checks every --set against the model description. Throws sim_error (usage) for an
 * unknown name, a variable an importer may not set before initialization, and a value
 * that is not of the variable's type. */
std::vector<prepared_set> prepare_sets(
    const model_description& md, const std::vector<std::pair<std::string, std::string>>& sets);

/* The CSV columns: the named variables, else the outputs, else the states. Throws
 * sim_error (usage) for an unknown name. */
std::vector<const model_variable*> select_columns(const model_description& md,
                                                  const std::vector<std::string>& names);

/* Start, stop, tolerance, output interval, maximum and Euler step after the defaults. */
struct sim_times {
    double start = 0.0;
    double stop = 1.0;
    double tolerance = 1e-6;
    double output_interval = 0.002;
    double max_step = 0.002;
    double euler_step = 0.0002;
};
sim_times resolve_times(const sim_options& opts, const model_description& md);

#endif
