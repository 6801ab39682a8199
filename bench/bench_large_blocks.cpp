/* Large Newton blocks: the district-heating loop of N consumers (a tridiagonal block of
 * N unknowns with its pattern declared) solved from the same start by the Newton kind
 * on its dense path and on its sparse path (both with compressed differences), and by
 * cminpack's hybrd called directly with the band declared (ml = mu = 1), as a user
 * would call it. One iteration is a complete first solve: creation of the block
 * solver, the solve, deletion. Counters: evaluations per solve, ||F||_inf at the
 * result, the time ratio against hybrd, and the bytes the block solver holds after
 * its first solve (malloc statistics). The growth exponent of each path is the slope
 * of log time over log N between the runs (printed at the end). A second benchmark
 * times a failing initialization; --trigonometric prints the MINPACK-1 trigonometric
 * function at the same sizes instead. */
#include <benchmark/benchmark.h>
#include <cminpack.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "district_heating.h"
#include "nonlinear_test_set.h"
#include "block_harness.h"
#include "solver_kinds_test_set.h"

namespace {

const int sizes[] = {50, 100, 200, 400, 800};
/* Sizes below the table's, for the size threshold of the automatic rule. */
const int small_sizes[] = {8, 16, 32, 64};
enum path_t { hybrd_path = 0, dense_path = 1, sparse_path = 2 };
const char* const path_names[] = {"hybrd", "dense", "sparse"};
std::map<int, double> seconds[3];

runtime_instance& host() {
    static runtime_instance inst;
    static bool quiet = [] {
        inst.zun->zun_callbacks.log_options.log_level = 0;
        return true;
    }();
    (void)quiet;
    return inst;
}

double inf_norm(const district_heating_network& net, const std::vector<double>& p) {
    std::vector<double> f(net.n);
    net.residual(p.data(), f.data());
    double m = 0.0;
    for (double v : f) m = std::fmax(m, std::fabs(v));
    return m;
}

long heap_in_use() { return static_cast<long>(mallinfo2().uordblks + mallinfo2().hblkhd); }

struct newton_run {
    double norm = 0.0;
    int fevals = 0;
    long bytes = 0;
};

newton_run solve_newton(const district_heating_network& net, int mode) {
    block_problem problem(net.n);
    problem.record_points = false;
    problem.residual = [&net](const double* x, double* f) { return net.residual(x, f); };
    problem.pattern = [&net](double** cols) { net.pattern(cols); };
    problem.start = net.start();
    std::fill(problem.nominal.begin(), problem.nominal.end(), net.H0);
    block_solver_fixture_on fixture(host());
    fixture.options.jacobian_calculation_mode = zun_compression_jacobian_calculation_mode;
    fixture.options.experimental_mode = mode;
    newton_run r;
    const long before = heap_in_use();
    if (!fixture.make(problem, ZUN_KINSOL_SOLVER)) return r;
    fixture.solve();
    r.bytes = heap_in_use() - before;
    r.fevals = fixture.solver->nb_fevals;
    r.norm = inf_norm(net, problem.model_x);
    return r;
}

int hybrd_f(void* p, int n, const double* x, double* f, int flag) {
    (void)flag;
    (void)n;
    return static_cast<const district_heating_network*>(p)->residual(x, f) == 0 ? 0 : -1;
}

newton_run solve_hybrd(const district_heating_network& net) {
    const int n = net.n;
    std::vector<double> x = net.start(), fvec(n), diag(n, 1.0), fjac(static_cast<size_t>(n) * n),
        r(static_cast<size_t>(n) * (n + 1) / 2), qtf(n), wa1(n), wa2(n), wa3(n), wa4(n);
    int nfev = 0;
    hybrd(hybrd_f, const_cast<district_heating_network*>(&net), n, x.data(), fvec.data(), 1e-10,
          200 * (n + 1), 1, 1, 0.0, diag.data(), 2, 100.0, 0, &nfev, fjac.data(), n, r.data(),
          static_cast<int>(r.size()), qtf.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data());
    newton_run out;
    out.fevals = nfev;
    out.norm = inf_norm(net, x);
    return out;
}

void BM_large_block(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto path = static_cast<path_t>(state.range(1));
    const district_heating_network net(n);
    const int mode = path == dense_path ? zun_block_solver_experimental_force_dense
                                        : zun_block_solver_experimental_force_sparse;
    newton_run last;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        last = path == hybrd_path ? solve_hybrd(net) : solve_newton(net, mode);
        benchmark::DoNotOptimize(last.norm);
    }
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    const double per_solve = d.count() / static_cast<double>(state.iterations());
    seconds[path][n] = per_solve;
    state.SetLabel(path_names[path]);
    state.counters["fevals"] = last.fevals;
    state.counters["norm"] = last.norm;
    state.counters["bytes"] = static_cast<double>(last.bytes);
    const auto ref = seconds[hybrd_path].find(n);
    if (ref != seconds[hybrd_path].end()) state.counters["ratio"] = per_solve / ref->second;
}

