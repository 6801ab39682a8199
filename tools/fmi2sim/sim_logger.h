/* sim_logger: the fmi2CallbackLogger that fmi2sim hands to the unit. It formats the
 * message with its arguments, expands the FMI variable references (#r12# and the like
 * become names, ## becomes #) and prints one line per call on stderr with the status
 * and the category. */
#ifndef FMI2SIM_SIM_LOGGER_H
#define FMI2SIM_SIM_LOGGER_H

#include <string>

#include "fmi2_api.h"
#include "model_description.h"
#include "progress.h"

/* The logger's componentEnvironment. */
struct sim_logger_context {
    const model_description* md = nullptr;
    progress_bar* progress = nullptr;  // lines are printed through it (the bar removed first)
    bool show_all = false;             // false: only warnings and worse
};

/* The fmi2CallbackLogger; env is a sim_logger_context. Catches everything. */
extern "C" void sim_logger(fmi2ComponentEnvironment env, fmi2String instance_name,
                           fmi2Status status, fmi2String category, fmi2String message, ...);

/* Replaces #<t><vr># (t one of r, i, b, s) by the name of the variable of that type and
 * value reference, and ## by #. A reference the model description does not define, and
 * any other hash mark, are kept as written. */
std::string expand_variable_references(const model_description& md, const std::string& text);

/* "fmi2OK", "fmi2Warning", ... */
const char* fmi2_status_name(fmi2Status status);

#endif
