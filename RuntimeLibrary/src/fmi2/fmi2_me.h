/* fmi2_me: the FMI 2.0 Model Exchange layer. The component record fmi2_me_t (whose
 * first member is the runtime instance), the FMI mode machine, the logger bridge and
 * the value access at the boundary. The exported fmi2... functions (fmi2_me_exports.inc)
 * forward one to one to the fmi2_... functions declared here. */
#ifndef FMI2_ME_H
#define FMI2_ME_H

#include <cstdint>

#include "fmi2_api.h"
#include "zun.h"

/* FMI mode of a component. A Model Exchange component only takes the first four. */
typedef enum : int32_t {
    initializationMode = 0,
    eventMode = 1,
    continuousTimeMode = 2,
    instantiatedMode = 3,
    slaveInitialized = 4,
    terminated = 5
} fmi2_mode_t;

/* The component. Record, name and GUID copies, the resource path, event_info and the
 * two work arrays live in importer memory (allocateMemory, zero-filled). */
typedef struct fmi2_me_t {
    zun_t zun; /* first member: a component pointer is also a zun_t pointer */
    fmi2_mode_t fmu_mode;
    fmi2Type fmu_type;
    char* fmu_instance_name;
    char* fmu_GUID;
    fmi2Boolean initial_logging_on;
    fmi2Real stopTime;
    fmi2Real stop_time_limit; /* the latest time fmi2SetTime accepts, kept with stopTime */
    const fmi2CallbackFunctions* fmi_functions; /* the importer's record, not copied */
    zun_event_info_t* event_info;
    fmi2Real* work_real_array;   /* n_z sign-corrected Reals of one set call */
    fmi2Integer* work_int_array; /* n_z sign-corrected Integers of one set call */
} fmi2_me_t;

/* Sets the stop time and the latest time accepted for it: 100 machine epsilons above
 * it, relative to its size but at least absolute, so that a time that rounds onto the
 * stop time is still accepted, also for a negative stop time and for zero. Decided
 * here once instead of on every fmi2SetTime. */
void fmi2_me_set_stop_time(fmi2_me_t* comp, fmi2Real stop_time);

/* --- Instantiation, freeing, information, FMU state (fmi2_me_instance.cpp). --- */

/* "default" and "2.0". */
const char* fmi2_get_types_platform(void);
const char* fmi2_get_version(void);

/* Null on every refusal; the reason goes to the importer's logger. */
fmi2Component fmi2_instantiate(fmi2String instanceName, fmi2Type fmuType, fmi2String fmuGUID,
                               fmi2String fmuResourceLocation,
                               const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                               fmi2Boolean loggingOn);
/* Fills a freshly allocated component; fmi2OK or fmi2Error. */
fmi2Status fmi2_me_instantiate(fmi2Component c, fmi2String instanceName, fmi2Type fmuType,
                               fmi2String fmuGUID, fmi2String fmuResourceLocation,
                               const fmi2CallbackFunctions* functions, fmi2Boolean visible,
                               fmi2Boolean loggingOn);
void fmi2_free_instance(fmi2Component c);
/* Sets up the runtime's callbacks record as instantiation and reset need it: logging
 * switch, provisional build level 5, no file copy, the logger bridge, the importer's
 * allocator, model and instance name, back pointer to the component. */
void fmi2_me_fill_callbacks(fmi2_me_t* comp, fmi2Boolean loggingOn);

/* The unit keeps no FMU states: each returns fmi2Error and writes nothing. */
fmi2Status fmi2_get_fmu_state(fmi2Component c, fmi2FMUstate* FMUstate);
fmi2Status fmi2_set_fmu_state(fmi2Component c, fmi2FMUstate FMUstate);
fmi2Status fmi2_free_fmu_state(fmi2Component c, fmi2FMUstate* FMUstate);
fmi2Status fmi2_serialized_fmu_state_size(fmi2Component c, fmi2FMUstate FMUstate, size_t* size);
fmi2Status fmi2_serialize_fmu_state(fmi2Component c, fmi2FMUstate FMUstate,
                                    fmi2Byte serializedState[], size_t size);
fmi2Status fmi2_de_serialize_fmu_state(fmi2Component c, const fmi2Byte serializedState[],
                                       size_t size, fmi2FMUstate* FMUstate);

/* Converts a file URI ("file://" + separator + path) to a local path in path, which
 * must hold strlen(uri) bytes. Returns 0 on success, 1 on failure. */
int uri_to_path(char* path, const char* uri);

/* --- Modes and mode-changing calls (fmi2_me_modes.cpp). --- */

