/* Cost of the runtime's Model Exchange sequencing on the BouncingBall model, each
 * against a bare baseline in the same run (counter "ratio"):
 * - a derivative read with time and states unchanged (the lazy path, which must
 *   not evaluate) against copying the derivatives and comparing the states;
 * - a complete event without discrete changes (enter event mode, one global
 *   iteration, final step) against one evaluation of the model equations. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench_runtime.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

using bench_clock = std::chrono::steady_clock;

/* An initialized BouncingBall runtime after its initial event, at log level 3. */
struct runtime {
    runtime() {
        zun = bench_new_runtime("BouncingBall", C_GUID);
        zun_setup_experiment(zun, 0, 0.0);
        zun_initialize(zun);
        zun_enter_event_mode(zun);
        zun_event_info_t info{};
        zun_event_iteration(zun, 1, &info);
    }
    ~runtime() {
        bench_delete_runtime(zun);
    }
    zun_t* zun;
};

void BM_unchanged_read_over_copy(benchmark::State& state) {
    constexpr int block = 1000;
    runtime r;
    const zun_real_t x[2] = {1.0, 0.0};
    zun_set_continuous_states(r.zun, x, 2);
    zun_real_t der[2];
    zun_get_derivatives(r.zun, der, 2);
    const zun_real_t* stored_x = zun_get_real_x(r.zun);
    const zun_real_t* stored_dx = zun_get_real_dx(r.zun);
    const zun_real_t t = *zun_get_t(r.zun);
    bench_clock::duration lazy{}, bare{};
    for (auto _ : state) {
        const auto t0 = bench_clock::now();
        for (int i = 0; i < block; ++i) {
            zun_set_time(r.zun, t);
            zun_set_continuous_states(r.zun, x, 2);
            zun_get_derivatives(r.zun, der, 2);
            benchmark::DoNotOptimize(der);
        }
        const auto t1 = bench_clock::now();
        for (int i = 0; i < block; ++i) {
            benchmark::DoNotOptimize(stored_x);
            int dirty = 0;
            for (int j = 0; j < 2; ++j) dirty |= stored_x[j] != x[j];
            benchmark::DoNotOptimize(dirty);
            for (int j = 0; j < 2; ++j) der[j] = stored_dx[j];
            benchmark::DoNotOptimize(der);
        }
        const auto t2 = bench_clock::now();
        lazy += t1 - t0;
        bare += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * block;
    state.counters["lazy_ns"] = std::chrono::duration<double, std::nano>(lazy).count() / n;
    state.counters["bare_ns"] = std::chrono::duration<double, std::nano>(bare).count() / n;
    state.counters["ratio"] =
        std::chrono::duration<double>(lazy).count() / std::chrono::duration<double>(bare).count();
}
BENCHMARK(BM_unchanged_read_over_copy);

void BM_event_over_evaluation(benchmark::State& state) {
    constexpr int block = 100;
    runtime r;
    bench_clock::duration event{}, evaluation{};
    for (auto _ : state) {
        const auto t0 = bench_clock::now();
        for (int i = 0; i < block; ++i) {
            zun_enter_event_mode(r.zun);
            zun_event_info_t info{};
            zun_event_iteration(r.zun, 1, &info);
            benchmark::DoNotOptimize(info);
        }
        const auto t1 = bench_clock::now();
        for (int i = 0; i < block; ++i) benchmark::DoNotOptimize(zun_ode_derivatives(r.zun));
        const auto t2 = bench_clock::now();
        event += t1 - t0;
        evaluation += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * block;
    state.counters["event_ns"] = std::chrono::duration<double, std::nano>(event).count() / n;
    state.counters["evaluation_ns"] =
        std::chrono::duration<double, std::nano>(evaluation).count() / n;
    state.counters["ratio"] = std::chrono::duration<double>(event).count() /
                              std::chrono::duration<double>(evaluation).count();
}
BENCHMARK(BM_event_over_evaluation);

}  // namespace

BENCHMARK_MAIN();
