/* Cost of solving equation blocks beyond the arithmetic, each against what a user
 * would otherwise run, interleaved in one run with the ratio as a counter:
 * - the constant linear block (factorized once) through the block solver, at an
 *   unchanged point and with a right-hand side that changes at every solve, against
 *   LAPACK's dgetrs on the same factorized matrix;
 * - simple Newton on a 2x2 system against a hand-written Newton loop with the same
 *   difference Jacobian and Cramer's rule, and against the same loop solving with
 *   dgesv as simple Newton does (which isolates the cost of the LAPACK call).
 * bench_block_model measures the generated model's solve entry. */
#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_ratio.h"
#include "runtime_instance.h"
#include "zun_block_residual.h"
#include "zun_linear_algebra.h"

namespace {

/* A = [[4, 2], [1, 3]] column-major, residual b - A*x. */
struct linear_problem {
    double A[4] = {4.0, 1.0, 2.0, 3.0};
    double b[2] = {3.0, 1.0};
    double x[2] = {0.0, 0.0};
};

int linear_F(void* pd, zun_real_t* x, zun_real_t* r, int mode) {
    linear_problem* p = static_cast<linear_problem*>(pd);
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        std::memcpy(r, p->A, sizeof p->A);
    } else if (mode == ZUN_BLOCK_RESIDUALS) {
        p->x[0] = x[0], p->x[1] = x[1];
        r[0] = p->b[0] - p->A[0] * x[0] - p->A[2] * x[1];
        r[1] = p->b[1] - p->A[1] * x[0] - p->A[3] * x[1];
    } else if (mode == ZUN_BLOCK_READ_IVS) {
        x[0] = p->x[0], x[1] = p->x[1];
    }
    return 0;
}

/* x^2 + y^2 = 2, x = y, from (2, 0.5): root (1, 1). */
void newton_residual(const double* x, double* r) {
    r[0] = x[0] * x[0] + x[1] * x[1] - 2.0;
    r[1] = x[0] - x[1];
}

int newton_F(void* pd, zun_real_t* x, zun_real_t* r, int mode) {
    double* model_x = static_cast<double*>(pd);
    if (mode == ZUN_BLOCK_READ_IVS) {
        x[0] = model_x[0], x[1] = model_x[1];
    } else if (mode == ZUN_BLOCK_RESIDUALS) {
        model_x[0] = x[0], model_x[1] = x[1];
        newton_residual(x, r);
    }
    return 0;
}

/* The loop a user would write: same increment and tolerance, Cramer's rule (or
 * dgesv when with_lapack). */
int hand_newton(double* x, bool with_lapack) {
    double r[2], rp[2], J[4];
    newton_residual(x, r);
    for (int step = 0; step < 101; ++step) {
        if (r[0] * r[0] + r[1] * r[1] < 1e-16) return 0;
        for (int j = 0; j < 2; ++j) {
            const double keep = x[j];
            x[j] += 1e-4;
            newton_residual(x, rp);
            x[j] = keep;
            J[2 * j] = (rp[0] - r[0]) / 1e-4;
            J[2 * j + 1] = (rp[1] - r[1]) / 1e-4;
        }
        if (with_lapack) {
            const int n = 2, nrhs = 1;
            int ipiv[2], info = 0;
            dgesv_(&n, &nrhs, J, &n, ipiv, r, &n, &info);
            x[0] -= r[0], x[1] -= r[1];
        } else {
            const double det = J[0] * J[3] - J[2] * J[1];
            const double d0 = (r[0] * J[3] - J[2] * r[1]) / det;
            const double d1 = (J[0] * r[1] - r[0] * J[1]) / det;
            x[0] -= d0, x[1] -= d1;
        }
        newton_residual(x, r);
    }
    return -1;
}

/* A block solver of a kind on a runtime instance, with logging at level 3. */
struct bench_block_solver {
    runtime_instance instance;
    zun_block_solver_options_t options{};
    zun_block_solver_t* solver = nullptr;
    bench_block_solver(zun_block_solver_kind_t kind, zun_block_solver_residual_func_t F,
                       void* problem, int variability) {
        instance.zun->zun_callbacks.log_options.log_level = 3;
        options = instance.zun->options.block_solver_options;
        options.res_tol = 1e-10;
        options.label = const_cast<char*>("bench_block");
        options.solver = kind;
        options.jacobian_variability = static_cast<zun_block_solver_jac_variability_t>(variability);
        zun_block_solver_callbacks_t callbacks = zun_block_solver_default_callbacks();
        callbacks.F = F;
        zun_new_block_solver(&solver, &instance.zun->zun_callbacks, instance.zun->log, callbacks, 2,
                             &options, problem);
    }
    ~bench_block_solver() { zun_delete_block_solver(&solver); }
    bench_block_solver(const bench_block_solver&) = delete;
    bench_block_solver& operator=(const bench_block_solver&) = delete;
};

/* dgetrs on the factors of A, the right-hand side copied in first. */
struct lapack_reference {
    double LU[4] = {4.0, 1.0, 2.0, 3.0};
    int ipiv[2] = {0, 0};
    lapack_reference() { zun_linear_algebra_LU_factorize(LU, ipiv, 2); }
    void solve(const double* b, double* x) {
        x[0] = b[0], x[1] = b[1];
        zun_linear_algebra_LU_solve(LU, ipiv, x, 2);
    }
};

/* arg 0: unchanged point; 1: the right-hand side changes at every solve. */
void BM_constant_linear_block_over_dgetrs(benchmark::State& state) {
    linear_problem p;
    bench_block_solver s(ZUN_LINEAR_SOLVER, linear_F, &p, ZUN_CONSTANT_VARIABILITY);
    zun_block_solver_solve(s.solver, 0.0, 0, 0);
    lapack_reference ref;
    const bool changing = state.range(0) != 0;
    double b[2] = {3.0, 1.0}, x[2];
    bench_ratio(
        state,
        [&](int i) {
            if (changing) p.b[0] = 3.0 + 1e-3 * (i & 7);
            zun_block_solver_solve(s.solver, 0.0, 0, 0);
            benchmark::DoNotOptimize(p.x);
        },
        [&](int i) {
            if (changing) b[0] = 3.0 + 1e-3 * (i & 7);
            ref.solve(b, x);
            benchmark::DoNotOptimize(x);
        });
}
BENCHMARK(BM_constant_linear_block_over_dgetrs)->Arg(0)->Arg(1);

/* arg 0: the hand loop with Cramer's rule; 1: with dgesv. */
void BM_simple_newton_over_hand_loop(benchmark::State& state) {
    const bool with_lapack = state.range(0) != 0;
    double model_x[2] = {2.0, 0.5};
    bench_block_solver s(ZUN_SIMPLE_NEWTON_SOLVER, newton_F, model_x, ZUN_CONTINUOUS_VARIABILITY);
    double x[2];
    bench_ratio(
        state,
        [&](int) {
            model_x[0] = 2.0, model_x[1] = 0.5;
            zun_block_solver_solve(s.solver, 0.0, 0, 0);
            benchmark::DoNotOptimize(model_x);
        },
        [&](int) {
            x[0] = 2.0, x[1] = 0.5;
            benchmark::DoNotOptimize(hand_newton(x, with_lapack));
            benchmark::DoNotOptimize(x);
        });
}
BENCHMARK(BM_simple_newton_over_hand_loop)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
