/* fmu_unit: the loaded shared library of an FMU (dlopen) with its 35 fmi2 functions.
 * The handle is owned: copy deleted, the destructor unloads. */
#ifndef FMI2SIM_FMU_UNIT_H
#define FMI2SIM_FMU_UNIT_H

#include <string>

#include "fmi2_api.h"

#define FMI2SIM_FUNCTIONS(X)                                                                     \
    X(fmi2GetTypesPlatform)                                                                      \
    X(fmi2GetVersion)                                                                            \
    X(fmi2SetDebugLogging)                                                                       \
    X(fmi2Instantiate)                                                                           \
    X(fmi2FreeInstance)                                                                          \
    X(fmi2SetupExperiment) X(fmi2EnterInitializationMode) X(fmi2ExitInitializationMode)          \
        X(fmi2Terminate) X(fmi2Reset) X(fmi2GetReal) X(fmi2GetInteger) X(fmi2GetBoolean)         \
            X(fmi2GetString) X(fmi2SetReal) X(fmi2SetInteger) X(fmi2SetBoolean) X(fmi2SetString) \
                X(fmi2GetFMUstate) X(fmi2SetFMUstate) X(fmi2FreeFMUstate)                        \
                    X(fmi2SerializedFMUstateSize) X(fmi2SerializeFMUstate)                       \
                        X(fmi2DeSerializeFMUstate) X(fmi2GetDirectionalDerivative)               \
                            X(fmi2EnterEventMode) X(fmi2NewDiscreteStates)                       \
                                X(fmi2EnterContinuousTimeMode) X(fmi2CompletedIntegratorStep)    \
                                    X(fmi2SetTime) X(fmi2SetContinuousStates)                    \
                                        X(fmi2GetDerivatives) X(fmi2GetEventIndicators)          \
                                            X(fmi2GetContinuousStates)                           \
                                                X(fmi2GetNominalsOfContinuousStates)

struct fmu_unit {
    /* Loads binaries/linux64/<model_identifier>.so below unpacked_dir and resolves every
     * function. Throws sim_error for a missing binary, a library the loader refuses
     * (with dlerror's text) and a missing function. */
    fmu_unit(const std::string& unpacked_dir, const std::string& model_identifier);
    ~fmu_unit();
    fmu_unit(const fmu_unit&) = delete;
    fmu_unit& operator=(const fmu_unit&) = delete;

    void* handle = nullptr;
#define FMI2SIM_DECLARE(name) name##TYPE* name = nullptr;
    FMI2SIM_FUNCTIONS(FMI2SIM_DECLARE)
#undef FMI2SIM_DECLARE
};

#endif
