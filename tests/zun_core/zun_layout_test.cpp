/* Layout of the variable vector, value references, construction and pre values. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core_instance.h"
#include "zun_util.h"

namespace {

// Resets the fake model before each test, so sizes, hooks and call counts set by one test do not
// reach the next. Tests change the sizes before they build a core_instance, because the offsets
// are fixed during construction.
class Layout : public ::testing::Test {
  protected:
    void SetUp() override { fake_model_reset(); }
};

// Uses the fake model's default sizes. Equal neighbouring offsets mean an empty category:
// offs_real_u and offs_real_w are both 68, so there are no real inputs.
TEST_F(Layout, NorvaldeSizesGiveTheDocumentedOffsets) {
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    const zun_t& z = *inst.zun;
    struct expected {
        const char* name;
        int actual, wanted;
    };
    // The _s, _f and _e groups are the tail of their parameter category, not additions to it. Real
    // parameters fill 1 to 27; the _s group takes the last three from 25, and the _f and _e groups
    // are empty at 28. The pre block begins at 81 and holds 7 + 7 + 11 = 25 values, which gives
    // n_z = 106. n_v is those 25 plus time and the homotopy parameter, 27.
    const expected table[] = {
        {"offs_real_ci", z.offs_real_ci, 0},
        {"offs_real_cd", z.offs_real_cd, 1},
        {"offs_real_pi", z.offs_real_pi, 1},
        {"offs_real_pi_s", z.offs_real_pi_s, 25},
        {"offs_real_pi_f", z.offs_real_pi_f, 28},
        {"offs_real_pi_e", z.offs_real_pi_e, 28},
        {"offs_real_pd", z.offs_real_pd, 28},
        {"offs_integer_ci", z.offs_integer_ci, 28},
        {"offs_integer_pi", z.offs_integer_pi, 28},
        {"offs_integer_pi_s", z.offs_integer_pi_s, 40},
        {"offs_integer_pd", z.offs_integer_pd, 41},
        {"offs_boolean_ci", z.offs_boolean_ci, 41},
        {"offs_boolean_pi", z.offs_boolean_pi, 41},
        {"offs_boolean_pi_s", z.offs_boolean_pi_s, 54},
        {"offs_boolean_pd", z.offs_boolean_pd, 54},
        {"offs_real_dx", z.offs_real_dx, 54},
        {"offs_real_x", z.offs_real_x, 61},
        {"offs_real_u", z.offs_real_u, 68},
        {"offs_real_w", z.offs_real_w, 68},
        {"offs_t", z.offs_t, 79},
        {"offs_homotopy_lambda", z.offs_homotopy_lambda, 80},
        {"offs_real_d", z.offs_real_d, 81},
        {"offs_integer_d", z.offs_integer_d, 81},
        {"offs_integer_u", z.offs_integer_u, 81},
        {"offs_boolean_d", z.offs_boolean_d, 81},
        {"offs_boolean_u", z.offs_boolean_u, 81},
        {"offs_sw", z.offs_sw, 81},
        {"offs_state_sw", z.offs_state_sw, 81},
        {"offs_time_sw", z.offs_time_sw, 81},
        {"offs_sw_init", z.offs_sw_init, 81},
        {"offs_guards", z.offs_guards, 81},
        {"offs_guards_init", z.offs_guards_init, 81},
        {"offs_pre_real_dx", z.offs_pre_real_dx, 81},
        {"offs_pre_real_x", z.offs_pre_real_x, 88},
        {"offs_pre_real_u", z.offs_pre_real_u, 95},
        {"offs_pre_real_w", z.offs_pre_real_w, 95},
        {"offs_pre_real_d", z.offs_pre_real_d, 106},
        {"offs_pre_guards_init", z.offs_pre_guards_init, 106},
        {"n_v", z.n_v, 27},
        {"n_z", z.n_z, 106},
    };
    for (const auto& e : table) EXPECT_EQ(e.actual, e.wanted) << e.name;

    EXPECT_EQ(zun_get_z_size(inst.zun), 106);
    // The getters return pointers into the one variable vector, so a write through them changes
    // the instance itself.
    EXPECT_EQ(zun_get_t(inst.zun), inst.z() + 79);
    EXPECT_EQ(zun_get_real_x(inst.zun), inst.z() + 61);
    EXPECT_EQ(zun_get_integer_pi(inst.zun), inst.z() + 28);
    EXPECT_EQ(zun_get_boolean_pi(inst.zun), inst.z() + 41);
}

TEST_F(Layout, ConstructionFillsTheInstance) {
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    zun_t* zun = inst.zun;
    // The loop covers the pre block too, since n_z includes it.
    for (int i = 0; i < zun->n_z; ++i) {
        EXPECT_EQ(inst.z()[i], 0.0) << i;
        EXPECT_EQ((*zun->z_last)[i], 0.0) << i;
        EXPECT_EQ(zun->variable_scaling_factors[i], 1.0) << i;
    }
    // One nominal for each of the seven states, in state order.
    const double nominals[] = {300.0, 300.0, 1.0, 300.0, 1.0, 300.0, 1.0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(zun->nominals[i], nominals[i]);
    /* The active-seed holder is separate from the buffer table, so activating another
     * level's buffer leaves the table intact. */
    EXPECT_EQ(zun->dz_active_variables[0], zun->dz_active_variables_buf[0]);
    zun_real_t* const first = zun->dz_active_variables_buf[0];
    zun->dz_active_variables[0] = zun->dz_active_variables_buf[2];
    EXPECT_EQ(zun->dz_active_variables_buf[0], first);
    zun->dz_active_variables[0] = first;
    EXPECT_EQ(zun->n_relations, 0);
    // A new instance starts with all its recompute flags set, so the first evaluation cannot be
    // skipped as up to date.
    EXPECT_EQ(zun->recomputeVariables, 1);
    EXPECT_EQ(zun->recompute_init_independent, 1);
    EXPECT_EQ(zun->recompute_init_dependent, 1);
    EXPECT_EQ(zun->events_epsilon, zun->options.events_default_tol);
    EXPECT_EQ(zun->time_events_epsilon, zun->options.time_events_default_tol);
    EXPECT_EQ(zun->scaling_method, 1);
    EXPECT_NE(zun->log, nullptr);
    EXPECT_NE(zun->chattering, nullptr);
    EXPECT_NE(zun->model, nullptr);
    EXPECT_NE(zun->dyn_fcn_mem, nullptr);
    EXPECT_NE(zun->dyn_fcn_mem_globals, nullptr);
    EXPECT_EQ(zun->dyn_fcn_mem->block_size, 0x100000u);
    EXPECT_NE(zun->real_work, nullptr);
    EXPECT_EQ(zun->real_work->n, 15u);
    EXPECT_EQ(zun->int_work->n, 3u);
    EXPECT_NE(zun->globals, nullptr);
    // Construction must leave no try block open, or a later throw would be handled at the wrong
    // depth.
    EXPECT_EQ(zun->current_try_depth, 0);
}

