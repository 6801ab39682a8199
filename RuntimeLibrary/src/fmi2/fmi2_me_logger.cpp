/* fmi2_me_logger: the bridge from the runtime log to the importer's logger (status and
 * category of each line), the category rule of the FMI logging switch and level,
 * fmi2SetDebugLogging, and the report of exceptions stopped by the firewall. */
#include <cstdio>
#include <cstring>
#include <string>

#include "fmi2_me.h"
#include "fmi2_me_firewall.h"
#include "zun_global.h"
#include "zun_log.h"

namespace {

struct debug_category {
    const char* name;
    int level;
};

constexpr debug_category debug_categories[] = {
    {"logLevel1", 1}, {"logLevel2", 2}, {"logLevel3", 3},
    {"logLevel4", 4}, {"logLevel5", 5}, {"logLevel6", 6},
};

/* -1 for a name outside the table (exact comparison, no trimming). */
int debug_category_level(const char* name) {
    if (name == nullptr) return -1;
    for (const debug_category& category : debug_categories) {
        if (std::strcmp(name, category.name) == 0) return category.level;
    }
    return -1;
}

/* A one-shot error node whose text is taken literally, not as a format. */
void log_plain_error(zun_log_t* log, const char* type, const std::string& text) {
    const zun_log_node_t node = zun_log_enter_(log, logError, type);
    zun_log_comment_(log, logError, text.c_str());
    zun_log_leave(log, node);
}

}  // namespace

fmi2Status fmi2_set_debug_logging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                  const fmi2String categories[]) {
    return fmi2_me_call(c, "fmi2SetDebugLogging", [&](fmi2_me_t* comp) {
        int level = 0;
        for (size_t i = 0; i < nCategories; ++i) {
            const char* name = categories != nullptr ? categories[i] : nullptr;
            const int requested = debug_category_level(name);
            if (requested < 0) {
                log_plain_error(
                    comp->zun.log, "Error",
                    std::string("The log category '") + (name ? name : "") + "' is not allowed");
                return fmi2Error;
            }
            if (requested > level) level = requested;
        }
        zun_log_options_t& options = comp->zun.zun_callbacks.log_options;
        options.logging_on_flag = loggingOn != fmi2False ? 1 : 0;
        options.log_level = level;
        return fmi2OK;
    });
}

int fmi2_me_is_log_category_emitted(zun_callbacks_t* callbacks, zun_log_category_t category) {
    const zun_log_options_t& options = callbacks->log_options;
    if (!options.logging_on_flag) return 0;
    if (category == logWarning) return options.log_level > 2;
    if (category == logInfo) return options.log_level > 3;
    return 1;
}

void fmi2_me_emit_log(zun_callbacks_t* callbacks, zun_log_category_t category,
                      zun_log_category_t severest_category, const char* message) {
    const fmi2_me_t* comp = static_cast<const fmi2_me_t*>(callbacks->model_data);
    if (comp == nullptr || comp->fmi_functions == nullptr) return;
    const fmi2CallbackFunctions* functions = comp->fmi_functions;
    if (functions->logger == nullptr) return;

    fmi2Status status = fmi2OK;
    if (category == logError) {
        status = fmi2Error;
    } else if (category == logWarning) {
        status = fmi2Warning;
    }
    const char* category_name = "INFO";
    if (severest_category == logError) {
        category_name = "ERROR";
    } else if (severest_category == logWarning) {
        category_name = "WARNING";
    }
    /* "%s" keeps percent signs of the message from being read as a format. */
    functions->logger(functions->componentEnvironment, callbacks->instance_name, status,
                      category_name, "%s", message);
}

void fmi2_me_report_exception(fmi2Component c, const char* function, const char* what) {
    try {
        if (c == nullptr) {
            std::fprintf(stderr, "%s: unexpected exception: %s\n", function, what);
            return;
        }
        fmi2_me_t* comp = static_cast<fmi2_me_t*>(c);
        zun_t* zun = &comp->zun;
        /* The exception skipped the closing of every trap on the way: give the levels
         * and the current-instance slot back, so the next call starts clean. */
        zun->current_try_depth = 0;
        for (zun_trap_frame_t& frame : zun->try_location) frame.open = 0;
        if (zun_current_is_set() && zun_get_current() == zun) zun_set_current(nullptr);
        if (zun->log != nullptr) {
            zun_log_leave_all(zun->log);
            zun_log_node(zun->log, logError, "Error",
                         "Unexpected exception in <function:%s>: <reason:%s>", function, what);
        } else if (comp->fmi_functions != nullptr && comp->fmi_functions->logger != nullptr) {
            comp->fmi_functions->logger(comp->fmi_functions->componentEnvironment,
                                        comp->fmu_instance_name, fmi2Error, "ERROR",
                                        "Unexpected exception in %s: %s", function, what);
        }
    } catch (...) {
        /* Nothing more can be reported; the caller returns the error status anyway. */
    }
}

void fmi2_me_report_unusable(fmi2_me_t* comp, const char* function) {
    const fmi2CallbackFunctions* functions = comp->fmi_functions;
    if (functions == nullptr || functions->logger == nullptr) return;
    functions->logger(functions->componentEnvironment, comp->fmu_instance_name, fmi2Error, "ERROR",
                      "%s: the instance could not be rebuilt by fmi2Reset; only fmi2FreeInstance "
                      "is accepted.",
                      function);
}
