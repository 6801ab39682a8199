/* Variable access on a real Norvalde instance: start values, change detection and
 * dirty flags, refusal of constants, structural parameters and writes after
 * termination, lazy evaluation, and the refusal of references the model does not
 * define. Log lines are asserted as the importer receives them. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "runtime_instance.h"
#include "zun_get_set.h"

namespace {

using lines_t = std::vector<std::string>;

class norvalde_access : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inst.built);
        /* The dependent start values (Td, Tu[i]) are computed by the first read. */
        zun_value_reference vr = 61;
        zun_real_t td = 0.0;
        ASSERT_EQ(zun_get_real(inst.zun, &vr, 1, &td), 0);
        ASSERT_EQ(td, 343.15);
        inst.clear_log();
    }

    zun_real_t get_real(zun_value_reference vr) {
        zun_real_t v = -777.0;
        EXPECT_EQ(zun_get_real(inst.zun, &vr, 1, &v), 0);
        return v;
    }
    int set_real(zun_value_reference vr, zun_real_t v) {
        return zun_set_real(inst.zun, &vr, 1, &v);
    }
    /* Clears both dirty flags after the dependent start values are up to date. */
    void settle_flags() {
        get_real(61);
        inst.zun->recomputeVariables = 0;
        ASSERT_EQ(inst.zun->recompute_init_dependent, 0);
    }

    runtime_instance inst;
};

TEST_F(norvalde_access, start_values_after_instantiation) {
    EXPECT_EQ(get_real(61), 343.15);
    EXPECT_EQ(get_real(63), -0.5);
    zun_value_reference ivr = 0x10000020;
    zun_int_t level = -1;
    EXPECT_EQ(zun_get_integer(inst.zun, &ivr, 1, &level), 0);
    EXPECT_EQ(level, 3);
    zun_value_reference bvr = 0x2000002B;
    zun_boolean enforce = 0;
    EXPECT_EQ(zun_get_boolean(inst.zun, &bvr, 1, &enforce), 0);
    EXPECT_EQ(enforce, 1);
    EXPECT_TRUE(inst.messages().empty());
}

TEST_F(norvalde_access,
       unchanged_write_sets_no_flag_and_changed_parameter_updates_dependent_start) {
    settle_flags();
    EXPECT_EQ(set_real(7, 343.15), 0);
    EXPECT_EQ(inst.zun->recomputeVariables, 0);
    EXPECT_EQ(inst.zun->recompute_init_dependent, 0);

    EXPECT_EQ(set_real(7, 350.0), 0);
    EXPECT_EQ(inst.zun->recomputeVariables, 1);
    EXPECT_EQ(inst.zun->recompute_init_dependent, 1);
    EXPECT_EQ(get_real(61), 350.0);  // Td follows Td0 before initialization
    EXPECT_EQ(inst.zun->recompute_init_dependent, 0);
    EXPECT_TRUE(inst.messages().empty());
}

/* IEEE not-equal decides: NaN always changes, -0.0 over 0.0 does not. A variable
 * write marks only the equations, a parameter write also the dependent values. */
TEST_F(norvalde_access, change_detection_by_ieee_not_equal) {
    const zun_real_t nan = std::numeric_limits<zun_real_t>::quiet_NaN();
    struct change_case {
        zun_value_reference vr;
        zun_real_t stored, written;
        int variables_flag, dependent_flag;
    } cases[] = {
        {68, 0.0, -0.0, 0, 0},   {68, 1.0, 1.0, 0, 0},    {68, nan, nan, 1, 0},
        {68, 1.0, nan, 1, 0},    {68, nan, 1.0, 1, 0},    {68, 1.0, 2.0, 1, 0},
        {4, 200.0, 200.0, 0, 0}, {4, 200.0, 201.0, 1, 1}, {54, 0.0, 5.0, 1, 0},
    };
    for (const change_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "vr " << c.vr << " stored " << c.stored << " written " << c.written);
        settle_flags();
        inst.z(static_cast<int>(c.vr)) = c.stored;
        EXPECT_EQ(set_real(c.vr, c.written), 0);
        EXPECT_EQ(inst.zun->recomputeVariables, c.variables_flag);
        EXPECT_EQ(inst.zun->recompute_init_dependent, c.dependent_flag);
    }
}

