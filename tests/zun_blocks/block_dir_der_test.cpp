/* Directional derivatives through a block: the Jacobian from the block's own
 * derivatives or from a linear block's coefficient matrix, the LU solve, the
 * minimum-norm solve of a singular Jacobian, the cached factorization, the seed
 * buffers; and the runtime's directional-derivative call evaluating first when the
 * point changed. */
#include <gtest/gtest.h>

#include <cstring>

#include "block_instance.h"
#include "block_log_capture.h"
#include "fmi2_me.h"
#include "zun_global.h"
#include "zun_me.h"
#include "zun_util.h"

namespace {

using lines_t = std::vector<std::string>;

/* The generated derivative of a 2x2 block: dRes = J*dx, right-hand side b. */
struct derivative_block {
    double J[4] = {1, 0, 0, 1}; /* column-major */
    double b[2] = {0, 0};
    double ivs[2] = {0.25, 0.75};
    std::vector<double> stored;
    // Counts the residual-mode calls, one for each seeded column. Tests set it to zero before a
    // solve to see whether the Jacobian was evaluated again.
    int jacobian_columns = 0;
    bool throw_in_jacobian = false;
    // The seed pointer and buffer index as they were during the latest residual-mode call; a test
    // compares them with the values after the solve.
    zun_real_t* seeds_seen = nullptr;
    int index_seen = -1;
};
derivative_block the_dF;

// Plays the generated derivative function: the mode selects which step of the solve it serves. It
// works on the global the_dF because a plain function pointer carries no data of its own, so a
// test sets the matrix and right-hand side there and reads the stored solution back from it.
int test_dF(zun_t* zun, zun_real_t* x, zun_real_t* dx, zun_real_t*, zun_real_t* dRes, int mode) {
    derivative_block& d = the_dF;
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = d.ivs[0];
            x[1] = d.ivs[1];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            ++d.jacobian_columns;
            d.seeds_seen = *zun->dz;
            d.index_seen = zun->dz_active_index;
            // The test's bookkeeping above comes first, so it is up to date even when this call
            // unwinds and does not return.
            if (d.throw_in_jacobian) zun_internal_error(zun, "derivative");
            // J is stored by columns, so row 0 is J[0]*dx[0] + J[2]*dx[1]. A unit seed in dx
            // therefore returns one column of J.
            for (int k = 0; k < 2; ++k) dRes[k] = d.J[k] * dx[0] + d.J[2 + k] * dx[1];
            return 0;
        case ZUN_BLOCK_DIR_DER_RHS:
            dRes[0] = d.b[0];
            dRes[1] = d.b[1];
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            d.stored.assign(dRes, dRes + 2);
            return 0;
        default:
            return 0;
    }
}

/* A linear block whose coefficient matrix is A = [[-3]]. */
int linear_F(zun_t*, zun_real_t*, zun_real_t* residual, int mode) {
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) residual[0] = -3;
    return 0;
}

// Each test gets a fresh instance with one 2x2 block named "dir" whose derivatives come from
// test_dF. The residual function does nothing, since these tests exercise the derivative path. The
// instance is a member and so outlives the block, which TearDown deletes first.
class DirDer : public ::testing::Test {
  protected:
    void SetUp() override {
        // The record is global, so without this reset a matrix, a counter or a throw request would
        // carry over from the test before.
        the_dF = derivative_block{};
        ASSERT_EQ(b.inst->built, 0);
        ASSERT_EQ(
            zun_new_block_residual_with_ops(
                &block, b.zun(), ZUN_KINSOL_SOLVER,
                [](zun_t*, zun_real_t*, zun_real_t*, int) { return 0; }, test_dF, nullptr, nullptr,
                2, 0, 0, 0, 0, 0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY, 1, "dir", &fake_newton_ops),
            0);
        // Messages from building the instance and the block are dropped, so that a test can
        // compare the whole log with what its own calls produce.
        b.inst->lines.clear();
    }
    void TearDown() override { zun_delete_block_residual(block); }

    block_instance b{4};
    zun_block_residual_t* block = nullptr;
};

