/* The block solver object: creation through the kind table and through an ops
 * table, refusals, deletion, the completed-step hook and the small services. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "block_solver_fixture.h"

namespace {

// Drives the block solver object through its life with a scripted kind behind it, so each check
// concerns the object and not a numerical method. A test makes a problem, creates the solver into
// the inherited bs, calls the object's functions, then compares the record, the captured log lines
// and the counters in fake_kind(). Those counters show whether a call reached the kind at all,
// which a return code alone cannot. The options struct is shared with the solver, so tests also
// change it after creation to switch behaviour.
class BlockSolverObject : public BlockSolverFixture {
  protected:
    // Returns only the creation result. The record itself lands in bs, which stays null on
    // failure.
    int make(test_problem& p, const zun_block_solver_kind_ops_t* ops = &fake_scripted_ops) {
        return create(p, p.callbacks(), ops);
    }
};

TEST_F(BlockSolverObject, EveryKindWithoutBuiltSolverIsRefusedWithOneError) {
    test_problem p(1);
    for (int kind : {0, 1, 2, 3, 4, 5, -1}) {
        // Each refusal is compared with a list of exactly one line, so lines from the previous
        // kind must go first.
        capture.clear();
        options.solver = static_cast<zun_block_solver_kind_t>(kind);
        // A kind with an ops table would be created instead of refused, so the test adapts to
        // whichever kinds this runtime was built with.
        if (zun_block_solver_kind_ops(kind) != nullptr) continue; /* built into this runtime */
        EXPECT_EQ(
            zun_new_block_solver(&bs, &capture.cb, capture.log, p.callbacks(), 1, &options, &p), 1);
        EXPECT_EQ(bs, nullptr);
        EXPECT_EQ(capture.texts(),
                  std::vector<std::string>{
                      "<UnsupportedBlockSolver category=\"error\">Block solver kind " +
                      vi("solver", kind) + " requested for " + vs("block", "blk") +
                      " is not available in this runtime.</UnsupportedBlockSolver>"});
    }
}

TEST_F(BlockSolverObject, OpsWithoutRequiredOperationOrResidualAreRefused) {
    test_problem p(2);
    // The constructor and the delete operation are present, so the refusal must come from an entry
    // left null.
    const zun_block_solver_kind_ops_t no_solve = {"broken", fake_scripted_ops.create, nullptr,
                                                  fake_scripted_ops.delete_solver, nullptr};
    EXPECT_EQ(make(p, &no_solve), 1);
    zun_block_solver_callbacks_t cb = p.callbacks();
    // The ops table is complete this time, so the null F alone must cause the refusal.
    cb.F = nullptr;
    EXPECT_EQ(zun_new_block_solver_with_ops(&bs, &capture.cb, capture.log, cb, 2, &options, &p,
                                            &fake_scripted_ops),
              1);
    EXPECT_EQ(bs, nullptr);
    // Both refusals happen before the kind's constructor runs, so there is nothing to undo.
    EXPECT_EQ(fake_kind().created, 0);
    const std::string refusal = "<UnsupportedBlockSolver category=\"error\">Block solver for " +
                                vs("block", "blk") +
                                " is incomplete: a required operation or the residual function is "
                                "missing.</UnsupportedBlockSolver>";
    // Either cause gives the same text, hence the same line twice. The message does not tell which
    // part was missing.
    EXPECT_EQ(capture.texts(), (std::vector<std::string>{refusal, refusal}));
}

TEST_F(BlockSolverObject, FailedKindConstructorIsUndoneAndReported) {
    test_problem p(2);
    fake_kind().create_result = 1;
    EXPECT_EQ(make(p), 1);
    EXPECT_EQ(bs, nullptr);
    EXPECT_EQ(fake_kind().created, 1);
    // The kind's delete operation runs even though its constructor failed, so a kind must cope
    // with deleting a partly built solver.
    EXPECT_EQ(fake_kind().deleted, 1);
    EXPECT_EQ(capture.texts(), std::vector<std::string>{
                                   "<MemoryAllocationFailed category=\"error\">Could not "
                                   "allocate memory for block solver</MemoryAllocationFailed>"});
}

