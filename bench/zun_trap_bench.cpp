/* Cost of the trap around every model-function call: zun_generic_func against a
 * bare call through the same function pointer, and the cost of an error thrown to
 * the trap (the failure path, taken only when an evaluation fails). */
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "fake_model.h"
#include "zun_global.h"
#include "zun_model.h"

namespace {

int model_function(zun_t* zun) {
    benchmark::DoNotOptimize(zun->n_z);
    return 0;
}

int failing_model_function(zun_t*) {
    zun_throw();
    return 0;
}

/* A fake-model instance with logging off, so that a failure writes nothing. */
struct bench_instance {
    bench_instance() {
        fake_model_reset();
        zun = static_cast<zun_t*>(calloc(1, sizeof(zun_t)));
        zun_t* p = zun;
        zun_new(&p, &zun->zun_callbacks);
    }
    ~bench_instance() {
        zun_delete(zun);
        free(zun);
    }
    bench_instance(const bench_instance&) = delete;
    bench_instance& operator=(const bench_instance&) = delete;
    zun_t* zun;
};

void BM_bare_call(benchmark::State& state) {
    bench_instance inst;
    zun_generic_func_t f = model_function;
    benchmark::DoNotOptimize(f);
    for (auto _ : state) benchmark::DoNotOptimize(f(inst.zun));
}
BENCHMARK(BM_bare_call);

void BM_generic_func(benchmark::State& state) {
    bench_instance inst;
    zun_generic_func_t f = model_function;
    benchmark::DoNotOptimize(f);
    for (auto _ : state) benchmark::DoNotOptimize(zun_generic_func(inst.zun, f));
}
BENCHMARK(BM_generic_func);

void BM_generic_func_throw(benchmark::State& state) {
    bench_instance inst;
    for (auto _ : state)
        benchmark::DoNotOptimize(zun_generic_func(inst.zun, failing_model_function));
}
BENCHMARK(BM_generic_func_throw);

}  // namespace

BENCHMARK_MAIN();