/* Every count distinct, so that a category taken out of order or a wrong running sum
 * shows up as a wrong offset. */
TEST_F(Layout, RunningSumFollowsTheCategoryOrder) {
    // Clearing the sizes first means that a count not listed below is zero, for example the _f and
    // _e groups of the integer parameters. State and time switches together must make up n_sw: 12
    // + 8 = 20.
    fake_model_sizes& s = fake_model().sizes;
    s = fake_model_sizes{};
    s.n_real_ci = 1, s.n_real_cd = 2, s.n_real_pi = 9, s.n_real_pi_s = 1, s.n_real_pi_f = 2;
    s.n_real_pi_e = 3, s.n_real_pd = 4, s.n_integer_ci = 5, s.n_integer_cd = 6;
    s.n_integer_pi = 7, s.n_integer_pi_s = 2, s.n_integer_pd = 8, s.n_boolean_ci = 9;
    s.n_boolean_cd = 10, s.n_boolean_pi = 11, s.n_boolean_pi_e = 4, s.n_boolean_pd = 12;
    s.n_real_dx = 3, s.n_real_x = 3, s.n_real_u = 13, s.n_real_w = 14, s.n_real_d = 15;
    s.n_integer_d = 16, s.n_integer_u = 17, s.n_boolean_d = 18, s.n_boolean_u = 19;
    s.n_sw = 20, s.n_state_sw = 12, s.n_time_sw = 8, s.n_sw_init = 21, s.n_guards = 22;
    s.n_guards_init = 23;
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    const zun_t& z = *inst.zun;
    EXPECT_EQ(z.offs_real_cd, 1);
    EXPECT_EQ(z.offs_real_pi, 3);
    EXPECT_EQ(z.offs_real_pd, 12);
    // Real parameters fill 3 to 11. The groups of 1, 2 and 3 are counted back from the end at 12:
    // 12 - 6 = 6 for _s, then 7 for _f and 9 for _e.
    EXPECT_EQ(z.offs_real_pi_s, 6);
    EXPECT_EQ(z.offs_real_pi_f, 7);
    EXPECT_EQ(z.offs_real_pi_e, 9);
    EXPECT_EQ(z.offs_integer_ci, 16);
    EXPECT_EQ(z.offs_integer_cd, 21);
    EXPECT_EQ(z.offs_integer_pi, 27);
    EXPECT_EQ(z.offs_integer_pd, 34);
    // The two _s parameters end at 34, so they start at 32. The empty _f and _e groups both sit at
    // the end, 34.
    EXPECT_EQ(z.offs_integer_pi_s, 32);
    EXPECT_EQ(z.offs_integer_pi_f, 34);
    EXPECT_EQ(z.offs_integer_pi_e, 34);
    EXPECT_EQ(z.offs_boolean_ci, 42);
    EXPECT_EQ(z.offs_boolean_cd, 51);
    EXPECT_EQ(z.offs_boolean_pi, 61);
    EXPECT_EQ(z.offs_boolean_pd, 72);
    // Only the _e group has entries here, four of them before 72. The empty _s group therefore
    // shares its start at 68.
    EXPECT_EQ(z.offs_boolean_pi_s, 68);
    EXPECT_EQ(z.offs_boolean_pi_e, 68);
    EXPECT_EQ(z.offs_real_dx, 84);
    EXPECT_EQ(z.offs_real_x, 87);
    EXPECT_EQ(z.offs_real_u, 90);
    EXPECT_EQ(z.offs_real_w, 103);
    EXPECT_EQ(z.offs_t, 117);
    EXPECT_EQ(z.offs_homotopy_lambda, 118);
    EXPECT_EQ(z.offs_real_d, 119);
    EXPECT_EQ(z.offs_integer_d, 134);
    EXPECT_EQ(z.offs_integer_u, 150);
    EXPECT_EQ(z.offs_boolean_d, 167);
    EXPECT_EQ(z.offs_boolean_u, 185);
    EXPECT_EQ(z.offs_sw, 204);
    // State switches are the first part of the switch category, so both offsets are 204. Time
    // switches follow after 12 entries, at 216.
    EXPECT_EQ(z.offs_state_sw, 204);
    EXPECT_EQ(z.offs_time_sw, 216);
    EXPECT_EQ(z.offs_sw_init, 224);
    EXPECT_EQ(z.offs_guards, 245);
    EXPECT_EQ(z.offs_guards_init, 267);
    // The pre block starts right after the last current value, 267 + 23 = 290, and repeats the
    // order from the derivatives on.
    EXPECT_EQ(z.offs_pre_real_dx, 290);
    EXPECT_EQ(z.offs_pre_real_x, 293);
    EXPECT_EQ(z.offs_pre_real_u, 296);
    EXPECT_EQ(z.offs_pre_real_w, 309);
    // Pre discrete reals follow the pre algebraic variables directly, 309 + 14 = 323; there is no
    // gap for time and the homotopy parameter.
    EXPECT_EQ(z.offs_pre_real_d, 323);
    EXPECT_EQ(z.offs_pre_integer_d, 338);
    EXPECT_EQ(z.offs_pre_integer_u, 354);
    EXPECT_EQ(z.offs_pre_boolean_d, 371);
    EXPECT_EQ(z.offs_pre_boolean_u, 389);
    EXPECT_EQ(z.offs_pre_sw, 408);
    EXPECT_EQ(z.offs_pre_sw_init, 428);
    EXPECT_EQ(z.offs_pre_guards, 449);
    EXPECT_EQ(z.offs_pre_guards_init, 471);
    EXPECT_EQ(z.n_z, 494);
    // Derivatives, states, inputs, algebraic variables and discrete reals, plus two for time and
    // the homotopy parameter. Integers, booleans and switches are not counted.
    EXPECT_EQ(z.n_v, 3 + 3 + 13 + 14 + 15 + 2);
    EXPECT_EQ(zun_get_time_sw(inst.zun), inst.z() + 216);
    EXPECT_EQ(zun_get_sw_init(inst.zun), inst.z() + 224);
}

