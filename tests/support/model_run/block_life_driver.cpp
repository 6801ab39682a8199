/* block_life_driver: one complete FMI life of a block test model for the memory
 * checker: instantiate, setup, logging at the most verbose level, initialization,
 * explicit Euler steps with event handling through the event indicators, directional
 * derivatives when asked for, terminate, reset, a second life, free.
 *   block_life_driver MODEL NX NI STEPS H [dir=U,U,...:K] [VR=VALUE ...]
 * dir asks, after the steps, for the directional derivative of the unknowns U along
 * the known K (value references). VR=VALUE sets a Real parameter (or an Integer one with a value
 * reference of 1 in the top nibble) before each initialization, for lives that pass through
 * failures: a failed derivative read is counted, not fatal. Exits non-zero when a call fails that
 * must not, or an importer allocation is left behind. */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "test_importer.h"

namespace {

int failures = 0;

void expect(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
}

struct life {
    size_t nx = 0, ni = 0;
    int steps = 0;
    double h = 0.0;
    std::vector<fmi2ValueReference> unknowns;
    fmi2ValueReference known = 0;
    std::vector<std::pair<fmi2ValueReference, double>> settings;
};

void event_iteration(const fmu_library& lib, fmi2Component c) {
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    for (int i = 0; i < 50 && info.newDiscreteStatesNeeded; ++i)
        expect(lib.fmi2NewDiscreteStates(c, &info) == fmi2OK, "new discrete states");
}

void live(const fmu_library& lib, fmi2Component c, const life& l) {
    int failed_reads = 0;
    for (const auto& [vr, value] : l.settings) {
        if ((vr >> 28) == 1) {
            const fmi2Integer v = static_cast<fmi2Integer>(value);
            expect(lib.fmi2SetInteger(c, &vr, 1, &v) == fmi2OK, "set integer");
        } else {
            expect(lib.fmi2SetReal(c, &vr, 1, &value) == fmi2OK, "set real");
        }
    }
    expect(lib.fmi2SetupExperiment(c, fmi2True, 1e-6, 0.0, fmi2False, 0.0) == fmi2OK, "setup");
    const fmi2String categories[] = {"logLevel6"};
    expect(lib.fmi2SetDebugLogging(c, fmi2True, 1, categories) == fmi2OK, "debug logging");
    expect(lib.fmi2EnterInitializationMode(c) == fmi2OK, "enter initialization");
    expect(lib.fmi2ExitInitializationMode(c) == fmi2OK, "exit initialization");
    event_iteration(lib, c);
    expect(lib.fmi2EnterContinuousTimeMode(c) == fmi2OK, "continuous time");
    std::vector<double> x(l.nx), der(l.nx), ei(l.ni + 1), ei_pre(l.ni + 1);
    expect(lib.fmi2GetContinuousStates(c, x.data(), l.nx) == fmi2OK, "states");
    expect(lib.fmi2GetEventIndicators(c, ei_pre.data(), l.ni) == fmi2OK, "indicators");
    for (int step = 1; step <= l.steps; ++step) {
        expect(lib.fmi2SetTime(c, l.h * step) == fmi2OK, "time");
        expect(lib.fmi2SetContinuousStates(c, x.data(), l.nx) == fmi2OK, "set states");
        if (lib.fmi2GetDerivatives(c, der.data(), l.nx) != fmi2OK) {
            ++failed_reads;
            continue;
        }
        expect(lib.fmi2GetEventIndicators(c, ei.data(), l.ni) == fmi2OK, "event indicators");
        bool crossed = false;
        for (size_t i = 0; i < l.ni; ++i) crossed |= (ei[i] > 0.0) != (ei_pre[i] > 0.0);
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        expect(lib.fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate) == fmi2OK, "step");
        if (crossed || enter) {
            expect(lib.fmi2EnterEventMode(c) == fmi2OK, "enter event mode");
            event_iteration(lib, c);
            expect(lib.fmi2EnterContinuousTimeMode(c) == fmi2OK, "back to continuous time");
            expect(lib.fmi2GetEventIndicators(c, ei.data(), l.ni) == fmi2OK, "indicators");
        }
        ei_pre = ei;
        for (size_t i = 0; i < l.nx; ++i) x[i] += l.h * der[i];
    }
    if (!l.unknowns.empty()) {
        const double seed = 1.0;
        std::vector<double> dd(l.unknowns.size());
        expect(lib.fmi2GetDirectionalDerivative(c, l.unknowns.data(), l.unknowns.size(), &l.known,
                                                1, &seed, dd.data()) == fmi2OK,
               "directional derivative");
    }
    /* Terminating evaluates once more, at the last point, which fails where the reads
     * failed. */
    const fmi2Status terminated = lib.fmi2Terminate(c);
    expect(terminated == fmi2OK || (failed_reads > 0 && terminated == fmi2Error), "terminate");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s MODEL NX NI STEPS H [dir] [VR=VALUE ...]\n", argv[0]);
        return 2;
    }
    life l;
    l.nx = std::strtoul(argv[2], nullptr, 10);
    l.ni = std::strtoul(argv[3], nullptr, 10);
    l.steps = std::atoi(argv[4]);
    l.h = std::atof(argv[5]);
    for (int i = 6; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.find('=');
        if (arg.rfind("dir=", 0) == 0) {
            const size_t colon = arg.find(':');
            for (size_t p = 4; p < colon; p = arg.find(',', p) + 1) {
                l.unknowns.push_back(std::strtoul(arg.c_str() + p, nullptr, 0));
                if (arg.find(',', p) > colon) break;
            }
            l.known = std::strtoul(arg.c_str() + colon + 1, nullptr, 0);
        } else if (eq != std::string::npos) {
            l.settings.emplace_back(static_cast<fmi2ValueReference>(
                                        std::strtoul(arg.substr(0, eq).c_str(), nullptr, 0)),
                                    std::atof(arg.substr(eq + 1).c_str()));
        }
    }
    const long before = live_importer_allocations();
    {
        fmu_library lib(argv[1]);
        test_importer importer;
        fmi2Component c = instantiate(lib, importer);
        expect(c != nullptr, "instantiate");
        if (c != nullptr) {
            live(lib, c, l);
            expect(lib.fmi2Reset(c) == fmi2OK, "reset");
            live(lib, c, l);
            lib.fmi2FreeInstance(c);
        }
        expect(importer.lines.size() > 100, "traces logged");
    }
    expect(before == 0 && live_importer_allocations() == 0, "importer allocations released");
    return failures == 0 ? 0 : 1;
}
