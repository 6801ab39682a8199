/* model_description: what fmi2sim needs from an FMU's modelDescription.xml, read with
 * libxml2: the variables, the default experiment, the Model Exchange model identifier,
 * the states (ModelStructure/Derivatives) and the number of event indicators. */
#ifndef FMI2SIM_MODEL_DESCRIPTION_H
#define FMI2SIM_MODEL_DESCRIPTION_H

#include <optional>
#include <string>
#include <vector>

#include "fmi2_api.h"

enum class var_type { real, integer, boolean, string, enumeration };

struct model_variable {
    std::string name;
    fmi2ValueReference vr = 0;
    var_type type = var_type::real;
    std::string causality;    // attribute value, default "local"
    std::string variability;  // attribute value, default "continuous"
    std::string initial;      // attribute value, empty when absent
    std::optional<std::string> start;
};

struct model_description {
    std::string fmi_version;
    std::string model_name;
    std::string guid;
    std::string model_identifier;  // of the ModelExchange element
    std::vector<model_variable> variables;
    std::optional<double> start_time, stop_time, tolerance;
    std::vector<std::string> log_categories;
    size_t n_states = 0;
    size_t n_event_indicators = 0;
    std::vector<size_t> states;   // indices into variables, in derivative order
    std::vector<size_t> outputs;  // indices into variables, in ModelStructure order
};

/* Reads and checks the model description file. Throws sim_error naming the problem:
 * missing file, malformed XML (with libxml2's message and line), wrong root or FMI
 * version, no ModelExchange element, missing or malformed required attributes, a
 * ModelStructure index outside ModelVariables. */
model_description read_model_description(const std::string& path);

/* The variable with this name, or nullptr. */
const model_variable* find_variable(const model_description& md, const std::string& name);

/* The type name as the model description writes it ("Real", "Integer", ...). */
const char* var_type_name(var_type type);

/* Whether an importer may set the variable before initialization: not a constant, not
 * the independent variable, and an input or a variable with initial "exact" or
 * "approx" (with the defaults of the FMI 2.0 table for an absent initial). */
bool is_settable_before_initialization(const model_variable& v);

#endif