// The sizes not changed here keep the fake model's defaults, so empty categories are tested
// between filled ones.
TEST_F(Layout, EmptyCategoryStartsWhereTheNextOneStarts) {
    fake_model_sizes& s = fake_model().sizes;
    s.n_real_u = 0;
    s.n_real_cd = 0;
    s.n_integer_d = 0;
    s.n_integer_u = 2;
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    const zun_t& z = *inst.zun;
    EXPECT_EQ(z.offs_real_cd, z.offs_real_pi);
    EXPECT_EQ(z.offs_real_u, z.offs_real_w);
    EXPECT_EQ(z.offs_integer_d, z.offs_integer_u);
    EXPECT_EQ(z.offs_pre_real_u, z.offs_pre_real_w);
    EXPECT_EQ(z.offs_boolean_d, z.offs_integer_u + 2);
    // The getter of an empty category still returns a valid-looking pointer, here to the first
    // algebraic variable. Callers must go by the count, not by the pointer.
    EXPECT_EQ(zun_get_real_u(inst.zun), zun_get_real_w(inst.zun));
}

// A value reference holds the index in its low 27 bits, a negation flag in bit 27 and the type in
// the top four bits. Type codes 0 to 3 are real, integer, boolean and string; the codes 4 and 15
// tried here decode to -1.
TEST(ValueReference, EncodingExamples) {
    EXPECT_EQ(zun_get_type_from_value_ref(0x40000000u), -1);
    EXPECT_EQ(zun_get_type_from_value_ref(0xF0000001u), -1);
    EXPECT_EQ(zun_get_index_from_value_ref(0x18000005u), 5);
    EXPECT_EQ(zun_get_type_from_value_ref(0x18000005u), ZUN_INTEGER);
    // The flag test is only expected to be non-zero, not 1. The index and type above are read
    // correctly with the flag set.
    EXPECT_NE(zun_value_ref_is_negated(0x18000005u), 0u);
    EXPECT_EQ(zun_value_ref_is_negated(0x10000005u), 0u);
    // A type outside the known codes gives the all-ones reference instead of a wrongly encoded
    // one.
    EXPECT_EQ(zun_get_value_ref_from_index(5, 7), 0xFFFFFFFFu);
    EXPECT_EQ(zun_get_value_ref_from_index(5, -1), 0xFFFFFFFFu);

    struct round_trip {
        int index;
        int type;
        zun_value_reference vref;
    };
    // Index 28 is 0x1C and 43 is 0x2B, placed below the type digit. The last row uses the largest
    // index that fits in 27 bits.
    const round_trip table[] = {{61, ZUN_REAL, 61u},
                                {28, ZUN_INTEGER, 0x1000001Cu},
                                {43, ZUN_BOOLEAN, 0x2000002Bu},
                                {3, ZUN_STRING, 0x30000003u},
                                {0x07FFFFFF, ZUN_REAL, 0x07FFFFFFu}};
    for (const auto& r : table) {
        EXPECT_EQ(zun_get_value_ref_from_index(r.index, r.type), r.vref);
        EXPECT_EQ(zun_get_index_from_value_ref(r.vref), r.index);
        EXPECT_EQ(zun_get_type_from_value_ref(r.vref), r.type);
    }
}

