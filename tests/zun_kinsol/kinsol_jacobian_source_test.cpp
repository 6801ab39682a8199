/* Where the Newton solver's Jacobian comes from and what it does when a source fails:
 * zero difference columns recomputed with larger increments, the check of a Jacobian
 * callback against differences, the compressed (column-grouped) differences with
 * their fallback to full differences, and the refusal of a corrupt dependency
 * pattern. */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "block_harness.h"
#include "kinsol_log_lines.h"

namespace {

const std::string regularize =
    "<Regularization category=\"warning\">Singular Jacobian detected when factorizing in "
    "linear solver. Will try to regularize the equations in <value name=\"block\">\"block "
    "1\"</value>";

/* round(x * 1e7) / 1e7: flat below the quantum 1e-7. */
double quantized(double x) { return std::round(x * 1e7) / 1e7; }

}  // namespace

/* x0 = 1 and a residual that sees x1 only in steps of 1e-7, from (0, 0.5): the
 * difference increment 2^-26 (about 1.5e-8) gives an exactly zero column for x1, ten
 * times that increment a non-zero one, so the column is recomputed and the Jacobian
 * is regular. A residual that does not depend on x1 at all keeps its zero column:
 * the Jacobian stays singular and is regularized. */
TEST(KinsolJacobianSource, ZeroColumnIsRecomputedWithALargerIncrement) {
    struct row {
        const char* name;
        bool depends_on_x1;
        bool recomputed;
    };
    for (const row& r : {row{"quantized", true, true}, row{"absent", false, false}}) {
        block_problem p;
        p.n = 2;
        const bool dep = r.depends_on_x1;
        p.residual = [dep](const double* x, double* f) {
            f[0] = x[0] - 1.0;
            f[1] = dep ? quantized(x[1]) - 0.5 : 0.0;
            return 0;
        };
        p.start = {0.0, 0.5};
        block_harness h(p, block_harness::default_options(), 4);
        const int rc = h.solve();
        EXPECT_NEAR(h.model_x()[0], 1.0, 1e-9) << r.name;
        EXPECT_DOUBLE_EQ(h.model_x()[1], 0.5) << r.name;
        const std::string recomputed =
            "I <ZeroColumnJacobianUpdate>The column for <value name=\"iter\">\"#r1#\"</value> was "
            "zero but is now recalculated with one-sided differences with <value "
            "name=\"delta\">        1.4901161193847656E-07</value>";
        if (r.recomputed) {
            EXPECT_EQ(rc, 0) << r.name;
            EXPECT_GE(count_lines(h.lines, recomputed), 1) << r.name;
            EXPECT_EQ(count_lines(h.lines, regularize), 0) << r.name;
        } else {
            EXPECT_EQ(count_lines(h.lines, "ZeroColumnJacobianUpdate"), 0) << r.name;
            EXPECT_GE(count_lines(h.lines, regularize), 1) << r.name;
        }
    }
}

namespace {

/* 2 x0 + x1 = 3, x0 = x1: root (1, 1). At the start (0, 0) the difference quotients
 * with the increment 2^-26 are exact, so the check compares against the true entries. */
block_problem linear_pair(bool wrong_entry) {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        f[0] = 2.0 * x[0] + x[1] - 3.0;
        f[1] = x[0] - x[1];
        return 0;
    };
    p.jacobian = [wrong_entry](const double*, double* j) {
        j[0] = 2.0;
        j[1] = 1.0;
        j[2] = wrong_entry ? 5.0 : 1.0; /* row 0, column 1 */
        j[3] = -1.0;
    };
    p.start = {0.0, 0.0};
    return p;
}

}  // namespace

/* The check of a Jacobian source against finite differences: a wrong entry is
 * reported with its row, column, both values and the relative error
 * |a - r| / (1 + |r|), as "external" for a Jacobian callback and "analytic" for
 * directional derivatives; a correct source gives no report; without any source
 * the check says so. The check only reports: a correct source solves the block. */