TEST_F(norvalde_access, integer_and_boolean_writes_convert_and_detect_changes) {
    settle_flags();
    zun_value_reference ivr = 0x10000020;  // _log_level, stored 3
    zun_int_t three = 3, six = 6;
    EXPECT_EQ(zun_set_integer(inst.zun, &ivr, 1, &three), 0);
    EXPECT_EQ(inst.zun->recomputeVariables, 0);
    EXPECT_EQ(zun_set_integer(inst.zun, &ivr, 1, &six), 0);
    EXPECT_EQ(inst.z(32), 6.0);
    EXPECT_EQ(inst.zun->recomputeVariables, 1);
    EXPECT_EQ(inst.zun->recompute_init_dependent, 1);

    settle_flags();
    zun_value_reference bvr = 0x2000002B;  // _enforce_bounds, stored 1
    zun_boolean one = 1, zero = 0;
    EXPECT_EQ(zun_set_boolean(inst.zun, &bvr, 1, &one), 0);
    EXPECT_EQ(inst.zun->recomputeVariables, 0);
    EXPECT_EQ(zun_set_boolean(inst.zun, &bvr, 1, &zero), 0);
    EXPECT_EQ(inst.z(43), 0.0);
    EXPECT_EQ(inst.zun->recomputeVariables, 1);

    /* A Boolean keeps the byte's value and reads back as the same byte. */
    const zun_boolean all_bits = static_cast<zun_boolean>(0xFF);
    EXPECT_EQ(zun_set_boolean(inst.zun, &bvr, 1, &all_bits), 0);
    EXPECT_EQ(inst.z(43), 255.0);
    zun_boolean back = 0;
    EXPECT_EQ(zun_get_boolean(inst.zun, &bvr, 1, &back), 0);
    EXPECT_EQ(static_cast<unsigned char>(back), 0xFFu);

    /* Integer reads truncate toward zero; values no int holds stay defined. */
    const zun_real_t nan = std::numeric_limits<zun_real_t>::quiet_NaN();
    const struct {
        zun_real_t stored;
        zun_int_t read;
    } reads[] = {{2.9, 2}, {-2.9, -2}, {nan, 0}, {1e300, 2147483647}, {-1e300, -2147483647 - 1}};
    for (const auto& r : reads) {
        inst.z(32) = r.stored;
        zun_int_t v = 12345;
        EXPECT_EQ(zun_get_integer(inst.zun, &ivr, 1, &v), 0);
        EXPECT_EQ(v, r.read) << r.stored;
    }
}

/* Every refused write logs one node and writes nothing, not even the references
 * before the offending one. The reference is reported as given. */
