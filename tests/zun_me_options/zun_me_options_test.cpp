/* Runtime options on a stand-in model whose option table names only three
 * options: those are copied from their parameters, every other option keeps its
 * default, and names outside the table are not found. */
#include <gtest/gtest.h>

#include <memory>

#include "fake_model.h"
#include "runtime_instance.h"
#include "zun_me.h"

namespace {

TEST(runtime_options, options_absent_from_the_table_keep_their_defaults) {
    fake_model_reset();
    auto inst = std::make_unique<runtime_instance>();
    ASSERT_TRUE(inst->built);
    EXPECT_EQ(get_option_index("_events_default_tol"), 14);
    EXPECT_EQ(get_option_index("_log_level"), 32);
    EXPECT_EQ(get_option_index("_time_events_default_tol"), 24);
    EXPECT_EQ(get_option_index("_nle_solver_max_iter"), 0);
    EXPECT_EQ(get_option_index("_events_tol_factor"), 0);

    inst->z(14) = 1e-7;
    inst->z(24) = 1e-13;
    inst->z(32) = 4;
    inst->z(37) = 55;  // where Norvalde keeps _nle_solver_max_iter: not an option here
    zun_update_runtime_options(inst->zun);

    zun_options_t defaults;
    zun_init_runtime_options(inst->zun, &defaults);
    const zun_options_t& o = inst->zun->options;
    EXPECT_EQ(o.events_default_tol, 1e-7);
    EXPECT_EQ(o.time_events_default_tol, 1e-13);
    EXPECT_EQ(o.log_options->log_level, 4);
    EXPECT_EQ(o.events_tol_factor, defaults.events_tol_factor);
    EXPECT_EQ(o.nle_solver_default_tol, defaults.nle_solver_default_tol);
    EXPECT_EQ(o.nle_solver_tol_factor, defaults.nle_solver_tol_factor);
    EXPECT_EQ(o.cs_rel_tol, defaults.cs_rel_tol);
    EXPECT_EQ(o.cs_step_size, defaults.cs_step_size);
    EXPECT_EQ(o.log_options->copy_log_to_file_flag, 0);
    const zun_block_solver_options_t& b = o.block_solver_options;
    const zun_block_solver_options_t& d = defaults.block_solver_options;
    EXPECT_EQ(b.max_iter, d.max_iter);
    EXPECT_EQ(b.max_iter_no_jacobian, d.max_iter_no_jacobian);
    EXPECT_EQ(b.enforce_bounds_flag, d.enforce_bounds_flag);
    EXPECT_EQ(b.residual_equation_scaling_mode, d.residual_equation_scaling_mode);
    EXPECT_EQ(b.jacobian_update_mode, d.jacobian_update_mode);
    EXPECT_EQ(b.solver_exit_criterion_mode, d.solver_exit_criterion_mode);
    EXPECT_EQ(b.jacobian_finite_difference_delta, d.jacobian_finite_difference_delta);
    EXPECT_EQ(b.use_Brent_in_1d_flag, d.use_Brent_in_1d_flag);
    EXPECT_EQ(b.regularization_tolerance, d.regularization_tolerance);
    EXPECT_EQ(b.res_tol, inst->zun->newton_tolerance);
    EXPECT_EQ(b.events_epsilon, inst->zun->events_epsilon);
    inst.reset();
    fake_model_reset();
}

}  // namespace
