/* zun_me: the runtime side of instantiation (zun_me_init), shared by fmi2Instantiate
 * and fmi2Reset: build the instance through the generated constructor, attach the
 * modules, check the GUID, evaluate start values, read the runtime options. */
#include "zun_me.h"

#include <cstring>

#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

/* Empties a runtime that was built and keeps only what the FMI layer owns (callbacks
 * and resource path), so that nothing in the record points to released memory. A
 * record in this state has z == nullptr, which the FMI layer checks. */
void empty_runtime(zun_t* zun) {
    zun_delete(zun);
    const zun_callbacks_t callbacks = zun->zun_callbacks;
    const zun_string_t resource_location = zun->resource_location;
    std::memset(static_cast<void*>(zun), 0, sizeof *zun);
    zun->zun_callbacks = callbacks;
    zun->resource_location = resource_location;
}

/* Reports a failure of the generated constructor. The log may not exist then, so
 * the line goes straight to the host when the log is missing. */
void report_struct_creation_failure(zun_callbacks_t* callbacks, zun_t* zun) {
    if (zun->log) {
        zun_log_node(zun->log, logError, "StructCreationFailure",
                     "Creating internal struct failed.");
    } else if (callbacks->emit_log && callbacks->is_log_category_emitted &&
               callbacks->is_log_category_emitted(callbacks, logError)) {
        callbacks->emit_log(callbacks, logError, logError,
                            "<StructCreationFailure category=\"error\">Creating internal struct "
                            "failed.</StructCreationFailure>");
    }
}

}  // namespace

int zun_me_init(zun_callbacks_t* callbacks, zun_t* zun, const char* guid,
                zun_string_t resource_location) {
    zun_t* instance = zun;
    const int created = zun_new(&instance, callbacks);
    if (created != 0) {
        report_struct_creation_failure(callbacks, zun);
        /* What the constructor built before it failed is released as well. */
        empty_runtime(zun);
        return created;
    }

    if (zun_get_set_module_init(zun) != 0) {
        zun_log_node(zun->log, logError, "ModuleInitializationFailure",
                     "Failed to initialize modules");
        empty_runtime(zun);
        return -1;
    }

    if (guid == nullptr || std::strcmp(guid, C_GUID) != 0) {
        zun_log_node(zun->log, logError, "ModelDescriptionFileInconsistency",
                     "The model and the description file are not consistent to each other.");
        empty_runtime(zun);
        return -1;
    }

    zun->resource_location = resource_location;

    /* The error node "SetStartValuesFailed" is logged by the wrapper. The runtime is
     * emptied so that a failed build leaves nothing allocated behind. */
    if (zun_init_eval_independent(zun) != 0) {
        empty_runtime(zun);
        return -1;
    }

    /* Replaces the provisional log level 5 of the build by the _log_level option. */
    zun_update_runtime_options(zun);
    zun_copy_pre_values(zun);
    return 0;
}