fmi2Status fmi2_setup_experiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                 fmi2Real startTime, fmi2Boolean stopTimeDefined,
                                 fmi2Real stopTime);
fmi2Status fmi2_enter_initialization_mode(fmi2Component c);
fmi2Status fmi2_exit_initialization_mode(fmi2Component c);
fmi2Status fmi2_terminate(fmi2Component c);
fmi2Status fmi2_reset(fmi2Component c);
fmi2Status fmi2_enter_event_mode(fmi2Component c);
fmi2Status fmi2_new_discrete_states(fmi2Component c, fmi2EventInfo* fmiEventInfo);
fmi2Status fmi2_enter_continuous_time_mode(fmi2Component c);
fmi2Status fmi2_completed_integrator_step(fmi2Component c,
                                          fmi2Boolean noSetFMUStatePriorToCurrentPoint,
                                          fmi2Boolean* enterEventMode,
                                          fmi2Boolean* terminateSimulation);

/* --- Logger bridge and debug logging (fmi2_me_logger.cpp). --- */

fmi2Status fmi2_set_debug_logging(fmi2Component c, fmi2Boolean loggingOn, size_t nCategories,
                                  const fmi2String categories[]);
/* emit_log callback: hands one finished log line to the importer's logger. */
void fmi2_me_emit_log(zun_callbacks_t* callbacks, zun_log_category_t category,
                      zun_log_category_t severest_category, const char* message);
/* is_log_category_emitted callback: 1 to show the category, 0 to suppress it. */
int fmi2_me_is_log_category_emitted(zun_callbacks_t* callbacks, zun_log_category_t category);

/* Called by every firewall when an unexpected C++ exception reached it: logs one error
 * node naming the function and makes the instance usable again (trap depth, current
 * slot, open log nodes). c may be null. */
void fmi2_me_report_exception(fmi2Component c, const char* function, const char* what);
/* Called for a component whose runtime could not be rebuilt by fmi2Reset (there is no
 * runtime log then): tells the importer's logger directly that only fmi2FreeInstance
 * is accepted. */
void fmi2_me_report_unusable(fmi2_me_t* comp, const char* function);

/* --- Value and state access (fmi2_me_access.cpp). --- */

fmi2Status fmi2_get_real(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         fmi2Real value[]);
fmi2Status fmi2_get_integer(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            fmi2Integer value[]);
fmi2Status fmi2_get_boolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            fmi2Boolean value[]);
fmi2Status fmi2_get_string(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                           fmi2String value[]);
fmi2Status fmi2_set_real(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                         const fmi2Real value[]);
fmi2Status fmi2_set_integer(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            const fmi2Integer value[]);
fmi2Status fmi2_set_boolean(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                            const fmi2Boolean value[]);
fmi2Status fmi2_set_string(fmi2Component c, const fmi2ValueReference vr[], size_t nvr,
                           const fmi2String value[]);
fmi2Status fmi2_set_time(fmi2Component c, fmi2Real time);
fmi2Status fmi2_set_continuous_states(fmi2Component c, const fmi2Real x[], size_t nx);
fmi2Status fmi2_get_continuous_states(fmi2Component c, fmi2Real x[], size_t nx);
fmi2Status fmi2_get_derivatives(fmi2Component c, fmi2Real derivatives[], size_t nx);
fmi2Status fmi2_get_event_indicators(fmi2Component c, fmi2Real eventIndicators[], size_t ni);
fmi2Status fmi2_get_nominals_of_continuous_states(fmi2Component c, fmi2Real x_nominal[], size_t nx);
fmi2Status fmi2_get_directional_derivative(fmi2Component c, const fmi2ValueReference vUnknown_ref[],
                                           size_t nUnknown, const fmi2ValueReference vKnown_ref[],
                                           size_t nKnown, const fmi2Real dvKnown[],
                                           fmi2Real dvUnknown[]);

/* Seeds the known Real references in the level's seed buffer, runs the model's
 * directional-derivative function and reads the unknowns back. References must be
 * Real with an index in [offs_real_dx, offs_real_dx + n_v); others give -1 with one
 * error node and nothing written. Negated references negate their seed and their
 * result. Returns 0, or the model function's failure (the outputs are written also
 * then). */
int zun_get_directional_derivative(zun_t* zun, const zun_value_reference* vUnknown_ref,
                                   size_t nUnknown, const zun_value_reference* vKnown_ref,
                                   size_t nKnown, const zun_real_t* dvKnown, zun_real_t* dvUnknown);

#endif
