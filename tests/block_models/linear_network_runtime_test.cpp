/* LinearNetwork on the runtime directly: a block function whose checked division by
 * zero fails the dense solve leaves the trap depth and the log's node stack where they
 * were, at the most verbose log level, and the next evaluation solves again. */
#include <gtest/gtest.h>

#include "LinearNetwork_model.h"
#include "runtime_instance.h"
#include "zun_log.h"
#include "zun_model.h"

namespace {

TEST(LinearNetworkRuntime, FailedBlockLeavesTrapsAndLogAsTheyWere) {
    runtime_instance instance;
    ASSERT_TRUE(instance.built);
    zun_t* zun = instance.zun;
    zun->zun_callbacks.log_options.log_level = 6;
    _globals->faults_left = 1;
    _fault_time_9 = 0.0;
    const int depth = zun->current_try_depth, log_top = zun->log->topindex;
    EXPECT_NE(zun_ode_derivatives(zun), 0);
    EXPECT_EQ(zun->current_try_depth, depth);
    EXPECT_EQ(zun->log->topindex, log_top);
    EXPECT_EQ(_globals->faults_left, 0);
    ASSERT_EQ(zun_ode_derivatives(zun), 0);
    EXPECT_EQ(zun->current_try_depth, depth);
    EXPECT_EQ(zun->log->topindex, log_top);
    /* vC = 0: va = V0*(G11*g1 + g5*g2)/det of the bridge's conductance matrix. */
    const double g1 = 1.0 / 100, g2 = 1.0 / 200, g3 = 1.0 / 300, g4 = 1.0 / 400, g5 = 1.0 / 500,
                 g6 = 1.0 / 50;
    const double G00 = g1 + g3 + g5 + g6, G11 = g2 + g4 + g5;
    EXPECT_NEAR(_va_14, 10.0 * (G11 * g1 + g5 * g2) / (G00 * G11 - g5 * g5), 1e-12);
    EXPECT_NEAR(_va_t_16, _va_14, 1e-12);
}

}  // namespace
