/* model_services_life_driver MODEL: one complete FMI life of ExternalCooler,
 * OutdoorTable or LoopSolvers (instantiate, setup, logging, initialization, integration with
 * directional derivatives, refusals, terminate, reset, a second life, free) for the
 * memory checker. Exits non-zero when a call fails unexpectedly or an importer
 * allocation is left behind. */
#include <cstdio>
#include <string>
#include <vector>

#include "test_importer.h"

namespace {

// Checks go through expect, which counts a failure here and carries on, so one run can report
// several, and main turns a nonzero count into exit status 1. live takes one instance from setup
// to termination. main calls it twice on a first instance, with fmi2Reset between because a
// terminated instance cannot be set up again otherwise, and once on a second instance of the same
// loaded library.
int failures = 0;

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

// Expects c freshly instantiated or reset and leaves it terminated. nx must be the unit's number
// of continuous states, since it sizes both vectors and is passed to the state and derivative
// calls.
void live(const fmu_library& lib, fmi2Component c, size_t nx, bool dir_der) {
    expect(lib.fmi2SetupExperiment(c, fmi2True, 1e-6, 0.0, fmi2True, 100.0) == fmi2OK, "setup");
    const fmi2String categories[] = {"logLevel6"};
    expect(lib.fmi2SetDebugLogging(c, fmi2True, 1, categories) == fmi2OK, "debug logging");
    expect(lib.fmi2EnterInitializationMode(c) == fmi2OK, "enter initialization");
    expect(lib.fmi2ExitInitializationMode(c) == fmi2OK, "exit initialization");
    fmi2EventInfo info{};
    expect(lib.fmi2NewDiscreteStates(c, &info) == fmi2OK, "new discrete states");
    expect(lib.fmi2EnterContinuousTimeMode(c) == fmi2OK, "continuous time");
    std::vector<double> x(nx), der(nx);
    expect(lib.fmi2GetContinuousStates(c, x.data(), nx) == fmi2OK, "states");
    // Twenty explicit Euler steps of 0.5, at times 0 to 9.5. The derivatives are read at the
    // current time and states before x moves on, and the next pass hands the new x to the unit.
    for (int step = 0; step < 20; ++step) {
        expect(lib.fmi2SetTime(c, 0.5 * step) == fmi2OK, "time");
        expect(lib.fmi2SetContinuousStates(c, x.data(), nx) == fmi2OK, "set states");
        expect(lib.fmi2GetDerivatives(c, der.data(), nx) == fmi2OK, "derivatives");
        if (dir_der) {
            /* Knowns T and s, unknowns der(T) and der(s). */
            const fmi2ValueReference known[] = {6, 7}, unknown[] = {4, 5};
            // With this seed, dd receives the first column of the 2 by 2 Jacobian minus the
            // second. Only the status is checked, not the values.
            const double seed[] = {1.0, -1.0};
            double dd[2];
            expect(lib.fmi2GetDirectionalDerivative(c, unknown, 2, known, 2, seed, dd) == fmi2OK,
                   "directional derivative");
        }
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        expect(lib.fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate) == fmi2OK, "step");
        for (size_t i = 0; i < nx; ++i) x[i] += 0.5 * der[i];
    }
    /* Refusals exercise the error paths. */
    const fmi2ValueReference undefined = 1000;
    double value = 0.0;
    // Both refusals must return exactly fmi2Error, and the instance must still accept
    // fmi2Terminate afterwards.
    expect(lib.fmi2GetReal(c, &undefined, 1, &value) == fmi2Error, "undefined refused");
    expect(lib.fmi2EnterInitializationMode(c) == fmi2Error, "mode refused");
    expect(lib.fmi2Terminate(c) == fmi2OK, "terminate");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr,
                     "usage: model_services_life_driver ExternalCooler|OutdoorTable|LoopSolvers\n");
        return 2;
    }
    const std::string model = argv[1];
    const bool cooler = model == "ExternalCooler";
    const size_t nx = cooler ? 2 : 1;
    const long before = live_importer_allocations();
    {
        // The library and the importer live in this inner scope, so their destructors have run
        // before the allocations are counted again below.
        fmu_library lib(model);
        test_importer importer;
        fmi2Component c = instantiate(lib, importer);
        expect(c != nullptr, "instantiate");
        if (c != nullptr) {
            live(lib, c, nx, cooler);
            expect(lib.fmi2Reset(c) == fmi2OK, "reset");
            live(lib, c, nx, cooler);
            lib.fmi2FreeInstance(c);
        }
        /* Without a location the resources are looked up next to the library. */
        c = lib.fmi2Instantiate("second", fmi2ModelExchange, lib.guid.c_str(), nullptr,
                                &importer.functions, fmi2False, fmi2True);
        expect(c != nullptr, "instantiate without location");
        if (c != nullptr) {
            live(lib, c, nx, cooler);
            lib.fmi2FreeInstance(c);
        }
        expect(importer.lines.size() > 50, "traces logged");
    }
    expect(before == 0 && live_importer_allocations() == 0, "importer allocations released");
    return failures == 0 ? 0 : 1;
}
