/* Equation blocks in a runtime instance: registration from zun_new, solving from
 * the derivative function, the completed-step hook, and the containment of a block
 * function that fails or unwinds. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "block_instance.h"
#include "block_log_capture.h"
#include "zun_global.h"
#include "zun_math.h"
#include "zun_me.h"

namespace {

using lines_t = std::vector<std::string>;

/* The block's solution for state x0 and switch sw, by elimination. */
double w0_of(double x0, double sw) { return (x0 - 0.1 * sw) / 3; }

// Three refused registrations, each on a fresh core_instance whose construction must fail and log
// exactly one error. They use core_instance directly because block_instance would install its own
// valid registration.
TEST(BlockRegistration, UnbuiltKindFailsTheConstructionWithOneError) {
    fake_model_reset();
    fake_model().sizes.n_dae_blocks = 1;
    fake_model().add_blocks = [](zun_t* zun) {
        return zun_dae_add_equation_block(zun, nullptr, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0, 99, 0, "loop", -1);
    };
    /* No block function: refused before a kind is looked at. */
    {
        core_instance inst;
        EXPECT_NE(inst.built, 0);
        EXPECT_EQ(inst.texts(), lines_t{"<InvalidBlock category=\"error\">Cannot register " +
                                        vs("block", "loop") +
                                        ": no block function or a negative size.</InvalidBlock>"});
    }
    fake_model().add_blocks = [](zun_t* zun) {
        auto F = [](zun_t*, zun_real_t*, zun_real_t*, int) { return 0; };
        return zun_dae_add_equation_block(zun, F, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 99, 0, "loop", -1);
    };
    {
        core_instance inst;
        EXPECT_NE(inst.built, 0);
        // A refused registration must leave its slot null, not pointing at a half-built record.
        EXPECT_EQ(inst.zun->dae_block_residuals[0], nullptr);
        EXPECT_EQ(inst.texts(),
                  lines_t{"<UnsupportedBlockSolver category=\"error\">Block solver kind " +
                          vi("solver", 99) + " requested for " + vs("block", "loop") +
                          " is not available in this runtime.</UnsupportedBlockSolver>"});
    }
    fake_model().add_blocks = [](zun_t* zun) {
        auto F = [](zun_t*, zun_real_t*, zun_real_t*, int) { return 0; };
        // The index is checked against the list of initialization blocks, which is empty here; the
        // one DAE block sized above does not count.
        return zun_dae_init_add_equation_block(zun, F, nullptr, nullptr, nullptr, 1, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0, ZUN_LINEAR_SOLVER, 3, "init", -1);
    };
    {
        core_instance inst;
        EXPECT_NE(inst.built, 0);
        EXPECT_EQ(inst.texts(),
                  lines_t{"<InvalidBlockIndex category=\"error\">Cannot register " +
                          vs("block", "init") + " at " + vi("index", 3) + ": the model has " +
                          vi("n_blocks", 0) + " blocks of this kind.</InvalidBlockIndex>"});
    }
    // No block_instance destructor runs in this test, so the changed model is reset by hand for
    // the tests after it.
    fake_model_reset();
}