// Adds one entry each to several categories that are empty by default, so that the second copied
// range is not empty.
TEST_F(Layout, PreValuesCopyEveryCopiedCategory) {
    fake_model_sizes& s = fake_model().sizes;
    s.n_real_d = 1, s.n_integer_d = 1, s.n_boolean_u = 1, s.n_sw = 2, s.n_state_sw = 2;
    s.n_guards_init = 1;
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    zun_t* zun = inst.zun;
    zun_real_t* z = inst.z();
    // Each current value encodes its own position, so a wrong copy shows which entry it came from.
    // The pre block is not filled, which keeps a missing copy visible.
    for (int i = 0; i < zun->offs_pre_real_dx; ++i) z[i] = 1000.0 + i;
    ASSERT_EQ(zun_copy_pre_values(zun), 0);
    // First range: derivatives, states, inputs and algebraic variables, up to but not including
    // time.
    for (int i = zun->offs_real_dx; i < zun->offs_t; ++i)
        EXPECT_EQ(z[zun->offs_pre_real_dx + i - zun->offs_real_dx], 1000.0 + i) << i;
    // Second range: discrete reals up to the initial guards. Its distance to the pre copy is two
    // less than in the first range, because time and the homotopy parameter lie between the
    // ranges.
    for (int i = zun->offs_real_d; i < zun->offs_pre_real_dx; ++i)
        EXPECT_EQ(z[zun->offs_pre_real_d + i - zun->offs_real_d], 1000.0 + i) << i;
    /* Time and the homotopy parameter have no pre copy: the pre block ends at n_z. */
    EXPECT_EQ(zun->offs_pre_real_d + (zun->offs_pre_real_dx - zun->offs_real_d), zun->n_z);
    EXPECT_EQ(z[zun->offs_pre_sw + 1], 1000.0 + zun->offs_sw + 1);
}

