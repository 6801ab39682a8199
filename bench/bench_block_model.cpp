/* Cost of the constant linear block as generated code solves it: the dense block of
 * the test model LinearNetwork through zun_solve_block_residual (block record, solve
 * node, driver, trapped block-function calls), at an unchanged point and with the
 * capacitor voltage (its right-hand side) changing at every solve, against LAPACK's
 * dgetrs on the same factorized matrix, interleaved in one run with the ratio as a
 * counter. */
#include <benchmark/benchmark.h>

#include "LinearNetwork_model.h"
#include "bench_ratio.h"
#include "runtime_instance.h"
#include "zun_block_residual.h"
#include "zun_linear_algebra.h"

namespace {

void BM_model_linear_block_over_dgetrs(benchmark::State& state) {
    runtime_instance instance;
    zun_t* zun = instance.zun;
    zun->zun_callbacks.log_options.log_level = 3;
    zun_block_residual_t* block = zun->dae_block_residuals[0];
    zun_solve_block_residual(block);
    /* The network's conductance matrix, factorized once. */
    const double g1 = 1.0 / 100, g2 = 1.0 / 200, g3 = 1.0 / 300, g4 = 1.0 / 400, g5 = 1.0 / 500,
                 g6 = 1.0 / 50;
    double LU[4] = {g1 + g3 + g5 + g6, -g5, -g5, g2 + g4 + g5};
    int ipiv[2];
    zun_linear_algebra_LU_factorize(LU, ipiv, 2);
    const bool changing = state.range(0) != 0;
    double x[2];
    bench_ratio(
        state,
        [&](int i) {
            if (changing) _vC_13 = 1e-3 * (i & 7);
            zun_solve_block_residual(block);
            benchmark::DoNotOptimize(_va_14);
        },
        [&](int i) {
            x[0] = 10.0 * g1 + (changing ? 1e-3 * (i & 7) : 0.0) * g6, x[1] = 10.0 * g2;
            zun_linear_algebra_LU_solve(LU, ipiv, x, 2);
            benchmark::DoNotOptimize(x);
        });
}
BENCHMARK(BM_model_linear_block_over_dgetrs)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