// Checks the links between the block record and its solver object after construction, before a
// solve has run. A second block is then registered by hand to show which data the two solvers
// share and which they own.
TEST(BlockRegistration, RecordAndBlockSolverAreWiredUp) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    zun_block_residual_t* block = b.block();
    ASSERT_NE(block, nullptr);
    zun_block_solver_t* bs = block->block_solver;
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(block->n, 2);
    EXPECT_EQ(block->init, 1);
    EXPECT_STREQ(block->label, "loop");
    EXPECT_STREQ(bs->label, "loop");
    // The solver hands problem_data back to its callbacks, which is how they find the block record
    // again.
    EXPECT_EQ(bs->problem_data, block);
    EXPECT_EQ(bs->dF, nullptr);
    EXPECT_EQ(bs->Jacobian, nullptr);
    EXPECT_EQ(bs->Jacobian_structure, nullptr);
    EXPECT_NE(bs->check_discrete_variables_change, nullptr);
    EXPECT_NE(bs->update_discrete_variables, nullptr);
    EXPECT_NE(bs->log_discrete_variables, nullptr);
    EXPECT_EQ(block->evaluate_jacobian, zun_kinsol_solver_evaluate_jacobian);
    EXPECT_EQ(block->dgelss_iwork, 20);
    /* Not restorable before the first solve, whatever the instance says. */
    b.zun()->save_restore_solver_state_mode = 1;
    EXPECT_EQ(zun_block_restore_solver_state_mode(block), 0);

    /* A second block overwrites the shared per-block options, not the first
     * block solver's copies. */
    zun_block_residual_t* second = nullptr;
    // A local array gives the label an address of its own, so the pointer comparison below shows
    // that the shared options hold the caller's pointer, not a copy.
    char label[] = "second";
    ASSERT_EQ(
        zun_new_block_residual_with_ops(
            &second, b.zun(), ZUN_LINEAR_SOLVER,
            [](zun_t*, zun_real_t*, zun_real_t*, int) { return 0; }, nullptr, nullptr, nullptr, 0,
            0, 0, 0, 0, 0, 0, 0, 0, ZUN_CONSTANT_VARIABILITY, 1, label, &fake_newton_ops),
        0);
    const zun_block_solver_options_t& shared = b.zun()->options.block_solver_options;
    EXPECT_EQ(shared.label, label);
    EXPECT_EQ(shared.jacobian_variability, ZUN_CONSTANT_VARIABILITY);
    EXPECT_EQ(shared.solver, ZUN_LINEAR_SOLVER);
    EXPECT_STREQ(bs->label, "loop");
    EXPECT_EQ(bs->jacobian_variability, ZUN_CONTINUOUS_VARIABILITY);
    EXPECT_EQ(second->evaluate_jacobian, zun_linear_solver_evaluate_jacobian);
    EXPECT_EQ(second->block_solver->J, nullptr); /* size 0 */
    // This block was created outside the model's registration and is not in the instance's block
    // list, so the test has to delete it while the instance is alive.
    EXPECT_EQ(zun_delete_block_residual(second), 0);
    EXPECT_EQ(zun_delete_block_residual(nullptr), 0);
}

// Follows one derivative call through the block: x0 = 1.2 with the switch off gives w0 = w1 = 0.4,
// and the model then sets dx0 = -0.4. The index tables of the record are filled from the block
// function's reference modes during that first solve.
TEST(BlockSolve, DerivativesSolveTheBlockAndTheFirstSolveFetchesItsDescription) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    b.z(b.at.x0) = 1.2;
    double dx = 0;
    ASSERT_EQ(zun_get_derivatives(b.zun(), &dx, 1), 0);
    zun_block_residual_t* block = b.block();
    EXPECT_NEAR(b.z(b.at.w0), w0_of(1.2, 0), 1e-12);
    EXPECT_NEAR(b.z(b.at.w1), w0_of(1.2, 0), 1e-12);
    EXPECT_NEAR(dx, -w0_of(1.2, 0), 1e-12);
    EXPECT_EQ(block->init, 0);
    EXPECT_EQ(block->nb_calls, 1);
    // A Real's value reference equals its index in z, which lets this compare directly with the
    // layout.
    EXPECT_EQ(block->value_references[0], b.at.w0);
    EXPECT_EQ(block->sw_index[0], b.at.sw);
    EXPECT_EQ(block->nr_index[0], b.at.i0);
    // Entry 1 is the Boolean, because the block function lists the Integer first.
    EXPECT_EQ(block->nr_pre_index[1], b.zun()->offs_pre_boolean_d);
    EXPECT_EQ(block->dr_index[0], b.at.d0);
    EXPECT_EQ(block->str_pre_index[0], 1);
    EXPECT_EQ(fake_kind().steps, 1); /* once after the first solve */
    // The level must be back at zero after a solve, otherwise the instance would still count as
    // being inside a block.
    EXPECT_EQ(b.zun()->block_level, 0);

    double triggered = 0;
    EXPECT_EQ(zun_completed_integrator_step(b.zun(), &triggered), 0);
    EXPECT_EQ(fake_kind().steps, 2);
    EXPECT_EQ(zun_block_residual_completed_integrator_step(block), 0);
    EXPECT_EQ(fake_kind().steps, 3);
    EXPECT_TRUE(b.texts().empty());
}

TEST(BlockSolve, KindFromTheRuntimesTableSolvesTheBlock) {
    if (zun_block_solver_kind_ops(ZUN_SIMPLE_NEWTON_SOLVER) == nullptr)
        GTEST_SKIP() << "simple Newton is not built into this runtime";
    // Null ops make the registration look the kind up in the runtime's own table instead of taking
    // the fake Newton kind.
    block_instance b(3, test_block_config{}, ZUN_SIMPLE_NEWTON_SOLVER, nullptr);
    ASSERT_EQ(b.inst->built, 0);
    EXPECT_EQ(b.block()->block_solver->kind_ops,
              zun_block_solver_kind_ops(ZUN_SIMPLE_NEWTON_SOLVER));
    b.z(b.at.x0) = 0.9;
    double dx = 0;
    ASSERT_EQ(zun_get_derivatives(b.zun(), &dx, 1), 0);
    // The tolerance is wider than the 1e-12 used with the fake kind, as the built-in solver stops
    // at its own accuracy.
    EXPECT_NEAR(b.z(b.at.w0), w0_of(0.9, 0), 1e-8);
    EXPECT_NEAR(b.z(b.at.w1), w0_of(0.9, 0), 1e-8);
}