// With J = diag(2, 4) and b = (2, 4) the solution is (1, 1). The test also checks that the solve
// switches to the second seed buffer for the columns and puts index and pointers back afterwards.
TEST_F(DirDer, RegularJacobianIsSolvedWithItsLUFactors) {
    the_dF.J[0] = 2;
    the_dF.J[3] = 4;
    the_dF.b[0] = 2;
    the_dF.b[1] = 4;
    zun_t* zun = b.zun();
    // Kept from before the call, to check that the same pointer is in place after it.
    zun_real_t* const dz = *zun->dz;
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(zun, block), 0);
    ASSERT_EQ(the_dF.stored.size(), 2u);
    EXPECT_DOUBLE_EQ(the_dF.stored[0], 1);
    EXPECT_DOUBLE_EQ(the_dF.stored[1], 1);
    EXPECT_EQ(block->x[0], 0.25); /* the current iteration variables */
    EXPECT_EQ(block->singular_jacobian, 0);
    /* The Jacobian's columns ran on the next seed buffer; everything is back. */
    EXPECT_EQ(the_dF.jacobian_columns, 2);
    EXPECT_EQ(the_dF.index_seen, 1);
    EXPECT_EQ(the_dF.seeds_seen, zun->dz_active_variables_buf[1]);
    EXPECT_EQ(zun->dz_active_index, 0);
    EXPECT_EQ(*zun->dz, dz);
    EXPECT_EQ(zun->dz_active_variables[0], zun->dz_active_variables_buf[0]);
    EXPECT_TRUE(b.texts().empty());
}

// With J all ones and b = (2, 2) each point with v0 + v1 = 2 is a solution. The shortest is (1,
// 1), of length sqrt(2), while (2, 0) has length 2, so the expected values tell the minimum-norm
// solution from the others.
TEST_F(DirDer, SingularJacobianGivesTheMinimumNormSolutionWithAWarning) {
    the_dF.J[0] = the_dF.J[1] = the_dF.J[2] = the_dF.J[3] = 1;
    the_dF.b[0] = the_dF.b[1] = 2;
    (*b.zun()->z)[b.zun()->offs_t] = 0.5;
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), block), 0);
    ASSERT_EQ(the_dF.stored.size(), 2u);
    EXPECT_NEAR(the_dF.stored[0], 1, 1e-14);
    EXPECT_NEAR(the_dF.stored[1], 1, 1e-14);
    EXPECT_EQ(block->singular_jacobian, 1);
    EXPECT_EQ(b.texts(),
              lines_t{"<SingularJacobian category=\"warning\">Singular Jacobian "
                      "detected for " +
                      vs("dir_block", "dir") + " at " + vr("t", 0.5) + "</SingularJacobian>"});
}

// The first call factorizes diag(2, 4). The second must use those factors with the new b = (6, 4),
// giving (3, 1); evaluating the changed matrix would give 6 / 100 = 0.06 in the first place.
TEST_F(DirDer, CachedJacobianReusesThePreviousFactorization) {
    the_dF.J[0] = 2;
    the_dF.J[3] = 4;
    the_dF.b[0] = 2;
    the_dF.b[1] = 4;
    ASSERT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), block), 0);
    the_dF.J[0] = 100; /* would change the result if it were evaluated */
    the_dF.jacobian_columns = 0;
    the_dF.b[0] = 6;
    b.zun()->cached_block_jacobians = 1;
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), block), 0);
    EXPECT_EQ(the_dF.jacobian_columns, 0);
    EXPECT_DOUBLE_EQ(the_dF.stored[0], 3);
    EXPECT_DOUBLE_EQ(the_dF.stored[1], 1);
}

/* The cache flag belongs to the instance, the factors to each block: a second block
 * reached with the flag already set has no factors of its own yet (its pivots are
 * zero, which LAPACK would read as "swap with the element before the vector"), so it
 * is evaluated and factorized anyway; after that it reuses its own factors. */
