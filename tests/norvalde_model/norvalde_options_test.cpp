/* Runtime options of a Norvalde instance: the generated option table, the lookup by
 * name, the values after instantiation, and the copy of every option parameter
 * into the option record with the mapping of out-of-range enumeration values. */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "runtime_instance.h"
#include "zun_get_set.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

// Checks option handling from the name table to the filled option record. A parameter is set
// through the zun_set calls, zun_update_runtime_options copies it into inst.zun->options, and the
// tests read the result there. The fixture builds a runtime_instance of its own for each test, so
// an option changed in one does not reach the next. SetUp fails fatally when that instance was not
// built, which keeps the test body from running: bs() and opt() dereference inst.zun unchecked.
// Both return references into the live record, so they show the state after the latest update.
class norvalde_options : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(inst.built); }
    const zun_block_solver_options_t& bs() const { return inst.zun->options.block_solver_options; }
    const zun_options_t& opt() const { return inst.zun->options; }

    runtime_instance inst;
};

// A plain TEST without the fixture, since table and lookup are global and need no instance.
TEST(norvalde_option_table, sorted_and_found_by_name) {
    // An option added to or dropped from the table fails here and ends the test before the loops
    // use the length as their bound.
    ASSERT_EQ(fmi_runtime_options_map_length, 39);
    // Strictly less, so this rules out duplicate names as well as wrong order. The order is
    // strcmp's byte order, in which an underscore sorts after upper case and before lower case
    // letters.
    for (int i = 1; i < fmi_runtime_options_map_length; ++i) {
        EXPECT_LT(
            std::strcmp(fmi_runtime_options_map_names[i - 1], fmi_runtime_options_map_names[i]), 0)
            << fmi_runtime_options_map_names[i];
    }
    for (int i = 0; i < fmi_runtime_options_map_length; ++i) {
        // The lookup yields the index held in the option's value reference, not the row number i.
        // Names and references are parallel arrays: reordering one without the other makes a name
        // resolve to another option's parameter and fails here.
        const int index = get_option_index(fmi_runtime_options_map_names[i]);
        EXPECT_EQ(index, zun_get_index_from_value_ref(fmi_runtime_options_map_vrefs[i]))
            << fmi_runtime_options_map_names[i];
        // 0 is the answer for an unknown name, so an option whose index were 0 could not be told
        // from a miss.
        EXPECT_NE(index, 0);
    }
    // Three of these differ from "_log_level" by a missing last character, an extra one, or letter
    // case, so a lookup that matched prefixes or ignored case would fail. The others try an empty
    // name, a lone underscore and names with no option behind them.
    for (const char* absent : {"", "_", "_log_leve", "_log_level_", "_LOG_LEVEL", "zzz", "_a"})
        EXPECT_EQ(get_option_index(absent), 0) << absent;
    // A null name gets the same 0 as an unknown one instead of reaching a string comparison.
    EXPECT_EQ(get_option_index(nullptr), 0);
}

// Reads the record as building the instance left it, with no update called here. Doubles are
// compared exactly, so a default that is off in its last digit fails.
TEST_F(norvalde_options, values_after_instantiation) {
    // The record points at the log options inside the callbacks and holds no copy, so a write
    // through either side is seen by the other.
    EXPECT_EQ(opt().log_options, &inst.zun->zun_callbacks.log_options);
    EXPECT_EQ(opt().log_options->log_level, 3);
    EXPECT_EQ(opt().log_options->copy_log_to_file_flag, 0);
    EXPECT_EQ(bs().enforce_bounds_flag, 1);
    EXPECT_EQ(bs().jacobian_update_mode, zun_reuse_jacobian_update_mode);
    EXPECT_EQ(bs().solver_exit_criterion_mode, zun_exit_criterion_hybrid);
    EXPECT_EQ(bs().max_iter, 100);
    EXPECT_EQ(bs().max_iter_no_jacobian, 10);
    EXPECT_EQ(bs().residual_equation_scaling_mode, zun_residual_scaling_auto);
    EXPECT_EQ(bs().iteration_variable_scaling_mode, zun_iter_var_scaling_nominal);
    // One digit shorter than the literal in defaults_before_any_copy, and a different double: this
    // one lies one step above 2^-26. The value after instantiation is therefore not the one
    // zun_init_runtime_options writes, and the two literals must not be merged.
    EXPECT_EQ(bs().jacobian_finite_difference_delta, 1.490116119384766e-08);
    EXPECT_EQ(bs().use_Brent_in_1d_flag, 1);
    EXPECT_EQ(bs().use_newton_for_brent, 1);
    EXPECT_EQ(bs().use_nominals_as_fallback_in_init, 1);
    EXPECT_EQ(bs().start_from_last_integrator_step, 1);
    EXPECT_EQ(bs().rescale_after_singular_jac_flag, 1);
    EXPECT_EQ(bs().rescale_each_step_flag, 0);
    EXPECT_EQ(bs().regularization_tolerance, -1.0);
    EXPECT_EQ(bs().min_tol, 1e-12);
    // These two follow the instance's own tolerances, so they are compared with its fields and not
    // with a literal.
    EXPECT_EQ(bs().res_tol, inst.zun->newton_tolerance);
    EXPECT_EQ(bs().events_epsilon, inst.zun->events_epsilon);
    EXPECT_EQ(opt().nle_solver_default_tol, 1e-10);
    EXPECT_EQ(opt().nle_solver_tol_factor, 0.0001);
    EXPECT_EQ(opt().events_default_tol, 1e-10);
    EXPECT_EQ(opt().time_events_default_tol, 2.220446049250313e-14);
    EXPECT_EQ(opt().events_tol_factor, 0.0001);
    EXPECT_EQ(opt().cs_solver, 0);
    EXPECT_EQ(opt().cs_rel_tol, 1e-6);
    EXPECT_EQ(opt().cs_step_size, 0.001);
    EXPECT_EQ(opt().cs_experimental_mode, 0);
}

