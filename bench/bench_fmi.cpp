/* Cost of the FMI boundary: one integrator stage of Norvalde (fmi2SetTime,
 * fmi2SetContinuousStates with changed states, fmi2GetDerivatives, log level 3)
 * against the same 18 assignments in plain C, compiled the way a user would (-O2, a
 * translation unit of its own, no link-time optimization) and called directly, in
 * one run with their ratio as a counter (goal 1.2, bound 1.3); and complete instance
 * lives (instantiate, set up, initialize, free) per second. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "norvalde_plain.h"
#include "test_importer.h"

namespace {

constexpr size_t nx = 7;
constexpr double h = 1e-3;

fmu_library& library() {
    static fmu_library lib("Norvalde");
    return lib;
}

/* An initialized instance in continuous-time mode at the default log level. */
struct running_instance {
    running_instance() {
        c = instantiate(lib, importer, "bench", fmi2True);
        lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
        lib.fmi2EnterInitializationMode(c);
        lib.fmi2ExitInitializationMode(c);
        fmi2EventInfo info{};
        lib.fmi2NewDiscreteStates(c, &info);
        lib.fmi2EnterContinuousTimeMode(c);
        lib.fmi2GetContinuousStates(c, x, nx);
    }
    ~running_instance() { lib.fmi2FreeInstance(c); }
    fmu_library& lib = library();
    test_importer importer;
    fmi2Component c = nullptr;
    double x[nx];
};

/* One stage through the boundary; the states move a little every call so that each
 * read evaluates the model. */
inline void fmi_stage(running_instance& r, double& time, double* der) {
    time += h;
    r.x[2] += 1e-9;
    r.lib.fmi2SetTime(r.c, time);
    r.lib.fmi2SetContinuousStates(r.c, r.x, nx);
    r.lib.fmi2GetDerivatives(r.c, der, nx);
    benchmark::DoNotOptimize(der);
}

/* The same stage without the boundary: the plain C function on plain arrays. */
inline void plain_c_stage(const norvalde_plain_parameters& p, double* x, double& time,
                          double* der) {
    time += h;
    x[2] += 1e-9;
    benchmark::DoNotOptimize(x);
    norvalde_plain_derivatives(&p, time, x, der);
    benchmark::DoNotOptimize(der);
}

norvalde_plain_parameters plain_parameters() {
    norvalde_plain_parameters p;
    norvalde_plain_default_parameters(&p);
    return p;
}

/* The baseline computes what the unit computes: the derivatives of both at the same
 * point must be bit-identical, or the ratio compares different work. */
bool same_derivatives(running_instance& r, const norvalde_plain_parameters& p) {
    double time = 0.0, x[nx], fmi[nx], plain[nx];
    std::memcpy(x, r.x, sizeof x);
    fmi_stage(r, time, fmi);
    time = 0.0;
    plain_c_stage(p, x, time, plain);
    return std::memcmp(fmi, plain, sizeof fmi) == 0;
}

void BM_fmi_stage(benchmark::State& state) {
    running_instance r;
    double time = 0.0;
    double der[nx];
    for (auto _ : state) fmi_stage(r, time, der);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_fmi_stage);

void BM_plain_c_stage(benchmark::State& state) {
    const norvalde_plain_parameters p = plain_parameters();
    double x[nx] = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    double time = 0.0;
    double der[nx];
    for (auto _ : state) plain_c_stage(p, x, time, der);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_plain_c_stage);

/* Both in one run, interleaved in blocks so that both see the same machine state;
 * the counter "ratio" is FMI time over plain C time. */
void BM_fmi_over_plain_c(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    constexpr int block = 1000;
    running_instance r;
    const norvalde_plain_parameters p = plain_parameters();
    if (!same_derivatives(r, p)) {
        state.SkipWithError("the plain C derivatives differ from the unit's");
        return;
    }
    double x[nx];
    std::memcpy(x, r.x, sizeof x);
    double fmi_time = 0.0, plain_time = 0.0;
    double der[nx];
    clock::duration fmi{}, plain{};
    for (auto _ : state) {
        const auto t0 = clock::now();
        for (int i = 0; i < block; ++i) fmi_stage(r, fmi_time, der);
        const auto t1 = clock::now();
        for (int i = 0; i < block; ++i) plain_c_stage(p, x, plain_time, der);
        const auto t2 = clock::now();
        fmi += t1 - t0;
        plain += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * block;
    state.counters["fmi_ns"] = std::chrono::duration<double, std::nano>(fmi).count() / n;
    state.counters["plain_c_ns"] = std::chrono::duration<double, std::nano>(plain).count() / n;
    state.counters["ratio"] =
        std::chrono::duration<double>(fmi).count() / std::chrono::duration<double>(plain).count();
}
BENCHMARK(BM_fmi_over_plain_c);

void BM_instantiate_initialize_free(benchmark::State& state) {
    fmu_library& lib = library();
    test_importer importer;
    for (auto _ : state) {
        fmi2Component c = instantiate(lib, importer, "bench", fmi2True);
        lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0);
        lib.fmi2EnterInitializationMode(c);
        lib.fmi2ExitInitializationMode(c);
        lib.fmi2FreeInstance(c);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_instantiate_initialize_free);

}  // namespace

BENCHMARK_MAIN();