// With the switch off, x0 = 3 gives w0 = 1, above 0.3, so the switch turns on. Solving again gives
// w0 = 2.9 / 3, about 0.967, still above 0.3, so the iteration can stop with the switch and the
// variables consistent.
TEST(BlockSolve, AtAnEventTheBlockSettlesItsSwitch) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    b.z(b.at.x0) = 3.0; /* w0 near 1: the switch turns on */
    b.zun()->atEvent = 1.0;
    ASSERT_EQ(zun_ode_derivatives(b.zun()), 0);
    EXPECT_EQ(b.z(b.at.sw), 1.0);
    EXPECT_NEAR(b.z(b.at.w0), w0_of(3.0, 1), 1e-12);
    // The second residual gives w1 = w0 + 0.1 * sw, hence the extra 0.1 while the switch is on.
    EXPECT_NEAR(b.z(b.at.w1), w0_of(3.0, 1) + 0.1, 1e-12);
    /* Away from events the switch is not touched. */
    b.zun()->atEvent = 0.0;
    // Now w0 = 0.2 / 3, about 0.067, which is below 0.3 and would turn the switch off at an event.
    // Its staying at 1 shows that a solve between events keeps discrete values fixed.
    b.z(b.at.x0) = 0.3;
    ASSERT_EQ(zun_ode_derivatives(b.zun()), 0);
    EXPECT_EQ(b.z(b.at.sw), 1.0);
    EXPECT_NEAR(b.z(b.at.w0), w0_of(0.3, 1), 1e-12);
}

TEST(BlockSolve, EventModeLetsTheBlocksRecordTheStepAndStopsAtAFailure) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    // A solve comes first so that the step made after the first solve is already in the baseline
    // count.
    ASSERT_EQ(zun_ode_derivatives(b.zun()), 0);
    const int steps = fake_kind().steps;
    EXPECT_EQ(zun_enter_event_mode(b.zun()), 0);
    EXPECT_EQ(fake_kind().steps, steps + 1);
    // From here the fake kind's step hook reports failure, which event mode must turn into -1 and
    // one message.
    fake_kind().step_result = 1;
    b.inst->lines.clear();
    EXPECT_EQ(zun_enter_event_mode(b.zun()), -1);
    EXPECT_EQ(b.texts(), lines_t{"Completed block steps during event iteration failed."});
    /* A completed integrator step ignores the hook's result. */
    double triggered = 0;
    EXPECT_EQ(zun_completed_integrator_step(b.zun(), &triggered), 0);
}

// The residuals are linear, so central differences match the coefficients up to rounding: x0 and
// 0.1 * sw are equal on both sides of the difference and cancel. The point x therefore needs to be
// no solution.
TEST(BlockSolve, DiagnosticCentralDifferencesGiveTheBlockJacobian) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    double x[2] = {0.4, -0.2};
    // The function prints its result, so stdout is captured to keep the test log quiet and to
    // count the lines.
    testing::internal::CaptureStdout();
    EXPECT_EQ(zun_block_jacobian_fd(b.block(), x, 1e-6, 1e-3), 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    const double* J = b.block()->jac; /* column-major: d r / d w0, then d r / d w1 */
    EXPECT_NEAR(J[0], 2, 1e-8);
    EXPECT_NEAR(J[1], 1, 1e-8);
    EXPECT_NEAR(J[2], 1, 1e-8);
    EXPECT_NEAR(J[3], -1, 1e-8);
    // Each variable is perturbed in turn, so the caller's x must come back with exactly its old
    // values.
    EXPECT_EQ(x[0], 0.4);
    EXPECT_EQ(x[1], -0.2);
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4);
}

/* --- Faults inside a block. --- */

struct fault_case {
    // Becomes the suffix of the generated test name, so it may hold no spaces or punctuation.
    const char* name;
    // Runs as the before_residual hook. A non-zero result fails the evaluation; zero lets it go
    // on, with any residual_offset the fault has set.
    std::function<int(zun_t*)> fault;
};

class BlockFault : public ::testing::TestWithParam<fault_case> {};

