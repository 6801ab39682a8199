/* test_importer: a small FMI 2.0 Model Exchange importer for the tests. It loads a
 * built unit (the .so of an FMU directory in the build tree) with dlopen, resolves
 * the 35 fmi2 functions, and supplies callbacks that capture every logger call and
 * count the importer-side allocations. */
#ifndef TEST_IMPORTER_H
#define TEST_IMPORTER_H

#include <string>
#include <vector>

#include "fmi2_api.h"

/* One call of the importer's logger, with the message already formatted and the
 * component environment the unit passed. */
struct logged_line {
    std::string instance_name;
    fmi2Status status;
    std::string category;
    std::string message;
    fmi2ComponentEnvironment environment = nullptr;
};

/* The 35 functions of one loaded unit. Copy deleted; the destructor unloads. */
struct fmu_library {
    explicit fmu_library(const std::string& model_identifier);  // <build>/fmus/<id>/...
    ~fmu_library();
    fmu_library(const fmu_library&) = delete;
    fmu_library& operator=(const fmu_library&) = delete;

    std::string model_identifier;
    std::string root_dir;      // the unpacked FMU directory in the build tree
    std::string resource_uri;  // file URI of root_dir/resources
    std::string guid;          // the guid attribute of its modelDescription.xml
    void* handle = nullptr;

    fmi2GetTypesPlatformTYPE* fmi2GetTypesPlatform;
    fmi2GetVersionTYPE* fmi2GetVersion;
    fmi2SetDebugLoggingTYPE* fmi2SetDebugLogging;
    fmi2InstantiateTYPE* fmi2Instantiate;
    fmi2FreeInstanceTYPE* fmi2FreeInstance;
    fmi2SetupExperimentTYPE* fmi2SetupExperiment;
    fmi2EnterInitializationModeTYPE* fmi2EnterInitializationMode;
    fmi2ExitInitializationModeTYPE* fmi2ExitInitializationMode;
    fmi2TerminateTYPE* fmi2Terminate;
    fmi2ResetTYPE* fmi2Reset;
    fmi2GetRealTYPE* fmi2GetReal;
    fmi2GetIntegerTYPE* fmi2GetInteger;
    fmi2GetBooleanTYPE* fmi2GetBoolean;
    fmi2GetStringTYPE* fmi2GetString;
    fmi2SetRealTYPE* fmi2SetReal;
    fmi2SetIntegerTYPE* fmi2SetInteger;
    fmi2SetBooleanTYPE* fmi2SetBoolean;
    fmi2SetStringTYPE* fmi2SetString;
    fmi2GetFMUstateTYPE* fmi2GetFMUstate;
    fmi2SetFMUstateTYPE* fmi2SetFMUstate;
    fmi2FreeFMUstateTYPE* fmi2FreeFMUstate;
    fmi2SerializedFMUstateSizeTYPE* fmi2SerializedFMUstateSize;
    fmi2SerializeFMUstateTYPE* fmi2SerializeFMUstate;
    fmi2DeSerializeFMUstateTYPE* fmi2DeSerializeFMUstate;
    fmi2GetDirectionalDerivativeTYPE* fmi2GetDirectionalDerivative;
    fmi2EnterEventModeTYPE* fmi2EnterEventMode;
    fmi2NewDiscreteStatesTYPE* fmi2NewDiscreteStates;
    fmi2EnterContinuousTimeModeTYPE* fmi2EnterContinuousTimeMode;
    fmi2CompletedIntegratorStepTYPE* fmi2CompletedIntegratorStep;
    fmi2SetTimeTYPE* fmi2SetTime;
    fmi2SetContinuousStatesTYPE* fmi2SetContinuousStates;
    fmi2GetDerivativesTYPE* fmi2GetDerivatives;
    fmi2GetEventIndicatorsTYPE* fmi2GetEventIndicators;
    fmi2GetContinuousStatesTYPE* fmi2GetContinuousStates;
    fmi2GetNominalsOfContinuousStatesTYPE* fmi2GetNominalsOfContinuousStates;
};

/* Importer-side state of one instance: callbacks whose componentEnvironment points
 * back here and the captured logger calls. allocateMemory returns zeroed memory. */
struct test_importer {
    test_importer();
    ~test_importer();
    test_importer(const test_importer&) = delete;
    test_importer& operator=(const test_importer&) = delete;

    fmi2CallbackFunctions functions;
    std::vector<logged_line> lines;

    /* Messages only, in order, optionally only those of one status. */
    std::vector<std::string> messages() const;
    std::vector<std::string> messages(fmi2Status status) const;
};

/* allocateMemory calls minus freeMemory calls over all importers of the process. */
long live_importer_allocations();

/* Instantiates a Model Exchange instance of lib with the importer's callbacks and
 * the unit's own GUID and resource URI. */
fmi2Component instantiate(const fmu_library& lib, test_importer& importer,
                          const char* instance_name = "inst", fmi2Boolean logging_on = fmi2True);

#endif
