/* The pump-and-three-pipes block (the PumpPipes test model's flow block) re-solved at
 * each step of a day: one solve per minute, the pump's shut-off head and the tank
 * level following a daily cycle, each solve starting from the previous solution as
 * during an integration. The Newton solver kind (block solver object, default
 * options) against cminpack's hybrj called directly on the same block from the same
 * starts: residual and Jacobian evaluations per solve, and time per solve (counter
 * ratio = Newton time / hybrj time). */
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>
#include <cminpack-1/cminpack.h>

#include "block_harness.h"

namespace {

const double kp = 50.0, k[3] = {100.0, 150.0, 200.0}, c_leak = 0.01, rise[3] = {1.0, 3.0, 4.0};
const int steps = 1440;  // one day, one solve per minute

struct point {
    double H0, h;
};

point at_step(int i) {
    const double t = 60.0 * i, w = 6.283185307179586 * t / 86400.0;
    return {12.0 * (0.5 + 0.5 * std::sin(w)), 3.0 + std::sin(2.0 * w)};
}

void network(const point& p, const double* x, double* f) {
    const double Q = x[0] + x[1] + x[2];
    f[0] = x[3] - (p.H0 - kp * Q * Q);
    for (int i = 0; i < 3; ++i)
        f[i + 1] = k[i] * x[i] * std::fabs(x[i]) + c_leak * x[i] - std::fmax(x[3] - p.h - rise[i], 0.0);
}

void network_jacobian(const point& p, const double* x, double* j) {  // column-major 4x4
    const double Q = x[0] + x[1] + x[2];
    for (int c = 0; c < 16; ++c) j[c] = 0.0;
    for (int i = 0; i < 3; ++i) {
        j[0 + 4 * i] = 2.0 * kp * Q;
        j[(i + 1) + 4 * i] = 2.0 * k[i] * std::fabs(x[i]) + c_leak;
        j[(i + 1) + 4 * 3] = x[3] - p.h - rise[i] > 0 ? -1.0 : 0.0;
    }
    j[0 + 4 * 3] = 1.0;
}

point current;

block_problem pipe_block() {
    block_problem b;
    b.n = 4;
    b.residual = [](const double* x, double* f) {
        network(current, x, f);
        return 0;
    };
    b.start = {0.1, 0.1, 0.1, 5.0};
    b.min = {0.0, 0.0, 0.0, 0.0};
    b.max = {1.0, 1.0, 1.0, 100.0};
    b.nominal = {0.1, 0.1, 0.1, 10.0};
    b.record_points = false;
    return b;
}

struct day_stats {
    double fevals = 0, jevals = 0, failures = 0;
};

/* The Newton kind: one block solver, solved at every step from where it stopped. */
day_stats newton_day() {
    block_harness h(pipe_block(), block_harness::default_options(), 0);
    day_stats s;
    int jevals_before = 0;
    for (int i = 0; i < steps; ++i) {
        current = at_step(i);
        const int calls_before = h.residual_calls;
        if (h.solve(60.0 * i) != 0) s.failures += 1;
        s.fevals += h.residual_calls - calls_before;
        s.jevals += h.solver()->nb_jevals - jevals_before;
        jevals_before = h.solver()->nb_jevals;
    }
    return s;
}

int fcn(void* p, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
    (void)n;
    (void)ldfjac;
    const point* pt = static_cast<const point*>(p);
    if (iflag == 1) network(*pt, x, fvec);
    if (iflag == 2) network_jacobian(*pt, x, fjac);
    return 0;
}

/* hybrj with MINPACK's driver settings from the previous solution at every step. */
day_stats hybrj_day() {
    day_stats s;
    double x[4] = {0.1, 0.1, 0.1, 5.0};
    double fvec[4], fjac[16], diag[4] = {1, 1, 1, 1}, r[10], qtf[4], wa1[4], wa2[4], wa3[4], wa4[4];
    for (int i = 0; i < steps; ++i) {
        point p = at_step(i);
        int nfev = 0, njev = 0;
        hybrj(fcn, &p, 4, x, fvec, fjac, 4, std::sqrt(2.220446049250313e-16), 500, diag, 2, 100.0, 0,
              &nfev, &njev, r, 10, qtf, wa1, wa2, wa3, wa4);
        network(p, x, fvec);
        double norm = 0;
        for (double v : fvec) norm += v * v;
        if (!(std::sqrt(norm) <= 1e-6)) {
            s.failures += 1;
            if (std::getenv("PIPE_BENCH_VERBOSE") != nullptr)
                std::fprintf(stderr, "hybrj step %d: |F| = %g, q = %g %g %g, H = %g\n", i,
                             std::sqrt(norm), x[0], x[1], x[2], x[3]);
        }
        s.fevals += nfev;
        s.jevals += njev;
    }
    return s;
}

void report(benchmark::State& state, const day_stats& s) {
    state.counters["residuals_per_solve"] = s.fevals / steps;
    state.counters["jacobians_per_solve"] = s.jevals / steps;
    state.counters["failed_solves"] = s.failures;
    state.counters["us_per_solve"] = benchmark::Counter(
        steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_pipe_day_newton(benchmark::State& state) {
    day_stats s;
    for (auto _ : state) s = newton_day();
    report(state, s);
}
BENCHMARK(BM_pipe_day_newton)->Unit(benchmark::kMillisecond);

void BM_pipe_day_hybrj(benchmark::State& state) {
    day_stats s;
    for (auto _ : state) s = hybrj_day();
    report(state, s);
}
BENCHMARK(BM_pipe_day_hybrj)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
