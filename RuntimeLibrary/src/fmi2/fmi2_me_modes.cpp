/* fmi2_me_modes: the FMI mode machine. Experiment setup, initialization, event and
 * continuous-time mode, completed steps, termination and reset; only the transitions
 * into and out of the modes and the setup are guarded. */
#include <cmath>
#include <cstring>

#include "fmi2_me.h"
#include "fmi2_me_firewall.h"
#include "zun_global.h"
#include "zun_log.h"
#include "zun_me.h"

namespace {

/* One error node "FMIState" for a call made in the wrong mode. */
fmi2Status refuse_mode(fmi2_me_t* comp, const char* message) {
    zun_log_node(comp->zun.log, logError, "FMIState", message);
    return fmi2Error;
}

/* A start time, a defined stop time and a defined tolerance must be numbers the
 * runtime can work with: one error node for the first that is not. */
bool experiment_values_invalid(fmi2_me_t* comp, zun_boolean tolerance_defined, fmi2Real tolerance,
                               fmi2Real startTime, fmi2Boolean stopTimeDefined, fmi2Real stopTime) {
    const char* message = nullptr;
    double value = 0.0;
    if (!std::isfinite(startTime)) {
        message =
            "Cannot set up an experiment with the start time <start_time: %g>: it must "
            "be a finite number.";
        value = startTime;
    } else if (stopTimeDefined && !std::isfinite(stopTime)) {
        message =
            "Cannot set up an experiment with the stop time <stop_time: %g>: it must be "
            "a finite number.";
        value = stopTime;
    } else if (tolerance_defined && !(std::isfinite(tolerance) && tolerance > 0.0)) {
        message =
            "Cannot set up an experiment with the tolerance <tolerance: %g>: it must be "
            "a finite positive number.";
        value = tolerance;
    }
    if (message == nullptr) return false;
    zun_log_node(comp->zun.log, logError, "InvalidArgument", message, value);
    return true;
}

}  // namespace

fmi2Status fmi2_setup_experiment(fmi2Component c, fmi2Boolean toleranceDefined, fmi2Real tolerance,
                                 fmi2Real startTime, fmi2Boolean stopTimeDefined,
                                 fmi2Real stopTime) {
    return fmi2_me_call(c, "fmi2SetupExperiment", [&](fmi2_me_t* comp) {
        if (comp->fmu_mode != instantiatedMode) {
            return refuse_mode(comp,
                               "Can only set up an experiment right after the model is "
                               "instantiated or has been reset.");
        }
        /* Only the low byte of toleranceDefined counts, as for every fmi2Boolean the
         * runtime takes. */
        const zun_boolean tolerance_defined = static_cast<zun_boolean>(toleranceDefined);
        if (experiment_values_invalid(comp, tolerance_defined, tolerance, startTime,
                                      stopTimeDefined, stopTime)) {
            return fmi2Error;
        }
        zun_setup_experiment(&comp->zun, tolerance_defined, tolerance);
        if (stopTimeDefined) fmi2_me_set_stop_time(comp, stopTime);
        return fmi2_set_time(c, startTime);
    });
}

fmi2Status fmi2_enter_initialization_mode(fmi2Component c) {
    return fmi2_me_call(c, "fmi2EnterInitializationMode", [&](fmi2_me_t* comp) {
        if (comp->fmu_mode != instantiatedMode) {
            return refuse_mode(comp,
                               "Can only enter initialization mode after instantiating the model.");
        }
        if (zun_initialize(&comp->zun) != 0) return fmi2Error;
        comp->fmu_mode = initializationMode;
        return fmi2OK;
    });
}

fmi2Status fmi2_exit_initialization_mode(fmi2Component c) {
    return fmi2_me_call(c, "fmi2ExitInitializationMode", [&](fmi2_me_t* comp) {
        if (comp->fmu_mode != initializationMode) {
            return refuse_mode(
                comp, "Can only exit initialization mode when being in initialization mode.");
        }
        /* The end of initialization is the initial event: the importer continues with
         * fmi2NewDiscreteStates in event mode. */
        comp->fmu_mode = continuousTimeMode;
        return fmi2_enter_event_mode(c);
    });
}