TEST(KinsolJacobianSource, JacobianCheckReportsWrongEntries) {
    const std::string mismatch_external =
        "E <JacobianCheck category=\"error\"><value name=\"j\">0</value>, <value "
        "name=\"i\">1</value>, <value name=\"external\">        5.0000000000000000E+00</value>, "
        "<value name=\"finiteDifference\">        1.0000000000000000E+00</value>, <value "
        "name=\"relativeError\">        2.0000000000000000E+00</value></JacobianCheck>";
    const std::string mismatch_analytic =
        "E <JacobianCheck category=\"error\"><value name=\"j\">0</value>, <value "
        "name=\"i\">1</value>, <value name=\"analytic\">        5.0000000000000000E+00</value>, "
        "<value name=\"finiteDifference\">        1.0000000000000000E+00</value>, <value "
        "name=\"relativeError\">        2.0000000000000000E+00</value></JacobianCheck>";
    const std::string no_source =
        "E <JacobianCheck category=\"error\">No block jacobian specified, unable to do jacobian "
        "check</JacobianCheck>";
    struct row {
        const char* name;
        bool has_jacobian, wrong, directional;
        zun_block_solver_jacobian_calculation_mode_t mode;
        const std::string* expected; /* nullptr: no report */
    };
    const row rows[] = {
        {"external, wrong", true, true, false, zun_calculate_externally_jacobian_calculation_mode,
         &mismatch_external},
        {"external, right", true, false, false, zun_calculate_externally_jacobian_calculation_mode,
         nullptr},
        {"directional, wrong", true, true, true, zun_onesided_diffs_jacobian_calculation_mode,
         &mismatch_analytic},
        {"directional, right", true, false, true, zun_onesided_diffs_jacobian_calculation_mode,
         nullptr},
        {"no source", false, false, false, zun_onesided_diffs_jacobian_calculation_mode,
         &no_source},
    };
    for (const row& r : rows) {
        block_problem p = linear_pair(r.wrong);
        if (!r.has_jacobian) p.jacobian = nullptr;
        p.directional_derivative = r.directional;
        zun_block_solver_options_t o = block_harness::default_options();
        o.block_jacobian_check = 1;
        o.jacobian_calculation_mode = r.mode;
        block_harness h(p, o, 3);
        const int rc = h.solve();
        if (r.expected == nullptr) {
            EXPECT_EQ(count_lines(h.lines, "JacobianCheck"), 0) << r.name;
        } else {
            EXPECT_TRUE(h.contains(*r.expected)) << r.name;
        }
        if (!r.wrong) {
            EXPECT_EQ(rc, 0) << r.name;
            EXPECT_NEAR(h.model_x()[0], 1.0, 1e-9) << r.name;
            EXPECT_NEAR(h.model_x()[1], 1.0, 1e-9) << r.name;
        }
    }
}

namespace {

/* sqrt(2 - x0) = 1 and x1 = 3 (root (1, 3)); the residual fails beyond x0 = 2. */
block_problem sqrt_domain(double x0) {
    block_problem p;
    p.n = 2;
    p.residual = [](const double* x, double* f) {
        if (x[0] > 2.0) return 1;
        f[0] = std::sqrt(2.0 - x[0]) - 1.0;
        f[1] = x[1] - 3.0;
        return 0;
    };
    /* Only the pattern is used in the compressed mode: diagonal. */
    p.jacobian = [](const double*, double* j) {
        j[0] = -1.0;
        j[1] = 0.0;
        j[2] = 0.0;
        j[3] = 1.0;
    };
    p.start = {x0, 0.0};
    return p;
}

zun_block_solver_options_t compressed() {
    zun_block_solver_options_t o = block_harness::default_options();
    o.jacobian_calculation_mode = zun_compression_jacobian_calculation_mode;
    return o;
}

}  // namespace

/* Compressed differences perturb every column of a group at once and have no
 * retry on the other side. Started on the edge of the domain (x0 = 2) the forward
 * perturbation fails; the evaluation falls back to full differences, whose column
 * retries backwards, and the block solves. Inside the domain no fallback happens. */