void arguments(benchmark::internal::Benchmark* b) {
    for (int n : small_sizes)
        for (int p = 1; p < 3; ++p) b->Args({n, p});
    for (int n : sizes)
        for (int p = 0; p < 3; ++p) b->Args({n, p});
}
BENCHMARK(BM_large_block)->Apply(arguments)->Unit(benchmark::kMillisecond);

/* The banded problems of the MINPACK-1 test set from their standard start: Broyden
 * tridiagonal (rows depend on i-1..i+1) and Broyden banded (i-5..i+1), their bands
 * declared, on both paths and by hybrd with the same band. */
std::map<int, double> minpack_seconds[2][3];

void BM_minpack_banded(benchmark::State& state) {
    const int problem = static_cast<int>(state.range(0)), n = static_cast<int>(state.range(1));
    const auto path = static_cast<path_t>(state.range(2));
    const int ml = problem == nonlinear_test_set::broyden_tridiagonal ? 1 : 5, mu = 1;
    std::vector<double> start(n);
    nonlinear_test_set::start_point(problem, n, 1.0, start.data());
    double norm = 0.0;
    int fevals = 0;
    const auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (path == hybrd_path) {
            std::vector<double> x = start, fvec(n), diag(n, 1.0),
                                fjac(static_cast<size_t>(n) * n),
                                r(static_cast<size_t>(n) * (n + 1) / 2), qtf(n), wa1(n), wa2(n),
                                wa3(n), wa4(n);
            auto f = [](void* p, int m, const double* xx, double* ff, int) {
                nonlinear_test_set::residual(*static_cast<int*>(p), m, xx, ff);
                return 0;
            };
            int prob = problem;
            hybrd(f, &prob, n, x.data(), fvec.data(), 1e-10, 200 * (n + 1), ml, mu, 0.0,
                  diag.data(), 2, 100.0, 0, &fevals, fjac.data(), n, r.data(),
                  static_cast<int>(r.size()), qtf.data(), wa1.data(), wa2.data(), wa3.data(),
                  wa4.data());
            norm = nonlinear_test_set::residual_norm(problem, n, x.data());
            continue;
        }
        block_problem p(n);
        p.record_points = false;
        p.residual = [problem, n](const double* x, double* f) {
            nonlinear_test_set::residual(problem, n, x, f);
            return 0;
        };
        p.pattern = [n, ml, mu](double** cols) {
            for (int j = 0; j < n; ++j)
                for (int i = std::max(0, j - mu); i <= std::min(n - 1, j + ml); ++i) cols[j][i] = 1.0;
        };
        p.start = start;
        block_solver_fixture_on fixture(host());
        fixture.options.jacobian_calculation_mode = zun_compression_jacobian_calculation_mode;
        fixture.options.experimental_mode = path == dense_path
                                                ? zun_block_solver_experimental_force_dense
                                                : zun_block_solver_experimental_force_sparse;
        if (!fixture.make(p, ZUN_KINSOL_SOLVER)) break;
        fixture.solve();
        fevals = fixture.solver->nb_fevals;
        norm = nonlinear_test_set::residual_norm(problem, n, p.model_x.data());
    }
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
    const int which = problem == nonlinear_test_set::broyden_tridiagonal ? 0 : 1;
    minpack_seconds[which][path][n] = d.count() / static_cast<double>(state.iterations());
    state.SetLabel(std::string(nonlinear_test_set::problem_name(problem)) + ", " + path_names[path]);
    state.counters["fevals"] = fevals;
    state.counters["norm"] = norm;
}

void minpack_arguments(benchmark::internal::Benchmark* b) {
    for (int problem : {nonlinear_test_set::broyden_tridiagonal, nonlinear_test_set::broyden_banded})
        for (int n : sizes)
            for (int p = 0; p < 3; ++p) b->Args({problem, n, p});
}
BENCHMARK(BM_minpack_banded)->Apply(minpack_arguments)->Unit(benchmark::kMillisecond);

/* A failing initialization: N = 800 with scale = -1e6 (consumers feeding the line a
 * million times their demand: no root), dense against sparse. */
