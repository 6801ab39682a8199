/* The MINPACK-1 conformance table: the 55 cases of the hybrd driver through the
 * Newton solver kind (default options: one-sided differences; and the block's own
 * Jacobian, mode 8) against cminpack's hybrd and hybrj called directly on the same
 * problems in the same run. Solved means ||F||_2 <= 1e-8. Residual evaluations count
 * the finite-difference columns. Then the time to solve the whole table, as a ratio
 * to hybrj. */
#include <algorithm>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "conformance.h"
#include "nonlinear_test_set_cminpack.h"

namespace nts = nonlinear_test_set;

namespace {

// Starts from the runtime's defaults and replaces the Jacobian mode alone, so the two Newton
// columns differ in nothing else here. The cast checks no range: mode must be a value of the enum,
// as 0 and 8 are here.
zun_block_solver_options_t options_with_mode(int mode) {
    zun_block_solver_options_t o;
    zun_block_solver_init_default_options(&o);
    o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
    return o;
}

// Takes its vector by value because sorting reorders it; the caller's data keeps its case order.
double median(std::vector<double> v) {
    // Without this return an empty vector would reach v[m - 1] with m = 0, an index that wraps
    // around. Medians are empty when no case qualifies.
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    // Three values {3, 1, 2} give m = 1 and the result 2; four values {4, 1, 3, 2} give m = 2 and
    // 0.5 * (2 + 3) = 2.5.
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

void print_table() {
    std::printf("%-36s | %-22s | %-26s | %-26s | %-26s\n", "case", "hybrd ok nfev norm",
                "hybrj ok nfev njev norm", "Newton(FD) ok nfev njev norm",
                "Newton(J) ok nfev njev norm");
    int n_hybrd = 0, n_hybrj = 0, n_fd = 0, n_j = 0, fd_covers = 0, j_covers = 0;
    // All eight vectors grow together, one entry per case in the common subset, so the size of any
    // one is the number of cases behind every median.
    std::vector<double> hj_fev, hj_jev, hj_eq, fd_fev, fd_jev, j_fev, j_jev, j_eq;
    for (const nts::test_case& c : nts::cases()) {
        const nts::reference_result d = nts::run_hybrd(c);
        const nts::reference_result j = nts::run_hybrj(c);
        // The last argument goes with the mode: false with mode 0, true with mode 8. Change both
        // together.
        const conformance_result f = run_conformance_case(c, options_with_mode(0), false);
        const conformance_result a = run_conformance_case(c, options_with_mode(8), true);
        std::printf("%-36s | %d %5d %9.2e | %d %5d %4d %9.2e | %d %5d %4d %9.2e | %d %5d %4d %9.2e\n",
                    nts::case_label(c).c_str(), d.solved(), d.nfev, d.norm, j.solved(), j.nfev,
                    j.njev, j.norm, f.solved(), f.nfev, f.njev, f.norm, a.solved(), a.nfev, a.njev,
                    a.norm);
        n_hybrd += d.solved();
        n_hybrj += j.solved();
        n_fd += f.solved();
        n_j += a.solved();
        // Counts a case only if hybrj solves it too. A case that Newton alone solves raises n_fd
        // but not fd_covers, so fd_covers never exceeds n_hybrj.
        fd_covers += j.solved() && f.solved();
        j_covers += j.solved() && a.solved();
        // Medians compare the same cases for all three solvers. The evaluation count of a failed
        // run tells only where it gave up and would distort them.
        if (j.solved() && f.solved() && a.solved()) {
            hj_fev.push_back(j.nfev);
            hj_jev.push_back(j.njev);
            // Charges each Jacobian as n residuals, the price of one-sided differences: 12
            // residuals and 2 Jacobians at n = 4 give 12 + 2 * 4 = 20.
            hj_eq.push_back(j.nfev + j.njev * c.n);
            // No such combined figure is kept for this run, because f.nfev already contains the
            // difference columns and adding n per Jacobian would count them twice.
            fd_fev.push_back(f.nfev);
            fd_jev.push_back(f.njev);
            j_fev.push_back(a.nfev);
            j_jev.push_back(a.njev);
            j_eq.push_back(a.nfev + a.njev * c.n);
        }
    }
    std::printf("\nsolved of 55: hybrd %d, hybrj %d, Newton(FD) %d, Newton(J) %d\n", n_hybrd, n_hybrj,
                n_fd, n_j);
    std::printf("of the %d cases hybrj solves: Newton(FD) solves %d, Newton(J) %d\n", n_hybrj,
                fd_covers, j_covers);
    std::printf("medians on the %zu cases hybrj and both Newton runs solve:\n", hj_fev.size());
    std::printf("  hybrj      %6.1f residuals %5.1f Jacobians (%6.1f with a Jacobian as n residuals)\n",
                median(hj_fev), median(hj_jev), median(hj_eq));
    std::printf("  Newton(FD) %6.1f residuals %5.1f Jacobians (finite-difference columns included)\n",
                median(fd_fev), median(fd_jev));
    std::printf("  Newton(J)  %6.1f residuals %5.1f Jacobians (%6.1f with a Jacobian as n residuals)\n\n",
                median(j_fev), median(j_jev), median(j_eq));
}

/* Solved counts of a few option variants around the defaults (one-sided differences). */
void print_variants() {
    struct variant {
        const char* name;
        // A plain function pointer is enough because the lambdas below capture nothing; one that
        // captures would not convert.
        void (*apply)(zun_block_solver_options_t&);
    };
    // Each entry after the first changes one option, so its line read against "defaults" shows the
    // effect of that option alone.
    const variant variants[] = {
        {"defaults", [](zun_block_solver_options_t&) {}},
        {"full Jacobian update", [](zun_block_solver_options_t& o) { o.jacobian_update_mode = zun_full_jacobian_update_mode; }},
        {"Broyden update", [](zun_block_solver_options_t& o) { o.jacobian_update_mode = zun_broyden_jacobian_update_mode; }},
        {"no residual scaling", [](zun_block_solver_options_t& o) { o.residual_equation_scaling_mode = zun_residual_scaling_none; }},
        {"res_tol 1e-10", [](zun_block_solver_options_t& o) { o.res_tol = 1e-10; }},
        {"max_iter 1000", [](zun_block_solver_options_t& o) { o.max_iter = 1000; }},
    };
    for (const variant& v : variants) {
        // Fresh options for each variant; otherwise the changes of earlier entries would
        // accumulate.
        zun_block_solver_options_t o = options_with_mode(0);
        v.apply(o);
        int solved = 0, covers = 0;
        std::vector<double> fev;
        for (const nts::test_case& c : nts::cases()) {
            const conformance_result r = run_conformance_case(c, o, false);
            // hybrj runs again for every variant and case. This costs time before the benchmarks
            // start but enters no measured figure.
            const bool ref = nts::run_hybrj(c).solved();
            solved += r.solved();
            covers += ref && r.solved();
            // The median covers whatever this variant solves, so two variants may be summarized
            // over different cases, unlike the medians of the main table.
            if (r.solved()) fev.push_back(r.nfev);
        }
        // The 55 and 49 are fixed text, while both counts come from this run; a change to the test
        // set needs them updated.
        std::printf("variant %-22s solved %2d of 55, %2d of hybrj's 49, median residuals %6.1f\n",
                    v.name, solved, covers, median(fev));
    }
    std::printf("\n");
}

// One iteration solves the whole table, so the reported time is per table, not per case. The
// options are built outside the loop, and passing the norm on keeps the solves from being
// optimized away.
void BM_table_newton_fd(benchmark::State& state) {
    const zun_block_solver_options_t o = options_with_mode(0);
    for (auto _ : state)
        for (const nts::test_case& c : nts::cases())
            benchmark::DoNotOptimize(run_conformance_case(c, o, false).norm);
}
BENCHMARK(BM_table_newton_fd)->Unit(benchmark::kMillisecond);

void BM_table_newton_jacobian(benchmark::State& state) {
    const zun_block_solver_options_t o = options_with_mode(8);
    for (auto _ : state)
        for (const nts::test_case& c : nts::cases())
            benchmark::DoNotOptimize(run_conformance_case(c, o, true).norm);
}
BENCHMARK(BM_table_newton_jacobian)->Unit(benchmark::kMillisecond);

// The reference for both Newton timings: it runs the same cases per iteration, so dividing their
// times by this one gives the ratio.
void BM_table_hybrj(benchmark::State& state) {
    for (auto _ : state)
        for (const nts::test_case& c : nts::cases()) benchmark::DoNotOptimize(nts::run_hybrj(c).norm);
}
BENCHMARK(BM_table_hybrj)->Unit(benchmark::kMillisecond);

}  // namespace

// The tables come before the command line is parsed, so they print whatever benchmark filter is
// given.
int main(int argc, char** argv) {
    print_table();
    print_variants();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