TEST_F(norvalde_access, refused_writes) {
    struct refusal_case {
        zun_type_t type;
        std::vector<zun_value_reference> vr;
        std::string line;
    } cases[] = {
        {ZUN_REAL,
         {61, 25},
         "<CannotSetVariable category=\"error\">Cannot set Real structural parameter <value "
         "name=\"variable\">\"#r25#\"</value></CannotSetVariable>"},
        {ZUN_REAL,
         {61, 26},
         "<CannotSetVariable category=\"error\">Cannot set Real structural parameter <value "
         "name=\"variable\">\"#r26#\"</value></CannotSetVariable>"},
        {ZUN_REAL,
         {27},
         "<CannotSetVariable category=\"error\">Cannot set Real structural parameter <value "
         "name=\"variable\">\"#r27#\"</value></CannotSetVariable>"},
        {ZUN_REAL,
         {61, 0},
         "<CannotSetVariable category=\"error\">Cannot set Real constant <value "
         "name=\"variable\">\"#r0#\"</value></CannotSetVariable>"},
        /* The constant range is tested first, over the whole list. */
        {ZUN_REAL,
         {25, 0},
         "<CannotSetVariable category=\"error\">Cannot set Real constant <value "
         "name=\"variable\">\"#r0#\"</value></CannotSetVariable>"},
        /* A negated alias of a structural parameter: reported with its flag. */
        {ZUN_REAL,
         {0x08000019},
         "<CannotSetVariable category=\"error\">Cannot set Real structural parameter <value "
         "name=\"variable\">\"#r134217753#\"</value></CannotSetVariable>"},
        {ZUN_INTEGER,
         {0x10000020, 0x10000028},
         "<CannotSetVariable category=\"error\">Cannot set Integer structural parameter <value "
         "name=\"variable\">\"#i268435496#\"</value></CannotSetVariable>"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.line);
        inst.clear_log();
        std::vector<zun_real_t> before(*inst.zun->z, *inst.zun->z + inst.zun->n_z);
        const size_t n = c.vr.size();
        int result;
        if (c.type == ZUN_REAL) {
            std::vector<zun_real_t> values(n, 1234.5);
            result = zun_set_real(inst.zun, c.vr.data(), n, values.data());
        } else {
            std::vector<zun_int_t> values(n, 17);
            result = zun_set_integer(inst.zun, c.vr.data(), n, values.data());
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(inst.messages(), lines_t{c.line});
        for (int i = 0; i < inst.zun->n_z; ++i) EXPECT_EQ(inst.z(i), before[i]) << "index " << i;
    }
    EXPECT_EQ(get_real(61), 343.15);
}

TEST_F(norvalde_access, writes_after_termination_are_refused) {
    inst.zun->user_terminate = 1;
    zun_value_reference vr_real = 61, vr_int = 0x10000020, vr_bool = 0x2000002B;
    const zun_real_t r = 300.0;
    const zun_int_t i = 5;
    const zun_boolean b = 0;
    const char* s = "x";
    zun_value_reference vr_str = 0x30000000;
    EXPECT_EQ(zun_set_real(inst.zun, &vr_real, 1, &r), -1);
    EXPECT_EQ(zun_set_integer(inst.zun, &vr_int, 1, &i), -1);
    EXPECT_EQ(zun_set_boolean(inst.zun, &vr_bool, 1, &b), -1);
    EXPECT_EQ(zun_set_string(inst.zun, &vr_str, 1, &s), -1);
    EXPECT_EQ(inst.messages(),
              (lines_t{"<CannotSetVariable category=\"error\">Cannot set Real variables when the "
                       "model is terminated</CannotSetVariable>",
                       "<CannotSetVariable category=\"error\">Cannot set Integer variables when "
                       "the model is terminated</CannotSetVariable>",
                       "<CannotSetVariable category=\"error\">Cannot set Boolean variables when "
                       "the model is terminated</CannotSetVariable>",
                       "<CannotSetVariable category=\"error\">Cannot set String variables when "
                       "the model is terminated</CannotSetVariable>"}));
    EXPECT_EQ(inst.z(61), 343.15);
    EXPECT_EQ(inst.z(32), 3.0);
    EXPECT_EQ(inst.z(43), 1.0);

    /* Reads still work but no longer evaluate. */
    inst.zun->is_initialized = 1;
    inst.zun->recomputeVariables = 1;
    inst.z(54) = 12345.0;
    EXPECT_EQ(get_real(61), 343.15);
    EXPECT_EQ(inst.z(54), 12345.0);
}

TEST_F(norvalde_access, reads_evaluate_only_for_variables_after_initialization) {
    /* Before initialization nothing evaluates. */
    inst.z(54) = 12345.0;
    EXPECT_EQ(get_real(61), 343.15);
    EXPECT_EQ(inst.z(54), 12345.0);

    inst.zun->is_initialized = 1;
    inst.zun->recomputeVariables = 1;
    zun_value_reference params[] = {7, 1, 11, 27};
    zun_real_t out[4];
    EXPECT_EQ(zun_get_real(inst.zun, params, 4, out), 0);
    EXPECT_EQ(out[0], 343.15);
    EXPECT_EQ(out[1], 1.0e7);
    EXPECT_EQ(out[2], 1e-6);
    EXPECT_EQ(out[3], 2250.0);
    zun_value_reference ivr = 0x10000020, bvr = 0x2000002B;
    zun_int_t iv;
    zun_boolean bv;
    EXPECT_EQ(zun_get_integer(inst.zun, &ivr, 1, &iv), 0);
    EXPECT_EQ(zun_get_boolean(inst.zun, &bvr, 1, &bv), 0);
    EXPECT_EQ(inst.z(54), 12345.0);
    EXPECT_EQ(inst.zun->recomputeVariables, 1);

    /* One non-parameter reference among parameters evaluates once. */
    zun_value_reference mixed[] = {7, 75};
    EXPECT_EQ(zun_get_real(inst.zun, mixed, 2, out), 0);
    EXPECT_NE(inst.z(54), 12345.0);
    EXPECT_EQ(inst.zun->recomputeVariables, 0);
    EXPECT_EQ(out[1], inst.z(75));
    inst.z(54) = 12345.0;
    EXPECT_EQ(get_real(54), 12345.0);  // nothing changed: no second evaluation

    /* After initialization a parameter change no longer updates start values. */
    EXPECT_EQ(set_real(7, 350.0), 0);
    EXPECT_EQ(get_real(61), 343.15);
    EXPECT_TRUE(inst.messages().empty());
}

/* The model has no strings: every String reference is undefined, and a Real
 * reference handed to the String writer is refused as a non-string. */
TEST_F(norvalde_access, string_writer_refuses_non_string_references) {
    zun_value_reference vr = 61;
    const char* s = "abc";
    EXPECT_EQ(zun_set_string(inst.zun, &vr, 1, &s), -1);
    EXPECT_EQ(inst.messages(), lines_t{"<SetValueFailed category=\"error\">Error setting string, "
                                       "value reference points to non-string.</SetValueFailed>"});
    EXPECT_EQ(inst.z(61), 343.15);
}

/* References outside the model are refused before anything is read or written,
 * with one error node that names the reference as given. */
TEST_F(norvalde_access, undefined_references_are_refused) {
    enum class op {
        set_real,
        set_integer,
        set_boolean,
        set_string,
        get_real,
        get_integer,
        get_boolean,
        get_string
    };
    struct invalid_case {
        op operation;
        std::vector<zun_value_reference> vr;
        zun_value_reference reported;
    } cases[] = {
        {op::set_real, {61, 0x40000000}, 0x40000000},  // no such type nibble
        {op::set_real, {61, 106}, 106},                // index = n_z
        {op::set_real, {0x30000000}, 0x30000000},      // String reference
        {op::set_real, {0x07FFFFFF}, 0x07FFFFFF},
        {op::set_integer, {0x10000020, 0x1000006A}, 0x1000006A},
        {op::set_integer, {0x50000001}, 0x50000001},
        {op::set_boolean, {0x2000002B, 0x2000006A}, 0x2000006A},
        {op::set_boolean, {0x30000001}, 0x30000001},
        {op::set_string, {0x30000000}, 0x30000000},  // no strings in this model
        {op::set_string, {0x60000000}, 0x60000000},
        {op::set_string, {106}, 106},
        {op::get_real, {61, 106}, 106},
        {op::get_real, {0x70000000}, 0x70000000},
        {op::get_real, {0x30000000}, 0x30000000},
        {op::get_integer, {0x1000006A}, 0x1000006A},
        {op::get_boolean, {0x2000006B}, 0x2000006B},
        {op::get_string, {61}, 61},  // not a String reference
        {op::get_string, {0x30000000}, 0x30000000},
        /* A type nibble that does not fit the category of the index names no
         * variable: such references would slip past the refusal ranges of the
         * function's own type (the constant pi, the structural Cd and N). */
        {op::set_integer, {0x10000000}, 0x10000000},              // Integer -> Real constant
        {op::set_boolean, {0x20000000}, 0x20000000},              // Boolean -> Real constant
        {op::set_integer, {0x10000020, 0x10000019}, 0x10000019},  // Integer -> Real Cd
        {op::set_real, {40}, 40},                                 // Real -> Integer N
        {op::set_real, {32}, 32},                                 // Real -> Integer _log_level
        {op::set_boolean, {0x20000020}, 0x20000020},              // Boolean -> Integer
        {op::set_real, {43}, 43},                                 // Real -> Boolean
        {op::set_integer, {0x1000002B}, 0x1000002B},              // Integer -> Boolean
        {op::get_real, {0x1000003D}, 0x1000003D},                 // Integer -> state Td
        {op::get_boolean, {0x20000044}, 0x20000044},              // Boolean -> Te
    };
    for (const invalid_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case reporting " << c.reported);
        inst.clear_log();
        inst.zun->is_initialized = 1;
        inst.zun->recomputeVariables = 1;
        inst.z(54) = 12345.0;
        std::vector<zun_real_t> before(*inst.zun->z, *inst.zun->z + inst.zun->n_z);
        const size_t n = c.vr.size();
        const zun_value_reference* vr = c.vr.data();
        std::vector<zun_real_t> reals(n, 999.0);
        std::vector<zun_int_t> ints(n, 999);
        std::vector<zun_boolean> bools(n, 9);
        std::vector<const char*> strs(n, "untouched");
        int result = 0;
        switch (c.operation) {
            case op::set_real:
                result = zun_set_real(inst.zun, vr, n, reals.data());
                break;
            case op::set_integer:
                result = zun_set_integer(inst.zun, vr, n, ints.data());
                break;
            case op::set_boolean:
                result = zun_set_boolean(inst.zun, vr, n, bools.data());
                break;
            case op::set_string:
                result = zun_set_string(inst.zun, vr, n, strs.data());
                break;
            case op::get_real:
                result = zun_get_real(inst.zun, vr, n, reals.data());
                break;
            case op::get_integer:
                result = zun_get_integer(inst.zun, vr, n, ints.data());
                break;
            case op::get_boolean:
                result = zun_get_boolean(inst.zun, vr, n, bools.data());
                break;
            case op::get_string:
                result = zun_get_string(inst.zun, vr, n, strs.data());
                break;
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(inst.messages(),
                  lines_t{"<InvalidValueReference category=\"error\">The value reference <value "
                          "name=\"vref\">" +
                          std::to_string(static_cast<int>(c.reported)) +
                          "</value> is not defined by the model.</InvalidValueReference>"});
        for (int i = 0; i < inst.zun->n_z; ++i) EXPECT_EQ(inst.z(i), before[i]) << "index " << i;
        for (size_t i = 0; i < n; ++i) {
            EXPECT_EQ(reals[i], 999.0);
            EXPECT_EQ(ints[i], 999);
            EXPECT_EQ(bools[i], 9);
            EXPECT_STREQ(strs[i], "untouched");
        }
        EXPECT_EQ(inst.zun->recomputeVariables, 1);
    }
}

/* The type nibble says how a variable is exchanged: any of the three functions
 * reads or writes a variable through its own reference, with the usual
 * conversions. */
TEST_F(norvalde_access, any_function_exchanges_a_variable_through_its_reference) {
    const zun_value_reference log_level = 0x10000020, enforce_bounds = 0x2000002B, td0 = 7;
    zun_real_t r = 0.0;
    ASSERT_EQ(zun_get_real(inst.zun, &log_level, 1, &r), 0);
    EXPECT_EQ(r, 3.0);
    const zun_real_t fractional = 12.9;
    const zun_value_reference max_iter = 0x10000025;
    ASSERT_EQ(zun_set_real(inst.zun, &max_iter, 1, &fractional), 0);
    zun_int_t i = 0;
    ASSERT_EQ(zun_get_integer(inst.zun, &max_iter, 1, &i), 0);
    EXPECT_EQ(i, 12);
    ASSERT_EQ(zun_get_integer(inst.zun, &enforce_bounds, 1, &i), 0);
    EXPECT_EQ(i, 1);
    ASSERT_EQ(zun_get_integer(inst.zun, &td0, 1, &i), 0);
    EXPECT_EQ(i, 343);
    EXPECT_TRUE(inst.messages().empty());
}

TEST_F(norvalde_access, rollback_keeps_time_states_and_inputs) {
    const int n_z = inst.zun->n_z;
    for (int i = inst.zun->offs_real_dx; i < n_z; ++i) inst.z(i) = 1000.0 + i;
    EXPECT_EQ(zun_save_last_successful_values(inst.zun), 0);
    for (int i = 0; i < n_z; ++i) inst.z(i) = -1.0 - i;
    inst.zun->zun_callbacks.log_options.log_level = 6;

    EXPECT_EQ(zun_reset_internal_variables(inst.zun), 0);
    for (int i = 0; i < n_z; ++i) {
        const bool kept = i < inst.zun->offs_real_dx || i == inst.zun->offs_t ||
                          (i >= inst.zun->offs_real_x && i < inst.zun->offs_real_x + 7);
        EXPECT_EQ(inst.z(i), kept ? -1.0 - i : 1000.0 + i) << "index " << i;
    }
    char t[64];
    std::snprintf(t, sizeof t, "%30.16E", -1.0 - inst.zun->offs_t);
    EXPECT_EQ(inst.messages(),
              (lines_t{std::string("<ResettingInternalVariables>Resetting internal variables at "
                                   "<value name=\"t\">") +
                           t + "</value>.",
                       "</ResettingInternalVariables>"}));

    /* Without the high log level the rollback is silent. */
    inst.clear_log();
    inst.zun->zun_callbacks.log_options.log_level = 5;
    EXPECT_EQ(zun_reset_internal_variables(inst.zun), 0);
    EXPECT_TRUE(inst.messages().empty());

    /* The full reset also restores parameters from the saved copy. */
    inst.z(7) = 1.0;
    inst.z(61) = 2.0;
    EXPECT_EQ(zun_reset_last_successful_values(inst.zun), 0);
    EXPECT_EQ(inst.z(7), (*inst.zun->z_last)[7]);
    EXPECT_EQ(inst.z(61), 1061.0);
}

}  // namespace
