/* The instance of DistrictHeating800 (one Newton block of 800 unknowns with its pattern
 * declared), built as the FMI layer builds it: the heap it holds right after
 * instantiation and after its initialization, and the time of the initialization, on
 * the dense path (forced, with one-sided or compressed differences) and the sparse
 * path; with the default scale and with scale = -1e6, where the initialization fails.
 * Counters: bytes after instantiation, bytes after initialization, 1 when the
 * initialization succeeded. */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include "DistrictHeating_model.h"
#include "bench_runtime.h"

extern const char* const C_GUID;

namespace {

long heap_in_use() { return static_cast<long>(mallinfo2().uordblks + mallinfo2().hblkhd); }

struct run_case {
    int experimental_mode;
    int jacobian_mode;
    double scale;
};

const run_case cases[] = {
    {zun_block_solver_experimental_force_dense, 0, 1.0},
    {zun_block_solver_experimental_force_dense, 9, 1.0},
    {zun_block_solver_experimental_force_sparse, 0, 1.0},
    {zun_block_solver_experimental_force_dense, 0, -1e6},
    {zun_block_solver_experimental_force_dense, 9, -1e6},
    {zun_block_solver_experimental_force_sparse, 0, -1e6},
};

void BM_initialization(benchmark::State& state) {
    const run_case& c = cases[state.range(0)];
    long instantiated = 0, initialized = 0;
    int ok = 0;
    for (auto _ : state) {
        const long before = heap_in_use();
        zun_t* zun = bench_new_runtime("DistrictHeating800", C_GUID);
        instantiated = heap_in_use() - before;
        __block_solver_experimental_mode_4 = c.experimental_mode;
        __nle_jacobian_calculation_mode_5 = c.jacobian_mode;
        _scale_2 = c.scale;
        zun_setup_experiment(zun, 1, 1e-6);
        ok = zun_initialize(zun) == 0;
        initialized = heap_in_use() - before;
        bench_delete_runtime(zun);
    }
    state.SetLabel(std::string(c.experimental_mode == zun_block_solver_experimental_force_dense
                                   ? (c.jacobian_mode == 9 ? "dense, compressed" : "dense")
                                   : "sparse") +
                   (c.scale < 0 ? ", scale -1e6" : ""));
    state.counters["instantiated"] = static_cast<double>(instantiated);
    state.counters["initialized"] = static_cast<double>(initialized);
    state.counters["ok"] = ok;
}
BENCHMARK(BM_initialization)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