fmi2Status fmi2_enter_event_mode(fmi2Component c) {
    return fmi2_me_call(c, "fmi2EnterEventMode", [&](fmi2_me_t* comp) {
        if (comp->fmu_mode != continuousTimeMode) {
            return refuse_mode(comp, "Can only enter event mode from continuous time mode.");
        }
        if (zun_enter_event_mode(&comp->zun) != 0) return fmi2Error;
        comp->fmu_mode = eventMode;
        return fmi2OK;
    });
}

fmi2Status fmi2_new_discrete_states(fmi2Component c, fmi2EventInfo* fmiEventInfo) {
    return fmi2_me_call(c, "fmi2NewDiscreteStates", [&](fmi2_me_t* comp) {
        if (fmiEventInfo == nullptr) {
            zun_log_node(comp->zun.log, logError, "Error",
                         "fmi2NewDiscreteStates needs an event info record.");
            return fmi2Error;
        }
        /* The importer's record is an output only: importers pass it zeroed, reused or
         * uninitialized. The iteration state lives in the component's own record,
         * which the iteration clears when a new event starts. */
        zun_event_info_t* info = comp->event_info;
        if (zun_event_iteration(&comp->zun, 1, info) != 0) return fmi2Error;

        fmiEventInfo->newDiscreteStatesNeeded = !info->iteration_converged;
        fmiEventInfo->terminateSimulation = info->terminate_simulation;
        fmiEventInfo->nominalsOfContinuousStatesChanged = info->nominals_of_states_changed;
        fmiEventInfo->valuesOfContinuousStatesChanged = info->state_values_changed;
        fmiEventInfo->nextEventTimeDefined = info->next_event_time_defined;
        fmiEventInfo->nextEventTime = info->next_event_time;
        return fmi2OK;
    });
}

fmi2Status fmi2_enter_continuous_time_mode(fmi2Component c) {
    return fmi2_me_call(c, "fmi2EnterContinuousTimeMode", [&](fmi2_me_t* comp) {
        if (comp->fmu_mode != eventMode) {
            return refuse_mode(comp, "Can only enter continuous time mode from event mode.");
        }
        comp->fmu_mode = continuousTimeMode;
        return fmi2OK;
    });
}

fmi2Status fmi2_completed_integrator_step(fmi2Component c,
                                          fmi2Boolean /*noSetFMUStatePriorToCurrentPoint*/,
                                          fmi2Boolean* enterEventMode,
                                          fmi2Boolean* terminateSimulation) {
    return fmi2_me_call(c, "fmi2CompletedIntegratorStep", [&](fmi2_me_t* comp) {
        zun_real_t triggered_event = 0.0;
        if (zun_completed_integrator_step(&comp->zun, &triggered_event) != 0) return fmi2Error;
        if (enterEventMode != nullptr) {
            *enterEventMode = triggered_event == 1.0 ? fmi2True : fmi2False;
        }
        if (terminateSimulation != nullptr) *terminateSimulation = fmi2False;
        return fmi2OK;
    });
}

fmi2Status fmi2_terminate(fmi2Component c) {
    return fmi2_me_call(c, "fmi2Terminate", [&](fmi2_me_t* comp) {
        return fmi2_me_status(zun_update_and_terminate(&comp->zun));
    });
}

fmi2Status fmi2_reset(fmi2Component c) {
    if (c == nullptr) return fmi2Fatal;
    return fmi2_me_firewall(c, "fmi2Reset", fmi2Error, [&]() -> fmi2Status {
        fmi2_me_t* comp = static_cast<fmi2_me_t*>(c);
        zun_string_t resource_location = comp->zun.resource_location;
        if (comp->zun.z != nullptr) zun_delete(&comp->zun);
        /* The constructor builds on a zero-filled record, as at instantiation. */
        std::memset(static_cast<void*>(&comp->zun), 0, sizeof comp->zun);
        fmi2_me_set_stop_time(comp, 1e20);
        fmi2_me_fill_callbacks(comp, comp->initial_logging_on);
        /* A rebuild from the GUID that instantiation accepted fails only when the start
         * values cannot be evaluated; the runtime is then empty and every later call
         * but fmi2FreeInstance returns fmi2Error. */
        const int rebuilt =
            zun_me_init(&comp->zun.zun_callbacks, &comp->zun, comp->fmu_GUID, resource_location);
        comp->zun.resource_location = resource_location;
        comp->fmu_mode = instantiatedMode;
        return fmi2_me_status(rebuilt);
    });
}