TEST_F(BlockSolverObject, CreationFillsTheRecord) {
    test_problem p(3);
    options.jacobian_variability = ZUN_PARAMETER_VARIABILITY;
    ASSERT_EQ(make(p), 0);
    ASSERT_NE(bs, nullptr);
    EXPECT_EQ(bs->n, 3);
    EXPECT_EQ(bs->n_sr, 0);
    EXPECT_STREQ(bs->label, "blk");
    // A new record starts out as uninitialised and at an event. The first successful solve clears
    // init, as the empty block test shows.
    EXPECT_EQ(bs->init, 1);
    EXPECT_EQ(bs->at_event, 1);
    EXPECT_EQ(bs->scale_update_time, -1.0);
    EXPECT_EQ(bs->jacobian_variability, ZUN_PARAMETER_VARIABILITY);
    EXPECT_EQ(bs->kind_ops, &fake_scripted_ops);
    ASSERT_NE(bs->J, nullptr);
    ASSERT_NE(bs->J_scale, nullptr);
    EXPECT_EQ(bs->J->M, 3);
    EXPECT_EQ(bs->J->N, 3);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) EXPECT_EQ(SUNDLS_DENSE_ELEM(bs->J, i, j), 0.0);
    EXPECT_EQ(N_VGetLength_Serial(bs->f_scale), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zun_solver_get_f_scales(bs)[i], 1.0);
        EXPECT_EQ(bs->residual_nominal[i], 1.0);
        EXPECT_EQ(bs->residual_heuristic_nominal[i], 1.0);
    }
    EXPECT_EQ(fake_kind().created, 1);
    EXPECT_NE(bs->solver, nullptr);
    /* The default discrete callbacks. */
    int changed = 7;
    // The 7 stored beforehand proves that the default callback writes 0 itself rather than leaving
    // the flag untouched.
    EXPECT_EQ(bs->update_discrete_variables(&p, &changed), zun_block_solver_status_success);
    EXPECT_EQ(changed, 0);
    // This default of 1 is what lets the save and restore behaviour be enabled by the option
    // alone.
    EXPECT_EQ(bs->restore_solver_state_mode(&p), 1);
    // Unlike the two callbacks above, these get no default and stay null in the record, so they
    // need a null test before any call.
    EXPECT_EQ(bs->dF, nullptr);
    EXPECT_EQ(bs->check_discrete_variables_change, nullptr);
    zun_delete_block_solver(&bs);
    EXPECT_EQ(bs, nullptr);
    EXPECT_EQ(fake_kind().deleted, 1);
}

TEST_F(BlockSolverObject, EmptyBlockHasNoMatricesAndSolvesOnce) {
    test_problem p(0);
    ASSERT_EQ(make(p), 0);
    EXPECT_EQ(bs->J, nullptr);
    EXPECT_EQ(bs->J_scale, nullptr);
    /* At the initial point the (empty) start values are written back and the method
     * runs. */
    EXPECT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
    // One write-back is counted even though it carries no values.
    EXPECT_EQ(p.stored.size(), 1u);
    EXPECT_EQ(fake_kind().solves, 1);
    EXPECT_EQ(bs->nb_calls, 1);
    EXPECT_EQ(bs->init, 0);
}

TEST_F(BlockSolverObject, DeletingNullDoesNothing) {
    zun_block_solver_t* none = nullptr;
    zun_delete_block_solver(&none);
    EXPECT_EQ(none, nullptr);
}

TEST_F(BlockSolverObject, RecordWithOverwrittenCanaryIsReportedAndNotFreed) {
    test_problem p(1);
    ASSERT_EQ(make(p), 0);
    // Deletion nulls bs even when it refuses to free, so this second pointer is the only way back
    // to the record.
    zun_block_solver_t* record = bs;
    const double canary = record->canari;
    record->canari = 0.5;
    zun_delete_block_solver(&bs, capture.log);
    EXPECT_EQ(bs, nullptr);
    // The kind's solver is reached through the record that just failed its check, so the kind's
    // delete operation must not run.
    EXPECT_EQ(fake_kind().deleted, 0);
    // The log line is XML, so the arrow in the condition appears with its greater-than sign
    // escaped.
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{
                  "<AssertionError category=\"error\">" +
                  vs("msg", "\"block_solver-&gt;canari == zun_block_solver_canari\"") + " in " +
                  vs("source", "\"zun/zun_block_solver\"") + "</AssertionError>"});
    record->canari = canary; /* the record is intact: free it for real */
    bs = record;
}

/* A zero-filled record is no block solver: its canary is wrong and its log pointer is
 * null. Deletion reports it through the caller's log, or on stderr without one, and
 * reads nothing else of it. */