// Looks at zun_init_runtime_options alone, on a record outside the instance, so that parameter
// values copied later cannot hide what it writes.
TEST_F(norvalde_options, defaults_before_any_copy) {
    zun_options_t fresh;
    // Fills the record with non-zero bytes first. A field the initialization skipped then holds
    // garbage, whereas in a zeroed record a skipped cs_solver would pass for the expected 0.
    std::memset(&fresh, 0xA5, sizeof fresh);
    zun_init_runtime_options(inst.zun, &fresh);
    EXPECT_EQ(fresh.log_options, &inst.zun->zun_callbacks.log_options);
    EXPECT_EQ(fresh.nle_solver_default_tol, 1e-10);
    EXPECT_EQ(fresh.nle_solver_tol_factor, 0.0001);
    EXPECT_EQ(fresh.events_default_tol, 1e-10);
    EXPECT_EQ(fresh.time_events_default_tol, 2.220446049250313e-14);
    EXPECT_EQ(fresh.events_tol_factor, 0.0001);
    EXPECT_EQ(fresh.cs_solver, 0);
    EXPECT_EQ(fresh.cs_rel_tol, 1e-6);
    EXPECT_EQ(fresh.cs_step_size, 0.001);
    EXPECT_EQ(fresh.cs_experimental_mode, 0);
    EXPECT_EQ(fresh.block_solver_options.jacobian_finite_difference_delta, 1.4901161193847656e-08);
    // 0 here but 1 in values_after_instantiation: the initial defaults and the values after
    // instantiation are different sets.
    EXPECT_EQ(fresh.block_solver_options.use_Brent_in_1d_flag, 0);
}

/* Every option parameter reaches its target when the options are copied; the
 * enumerations map values the solvers do not know to their default. */