TEST_F(DirDer, CachedFlagDoesNotSkipTheFactorizationOfABlockThatHasNone) {
    zun_block_residual_t* second = nullptr;
    ASSERT_EQ(
        zun_new_block_residual_with_ops(
            &second, b.zun(), ZUN_KINSOL_SOLVER,
            [](zun_t*, zun_real_t*, zun_real_t*, int) { return 0; }, test_dF, nullptr, nullptr, 2,
            0, 0, 0, 0, 0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY, 1, "second", &fake_newton_ops),
        0);
    the_dF.J[0] = 2;
    the_dF.J[3] = 4;
    the_dF.b[0] = 2;
    the_dF.b[1] = 4;
    // This gives the first block its factors, so the flag set next is justified for that block but
    // not yet for the second one.
    ASSERT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), block), 0);
    b.zun()->cached_block_jacobians = 1;
    the_dF.jacobian_columns = 0;
    the_dF.b[0] = 6;
    the_dF.b[1] = -2;
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), second), 0);
    // Two columns evaluated show that the second block built its own Jacobian in spite of the
    // flag.
    EXPECT_EQ(the_dF.jacobian_columns, 2);
    ASSERT_EQ(the_dF.stored.size(), 2u);
    EXPECT_DOUBLE_EQ(the_dF.stored[0], 3); /* dv = J^-1 b = (6 / 2, -2 / 4) */
    EXPECT_DOUBLE_EQ(the_dF.stored[1], -0.5);
    EXPECT_EQ(second->singular_jacobian, 0);
    /* Now the second block has factors: the flag reuses them. */
    the_dF.J[0] = 100;
    the_dF.jacobian_columns = 0;
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), second), 0);
    EXPECT_EQ(the_dF.jacobian_columns, 0);
    // b is still (6, -2), so the kept factors give 6 / 2 = 3 again, where the matrix with 100 in
    // it would give 0.06.
    EXPECT_DOUBLE_EQ(the_dF.stored[0], 3);
    EXPECT_TRUE(b.texts().empty());
    zun_delete_block_residual(second);
}

// The error raised in the first Jacobian column leaves the solve by unwinding, and zun_try turns
// that into -1. The seed index and pointers must be back as they were even on this path, or the
// next derivative call would start on the wrong buffer.
TEST_F(DirDer, UnwindingDerivativeRestoresTheSeedBuffers) {
    the_dF.throw_in_jacobian = true;
    zun_t* zun = b.zun();
    zun_real_t* const dz = *zun->dz;
    EXPECT_EQ(zun_try(zun, [&] { return zun_ode_unsolved_block_dir_der(zun, block); }), -1);
    EXPECT_EQ(zun->dz_active_index, 0);
    EXPECT_EQ(*zun->dz, dz);
    EXPECT_EQ(zun->dz_active_variables[0], zun->dz_active_variables_buf[0]);
    EXPECT_EQ(zun->current_try_depth, 0);
}

TEST_F(DirDer, NestingBeyondTheSeedBuffersIsRefused) {
    // Setting the index by hand imitates a call from inside two nested block solves, with no
    // further buffer for this block's columns. It is put back to 0 below so that the fixture is
    // left as it was.
    b.zun()->dz_active_index = 2;
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), block), -1);
    b.zun()->dz_active_index = 0;
    EXPECT_EQ(b.texts(), lines_t{"<Error category=\"error\">Directional derivatives through " +
                                 vs("block", "dir") +
                                 " nest deeper than the instance's seed buffers "
                                 "allow.</Error>"});
}

// The block is given no derivative function, so its Jacobian can come only from the coefficient
// matrix. linear_F delivers -3, and the evaluated Jacobian must be 3.
TEST_F(DirDer, LinearBlockJacobianIsTheNegatedCoefficientMatrix) {
    zun_block_residual_t* linear = nullptr;
    ASSERT_EQ(zun_new_block_residual_with_ops(&linear, b.zun(), ZUN_LINEAR_SOLVER, linear_F,
                                              nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                              ZUN_CONSTANT_VARIABILITY, 2, "lin", &fake_newton_ops),
              0);
    double J = 0;
    EXPECT_EQ(linear->evaluate_jacobian(linear, &J), 0);
    EXPECT_EQ(J, 3);
    zun_delete_block_residual(linear);
}

// A block of size 0 must succeed without storing a solution: stored was emptied in SetUp and would
// hold two values after a store call.
TEST_F(DirDer, EmptyBlockCallsNothing) {
    zun_block_residual_t* empty = nullptr;
    ASSERT_EQ(zun_new_block_residual_with_ops(
                  &empty, b.zun(), ZUN_KINSOL_SOLVER, linear_F, test_dF, nullptr, nullptr, 0, 0, 0,
                  0, 0, 0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY, 3, "empty", &fake_newton_ops),
              0);
    EXPECT_EQ(zun_ode_unsolved_block_dir_der(b.zun(), empty), 0);
    EXPECT_TRUE(the_dF.stored.empty());
    zun_delete_block_residual(empty);
}