TEST_F(BlockSolverObject, ZeroFilledRecordIsReportedWithoutReadingItsFields) {
    zun_block_solver_t* zeros =
        static_cast<zun_block_solver_t*>(std::calloc(1, sizeof(zun_block_solver_t)));
    ASSERT_NE(zeros, nullptr);
    // Deletion nulls the pointer it is given. Passing a copy keeps the address in zeros for the
    // second call and the final free.
    zun_block_solver_t* ptr = zeros;
    zun_delete_block_solver(&ptr, capture.log);
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(capture.texts(),
              std::vector<std::string>{
                  "<AssertionError category=\"error\">" +
                  vs("msg", "\"block_solver-&gt;canari == zun_block_solver_canari\"") + " in " +
                  vs("source", "\"zun/zun_block_solver\"") + "</AssertionError>"});
    ptr = zeros;
    ::testing::internal::CaptureStderr();
    zun_delete_block_solver(&ptr);
    // The stderr form is plain text: no tags, no escaping, and a closing newline.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "AssertionError: block_solver->canari == zun_block_solver_canari in "
              "zun/zun_block_solver\n");
    EXPECT_EQ(ptr, nullptr);
    EXPECT_EQ(fake_kind().deleted, 0);
    // Both deletions left the memory allocated, so it is still the test's to free.
    std::free(zeros);
}

TEST_F(BlockSolverObject, CompletedStepReachesTheKindOnlyWhenItHasAHook) {
    test_problem p(1);
    ASSERT_EQ(make(p), 0);
    EXPECT_EQ(zun_block_solver_completed_integrator_step(bs), 0);
    EXPECT_EQ(fake_kind().steps, 1);
    // A null hook counts as success: the call still returns 0 and the step count stays at 1.
    bs->completed_integrator_step = nullptr;
    EXPECT_EQ(zun_block_solver_completed_integrator_step(bs), 0);
    EXPECT_EQ(fake_kind().steps, 1);
}

TEST_F(BlockSolverObject, ProfilingClockOnlyWhenAskedFor) {
    test_problem p(1);
    ASSERT_EQ(make(p), 0);
    EXPECT_EQ(zun_block_solver_start_clock(bs), 0);
    EXPECT_EQ(zun_block_solver_elapsed_time(bs, 0), 0.0);
    // With profiling off the start value is ignored, so even an arbitrary one gives 0.
    EXPECT_EQ(zun_block_solver_elapsed_time(bs, 123456), 0.0);
    // Takes effect on a solver that already exists, because the caller's options are read at the
    // call and not copied at creation. They must therefore outlive the solver.
    options.block_profiling = 1;
    const clock_t start = zun_block_solver_start_clock(bs);
    double burn = 0.0;
    for (int i = 0; i < 2000000; ++i) burn += std::sqrt(static_cast<double>(i));
    // Using the sum keeps the compiler from dropping the loop that spends the time.
    EXPECT_GT(burn, 0.0);
    const double elapsed = zun_block_solver_elapsed_time(bs, start);
    // Zero is accepted because the clock may be too coarse to advance during the loop.
    EXPECT_GE(elapsed, 0.0);
    EXPECT_LT(elapsed, 60.0); /* seconds, not clock ticks */
}

TEST_F(BlockSolverObject, IterateComparisonIsRelativeAndNominalBased) {
    test_problem p(1);
    ASSERT_EQ(make(p), 0);
    // With a nominal of 1 the rows fit a bound of 1e-6 * (|value| + nominal): 2e-6 around 1 and
    // -1, and 1e-6 at 0, where a purely relative bound would vanish.
    bs->nominal[0] = 1.0;
    struct row {
        double pre, post;
        int equal;
    };
    /* 1.000002 itself lies a rounding above the bound 2e-6 in doubles. */
    const row rows[] = {{1.0, 1.0000019, 1}, {1.0, 1.0000021, 0}, {-1.0, -1.0000019, 1},
                        {0.0, 1e-6, 1},      {0.0, 1.1e-6, 0},    {1.0, NAN, 0}};
    // The NAN row must come out as different, so an invalid iterate never passes for an unchanged
    // one.
    for (const row& c : rows) {
        EXPECT_EQ(zun_block_solver_compare_iter_vars(bs, &c.pre, &c.post), c.equal)
            << c.pre << " " << c.post;
    }
}

TEST_F(BlockSolverObject, SaveRestoreBehaviourNeedsTheOptionAndTheCallback) {
    test_problem p(1);
    ASSERT_EQ(make(p), 0);
    // The default callback already agrees by returning 1, so this 0 comes from the option being
    // off.
    EXPECT_EQ(zun_block_solver_use_save_restore_state_behaviour(bs), 0);
    options.start_from_last_integrator_step = 1;
    EXPECT_EQ(zun_block_solver_use_save_restore_state_behaviour(bs), 1);
    // A lambda without captures converts to the plain function pointer the record holds. With the
    // option still on, its 0 alone turns the behaviour off.
    bs->restore_solver_state_mode = [](void*) { return 0; };
    EXPECT_EQ(zun_block_solver_use_save_restore_state_behaviour(bs), 0);
}

}  // namespace
