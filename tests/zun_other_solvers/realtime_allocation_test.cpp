/* The real-time kind allocates nothing while it solves, also at log levels above 3
 * where every Jacobian evaluation also computes the matrix norm and the condition
 * estimate for the progress rows. Global operator new is replaced in this executable
 * to count the allocations of a solve (the reason it is an executable of its own); the
 * block function and the log callbacks allocate nothing themselves. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <new>

#include "zun_block_solver.h"
#include "zun_log.h"

namespace {

long allocations = 0;

}  // namespace

void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

/* x0^2 + x1^2 = 4, x0 = x1, root (sqrt 2, sqrt 2); the model holds x. */
struct circle_block {
    double x[2] = {1.0, 3.0};
    static int F(void* data, zun_real_t* x, zun_real_t* res, int mode) {
        auto* b = static_cast<circle_block*>(data);
        switch (mode) {
            case ZUN_BLOCK_READ_IVS:
                x[0] = b->x[0];
                x[1] = b->x[1];
                return 0;
            case ZUN_BLOCK_STORE_IVS:
                b->x[0] = x[0];
                b->x[1] = x[1];
                return 0;
            case ZUN_BLOCK_RESIDUALS:
                b->x[0] = x[0];
                b->x[1] = x[1];
                res[0] = x[0] * x[0] + x[1] * x[1] - 4.0;
                res[1] = x[0] - x[1];
                return 0;
            case ZUN_BLOCK_START_VALUES:
                x[0] = 1.0;
                x[1] = 3.0;
                return 0;
            case ZUN_BLOCK_START_SET_FLAGS:
                x[0] = x[1] = 1.0;
                return 0;
            default:
                return 0;
        }
    }
};

/* Logging on at level 4, nothing emitted: the solver computes what level 4 asks for,
 * and the log itself has nothing to format. */
int nothing_emitted(zun_callbacks_t*, zun_log_category_t) { return 0; }
void no_emit(zun_callbacks_t*, zun_log_category_t, zun_log_category_t, const char*) {}

TEST(RealtimeSolverAllocation, SolvesAboveLogLevelThreeAllocateNothing) {
    for (int level : {3, 4, 6}) {
        zun_callbacks_t cb{};
        cb.log_options.logging_on_flag = 1;
        cb.log_options.log_level = level;
        cb.emit_log = no_emit;
        cb.is_log_category_emitted = nothing_emitted;
        cb.model_name = "alloc";
        cb.instance_name = "inst";
        zun_log_t* log = zun_log_init(&cb);
        zun_block_solver_options_t options;
        zun_block_solver_init_default_options(&options);
        options.solver = ZUN_REALTIME_SOLVER;
        char label[] = "circle";
        options.label = label;
        circle_block block;
        zun_block_solver_callbacks_t callbacks = zun_block_solver_default_callbacks();
        callbacks.F = circle_block::F;
        zun_block_solver_t* bs = nullptr;
        ASSERT_EQ(zun_new_block_solver(&bs, &cb, log, callbacks, 2, &options, &block), 0);
        /* The first solve fetches the block's description (the driver's own work). */
        ASSERT_EQ(zun_block_solver_solve(bs, 0.0, 0, 1), 0);
        block.x[0] = 1.2;
        block.x[1] = 1.7;
        const long before = allocations;
        const int rc = zun_block_solver_solve(bs, 1.0, 0, 0);
        const long during = allocations - before;
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(during, 0) << "log level " << level;
        EXPECT_NEAR(block.x[0], std::sqrt(2.0), 1e-6);
        EXPECT_NEAR(block.x[1], std::sqrt(2.0), 1e-6);
        zun_delete_block_solver(&bs);
        zun_log_delete(log);
    }
}

}  // namespace