TEST_F(norvalde_options, copy_of_every_option) {
    using field = std::function<double(const zun_options_t&)>;
    // The explicit return type keeps this a reference; a deduced one would copy the whole solver
    // record at each read.
    const auto b = [](const zun_options_t& o) -> const zun_block_solver_options_t& {
        return o.block_solver_options;
    };
    // One row sets parameter vr to value and expects target to read expected after the update.
    // target returns double so that flags, enumerations, integers and reals fit one table. Rows
    // share one instance and run in order, each leaving its parameter set for those after it.
    // Example for the mapping: reference 0x10000027 keeps 0 and 5, while -1 and 6 lie outside the
    // known modes and both come out as 1.
    struct copy_case {
        zun_value_reference vr;
        double value;
        field target;
        double expected;
    } cases[] = {
        {0x10000020, 6, [](const zun_options_t& o) { return o.log_options->log_level; }, 6},
        {0x2000002B, 0, [&](const zun_options_t& o) { return b(o).enforce_bounds_flag; }, 0},
        {0x20000034, 1,
         [&](const zun_options_t& o) { return b(o).use_jacobian_equilibration_flag; }, 1},
        {0x10000027, -1,
         [&](const zun_options_t& o) { return b(o).residual_equation_scaling_mode; }, 1},
        {0x10000027, 0, [&](const zun_options_t& o) { return b(o).residual_equation_scaling_mode; },
         0},
        {0x10000027, 5, [&](const zun_options_t& o) { return b(o).residual_equation_scaling_mode; },
         5},
        {0x10000027, 6, [&](const zun_options_t& o) { return b(o).residual_equation_scaling_mode; },
         1},
        {0x10000023, 0, [&](const zun_options_t& o) { return b(o).jacobian_update_mode; }, 0},
        {0x10000023, 1, [&](const zun_options_t& o) { return b(o).jacobian_update_mode; }, 1},
        {0x10000023, 7, [&](const zun_options_t& o) { return b(o).jacobian_update_mode; }, 2},
        {0x10000022, 9, [&](const zun_options_t& o) { return b(o).jacobian_calculation_mode; }, 9},
        {0x10000022, 10, [&](const zun_options_t& o) { return b(o).jacobian_calculation_mode; }, 0},
        {0x10000022, -3, [&](const zun_options_t& o) { return b(o).jacobian_calculation_mode; }, 0},
        {0x10000021, 1, [&](const zun_options_t& o) { return b(o).active_bounds_mode; }, 1},
        {0x10000021, 2, [&](const zun_options_t& o) { return b(o).active_bounds_mode; }, 0},
        {19, 1e-5, [&](const zun_options_t& o) { return b(o).min_residual_scaling_factor; }, 1e-5},
        {0x2000002F, 0,
         [&](const zun_options_t& o) { return b(o).use_nominals_as_fallback_in_init; }, 0},
        {0x2000002E, 0,
         [&](const zun_options_t& o) { return b(o).start_from_last_integrator_step; }, 0},
        {18, 1e8, [&](const zun_options_t& o) { return b(o).max_residual_scaling_factor; }, 1e8},
        {0x10000025, 55, [&](const zun_options_t& o) { return b(o).max_iter; }, 55},
        {0x10000026, 4, [&](const zun_options_t& o) { return b(o).max_iter_no_jacobian; }, 4},
        {0x1000001C, 6, [&](const zun_options_t& o) { return b(o).experimental_mode; }, 6},
        {0x1000001F, 0,
         [&](const zun_options_t& o) { return b(o).iteration_variable_scaling_mode; }, 0},
        {0x1000001F, 2,
         [&](const zun_options_t& o) { return b(o).iteration_variable_scaling_mode; }, 2},
        {0x1000001F, 3,
         [&](const zun_options_t& o) { return b(o).iteration_variable_scaling_mode; }, 1},
        {0x10000024, 7, [&](const zun_options_t& o) { return b(o).solver_exit_criterion_mode; }, 3},
        {0x10000024, 2, [&](const zun_options_t& o) { return b(o).solver_exit_criterion_mode; }, 2},
        {0x10000024, -1, [&](const zun_options_t& o) { return b(o).solver_exit_criterion_mode; },
         3},
        {0x20000031, 1, [&](const zun_options_t& o) { return b(o).rescale_each_step_flag; }, 1},
        {0x20000030, 0,
         [&](const zun_options_t& o) { return b(o).rescale_after_singular_jac_flag; }, 0},
        {0x20000033, 0, [&](const zun_options_t& o) { return b(o).use_Brent_in_1d_flag; }, 0},
        {0x20000035, 0, [&](const zun_options_t& o) { return b(o).use_newton_for_brent; }, 0},
        {17, 1e-9, [](const zun_options_t& o) { return o.nle_solver_default_tol; }, 1e-9},
        {0x2000002D, 1, [&](const zun_options_t& o) { return b(o).check_jac_cond_flag; }, 1},
        {0x2000002C, 1, [&](const zun_options_t& o) { return b(o).brent_ignore_error_flag; }, 1},
        {16, 1e-7, [&](const zun_options_t& o) { return b(o).jacobian_finite_difference_delta; },
         1e-7},
        {22, 3.5, [&](const zun_options_t& o) { return b(o).step_limit_factor; }, 3.5},
        {20, 1e-14, [&](const zun_options_t& o) { return b(o).min_tol; }, 1e-14},
        {21, 1e9, [&](const zun_options_t& o) { return b(o).regularization_tolerance; }, 1e9},
        {23, 0.01, [](const zun_options_t& o) { return o.nle_solver_tol_factor; }, 0.01},
        {14, 1e-8, [](const zun_options_t& o) { return o.events_default_tol; }, 1e-8},
        {24, 1e-12, [](const zun_options_t& o) { return o.time_events_default_tol; }, 1e-12},
        {15, 0.5, [](const zun_options_t& o) { return o.events_tol_factor; }, 0.5},
        {0x20000029, 1, [&](const zun_options_t& o) { return b(o).block_jacobian_check; }, 1},
        {11, 1e-3, [&](const zun_options_t& o) { return b(o).block_jacobian_check_tol; }, 1e-3},
        {0x2000002A, 1, [&](const zun_options_t& o) { return b(o).block_profiling; }, 1},
        {0x1000001E, 1, [](const zun_options_t& o) { return o.cs_solver; }, 1},
        {12, 1e-4, [](const zun_options_t& o) { return o.cs_rel_tol; }, 1e-4},
        {13, 0.25, [](const zun_options_t& o) { return o.cs_step_size; }, 0.25},
        {0x1000001D, 2, [](const zun_options_t& o) { return o.cs_experimental_mode; }, 2},
        /* Integer targets truncate toward zero. */
        {0x10000025, 12.9, [&](const zun_options_t& o) { return b(o).max_iter; }, 12},
        {0x10000025, -12.9, [&](const zun_options_t& o) { return b(o).max_iter; }, -12},
    };
    for (const copy_case& c : cases) {
        // The rows share the same assertion lines, so without this trace a failure would not tell
        // which row it belongs to.
        SCOPED_TRACE(testing::Message() << "reference " << c.vr << " value " << c.value);
        // Read before the parameter is set, and again between setting and updating, to show that
        // only the update moves a value into the record.
        const double before = c.target(opt());
        int result;
        switch (zun_get_type_from_value_ref(c.vr)) {
            case ZUN_INTEGER: {
                // The cast drops the fraction, and the comparison then picks the setter. 55 equals
                // its cast and goes through zun_set_integer. 12.9 becomes 12, differs, and is sent
                // unrounded through zun_set_real to the same integer reference, so the truncation
                // under test happens in the runtime and not in this cast. -12.9 must give -12,
                // where rounding down would give -13.
                const zun_int_t v = static_cast<zun_int_t>(c.value);
                result = c.value == v ? zun_set_integer(inst.zun, &c.vr, 1, &v)
                                      : zun_set_real(inst.zun, &c.vr, 1, &c.value);
                break;
            }
            case ZUN_BOOLEAN: {
                const zun_boolean v = static_cast<zun_boolean>(c.value);
                result = zun_set_boolean(inst.zun, &c.vr, 1, &v);
                break;
            }
            default:
                result = zun_set_real(inst.zun, &c.vr, 1, &c.value);
        }
        // Fatal, because after a refused set the comparisons below would judge an old value. It
        // also ends the remaining rows.
        ASSERT_EQ(result, 0);
        EXPECT_EQ(c.target(opt()), before);  // a parameter alone changes no option
        zun_update_runtime_options(inst.zun);
        EXPECT_EQ(c.target(opt()), c.expected);
    }
}

