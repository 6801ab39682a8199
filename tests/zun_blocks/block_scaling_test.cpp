/* Residual scaling, illegal-value checks and the dense helpers, on small systems
 * whose factors, codes and results are worked out by hand. */
#include <gtest/gtest.h>

#include <cmath>

#include "block_solver_fixture.h"
#include "zun_block_log.h"
#include "zun_linear_algebra.h"

namespace {

using lines_t = std::vector<std::string>;

// Fixture for hand-computed scaling cases. A test sets its options and the problem's nominals,
// calls make, then runs zun_update_f_scale and compares factors() and the captured log with
// expected values. The Jacobian is written straight into the solver, so no residual function has
// to produce it.
class Scaling : public BlockSolverFixture {
  protected:
    /* A block solver for a system with Jacobian J (row-major rows here), iterate x
     * and nominals nom, residual nominals set up from the problem's declarations. */
    void make(test_problem& p, std::vector<std::vector<double>> J, std::vector<double> x,
              std::vector<double> nom) {
        // ASSERT_EQ returns from the enclosing function without a value, which is why make is
        // void.
        ASSERT_EQ(create(p, p.callbacks()), 0);
        for (int k = 0; k < p.n; ++k)
            for (int j = 0; j < p.n; ++j) SUNDLS_DENSE_ELEM(bs->J, k, j) = J[k][j];
        for (int j = 0; j < p.n; ++j) {
            bs->x[j] = x[j];
            bs->nominal[j] = nom[j];
            // Variable j is logged as #r(100+j)#, so reference 101 in an expected text is column 1
            // and cannot be confused with an equation index.
            bs->value_references[j] = 100 + j;
        }
        bs->cur_time = 3.0;
        // Setup comes last and may already log: the manual-mode tests read their warnings before
        // any update has run.
        zun_setup_f_residual_scaling(bs);
    }
    std::vector<double> factors() const {
        const double* s = zun_solver_get_f_scales(bs);
        return std::vector<double>(s, s + bs->n);
    }
    // Builds the whole expected warning. Here k is the zero-based equation, vref the reference of
    // the variable, d the raw derivative and scaled the derivative after weighting; extra is
    // inserted directly after the block name.
    std::string poor(const char* type, const char* extra, int k, int vref, double d,
                     double scaled) {
        return std::string("<") + type + " category=\"warning\">Poor scaling in " +
               vs("block", "blk") + extra +
               ". Consider changes in the model. Partial derivative of " + vidx("equation", k) +
               " with respect to " + vs("Iter", ("\"#r" + std::to_string(vref) + "#\"").c_str()) +
               " is " + vr("dRes_dIter", d) + " (" + vr("dRes_dIter_scaled", scaled) + ").</" +
               type + ">";
    }
};

// Row 1 would need a huge factor and a rescaling is forced, yet both factors stay 1 and J_scale
// stays zero. The update still records the current time and clears the force flag.
TEST_F(Scaling, ModeNoneLeavesFactorsAndScaledJacobianAlone) {
    options.residual_equation_scaling_mode = zun_residual_scaling_none;
    test_problem p(2);
    make(p, {{2, 0}, {0, 1e-12}}, {1, 1}, {1, 1});
    bs->force_rescaling = 1;
    zun_update_f_scale(bs);
    EXPECT_EQ(factors(), (std::vector<double>{1, 1}));
    for (int k = 0; k < 2; ++k)
        for (int j = 0; j < 2; ++j) EXPECT_EQ(SUNDLS_DENSE_ELEM(bs->J_scale, k, j), 0.0);
    EXPECT_EQ(bs->scale_update_time, 3.0);
    EXPECT_EQ(bs->force_rescaling, 0);
    EXPECT_TRUE(capture.texts().empty());
}

// Row 0 gives 1/2. Row 1 would give 1/1e-12 = 1e12, which is cut to the maximum 1e10, sets the
// flag and logs a warning for equation 1 and variable 101.
TEST_F(Scaling, AutoModeUsesTheMaximumFactorForATinyRow) {
    test_problem p(2);
    make(p, {{2, 0}, {0, 1e-12}}, {1, 1}, {1, 1});
    zun_update_f_scale(bs);
    EXPECT_EQ(factors(), (std::vector<double>{0.5, 1e10}));
    EXPECT_EQ(bs->using_max_min_scaling_flag, 1);
    EXPECT_EQ(capture.texts(), lines_t{poor("MaxScalingUsed", "", 1, 101, 1e-12, 1e-12)});
}

/* The flag that the maximum factor is in use describes the latest update only: a
 * later update whose rows are all well scaled clears it, and one that needs the
 * maximum again sets it again. */
TEST_F(Scaling, MaximumFactorFlagFollowsEachUpdate) {
    test_problem p(2);
    make(p, {{2, 0}, {0, 1e-12}}, {1, 1}, {1, 1});
    const int expected[] = {1, 0, 1};
    // The middle value gives 1/4 = 0.25, within bounds, so the flag has to drop to 0 before the
    // third update raises it again.
    const double row_1[] = {1e-12, 4.0, 1e-12};
    for (int update = 0; update < 3; ++update) {
        SUNDLS_DENSE_ELEM(bs->J, 1, 1) = row_1[update];
        zun_update_f_scale(bs);
        EXPECT_EQ(bs->using_max_min_scaling_flag, expected[update]) << update;
        EXPECT_EQ(factors()[1], update == 1 ? 0.25 : 1e10) << update;
    }
}

// A row of size 1e12 asks for the factor 1e-12, below the minimum 1e-10. With a heuristic nominal
// of 1e3 the small factor is kept; with 1 it is raised to 1e-10. Both cases warn, but the flag
// stays 0 because it tracks the maximum factor only.
TEST_F(Scaling, AutoModeAllowsAHugeRowOnlyWhenItsHeuristicNominalIsLarge) {
    struct row {
        double heuristic, factor;
        const char* type;
        const char* extra;
    };
    const row rows[] = {
        {1e3, 1e-12, "MinScalingExceeded", " but will allow it based on structure of block"},
        {1, 1e-10, "MinScalingUsed", ""}};
    for (const row& c : rows) {
        capture.clear();
        test_problem p(1);
        p.heuristic_nominal = {c.heuristic};
        make(p, {{-1e12}}, {1}, {1});
        zun_update_f_scale(bs);
        EXPECT_DOUBLE_EQ(factors()[0], c.factor);
        EXPECT_EQ(bs->using_max_min_scaling_flag, 0);
        /* The first column's scaled derivative is shown as its magnitude. */
        EXPECT_EQ(capture.texts(), lines_t{poor(c.type, c.extra, 0, 100, -1e12, 1e12)});
        // The solver was given the address of p, which ends with this iteration, and the next make
        // creates a new solver in bs. After the last round TearDown calls the delete again on the
        // same pointer.
        zun_delete_block_solver(&bs);
    }
}

TEST_F(Scaling, ZeroRowTakesTheHeuristicNominal) {
    // Information lines are emitted only above level 3, so the default capture level would hide
    // both expected messages.
    capture.cb.log_options.log_level = 4;
    test_problem p(2);
    p.heuristic_nominal = {undeclared, 8};
    make(p, {{4, 0}, {0, 0}}, {1, 1}, {1, 1});
    zun_update_f_scale(bs);
    // Row 0 gives 1/4. The all-zero row has no largest entry to invert, so it takes the nominal 8
    // itself as its factor, not 1/8.
    EXPECT_EQ(factors(), (std::vector<double>{0.25, 8}));
    EXPECT_EQ(
        capture.texts(),
        (lines_t{"<JacobianZeroRow>The derivatives for " + vi("residual", 1) +
                     " are all equal 0. Using heuristic residual nominals for scaling in " +
                     vs("block", "blk") + "</JacobianZeroRow>",
                 "<ResidualScalingUpdated>" + vs("block", "blk"), "</ResidualScalingUpdated>"}));
}

// Iterate and nominal are both 1e-9, but the column is weighted by 1e-6, so the scaled entry is 3
// * 1e-6. A weight of 1e-9 would give a factor near 3.3e8, still below the maximum, so the bound
// cannot hide a wrong weight.
TEST_F(Scaling, SmallIterationVariablesAreWeightedByTheTolerance) {
    test_problem p(1);
    make(p, {{3}}, {1e-9}, {1e-9});
    zun_update_f_scale(bs);
    EXPECT_DOUBLE_EQ(factors()[0], 1 / (3 * 1e-6));
    EXPECT_DOUBLE_EQ(SUNDLS_DENSE_ELEM(bs->J_scale, 0, 0), 3e-6);
}

// The two columns take their weight from different sources: 10 is the iterate of the first, 4 the
// nominal of the second. Each factor is the inverse of the row's largest weighted entry, 1/10 and
// 1/20.
TEST_F(Scaling, WeightIsTheLargerOfNominalAndIterate) {
    test_problem p(2);
    make(p, {{1, 1}, {2, 0.5}}, {10, 0.1}, {1, 4});
    zun_update_f_scale(bs);
    /* w = (10, 4): rows (10, 4) and (20, 2). */
    EXPECT_DOUBLE_EQ(factors()[0], 0.1);
    EXPECT_DOUBLE_EQ(factors()[1], 0.05);
}

// Factors are inverse declared nominals: undeclared counts as 1, 1e-12 is cut to the factor 1e10,
// and 4 gives 0.25. The Jacobian entries of 5 would give 0.2, so they visibly play no part. The
// warning comes from make, before any update.
TEST_F(Scaling, ManualModeUsesDeclaredNominalsBoundedAtSetup) {
    options.residual_equation_scaling_mode = zun_residual_scaling_manual;
    test_problem p(3);
    p.residual_nominal = {undeclared, 1e-12, 4};
    make(p, {{5, 0, 0}, {0, 5, 0}, {0, 0, 5}}, {1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(capture.texts(),
              lines_t{"<MaxScalingUsed category=\"warning\">Using maximum scaling factor in " +
                      vs("block", "blk") + ", " + vidx("equation", 1) +
                      " since specified residual nominal is too small.</MaxScalingUsed>"});
    zun_update_f_scale(bs);
    EXPECT_EQ(factors(), (std::vector<double>{1.0, 1e10, 0.25}));
}

// The opposite bound: 1/1e12 = 1e-12 is raised to 1e-10, again with the warning issued at setup.
TEST_F(Scaling, ManualModeWarnsAboutAHugeDeclaredNominal) {
    options.residual_equation_scaling_mode = zun_residual_scaling_manual;
    test_problem p(1);
    p.residual_nominal = {1e12};
    make(p, {{1}}, {1}, {1});
    EXPECT_EQ(capture.texts(),
              lines_t{"<MinScalingUsed category=\"warning\">Using minimal scaling factor in " +
                      vs("block", "blk") + ", " + vidx("equation", 0) +
                      " since specified residual nominal is too big.</MinScalingUsed>"});
    zun_update_f_scale(bs);
    EXPECT_DOUBLE_EQ(factors()[0], 1e-10);
}

// A declared nominal wins over the Jacobian: equation 0 gets 1/4 although its row would give
// 1/100. Equation 1 has none and falls back to its row, 1/20. The stored 0 marks the undeclared
// case, where manual mode used 1.
TEST_F(Scaling, HybridModeMixesDeclaredNominalsAndJacobianRows) {
    options.residual_equation_scaling_mode = zun_residual_scaling_hybrid;
    test_problem p(2);
    p.residual_nominal = {4, undeclared};
    make(p, {{100, 0}, {0, 20}}, {1, 1}, {1, 1});
    EXPECT_EQ(bs->residual_nominal[1], 0.0); /* undeclared stays 0 in hybrid mode */
    zun_update_f_scale(bs);
    EXPECT_EQ(factors(), (std::vector<double>{0.25, 0.05}));
}

// Entry 0 keeps its heuristic 7, entry 1 turns from 0 into 1 so that it can serve as a scale, and
// entry 2 takes the declared 2.
TEST_F(Scaling, DeclaredNominalsReplaceHeuristicOnesAndZerosBecomeOne) {
    test_problem p(3);
    p.heuristic_nominal = {7, 0, undeclared};
    p.residual_nominal = {undeclared, undeclared, 2};
    make(p, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {1, 1, 1}, {1, 1, 1});
    EXPECT_EQ(bs->residual_heuristic_nominal[0], 7);
    EXPECT_EQ(bs->residual_heuristic_nominal[1], 1);
    EXPECT_EQ(bs->residual_heuristic_nominal[2], 2);
}

/* --- Illegal values. --- */

TEST(IllegalValues, ClassificationTable) {
    // Codes: 0 legal, 1 NaN, 2 infinite, 3 too large. The limit is 1e30 times the nominal and is
    // itself legal: -1e32 with nominal 100 lies exactly on it, while 1e28 with nominal 1e-3
    // exceeds 1e27. Zero with a zero nominal is legal too.
    struct row {
        double value, nominal;
        int code;
    };
    const row rows[] = {
        {1, 1, 0},    {NAN, 1, 1},          {INFINITY, 1, 2}, {-INFINITY, 1, 2}, {1e40, 1, 3},
        {1e30, 1, 0}, {1.0000001e30, 1, 3}, {-2e30, 1, 3},    {1e28, 1e-3, 3},   {-1e32, 100, 0},
        {0, 0, 0}};
    for (const row& c : rows) {
        // The odd starting values show that the check writes every output, including the counters
        // that end at 0.
        int code = -1, nans = 9, infs = 9, limits = 9;
        double v = c.value, nom = c.nominal;
        const int result = zun_check_illegal_values(&code, &nom, &v, 1, &nans, &infs, &limits);
        EXPECT_EQ(code, c.code) << c.value << " / " << c.nominal;
        EXPECT_EQ(result, c.code ? -1 : 0);
        EXPECT_EQ(nans, c.code == 1);
        EXPECT_EQ(infs, c.code == 2);
        EXPECT_EQ(limits, c.code == 3);
    }
}

// Inherits make and the captured log, and gives these tests a suite name of their own.
class IllegalReports : public Scaling {};

// Variables 1 and 2 fail for different reasons, so each gets its own index vector, named by value
// reference; no infinity vector appears because none was found. The illegal_ivs line lists all
// inputs, including the legal first one.
TEST_F(IllegalReports, VectorInputNamesTheOffendingIterationVariables) {
    test_problem p(3);
    make(p, {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}, {1, 1, 1});
    double ivs[3] = {1, NAN, 1e40};
    EXPECT_EQ(zun_check_and_log_illegal_iv_input(bs, ivs, 3), -1);
    EXPECT_EQ(bs->residual_error_indicator[0], 0);
    EXPECT_EQ(bs->residual_error_indicator[1], 1);
    EXPECT_EQ(bs->residual_error_indicator[2], 3);
    EXPECT_EQ(capture.texts(),
              (lines_t{"<IllegalIterationVariableInput category=\"warning\">The iteration variable "
                       "input is illegal in " +
                           vs("block", "blk"),
                       "  <vector name=\"NaNIterationVariableIndices\">\"#r101#\"</vector>",
                       "  <vector name=\"LimitingValueIndices\">\"#r102#\"</vector>",
                       "  <vector name=\"illegal_ivs\">" + r(1) + ", " + r(NAN) + ", " + r(1e40) +
                           "</vector>",
                       "</IllegalIterationVariableInput>"}));
}

// With a single variable the report shrinks to one line without vectors, since there is no index
// to tell apart.
TEST_F(IllegalReports, ScalarInfiniteInputIsOneLine) {
    test_problem p(1);
    make(p, {{1}}, {0}, {1});
    double iv = -INFINITY;
    EXPECT_EQ(zun_check_and_log_illegal_iv_input(bs, &iv, 1), -1);
    EXPECT_EQ(capture.texts(),
              lines_t{"<IllegalIterationVariableInput category=\"warning\">INF as input to " +
                      vs("block", "blk") + "</IllegalIterationVariableInput>"});
}

TEST_F(IllegalReports, ScalarNaNResidualShowsItsInput) {
    test_problem p(1);
    make(p, {{1}}, {0}, {1});
    double f = NAN, iv = 2;
    // An illegal residual returns 1, whereas illegal input returns -1, so callers can tell the two
    // apart. The heuristic nominals serve as the scale of the limit check.
    EXPECT_EQ(
        zun_check_and_log_illegal_residual_output(bs, &f, &iv, bs->residual_heuristic_nominal, 1),
        1);
    EXPECT_EQ(capture.texts(),
              lines_t{"<IllegalResidualOutput category=\"warning\">Not a number as output from " +
                      vs("block", "blk") + " with " + vr("input", 2) + "</IllegalResidualOutput>"});
}

// Residuals have no value references, so the report gives the zero-based index 0 with the
// residual_index flag. Inputs and residuals are both listed in full to show which point caused the
// failure.
TEST_F(IllegalReports, VectorResidualsNameResidualIndicesAndLegalOnesStaySilent) {
    test_problem p(2);
    make(p, {{1, 0}, {0, 1}}, {0, 0}, {1, 1});
    double f[2] = {INFINITY, 3}, ivs[2] = {5, 6};
    EXPECT_EQ(
        zun_check_and_log_illegal_residual_output(bs, f, ivs, bs->residual_heuristic_nominal, 2),
        1);
    EXPECT_EQ(
        capture.texts(),
        (lines_t{"<IllegalResidualOutput category=\"warning\">The output is illegal in " +
                     vs("block", "blk"),
                 "  <vector name=\"INFResidualIndices\" flags=\"residual_index\">0</vector>",
                 "  <vector name=\"illegal_ivs\">" + r(5) + ", " + r(6) + "</vector>",
                 "  <vector name=\"illegal_residuals\">" + r(INFINITY) + ", " + r(3) + "</vector>",
                 "</IllegalResidualOutput>"}));
    // Clearing the log first means that the final emptiness check covers only the two legal calls
    // below.
    capture.clear();
    f[0] = 1;
    EXPECT_EQ(
        zun_check_and_log_illegal_residual_output(bs, f, ivs, bs->residual_heuristic_nominal, 2),
        0);
    EXPECT_EQ(zun_check_and_log_illegal_iv_input(bs, ivs, 2), 0);
    EXPECT_TRUE(capture.texts().empty());
}

// Calls the log functions directly, without creating a solver, so codes and counts are supplied by
// hand and must agree: one NaN in the first call, one limit violation in the second. Variables
// appear as plain indices, and no value vectors are expected.
TEST_F(IllegalReports, FunctionFlavourUsesItsOwnNamesAndIndices) {
    double in[2] = {NAN, 1}, out[2] = {1, 2e31};
    int codes[2] = {1, 0};
    zun_log_illegal_input(capture.log, codes, 2, 1, 0, 0, in, label, 0, nullptr, 2, "function");
    int out_codes[2] = {0, 3};
    zun_log_illegal_output(capture.log, out_codes, 2, 2, in, out, 0, 0, 1, label, 0, 2, "function");
    EXPECT_EQ(
        capture.texts(),
        (lines_t{
            "<IllegalVariableInput category=\"warning\">The iteration variable input "
            "is illegal in " +
                vs("function", "blk"),
            "  <vector name=\"NaNVariableIndices\">0</vector>", "</IllegalVariableInput>",
            "<IllegalOutput category=\"warning\">The output is illegal in " + vs("function", "blk"),
            "  <vector name=\"LimitingValueIndicess\">1</vector>", "</IllegalOutput>"}));
}

/* --- Dense helpers. --- */

TEST(LinearAlgebra, LUSolvesAndReportsSingularity) {
    // The factorization overwrites A and the solve overwrites b, so the checks read the solution
    // from b. It satisfies 4*0.1 + 0.6 = 1 and 2*0.1 + 3*0.6 = 2.
    double A[4] = {4, 2, 1, 3}; /* [[4, 1], [2, 3]] column-major */
    int piv[2];
    ASSERT_EQ(zun_linear_algebra_LU_factorize(A, piv, 2), 0);
    double b[2] = {1, 2};
    EXPECT_EQ(zun_linear_algebra_LU_solve(A, piv, b, 2), 0);
    EXPECT_NEAR(b[0], 0.1, 1e-15);
    EXPECT_NEAR(b[1], 0.6, 1e-15);
    // Two equal rows leave a zero second pivot, which is reported as a positive result.
    double S[4] = {1, 1, 1, 1};
    EXPECT_GT(zun_linear_algebra_LU_factorize(S, piv, 2), 0);
}

TEST(LinearAlgebra, NormsAndConditionEstimate) {
    const double A[4] = {1, 3, -2, 4}; /* [[1, -2], [3, 4]] */
    // Column sums of magnitudes are 4 and 6, row sums 3 and 7, the largest entry is 4, and the
    // squares add up to 30. The different results for '1' and 'I' would expose a mix-up of rows
    // and columns.
    EXPECT_EQ(zun_linear_algebra_dlange(A, 2, '1'), 6);
    EXPECT_EQ(zun_linear_algebra_dlange(A, 2, 'I'), 7);
    EXPECT_EQ(zun_linear_algebra_dlange(A, 2, 'M'), 4);
    EXPECT_DOUBLE_EQ(zun_linear_algebra_dlange(A, 2, 'F'), std::sqrt(30.0));
    double D[4] = {2, 0, 0, 4};
    int piv[2];
    ASSERT_EQ(zun_linear_algebra_LU_factorize(D, piv, 2), 0);
    /* |A|_1 = 4, |A^-1|_1 = 1/2. */
    EXPECT_DOUBLE_EQ(zun_linear_algebra_dgecon(D, 4.0, 2, '1'), 0.5);
    const double x[3] = {3, -4, 12};
    EXPECT_DOUBLE_EQ(zun_linear_algebra_norm(x, 3), 13);
    const double w[3] = {1, 1, 0.5};
    // Weights multiply the entries before squaring: 12 * 0.5 = 6 contributes 36. The sum is
    // divided by the length 3 before the root is taken.
    EXPECT_DOUBLE_EQ(zun_linear_algebra_wrms(w, x, 3), std::sqrt((9 + 16 + 36) / 3.0));
}

TEST(LinearAlgebra, VectorAndMatrixUpdates) {
    const double x[2] = {1, 2};
    double y[2] = {10, 20};
    zun_linear_algebra_daxpy(3, x, y, 2);
    EXPECT_EQ(y[0], 13);
    EXPECT_EQ(y[1], 26);
    // Uses the y updated above: 1*13 + 2*26 = 65. The outer product below uses it as well.
    EXPECT_EQ(zun_linear_algebra_ddot(x, y, 2), 65);
    const double A[4] = {1, 3, 2, 4}; /* [[1, 2], [3, 4]] */
    double z[2] = {1, 1};
    zun_linear_algebra_dgemv(2, A, x, 1, z, 2, 0); /* 2*A*x + z = 2*(5, 11) + 1 */
    EXPECT_EQ(z[0], 11);
    EXPECT_EQ(z[1], 23);
    // The zero before z discards its old contents (11, 23), and the last argument selects the
    // transpose.
    zun_linear_algebra_dgemv(1, A, x, 0, z, 2, 1); /* A^T x = (7, 10) */
    EXPECT_EQ(z[0], 7);
    EXPECT_EQ(z[1], 10);
    double B[4] = {0, 0, 0, 0};
    zun_linear_algebra_dger(2, x, y, B, 2); /* 2 x y^T */
    EXPECT_EQ(B[0], 26);
    EXPECT_EQ(B[1], 52);
    EXPECT_EQ(B[2], 52);
    EXPECT_EQ(B[3], 104);
    const double p[2] = {0.1, 0.7}, q[2] = {0.1, 0.2};
    double r2[2];
    // When the second factor is the negative of the first, the difference is formed before
    // multiplying. The comparisons are exact, so rounding two separate products could change the
    // last bit; the general case below does use two products.
    zun_linear_algebra_daxpby(3, p, -3, q, r2, 2);
    EXPECT_EQ(r2[0], 0.0); /* exactly, as (p - q)*a */
    EXPECT_EQ(r2[1], (0.7 - 0.2) * 3);
    zun_linear_algebra_daxpby(2, p, 5, q, r2, 2);
    EXPECT_EQ(r2[1], 2 * 0.7 + 5 * 0.2);
}

// Indices start at 0 and a tie goes to the first entry: -3 at index 1 beats 3 at index 2. An empty
// vector also returns 0, so callers must check the length themselves.
TEST(LinearAlgebra, IndexOfLargestMagnitude) {
    const double x[3] = {1, -3, 3};
    EXPECT_EQ(zun_linear_algebra_idamax(x, 3), 1);
    EXPECT_EQ(zun_linear_algebra_idamax(x, 1), 0);
    EXPECT_EQ(zun_linear_algebra_idamax(x, 0), 0);
}

TEST(LinearAlgebra, ScaledMaximumNorm) {
    const double x[3] = {1, -4, 2}, s[3] = {1, 0.5, 3};
    double out = -1;
    EXPECT_EQ(zun_scaled_vector_norm(x, s, 3, 0, &out), 0);
    // The largest of 1*1, 4*0.5 and 2*3, so the scale decides and not the largest raw entry. An
    // empty vector has norm 0.
    EXPECT_EQ(out, 6);
    EXPECT_EQ(zun_scaled_vector_norm(x, s, 0, 0, &out), 0);
    EXPECT_EQ(out, 0);
    out = 42;
    // With 1 as the fourth argument the call returns -1 and must leave out as it was, which the
    // marker 42 shows.
    EXPECT_EQ(zun_scaled_vector_norm(x, s, 3, 1, &out), -1);
    EXPECT_EQ(out, 42);
    /* A NaN residual never passes a tolerance test. */
    const double bad[3] = {1, NAN, 2};
    EXPECT_EQ(zun_scaled_vector_norm(bad, s, 3, 0, &out), 0);
    EXPECT_TRUE(std::isnan(out));
}

}  // namespace
