/* Traps: nesting and depth rules, unwinding from deep inside model code with every
 * destructor run, the error services, and the per-thread current instance. */
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core_instance.h"
#include "zun_global.h"

namespace {

using lines_t = std::vector<std::string>;

// Drives the runtime's error traps from both sides: model callbacks and direct calls that raise
// errors, and the wrappers that must turn those errors into return codes. A test installs a
// callback in the shared fake model or opens traps itself, lets an error happen, and then checks
// the result, the trap depth, the open flags and the exact log text. The services that take no
// instance argument work on the thread's current instance. The outermost trap sets that slot and
// clears it when it closes. A test that sets the slot by hand must clear it again, since the
// fixture checks this after each test.
class Trap : public ::testing::Test {
  protected:
    // Callbacks put into the shared fake model capture locals of a test by reference, so a
    // leftover one must not run in a later test.
    void SetUp() override { fake_model_reset(); }
    void TearDown() override {
        /* No test may leave an instance current on this thread. */
        EXPECT_EQ(zun_current_is_set(), 0);
    }
};

/* Counts destructor runs of objects held by the frames of model code. */
struct guard {
    // Keeps a reference, so the counter must outlive the guard. Copying is deleted because a copy
    // would be counted as a second destruction.
    explicit guard(int& counter) : counter(counter) {}
    ~guard() { ++counter; }
    guard(const guard&) = delete;
    guard& operator=(const guard&) = delete;
    int& counter;
};

/* Three nested helper frames, each holding an object with a destructor (a string
 * and a vector as well), before the innermost raises the error. */
int deep_helper(int level, int& destroyed, const std::function<void()>& raise) {
    // One guard per frame: starting at level 2, the frames for levels 2, 1 and 0 give a count of 3
    // once all have been left.
    guard g(destroyed);
    std::vector<double> scratch(64, 1.0);
    std::string name = "frame " + std::to_string(level);
    if (level == 0) {
        raise();
        return 7; /* reached only when the raise returns */
    }
    // The added term is 64 - 64 = 0, so the 7 from the innermost frame would come back unchanged,
    // while the result still depends on the vector held by this frame.
    return deep_helper(level - 1, destroyed, raise) + static_cast<int>(scratch.size() - 64);
}

struct raise_case {
    const char* name;
    // Gets the instance, though only the internal error case needs it; the assertion takes no
    // instance, and the other two throw plain C++ exceptions.
    std::function<void(zun_t*)> raise;
    std::string logged;
};

TEST_F(Trap, ErrorThrownDeepInsideModelCodeUnwindsToTheWrapper) {
    // The expected texts also pin down the quoting: a message with spaces is logged in quotation
    // marks, a single word such as x_positive is not.
    const raise_case cases[] = {
        {"assertion", [](zun_t*) { zun_assert_failed("x_positive", 0); },
         "<AssertionError category=\"warning\"><value name=\"msg\">x_positive</value>"
         "</AssertionError>"},
        {"internal error", [](zun_t* zun) { zun_internal_error(zun, "Delay index out of bounds"); },
         "<Error category=\"error\">Internal error <value name=\"msg\">\"Delay index out of "
         "bounds\"</value></Error>"},
        {"foreign exception", [](zun_t*) { throw std::runtime_error("vector_too_long"); },
         "<Error category=\"error\">Internal error <value name=\"msg\">vector_too_long</value>"
         "</Error>"},
        {"unknown exception", [](zun_t*) { throw 42; },
         "<Error category=\"error\">Internal error <value name=\"msg\">\"unknown "
         "exception\"</value></Error>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to reset the model itself.
        fake_model_reset();
        int destroyed = 0;
        int after_raise = 0;
        fake_model().ode_derivatives = [&](zun_t* zun) {
            const int r = deep_helper(2, destroyed, [&] { c.raise(zun); });
            // Counts only if the raise came back to the model code, which none of the four cases
            // may do.
            ++after_raise;
            return r;
        };
        core_instance inst(3);
        ASSERT_EQ(inst.built, 0);
        // The wrapper opens the trap around the callback and reports a caught exception as -1,
        // whatever its type.
        EXPECT_EQ(zun_ode_derivatives(inst.zun), -1);
        EXPECT_EQ(destroyed, 3);
        EXPECT_EQ(after_raise, 0);
        EXPECT_EQ(inst.zun->current_try_depth, 0);
        EXPECT_EQ(zun_current_is_set(), 0);
        for (const auto& f : inst.zun->try_location) EXPECT_EQ(f.open, 0);
        EXPECT_EQ(inst.texts(), lines_t{c.logged});
        /* The instance stays usable: the next evaluation opens a fresh trap. */
        fake_model().ode_derivatives = nullptr;
        EXPECT_EQ(zun_ode_derivatives(inst.zun), 0);
    }
}

TEST_F(Trap, FailureReturnedByTheModelIsPassedOn) {
    // 3 differs from both success (0) and a caught error (-1), so the check shows that the trap
    // hands the model's own code through unchanged.
    fake_model().ode_derivatives = [](zun_t*) { return 3; };
    core_instance inst;
    EXPECT_EQ(zun_generic_func(inst.zun, inst.zun->model->ode_derivatives), 3);
    EXPECT_EQ(inst.zun->current_try_depth, 0);
    EXPECT_TRUE(inst.texts().empty());
}

TEST_F(Trap, AssertionOutsideAnyTrapLogsBothNodesAndReturns) {
    core_instance inst(3);
    zun_set_current(inst.zun);
    ASSERT_EQ(inst.zun->current_try_depth, 0);
    // Level 0 logs the assertion and then tries to throw. With no trap open it logs a second node
    // and returns, so this one call accounts for the first two expected lines.
    zun_assert_failed("x_positive", 0);
    zun_assert_failed("y_small", 1);
    // Level 2 is neither an error nor a warning here and must leave no line in the log.
    zun_assert_failed("ignored", 2);
    zun_set_current(nullptr);
    const lines_t expected = {
        "<AssertionError category=\"warning\"><value name=\"msg\">x_positive</value>"
        "</AssertionError>",
        "<Error category=\"warning\"><value name=\"msg\">\"Could not throw an exception from "
        "Assert call\"</value></Error>",
        "<AssertionWarning category=\"warning\"><value name=\"msg\">y_small</value>"
        "</AssertionWarning>"};
    EXPECT_EQ(inst.texts(), expected);
    for (const auto& l : inst.lines) {
        if (l.text.rfind("<ZUNRuntime>", 0) != 0) {
            EXPECT_EQ(l.category, logWarning);
        }
    }
}

TEST_F(Trap, InternalErrorOutsideAnyTrapLogsTheFallback) {
    core_instance inst(3);
    zun_set_current(inst.zun);
    // Both nodes are logged as errors here, unlike the failed assertion, whose nodes carry the
    // warning category.
    zun_internal_error(inst.zun, "lost");
    zun_set_current(nullptr);
    const lines_t expected = {
        "<Error category=\"error\">Internal error <value name=\"msg\">lost</value></Error>",
        "<Error category=\"error\">Could not throw an exception after internal error</Error>"};
    EXPECT_EQ(inst.texts(), expected);
}

TEST_F(Trap, AssertionWarningInsideATrapContinues) {
    int after = 0;
    fake_model().ode_derivatives = [&](zun_t*) {
        zun_assert_failed("soft", 1);
        ++after;
        return 0;
    };
    core_instance inst(3);
    EXPECT_EQ(zun_ode_derivatives(inst.zun), 0);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(inst.texts(), lines_t{"<AssertionWarning category=\"warning\"><value "
                                    "name=\"msg\">soft</value></AssertionWarning>"});
}

TEST_F(Trap, ThrowWithoutTrapReturns) {
    // An exception leaving either call would fail the test, so reaching the end is the whole
    // check.
    zun_throw(); /* no current instance */
    core_instance inst;
    zun_set_current(inst.zun);
    zun_throw(); /* current instance without an open trap */
    zun_set_current(nullptr);
    SUCCEED();
}

TEST_F(Trap, PrepareAndFinalizeFollowTheDepthRules) {
    core_instance inst;
    zun_t* zun = inst.zun;
    // The return value is the index of the slot taken, which is the depth before the call. The
    // matching finalize must be given that same index.
    EXPECT_EQ(zun_prepare_try(zun), 0);
    EXPECT_EQ(zun_current_is_set(), 1);
    EXPECT_EQ(zun->current_try_depth, 1);
    EXPECT_EQ(zun_prepare_try(zun), 1);
    EXPECT_EQ(zun->current_try_depth, 2);
    EXPECT_EQ(zun->try_location[1].open, 1);
    zun_finalize_try(zun, 1);
    EXPECT_EQ(zun->current_try_depth, 1);
    EXPECT_EQ(zun->try_location[1].open, 0);
    EXPECT_EQ(zun->try_location[0].open, 1);
    // Closing an inner trap leaves the current instance set; only closing level 0 clears it.
    EXPECT_EQ(zun_current_is_set(), 1);
    zun_finalize_try(zun, 0);
    EXPECT_EQ(zun->current_try_depth, 0);
    EXPECT_EQ(zun_current_is_set(), 0);

    // Counted levels run from 0 to 9, so these values are one below the range, the first above it
    // and one further.
    for (int bad : {-1, 10, 11}) {
        SCOPED_TRACE(bad);
        ASSERT_EQ(zun_prepare_try(zun), 0);
        // Two traps are open so that the reset is seen to go from depth 2 straight to 0, not just
        // one level down.
        ASSERT_EQ(zun_prepare_try(zun), 1);
        ::testing::internal::CaptureStderr();
        zun_finalize_try(zun, bad);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "zun_finalize_try(): Unexpected try depth=" + std::to_string(bad) +
                      ", resetting to 0\n");
        EXPECT_EQ(zun->current_try_depth, 0);
        EXPECT_EQ(zun_current_is_set(), 0);
    }
}

TEST_F(Trap, CurrentSlotDiagnostics) {
    core_instance a;
    core_instance b;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(zun_get_current(), nullptr);
    zun_set_current(a.zun);
    // Replacing one instance by another takes effect but is reported. Setting an empty slot and
    // clearing a filled one stay silent, hence just two lines on stderr.
    zun_set_current(b.zun);
    EXPECT_EQ(zun_get_current(), b.zun);
    zun_set_current(nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zun_get_current(): current is NULL\nzun_set_current(): current is not NULL\n");
}

/* Opens traps recursively, one per level, recording the level each one got. The
 * innermost body (level 'count - 1') runs 'innermost'. */
int nest(zun_t* zun, int level, int count, std::vector<int>& results,
         const std::function<int()>& innermost) {
    return zun_try(zun, [&] {
        const int r =
            level + 1 < count ? nest(zun, level + 1, count, results, innermost) : innermost();
        // Runs only if the body gets this far, so a throw caught by this level's trap leaves the
        // entry at its initial value.
        results[static_cast<size_t>(level)] = r;
        return 100 + level;
    });
}

TEST_F(Trap, TenNestedTrapsAreCountedAndAThrowLandsInTheInnermost) {
    core_instance inst;
    zun_t* zun = inst.zun;
    // -7 is a value that no trap in this test returns, so it marks a body that never finished.
    std::vector<int> results(10, -7);
    int depth_inside = -1;
    const int r = nest(zun, 0, 10, results, [&] {
        depth_inside = zun->current_try_depth;
        zun_throw();
        return 0;
    });
    EXPECT_EQ(r, 100);
    EXPECT_EQ(depth_inside, 10);
    /* The innermost trap (level 9) caught the throw: its body never stored a result,
     * and its caller, level 8, received -1. */
    EXPECT_EQ(results[9], -7);
    EXPECT_EQ(results[8], -1);
    // Level i stores what the trap at level i + 1 returned, which is 100 + (i + 1); level 0, for
    // example, stores 101.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(results[static_cast<size_t>(i)], 101 + i);
    EXPECT_EQ(zun->current_try_depth, 0);
}

TEST_F(Trap, AnEleventhTrapIsNotCountedAndItsThrowLandsInTheTenth) {
    core_instance inst;
    zun_t* zun = inst.zun;
    std::vector<int> results(11, -7);
    int level_of_eleventh = -1;
    /* The eleventh trap, opened by hand inside the tenth. */
    const int r = nest(zun, 0, 10, results, [&] {
        return zun_try(zun, [&] {
            level_of_eleventh = zun->current_try_depth;
            // The uncounted trap still uses a slot of its own, index 10, just past the ten counted
            // ones.
            EXPECT_EQ(zun->try_location[10].open, 1);
            // The throw aims at depth - 1. The depth is still 10, so the target is level 9, and
            // the eleventh trap at index 10 lets it pass.
            zun_throw();
            return 5;
        });
    });
    EXPECT_EQ(r, 100);
    EXPECT_EQ(level_of_eleventh, 10); /* depth not raised beyond 10 */
    EXPECT_EQ(results[9], -7);        /* the tenth trap's body was left by the throw */
    EXPECT_EQ(results[8], -1);
    EXPECT_EQ(zun->current_try_depth, 0);

    /* Without a throw, closing the eleventh trap resets the depth with a diagnostic;
     * the outer traps still close normally. */
    ::testing::internal::CaptureStderr();
    int depth_after_eleventh = -1;
    int current_after_eleventh = -1;
    const int r2 = nest(zun, 0, 10, results, [&] {
        const int inner = zun_try(zun, [] { return 5; });
        depth_after_eleventh = zun->current_try_depth;
        current_after_eleventh = zun_current_is_set();
        return inner;
    });
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "zun_finalize_try(): Unexpected try depth=10, resetting to 0\n");
    EXPECT_EQ(r2, 100);
    EXPECT_EQ(results[9], 5);
    // The reset also empties the current slot, although ten outer traps are still open at this
    // point.
    EXPECT_EQ(depth_after_eleventh, 0);
    EXPECT_EQ(current_after_eleventh, 0);
    EXPECT_EQ(zun->current_try_depth, 0);
}

TEST_F(Trap, ThrowAimedAtAnOuterLevelPassesInnerTraps) {
    core_instance inst;
    zun_t* zun = inst.zun;
    int inner_result = -7;
    const int outer = zun_try(zun, [&] {
        inner_result = zun_try(zun, [&] {
            /* A throw aimed at level 0 (as zun_throw raises it while one trap is
             * counted) is not this trap's and must reach the outer one. */
            throw zun_trap_unwind{0};
            return 0;
        });
        return 9;
    });
    // Still the initial value: the exception passed through the assignment, so the inner trap
    // returned nothing.
    EXPECT_EQ(inner_result, -7);
    EXPECT_EQ(outer, -1);
    EXPECT_EQ(zun->current_try_depth, 0);
}

TEST_F(Trap, TwoThreadsKeepTheirOwnCurrentInstance) {
    core_instance a;
    core_instance b;
    std::atomic<int> inside{0};
    auto run = [&inside](zun_t* own, zun_t** seen_inside, zun_t** seen_after_throw, int* result) {
        *result = zun_try(own, [&] {
            // Each thread announces itself and then waits for the other. Without this the threads
            // could run one after the other, and a slot shared between them would go unnoticed.
            ++inside;
            while (inside.load() < 2) std::this_thread::yield(); /* both traps open */
            *seen_inside = zun_get_current();
            // The inner trap catches the assertion and returns -1, which the outer body then
            // returns normally; that is where the thread's result comes from.
            return zun_try(own, [&]() -> int {
                zun_assert_failed("thread_local_check", 0);
                return 0;
            });
        });
        *seen_after_throw = zun_current_is_set() ? zun_get_current() : nullptr;
    };
    zun_t* seen_a = nullptr;
    zun_t* seen_b = nullptr;
    // Starts as non-null so that the later null check proves the thread really stored its result.
    zun_t* after_a = a.zun;
    zun_t* after_b = b.zun;
    int result_a = 0;
    int result_b = 0;
    std::thread ta(run, a.zun, &seen_a, &after_a, &result_a);
    std::thread tb(run, b.zun, &seen_b, &after_b, &result_b);
    ta.join();
    tb.join();
    EXPECT_EQ(seen_a, a.zun);
    EXPECT_EQ(seen_b, b.zun);
    EXPECT_EQ(result_a, -1);
    EXPECT_EQ(result_b, -1);
    EXPECT_EQ(after_a, nullptr);
    EXPECT_EQ(after_b, nullptr);
    EXPECT_EQ(a.zun->current_try_depth, 0);
    EXPECT_EQ(b.zun->current_try_depth, 0);
    /* Each assertion went to its own instance's log. */
    const lines_t expected = {
        "<AssertionError category=\"warning\"><value "
        "name=\"msg\">thread_local_check</value></AssertionError>"};
    EXPECT_EQ(a.texts(), expected);
    EXPECT_EQ(b.texts(), expected);
}

TEST_F(Trap, ServicesForGeneratedCode) {
    core_instance inst(4);
    zun_t* zun = inst.zun;
    zun_flag_termination(zun, "stop_requested");
    EXPECT_EQ(zun->model_terminate, 1);
    zun_set_current(zun);
    // A first argument of 1 marks the line as a warning, while 0 logs it without a category. The
    // <v:%s> part becomes a value node named v.
    zun_global_log(1, "Custom", "value <v:%s>", "w1");
    zun_global_log(0, "Custom", "value <v:%s>", "i1");
    auto* p = static_cast<unsigned char*>(zun_global_calloc(4, 8));
    ASSERT_NE(p, nullptr);
    // 4 elements of 8 bytes make 32 bytes, and all of them must be zero.
    for (int i = 0; i < 32; ++i) EXPECT_EQ(p[i], 0);
    // The product of count and size does not fit in size_t, so the call must return null rather
    // than a block of the wrapped, smaller size.
    EXPECT_EQ(zun_global_calloc(SIZE_MAX / 2, 4), nullptr);
    zun_set_current(nullptr);
    const lines_t expected = {
        "<SimulationTerminated category=\"warning\"><value name=\"msg\">stop_requested</value>"
        "</SimulationTerminated>",
        "<Custom category=\"warning\">value <value name=\"v\">w1</value></Custom>",
        "<Custom>value <value name=\"v\">i1</value></Custom>"};
    EXPECT_EQ(inst.texts(), expected);
    EXPECT_EQ(zun_in_stream_eps(), 1e-8);
}

}  // namespace