void BM_failing_initialization(benchmark::State& state) {
    const auto path = static_cast<path_t>(state.range(0));
    district_heating_network net(800);
    net.scale = -1e6;
    const int mode = path == dense_path ? zun_block_solver_experimental_force_dense
                                        : zun_block_solver_experimental_force_sparse;
    newton_run last;
    for (auto _ : state) last = solve_newton(net, mode);
    state.SetLabel(path_names[path]);
    state.counters["fevals"] = last.fevals;
    state.counters["norm"] = last.norm;
}
BENCHMARK(BM_failing_initialization)->Arg(dense_path)->Arg(sparse_path)->Unit(benchmark::kMillisecond);

/* The density threshold of the automatic rule: a block of 400 unknowns whose pattern
 * is a band of half-width b (density (2b + 1)/400), f_i = 3 x_i - 1 + the mean of
 * sin(x_j) over the band, solved on both paths with compressed differences. */
void BM_band_density(benchmark::State& state) {
    const int n = 400, b = static_cast<int>(state.range(0));
    const auto path = static_cast<path_t>(state.range(1));
    block_problem problem(n);
    problem.record_points = false;
    problem.residual = [n, b](const double* x, double* f) {
        for (int i = 0; i < n; ++i) {
            double s = 0.0;
            for (int j = std::max(0, i - b); j <= std::min(n - 1, i + b); ++j)
                if (j != i) s += std::sin(x[j]);
            f[i] = 3.0 * x[i] - 1.0 + s / (2.0 * b);
        }
        return 0;
    };
    problem.pattern = [n, b](double** cols) {
        for (int j = 0; j < n; ++j)
            for (int i = std::max(0, j - b); i <= std::min(n - 1, j + b); ++i) cols[j][i] = 1.0;
    };
    const int mode = path == dense_path ? zun_block_solver_experimental_force_dense
                                        : zun_block_solver_experimental_force_sparse;
    int fevals = 0;
    for (auto _ : state) {
        block_solver_fixture_on fixture(host());
        fixture.options.jacobian_calculation_mode = zun_compression_jacobian_calculation_mode;
        fixture.options.experimental_mode = mode;
        problem.model_x = problem.start;
        if (!fixture.make(problem, ZUN_KINSOL_SOLVER)) break;
        fixture.solve();
        fevals = fixture.solver->nb_fevals;
    }
    state.SetLabel(path_names[path]);
    state.counters["density"] = (2.0 * b + 1) / n;
    state.counters["fevals"] = fevals;
}
BENCHMARK(BM_band_density)
    ->ArgsProduct({{1, 4, 10, 20, 40, 80}, {dense_path, sparse_path}})
    ->Unit(benchmark::kMillisecond);

/* Least-squares slope of log t over log N. */
double exponent(const std::map<int, double>& t) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    double m = 0;
    for (const auto& entry : t) m += entry.first >= sizes[0];
    for (const auto& [n, s] : t) {
        if (n < sizes[0]) continue;
        const double x = std::log(n), y = std::log(s);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    return (m * sxy - sx * sy) / (m * sxx - sx * sx);
}

/* With --trigonometric: the MINPACK-1 trigonometric function at n = 50..800 from the
 * standard start, Newton kind and simple Newton (dense, no pattern declared). */
void print_trigonometric() {
    solver_kind_runner runner;
    std::printf("trigonometric: n | Newton rc |F|_2 fevals | simple Newton rc |F|_2 fevals\n");
    for (int n : sizes) {
        const nonlinear_test_set::test_case c{nonlinear_test_set::trigonometric, n, 1.0};
        const kind_result a = runner.run(ZUN_KINSOL_SOLVER, c);
        const kind_result b = runner.run(ZUN_SIMPLE_NEWTON_SOLVER, c);
        std::printf("%4d | %4d %9.2e %6d | %4d %9.2e %6d\n", n, a.rc, a.norm, a.fevals, b.rc, b.norm,
                    b.fevals);
    }
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--trigonometric") {
            print_trigonometric();
            return 0;
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (int p = 0; p < 3; ++p)
        if (seconds[p].size() > 1)
            std::printf("growth exponent %s: %.2f\n", path_names[p], exponent(seconds[p]));
    for (int which = 0; which < 2; ++which)
        for (int p = 0; p < 3; ++p)
            if (minpack_seconds[which][p].size() > 1)
                std::printf("growth exponent %s, %s: %.2f\n",
                            which == 0 ? "Broyden tridiagonal" : "Broyden banded", path_names[p],
                            exponent(minpack_seconds[which][p]));
    return 0;
}
