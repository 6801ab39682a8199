/* fmi2_life_driver: one complete FMI life of Norvalde (instantiate, setup, logging,
 * initialization, integration, refusals, terminate, reset, a second life, free) for
 * the memory checker. Exits non-zero when a call fails unexpectedly or an importer
 * allocation is left behind. */
#include <cstdio>

#include "test_importer.h"

namespace {

// Counts the failed checks of the whole run. Main turns a non-zero count into exit status 1, so
// one failure anywhere is enough to fail the run.
int failures = 0;

// Reports a failed check and carries on, so that the rest of the life, the free and the final
// allocation count still run after an error.
void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

// Runs the instance from setup to fmi2Terminate. The instance must be freshly instantiated or
// reset, because setup is the first call, which is why main puts fmi2Reset between its two lives.
void live(const fmu_library& lib, fmi2Component c) {
    expect(lib.fmi2SetupExperiment(c, fmi2True, 1e-4, 0.0, fmi2True, 100.0) == fmi2OK, "setup");
    // Switched on before initialization, so the later calls write the traces that main counts at
    // the end.
    const fmi2String categories[] = {"logLevel6"};
    expect(lib.fmi2SetDebugLogging(c, fmi2True, 1, categories) == fmi2OK, "debug logging");
    expect(lib.fmi2EnterInitializationMode(c) == fmi2OK, "enter initialization");
    expect(lib.fmi2ExitInitializationMode(c) == fmi2OK, "exit initialization");
    fmi2EventInfo info{};
    expect(lib.fmi2NewDiscreteStates(c, &info) == fmi2OK, "new discrete states");
    expect(lib.fmi2EnterContinuousTimeMode(c) == fmi2OK, "continuous time");
    double x[7];
    double der[7];
    expect(lib.fmi2GetContinuousStates(c, x, 7) == fmi2OK, "states");
    for (int step = 0; step < 20; ++step) {
        expect(lib.fmi2SetTime(c, 0.001 * step) == fmi2OK, "time");
        expect(lib.fmi2SetContinuousStates(c, x, 7) == fmi2OK, "set states");
        expect(lib.fmi2GetDerivatives(c, der, 7) == fmi2OK, "derivatives");
        // No event indicators are requested: the count is 0, and the one-element array just
        // supplies a valid pointer.
        double ei[1];
        expect(lib.fmi2GetEventIndicators(c, ei, 0) == fmi2OK, "event indicators");
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        expect(lib.fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate) == fmi2OK, "step");
        // Explicit Euler with a step of 1 ms. The new x is handed over at the start of the next
        // pass, together with the time 0.001 * step.
        for (int i = 0; i < 7; ++i) x[i] += 0.001 * der[i];
    }
    const fmi2ValueReference td = 61, known = 61, unknown[] = {54, 61};
    const double seed = 1.0;
    double dd[2];
    expect(lib.fmi2GetDirectionalDerivative(c, unknown, 2, &known, 1, &seed, dd) == fmi2OK,
           "directional derivative");
    double value = 0.0;
    expect(lib.fmi2GetReal(c, &td, 1, &value) == fmi2OK, "get real");
    /* Refusals and bad input exercise the error paths. */
    const fmi2ValueReference structural = 25, undefined = 1000;
    // The refusals up to fmi2Terminate must return fmi2Error and still leave the instance usable,
    // since the terminate after them has to succeed.
    expect(lib.fmi2SetReal(c, &structural, 1, &value) == fmi2Error, "structural refused");
    expect(lib.fmi2GetReal(c, &undefined, 1, &value) == fmi2Error, "undefined refused");
    expect(lib.fmi2EnterInitializationMode(c) == fmi2Error, "mode refused");
    const fmi2String bad[] = {"nope"};
    expect(lib.fmi2SetDebugLogging(c, fmi2True, 1, bad) == fmi2Error, "category refused");
    // Six values are asked for while the model has seven states, as in the arrays above, so the
    // size check must refuse the call.
    double nominal[6];
    expect(lib.fmi2GetNominalsOfContinuousStates(c, nominal, 6) == fmi2Error, "nominal size");
    expect(lib.fmi2Terminate(c) == fmi2OK, "terminate");
}

}  // namespace

int main() {
    // The inner block destroys the library and the importer before the second count is taken, so
    // whatever they release late is included.
    const long before = live_importer_allocations();
    {
        fmu_library lib("Norvalde");
        test_importer importer;
        fmi2Component c = instantiate(lib, importer);
        expect(c != nullptr, "instantiate");
        if (c != nullptr) {
            live(lib, c);
            expect(lib.fmi2Reset(c) == fmi2OK, "reset");
            live(lib, c);
            lib.fmi2FreeInstance(c);
        }
        expect(lib.fmi2Instantiate("x", fmi2ModelExchange, "wrong", lib.resource_uri.c_str(),
                                   &importer.functions, fmi2False, fmi2True) == nullptr,
               "wrong GUID refused");
        expect(importer.lines.size() > 100, "traces logged");
    }
    expect(before == 0 && live_importer_allocations() == 0, "importer allocations released");
    return failures == 0 ? 0 : 1;
}