// The tolerances are written straight into the instance, not through a parameter, so the update
// has to read them again. The two values differ, so swapped targets would fail as well.
TEST_F(norvalde_options, copy_ends_with_the_current_tolerances) {
    inst.zun->newton_tolerance = 1e-7;
    inst.zun->events_epsilon = 3e-9;
    zun_update_runtime_options(inst.zun);
    EXPECT_EQ(bs().res_tol, 1e-7);
    EXPECT_EQ(bs().events_epsilon, 3e-9);
}

// Covers reference 0x20000032, which has no row in copy_of_every_option because its target has to
// be put back to 0 before the instance is torn down.
TEST_F(norvalde_options, log_file_flag_and_logging_switch) {
    const zun_value_reference vr = 0x20000032;
    const zun_boolean on = 1;
    ASSERT_EQ(zun_set_boolean(inst.zun, &vr, 1, &on), 0);
    // Cleared before the update, so an update that also wrote this switch to on would show in the
    // check below.
    inst.zun->zun_callbacks.log_options.logging_on_flag = 0;
    zun_update_runtime_options(inst.zun);
    EXPECT_EQ(inst.zun->zun_callbacks.log_options.copy_log_to_file_flag, 1);
    EXPECT_EQ(inst.zun->zun_callbacks.log_options.logging_on_flag, 0);  // not an option
    inst.zun->zun_callbacks.log_options.copy_log_to_file_flag = 0;      // no file from this test
}

}  // namespace
