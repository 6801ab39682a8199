/* Runtime options on a stand-in model whose option table names only three
 * options: those are copied from their parameters, every other option keeps its
 * default, and names outside the table are not found. Also the defaults of the
 * block-solver options record, field by field. */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fake_model.h"
#include "runtime_instance.h"
#include "zun_me.h"

namespace {

/* Every field of the block-solver options gets its default, whatever the record
 * held before. */
TEST(block_solver_options, defaults_of_every_field) {
    zun_block_solver_options_t o;
    // Nearly half of the expected defaults are 0, so a zero-filled record would hide a field that
    // the initialiser skipped. The 0xA5 pattern makes such a field compare as garbage instead.
    std::memset(&o, 0xA5, sizeof o);
    zun_block_solver_init_default_options(&o);
    EXPECT_EQ(o.res_tol, 1e-6);
    EXPECT_EQ(o.min_tol, 1e-12);
    EXPECT_EQ(o.step_limit_factor, 10.0);
    EXPECT_EQ(o.regularization_tolerance, -1.0);
    EXPECT_EQ(o.max_iter, 100);
    EXPECT_EQ(o.max_iter_no_jacobian, 10);
    EXPECT_EQ(o.solver_exit_criterion_mode, zun_exit_criterion_hybrid);
    EXPECT_EQ(o.enforce_bounds_flag, 1);
    EXPECT_EQ(o.use_jacobian_equilibration_flag, 0);
    EXPECT_EQ(o.use_Brent_in_1d_flag, 0);
    EXPECT_EQ(o.block_jacobian_check, 0);
    EXPECT_EQ(o.block_jacobian_check_tol, 1e-6);
    EXPECT_EQ(o.jacobian_update_mode, zun_reuse_jacobian_update_mode);
    EXPECT_EQ(o.jacobian_calculation_mode, zun_onesided_diffs_jacobian_calculation_mode);
    EXPECT_EQ(o.residual_equation_scaling_mode, zun_residual_scaling_auto);
    EXPECT_EQ(o.active_bounds_mode, zun_project_newton_step_active_bounds_mode);
    EXPECT_EQ(o.max_residual_scaling_factor, 1e10);
    EXPECT_EQ(o.min_residual_scaling_factor, 1e-10);
    EXPECT_EQ(o.iteration_variable_scaling_mode, zun_iter_var_scaling_nominal);
    EXPECT_EQ(o.rescale_each_step_flag, 0);
    EXPECT_EQ(o.rescale_after_singular_jac_flag, 0);
    EXPECT_EQ(o.check_jac_cond_flag, 0);
    EXPECT_EQ(o.brent_ignore_error_flag, 0);
    EXPECT_EQ(o.experimental_mode, 0);
    EXPECT_EQ(o.events_epsilon, 1e-10);
    EXPECT_EQ(o.time_events_epsilon, 2.220446049250313e-14);
    EXPECT_EQ(o.use_newton_for_brent, 0);
    EXPECT_EQ(o.active_bounds_threshold, 0.0);
    EXPECT_EQ(o.use_nominals_as_fallback_in_init, 0);
    EXPECT_EQ(o.start_from_last_integrator_step, 0);
    EXPECT_EQ(o.jacobian_finite_difference_delta, 1.4901161193847656e-08);
    EXPECT_EQ(o.block_profiling, 0);
    EXPECT_EQ(o.solver, ZUN_KINSOL_SOLVER);
    EXPECT_EQ(o.jacobian_variability, ZUN_CONTINUOUS_VARIABILITY);
    // The default label is an empty string rather than a null pointer. The ASSERT ends the test on
    // null before the text is compared.
    ASSERT_NE(o.label, nullptr);
    EXPECT_STREQ(o.label, "");
}

TEST(runtime_options, options_absent_from_the_table_keep_their_defaults) {
    fake_model_reset();
    auto inst = std::make_unique<runtime_instance>();
    ASSERT_TRUE(inst->built);
    // These three indexes are the z slots written below: a name found in the table gives its
    // position in z. The result for a name outside the table is 0, so 0 has to be read as "no such
    // option" and not as a slot.
    EXPECT_EQ(get_option_index("_events_default_tol"), 14);
    EXPECT_EQ(get_option_index("_log_level"), 32);
    EXPECT_EQ(get_option_index("_time_events_default_tol"), 24);
    EXPECT_EQ(get_option_index("_nle_solver_max_iter"), 0);
    EXPECT_EQ(get_option_index("_events_tol_factor"), 0);

    // Writing z alone does not change the options. They pick up these values when
    // zun_update_runtime_options runs, so all slots have to be set before that call.
    inst->z(14) = 1e-7;
    inst->z(24) = 1e-13;
    inst->z(32) = 4;
    // If the update read a fixed slot instead of looking the name up, 55 would turn up in
    // b.max_iter and the comparison with d.max_iter below would fail.
    inst->z(37) = 55;  // where Norvalde keeps _nle_solver_max_iter: not an option here
    zun_update_runtime_options(inst->zun);

    // A second record, filled by the initialiser after the update, supplies the expected values.
    // The test therefore follows a changed default without being edited, while the block-solver
    // test above pins the actual numbers.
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
    // Like o, b refers into the instance's own options, so both are valid only until inst.reset()
    // below.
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
    // These two do not come from the default record: after an update they have to agree with the
    // tolerances the instance itself holds.
    EXPECT_EQ(b.res_tol, inst->zun->newton_tolerance);
    EXPECT_EQ(b.events_epsilon, inst->zun->events_epsilon);
    // The instance is destroyed first and the model reset afterwards, the reverse of the order at
    // the start, so no instance exists during either reset.
    inst.reset();
    fake_model_reset();
}

}  // namespace