/* --- The runtime's directional derivative evaluates at the current point. --- */

TEST(DirectionalDerivative, IsTakenAtTheNewPointAfterSettingStatesOrTime) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    zun_t* zun = b.zun();
    /* Derivative code that uses what the equations computed: d(der x0)/d x0 scaled
     * by the block's w0, so a stale evaluation shows. */
    static double w0_seen;
    // The replacement must be a lambda without captures to serve as a function pointer; it can
    // still write w0_seen because that variable is static.
    fake_model().ode_derivatives_dir_der = [](zun_t* z) {
        const block_layout at = layout_of(z);
        w0_seen = (*z->z)[at.w0];
        return 0;
    };
    // The flag is set directly, as the test does not run an initialization.
    zun->is_initialized = 1;
    double dx = 0;
    b.z(b.at.x0) = 0.3;
    ASSERT_EQ(zun_get_derivatives(zun, &dx, 1), 0);
    // The count is taken after the equations were evaluated at x0 = 0.3, so the checks below count
    // further evaluations from here.
    const int evaluations = fake_model().calls.ode_derivatives;

    const double x_new = 0.9;
    ASSERT_EQ(zun_set_continuous_states(zun, &x_new, 1), 0);
    const zun_value_reference known = static_cast<zun_value_reference>(b.at.x0);
    const zun_value_reference unknown = static_cast<zun_value_reference>(b.at.dx0);
    const double seed = 1.0;
    double result = 0;
    ASSERT_EQ(zun_get_directional_derivative(zun, &unknown, 1, &known, 1, &seed, &result), 0);
    EXPECT_EQ(fake_model().calls.ode_derivatives, evaluations + 1);
    // At the new state 0.9 the expected value is 0.9 / 3 = 0.3; values left from the old state 0.3
    // would show 0.1.
    EXPECT_NEAR(w0_seen, x_new / 3, 1e-12);

    /* Nothing changed: no further evaluation. */
    ASSERT_EQ(zun_get_directional_derivative(zun, &unknown, 1, &known, 1, &seed, &result), 0);
    EXPECT_EQ(fake_model().calls.ode_derivatives, evaluations + 1);

    // A new time alone also makes the evaluated point out of date, so the next call has to
    // evaluate once more although the states are the same.
    ASSERT_EQ(zun_set_time(zun, 2.0), 0);
    ASSERT_EQ(zun_get_directional_derivative(zun, &unknown, 1, &known, 1, &seed, &result), 0);
    EXPECT_EQ(fake_model().calls.ode_derivatives, evaluations + 2);
}

TEST(DirectionalDerivative, FailingEvaluationFailsTheCallAfterItsRetry) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    zun_t* zun = b.zun();
    zun->is_initialized = 1;
    // The hook fails on every call, so the retry with restored values fails as well and the
    // directional derivative call has to return -1.
    test_block().before_residual = [](zun_t*) { return -1; };
    const double x_new = 0.9;
    ASSERT_EQ(zun_set_continuous_states(zun, &x_new, 1), 0);
    const zun_value_reference known = static_cast<zun_value_reference>(b.at.x0);
    const zun_value_reference unknown = static_cast<zun_value_reference>(b.at.dx0);
    const double seed = 1.0;
    double result = 0;
    EXPECT_EQ(zun_get_directional_derivative(zun, &unknown, 1, &known, 1, &seed, &result), -1);
    const lines_t texts = b.texts();
    // The two checks below index from the end of the log, so at least two messages must exist. The
    // order matters: the warning that announces the retry comes first, and the error is last.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[texts.size() - 2],
              "<Warning category=\"warning\">Evaluating the derivatives failed while evaluating "
              "the directional derivatives at " +
                  vr("t", 0) + ", retrying with restored values.</Warning>");
    EXPECT_EQ(texts.back(),
              "<Error category=\"error\">Evaluating the derivatives failed while evaluating the "
              "directional derivatives at " +
                  vr("t", 0) + "</Error>");
}

}  // namespace
