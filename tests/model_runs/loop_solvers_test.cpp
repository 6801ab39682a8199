/* The LoopSolvers unit: one algebraic loop solved by the Powell-hybrid kind and one
 * by the real-time kind, simulated by fmi2sim against their closed-form solutions
 * and the integral of the flow. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim_process.h"

namespace {

constexpr double k = 2.0, r = 1.0;

/* x^2 + y^2 = (2 + sin t)^2, x = 2 y. */
double exact_y(double t) { return (2.0 + std::sin(t)) / std::sqrt(5.0); }
/* k m |m| + r m = 1 + 0.5 cos t > 0, so m > 0. */
double exact_m(double t) {
    const double dp = 1.0 + 0.5 * std::cos(t);
    return (-r + std::sqrt(r * r + 4.0 * k * dp)) / (2.0 * k);
}
/* The integral of m from 0 to t by Simpson's rule on 2000 intervals (error far below
 * the tolerance checked). */
double exact_V(double t) {
    const int n = 2000;
    const double h = t / n;
    double s = exact_m(0.0) + exact_m(t);
    for (int i = 1; i < n; ++i) s += (i % 2 == 1 ? 4.0 : 2.0) * exact_m(i * h);
    return s * h / 3.0;
}

/* The loops are solved at every output instant, so each interval puts the Powell kind
 * at other points: at some of them (t = 1.38 in the default run, 1.17 at 0.01) the
 * library stops at the root with exit flag 5, which is judged by the residual and
 * accepted. Interval 0 stands for fmi2sim's default (stop time / 500 = 0.02). */
TEST(LoopSolversSimulation, BothKindsSolveTheirLoopsAlongTheRun) {
    for (const double interval : {0.25, 0.0, 0.01, 0.05, 0.1}) {
        scratch_dir dir;
        const std::string csv = dir.file("loops.csv");
        std::vector<std::string> args = {built_fmu("LoopSolvers"), "--tolerance", "1e-8",
                                         "--output", csv};
        if (interval > 0) {
            args.push_back("--output-interval");
            args.push_back(std::to_string(interval));
        }
        const sim_result res = run_fmi2sim(args, dir);
        ASSERT_EQ(res.exit_status, 0) << interval << ": " << res.err;
        /* No warning: every real-time solve converged, every Powell solve ended at a
         * root. */
        EXPECT_EQ(split_lines(res.err).size(), 1u) << res.err;
        const csv_table t = parse_csv(read_file(csv));
        ASSERT_EQ(t.names, (std::vector<std::string>{"time", "V", "x", "y", "m"}));
        const double step = interval > 0 ? interval : 0.02;
        ASSERT_EQ(t.rows.size(), static_cast<size_t>(std::lround(10.0 / step)) + 1) << interval;
        for (const auto& row : t.rows) {
            const double time = row[0];
            EXPECT_NEAR(row[t.column("y")], exact_y(time), 1e-9) << time;
            EXPECT_NEAR(row[t.column("x")], 2.0 * exact_y(time), 1e-9) << time;
            EXPECT_NEAR(row[t.column("m")], exact_m(time), 1e-9) << time;
            /* CVODE at tolerance 1e-8: about 1e-6 of global error measured at t = 10;
             * 1e-5 still catches a flow off by its solver tolerance. */
            EXPECT_NEAR(row[t.column("V")], exact_V(time), 1e-5) << time;
        }
    }
}

}  // namespace
