/* Cost of the equation-block core per solve: zun_solve_block_residual on a 2x2
 * linear block (entry, solver-invocation node, driver, the kind's solve with two
 * block-function calls through the trap adapter, write-back) against the same
 * arithmetic written directly (the block function called twice, dgetrs on the
 * factorized matrix, the write-back), in the same run (counter "ratio"). The kind
 * is a minimal direct solver, so the ratio is the core's own overhead. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "zun_block_residual.h"
#include "zun_global.h"
#include "zun_linear_algebra.h"
#include "bench_runtime.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

using bench_clock = std::chrono::steady_clock;

/* The block's unknowns and right-hand side live outside z here: the benchmark is
 * about the core, not the model. A = [[4, 1], [2, 3]], residual A*x - b. */
double unknowns[2];
double rhs[2] = {1.0, 2.0};

int block_F(zun_t*, zun_real_t* x, zun_real_t* res, int mode) {
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = unknowns[0];
            x[1] = unknowns[1];
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            unknowns[0] = x[0];
            unknowns[1] = x[1];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            res[0] = 4 * x[0] + 1 * x[1] - rhs[0];
            res[1] = 2 * x[0] + 3 * x[1] - rhs[1];
            return 0;
        default:
            return 0;
    }
}

struct direct_state {
    double lu[4] = {4, 2, 1, 3};
    int piv[2] = {0, 0};
};
direct_state the_state;

int direct_create(void** solver, zun_block_solver_t*) {
    zun_linear_algebra_LU_factorize(the_state.lu, the_state.piv, 2);
    *solver = &the_state;
    return 0;
}
void direct_delete(zun_block_solver_t*) {}

/* The residual at 0 is -b; the solution solves A*x = b. */
int direct_solve(zun_block_solver_t* bs) {
    const direct_state* s = static_cast<const direct_state*>(bs->solver);
    double zero[2] = {0, 0};
    bs->F(bs->problem_data, zero, bs->res, ZUN_BLOCK_RESIDUALS);
    for (int i = 0; i < 2; ++i) bs->x[i] = -bs->res[i];
    zun_linear_algebra_LU_solve(s->lu, s->piv, bs->x, 2);
    return bs->F(bs->problem_data, bs->x, nullptr, ZUN_BLOCK_STORE_IVS);
}

const zun_block_solver_kind_ops_t direct_ops = {"direct", direct_create, direct_solve,
                                                direct_delete, nullptr};

struct runtime {
    runtime() {
        zun = bench_new_runtime("BouncingBall", C_GUID);
        zun_new_block_residual_with_ops(&block, zun, ZUN_LINEAR_SOLVER, block_F, nullptr, nullptr,
                                        nullptr, 2, 0, 0, 0, 0, 0, 0, 0, 0,
                                        ZUN_CONSTANT_VARIABILITY, 0, "bench", &direct_ops);
        zun_solve_block_residual(block); /* the first solve fetches the description */
    }
    ~runtime() {
        zun_delete_block_residual(block);
        bench_delete_runtime(zun);
    }
    zun_t* zun;
    zun_block_residual_t* block = nullptr;
};

void BM_block_solve_over_direct(benchmark::State& state) {
    constexpr int block = 1000;
    runtime r;
    double res[2], x[2], zero[2] = {0, 0};
    bench_clock::duration core{}, direct{};
    for (auto _ : state) {
        /* Inside a trap, as generated derivative code calls the solve. */
        const auto t0 = bench_clock::now();
        zun_try(r.zun, [&] {
            for (int i = 0; i < block; ++i) {
                rhs[0] = 1.0 + i * 1e-6; /* a changed right-hand side every solve */
                benchmark::DoNotOptimize(zun_solve_block_residual(r.block));
            }
            return 0;
        });
        const auto t1 = bench_clock::now();
        for (int i = 0; i < block; ++i) {
            rhs[0] = 1.0 + i * 1e-6;
            block_F(r.zun, zero, res, ZUN_BLOCK_RESIDUALS);
            x[0] = -res[0];
            x[1] = -res[1];
            zun_linear_algebra_LU_solve(the_state.lu, the_state.piv, x, 2);
            block_F(r.zun, x, nullptr, ZUN_BLOCK_STORE_IVS);
            benchmark::DoNotOptimize(unknowns);
        }
        const auto t2 = bench_clock::now();
        core += t1 - t0;
        direct += t2 - t1;
    }
    const double n = static_cast<double>(state.iterations()) * block;
    state.counters["core_ns"] = std::chrono::duration<double, std::nano>(core).count() / n;
    state.counters["direct_ns"] = std::chrono::duration<double, std::nano>(direct).count() / n;
    state.counters["ratio"] =
        std::chrono::duration<double>(core).count() / std::chrono::duration<double>(direct).count();
}
BENCHMARK(BM_block_solve_over_direct);

}  // namespace

BENCHMARK_MAIN();