// Copying pre values must also succeed when there are no strings to copy.
TEST_F(Layout, WithoutStringsTheStringVectorIsEmpty) {
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    EXPECT_EQ(inst.zun->z_t.strings.n, 0u);
    EXPECT_EQ(zun_copy_pre_values(inst.zun), 0);
}

// Strings 1 and 2 are current values and 3 and 4 their pre copies. String 0 belongs to neither
// range, so it must stay empty.
TEST_F(Layout, StringPreValuesAreFreshCopiesCutToTheLongestString) {
    fake_model_config& c = fake_model();
    c.string_offs.w = 1;
    c.string_nums.w = 2;
    c.string_offs.wp = 3;
    c.string_nums.wp = 2;
    c.n_strings = 5;
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    zun_string_t* s = zun_get_string_z(inst.zun);
    for (int i = 0; i < 5; ++i) EXPECT_STREQ(s[i], "") << i;
    // The vector owns its strings on the heap, so an entry is replaced by freeing the old string
    // and storing a newly allocated one.
    free(s[1]);
    s[1] = strdup("abc");
    const std::string long_text(20000, 'q');
    free(s[2]);
    s[2] = strdup(long_text.c_str());
    ASSERT_EQ(zun_copy_pre_values(inst.zun), 0);
    EXPECT_STREQ(s[3], "abc");
    // A shared pointer here would be freed twice, once as the current string and once as the pre
    // string.
    EXPECT_NE(s[3], s[1]);
    // The copy keeps the first 16383 of the 20000 characters; the current string itself is not
    // shortened.
    EXPECT_EQ(std::string(s[4]), long_text.substr(0, 16383));
    EXPECT_STREQ(s[0], "");
    /* A second copy replaces the old pre strings (no leak under the sanitizers). */
    ASSERT_EQ(zun_copy_pre_values(inst.zun), 0);
    EXPECT_STREQ(s[3], "abc");
}

// zun_delete must clear the pointers it frees but leave the callbacks in the record, because the
// rebuild reads them from there. The destructor of core_instance then deletes the second build.
TEST_F(Layout, DeleteAndRebuildOnTheSameRecord) {
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    ASSERT_EQ(zun_delete(inst.zun), 0);
    EXPECT_EQ(inst.zun->z, nullptr);
    EXPECT_EQ(inst.zun->log, nullptr);
    EXPECT_EQ(inst.zun->model, nullptr);
    EXPECT_EQ(fake_model().calls.destruct_external_objs, 1);
    zun_t* p = inst.zun;
    // The new build must give the same size as the first, with time back at zero.
    ASSERT_EQ(zun_new(&p, &inst.zun->zun_callbacks), 0);
    EXPECT_EQ(inst.zun->n_z, 106);
    EXPECT_EQ(inst.z()[79], 0.0);
}

TEST_F(Layout, DelayInterfaceTurnsOnTheLastStateSwitches) {
    fake_model_sizes& s = fake_model().sizes;
    s.n_sw = 6, s.n_state_sw = 4, s.n_time_sw = 2;
    s.n_delays = 2, s.n_spatialdists = 1, s.n_delay_switches = 1;
    core_instance inst;
    ASSERT_EQ(inst.built, 0);
    const zun_real_t* sw = zun_get_sw(inst.zun);
    // Entries 0 to 3 are state switches and 4 and 5 time switches. Construction turns on 2 and 3,
    // the end of the state switches, and leaves the time switches off.
    const double expected[] = {0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(sw[i], expected[i]) << i;
    EXPECT_EQ(inst.zun->n_delays, 2);
    EXPECT_EQ(inst.zun->n_spatialdists, 1);
    EXPECT_EQ(inst.zun->delay_event_mode, 0);
    // Each wrapper must reach its model function exactly once, as the call counts below show.
    EXPECT_EQ(zun_init_delay_blocks(inst.zun), 0);
    EXPECT_EQ(zun_sample_delay_blocks(inst.zun), 0);
    EXPECT_EQ(fake_model().calls.init_delay, 1);
    EXPECT_EQ(fake_model().calls.sample_delay, 1);
}

}  // namespace
