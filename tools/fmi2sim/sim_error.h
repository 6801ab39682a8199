/* sim_error: the one exception type of fmi2sim. Every failure becomes one line
 * on stderr in main; `usage` marks command-line mistakes (exit status 2). */
#ifndef FMI2SIM_SIM_ERROR_H
#define FMI2SIM_SIM_ERROR_H

#include <stdexcept>
#include <string>

struct sim_error : std::runtime_error {
    explicit sim_error(const std::string& message, bool usage_error = false)
        : std::runtime_error(message), usage(usage_error) {}
    bool usage;
};

#endif