TEST(KinsolJacobianSource, FailedCompressedEvaluationFallsBackToFullDifferences) {
    const std::string fallback =
        "W <CompressedJacobianEvaluation category=\"warning\">Failed to evaluate Jacobian using "
        "compression. Will try full finite differences.</CompressedJacobianEvaluation>";
    struct row {
        double x0;
        int fallbacks;
    };
    for (const row& r : {row{2.0, 1}, row{1.5, 0}}) {
        block_harness h(sqrt_domain(r.x0), compressed(), 3);
        EXPECT_EQ(h.solve(), 0) << r.x0;
        EXPECT_NEAR(h.model_x()[0], 1.0, 1e-9) << r.x0;
        EXPECT_NEAR(h.model_x()[1], 3.0, 1e-9) << r.x0;
        EXPECT_EQ(count_lines(h.lines, fallback), r.fallbacks) << r.x0;
    }
}

namespace {

/* x_i^2 + 2 x_i - x_{i-1} - x_{i+1} = 3 - (number of neighbours), i = 0..3: a
 * tridiagonal pattern with the root (1, 1, 1, 1). */
block_problem tridiagonal() {
    block_problem p;
    p.n = 4;
    p.residual = [](const double* x, double* f) {
        for (int i = 0; i < 4; ++i) {
            double v = x[i] * x[i] + 2.0 * x[i] - 3.0;
            if (i > 0) v += 1.0 - x[i - 1];
            if (i < 3) v += 1.0 - x[i + 1];
            f[i] = v;
        }
        return 0;
    };
    p.jacobian = [](const double* x, double* j) {
        for (int k = 0; k < 16; ++k) j[k] = 0.0;
        for (int i = 0; i < 4; ++i) {
            j[i + 4 * i] = 2.0 * x[i] + 2.0;
            if (i > 0) j[i + 4 * (i - 1)] = -1.0;
            if (i < 3) j[i + 4 * (i + 1)] = -1.0;
        }
    };
    p.start = {0.5, 0.5, 0.5, 0.5};
    return p;
}

zun_block_solver_jacobian_func_t harness_jacobian = nullptr;

/* The harness's Jacobian callback with a NaN in the dependency pattern. */
int corrupt_dependency(void* data, zun_real_t* x, zun_real_t** jac, int mode) {
    const int r = harness_jacobian(data, x, jac, mode);
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY) jac[0][0] = NAN;
    return r;
}

}  // namespace

/* The greedy column partition of a tridiagonal 4x4 pattern: columns 0 and 3 share
 * no row and form group 1, columns 1 and 2 each need a group of their own. A
 * pattern with a NaN cannot be partitioned: the warning says so, and the block is
 * solved with full differences. */
TEST(KinsolJacobianSource, ColumnPartitionOfTheDependencyPattern) {
    {
        block_harness h(tridiagonal(), compressed(), 6);
        EXPECT_EQ(h.solve(), 0);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(h.model_x()[i], 1.0, 1e-9) << i;
        EXPECT_TRUE(h.contains("I <DependencyMatrix><value name=\"block\">\"block 1\"</value>"));
        EXPECT_TRUE(h.contains("<vector name=\"column_partitioning_groups\">1, 1, 2, 3</vector>"));
        EXPECT_TRUE(
            h.contains("<vector name=\"column_partitioning_group_index\">0, 3, 1, 2</vector>"));
        EXPECT_EQ(count_lines(h.lines, "ColumnPartitioning"), 0);
    }
    block_harness h(tridiagonal(), compressed(), 4);
    harness_jacobian = h.solver()->Jacobian;
    h.solver()->Jacobian = corrupt_dependency;
    EXPECT_EQ(h.solve(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(h.model_x()[i], 1.0, 1e-9) << i;
    EXPECT_TRUE(
        h.contains("W <ColumnPartitioning category=\"warning\">Column partitioning error, "
                   "dependency data may be corrupt.</ColumnPartitioning>"));
    EXPECT_EQ(count_lines(h.lines, "DependencyMatrix"), 0);
}