// Runs each kind of fault twice: once where the retry can recover, and once where the retry faults
// too. After both, the try depth, the log's node stack and the block level must be as before,
// since a fault that unwinds skips the ordinary returns that would restore them.
TEST_P(BlockFault, FailedEvaluationIsRetriedFromTheLastAcceptedPoint) {
    block_instance b;
    ASSERT_EQ(b.inst->built, 0);
    double dx = 0;
    b.z(b.at.x0) = 0.6;
    ASSERT_EQ(zun_get_derivatives(b.zun(), &dx, 1), 0);
    double triggered = 0;
    // The completed step makes the current values the accepted ones, which the retry later starts
    // from.
    ASSERT_EQ(zun_completed_integrator_step(b.zun(), &triggered), 0);
    b.inst->lines.clear();
    const int depth = b.zun()->current_try_depth;
    const int log_top = b.zun()->log->topindex;

    /* The next evaluation faults once: the retry from the last accepted values
     * succeeds. */
    int faults = 1;
    test_block().before_residual = [&](zun_t* zun) {
        // With faults at 1, the first evaluation faults and the count drops to 0; later calls see
        // zero or less and pass, so the retry succeeds.
        return faults-- > 0 ? GetParam().fault(zun) : 0;
    };
    zun_set_time(b.zun(), 0.5);
    ASSERT_EQ(zun_get_derivatives(b.zun(), &dx, 1), 0);
    // Only the time changed, so the retry must give the same derivative as before, -0.6 / 3 =
    // -0.2.
    EXPECT_NEAR(dx, -w0_of(0.6, 0), 1e-12);
    const lines_t texts = b.texts();
    ASSERT_FALSE(texts.empty());
    // Only the last line is compared, because the faults may log lines of their own before it.
    EXPECT_EQ(texts.back(), "<Warning category=\"warning\">Evaluating the derivatives failed at " +
                                vr("t", 0.5) + ", retrying with restored values.</Warning>");
    EXPECT_EQ(b.zun()->current_try_depth, depth);
    EXPECT_EQ(b.zun()->log->topindex, log_top);
    EXPECT_EQ(b.zun()->block_level, 0);

    /* Faulting on every evaluation fails the call, and the instance stays usable. */
    faults = 1000000;
    zun_set_time(b.zun(), 0.75);
    EXPECT_EQ(zun_get_derivatives(b.zun(), &dx, 1), -1);
    EXPECT_EQ(b.texts().back(), "<Error category=\"error\">Evaluating the derivatives failed at " +
                                    vr("t", 0.75) + "</Error>");
    EXPECT_EQ(b.zun()->current_try_depth, depth);
    EXPECT_EQ(b.zun()->log->topindex, log_top);
    EXPECT_EQ(b.zun()->block_level, 0);
    faults = 0;
    b.z(b.at.x0) = 0.9;
    zun_set_continuous_states(b.zun(), &b.z(b.at.x0), 1);
    // x0 was written straight into z and then passed to the setter from that same place, so the
    // setter sees no difference. Setting the flag by hand requests a new evaluation, which must
    // give -0.9 / 3 = -0.3.
    b.zun()->recomputeVariables = 1;
    ASSERT_EQ(zun_get_derivatives(b.zun(), &dx, 1), 0);
    EXPECT_NEAR(dx, -w0_of(0.9, 0), 1e-12);
}

// The cases cover the ways an evaluation can go wrong: a returned error code, an unwinding
// assertion, an internal error, an unusable residual value and a C++ exception that is not the
// runtime's own.
INSTANTIATE_TEST_SUITE_P(
    Faults, BlockFault,
    ::testing::Values(fault_case{"ReturnsFailure", [](zun_t*) { return -1; }},
                      fault_case{"ThrowsToTheTrap",
                                 [](zun_t*) {
                                     // The return after this call only gives the lambda its int
                                     // result. If the assertion came back normally, the evaluation
                                     // would succeed and the expected retry warning would be
                                     // absent.
                                     zun_assert_failed("block assertion", 0);
                                     return 0;
                                 }},
                      fault_case{"InternalError",
                                 [](zun_t* zun) {
                                     zun_internal_error(zun, "broken table");
                                     return 0;
                                 }},
                      fault_case{"DivisionByZeroGivesAnIllegalResidual",
                                 [](zun_t* zun) {
                                     // Nothing is returned as a failure here: the quotient is
                                     // added to the first residual, and the solver has to reject
                                     // the value itself. The block function clears the offset at
                                     // the next evaluation, so the retry does not inherit it.
                                     test_block().residual_offset =
                                         zun_divide_equation(zun, 1.0, 0.0, "1/0");
                                     return 0;
                                 }},
                      fault_case{"ForeignException",
                                 [](zun_t*) -> int { throw std::runtime_error("foreign"); }}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

}  // namespace
