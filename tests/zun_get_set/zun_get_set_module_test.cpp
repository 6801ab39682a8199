/* Variable access on a stand-in model whose functions count their calls and can
 * fail: String variables (refusals, change detection, truncation, type refusal),
 * how often reads evaluate, and the rollback after a failed evaluation. */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_model.h"
#include "runtime_instance.h"
#include "zun_get_set.h"

namespace {

using lines_t = std::vector<std::string>;

/* Strings: constant 0, parameters 1-2, structural parameter 3, variables 4-5,
 * their pre values 6-7. */
void configure_strings() {
    // Nine consecutive ranges: each offset is the previous offset plus the previous count, for
    // example 1 + 2 = 3 after the parameters. The last range ends at 6 + 2 = 8, which must equal
    // n_strings.
    fake_model_config& c = fake_model();
    c.string_offs = {0, 1, 1, 3, 3, 4, 4, 4, 6};
    c.string_nums = {1, 0, 2, 0, 1, 0, 0, 2, 2};
    c.n_strings = 8;
}

// Fixture around one instance of the fake model. The model's configuration and call counters are
// global state, so each test starts and ends with a reset. The instance sits behind a pointer
// because it may be built only after the strings are configured and must be gone before the model
// is reset.
class access_module : public testing::Test {
  protected:
    void SetUp() override {
        fake_model_reset();
        configure_strings();
        inst = std::make_unique<runtime_instance>();
        ASSERT_TRUE(inst->built);
        inst->clear_log();
        // Building the instance may already have called model functions, so counting starts from
        // zero here.
        fake_model().calls = {};
    }
    void TearDown() override {
        // The instance goes first, while the model configuration it was built with is still in
        // place.
        inst.reset();
        fake_model_reset();
    }

    int set_string(zun_value_reference vr, const char* s) {
        return zun_set_string(inst->zun, &vr, 1, &s);
    }
    std::string get_string(zun_value_reference vr) {
        const char* s = nullptr;
        EXPECT_EQ(zun_get_string(inst->zun, &vr, 1, &s), 0);
        // A null result becomes visible text, since constructing a std::string from a null pointer
        // is undefined.
        return s != nullptr ? s : "<null>";
    }
    // Brings both dirty flags to 0 so that the next write shows its own effect. The read updates
    // the dependent start values and thereby clears recompute_init_dependent; before
    // initialization it does not evaluate the equations, so recomputeVariables is cleared by hand.
    void settle_flags() {
        zun_real_t v;
        zun_value_reference vr = 61;
        ASSERT_EQ(zun_get_real(inst->zun, &vr, 1, &v), 0);
        inst->zun->recomputeVariables = 0;
        ASSERT_EQ(inst->zun->recompute_init_dependent, 0);
    }

    std::unique_ptr<runtime_instance> inst;
};

// The top hex digit 3 marks a String reference and the rest is the index, so 0x30000004 is the
// first string variable and 0x30000001 the first parameter.
TEST_F(access_module, string_writes_copy_and_detect_changes) {
    settle_flags();
    EXPECT_EQ(get_string(0x30000004), "");
    std::string value = "abc";
    EXPECT_EQ(set_string(0x30000004, value.c_str()), 0);
    value[0] = 'X';  // the runtime keeps its own copy
    EXPECT_EQ(get_string(0x30000004), "abc");
    EXPECT_EQ(inst->zun->recomputeVariables, 1);
    EXPECT_EQ(inst->zun->recompute_init_dependent, 0);

    settle_flags();
    EXPECT_EQ(set_string(0x30000004, "abc"), 0);  // same bytes: no change
    EXPECT_EQ(inst->zun->recomputeVariables, 0);
    EXPECT_EQ(set_string(0x30000004, "abcd"), 0);  // same prefix, other length
    EXPECT_EQ(inst->zun->recomputeVariables, 1);

    settle_flags();
    EXPECT_EQ(set_string(0x30000001, "p"), 0);  // a parameter
    EXPECT_EQ(inst->zun->recomputeVariables, 1);
    // Unlike a variable write, a parameter write also marks the dependent start values as
    // outdated.
    EXPECT_EQ(inst->zun->recompute_init_dependent, 1);

    // Of 20000 characters the first 16383 are kept. The write still returns 0 and, as the last
    // check shows, logs nothing.
    const std::string longest(20000, 'q');
    EXPECT_EQ(set_string(0x30000005, longest.c_str()), 0);
    EXPECT_EQ(get_string(0x30000005), std::string(16383, 'q'));
    EXPECT_TRUE(inst->messages().empty());
}

TEST_F(access_module, string_refusals) {
    // Several lists begin with the writable reference 0x30000004, to show that the whole list is
    // checked before the first write. The log gives references in decimal: 0x30000000 is
    // 805306368. Index 8 equals the number of strings and is the first one out of range.
    struct refusal_case {
        std::vector<zun_value_reference> vr;
        std::string line;
    } cases[] = {
        {{0x30000004, 0x30000000},
         "<CannotSetVariable category=\"error\">Cannot set String constant <value "
         "name=\"variable\">\"#r805306368#\"</value></CannotSetVariable>"},
        {{0x30000003},
         "<CannotSetVariable category=\"error\">Cannot set String structural parameter <value "
         "name=\"variable\">\"#r805306371#\"</value></CannotSetVariable>"},
        {{0x30000004, 61, 0x30000005},
         "<SetValueFailed category=\"error\">Error setting string, value reference points to "
         "non-string.</SetValueFailed>"},
        {{0x30000004, 0x30000008},
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">805306376</value> is not defined by the model.</InvalidValueReference>"},
        /* the pre values of the string variables belong to the runtime */
        {{0x30000004, 0x30000006},
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">805306374</value> is not defined by the model.</InvalidValueReference>"},
        {{0x30000007},
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">805306375</value> is not defined by the model.</InvalidValueReference>"},
    };
    for (const refusal_case& c : cases) {
        SCOPED_TRACE(c.line);
        // Each case must produce exactly one line, so the previous case's line is removed.
        inst->clear_log();
        std::vector<const char*> values(c.vr.size(), "new");
        EXPECT_EQ(zun_set_string(inst->zun, c.vr.data(), c.vr.size(), values.data()), -1);
        EXPECT_EQ(inst->messages(), lines_t{c.line});
        // All strings are still empty, including the valid one listed ahead of the refused
        // reference.
        for (uint64_t i = 0; i < inst->zun->z_t.strings.n; ++i)
            EXPECT_STREQ(inst->zun->z_t.strings.values[i], "") << "string " << i;
    }
    const char* out = "untouched";
    zun_value_reference real_ref = 61;
    EXPECT_EQ(zun_get_string(inst->zun, &real_ref, 1, &out), -1);
    EXPECT_STREQ(out, "untouched");
}

TEST_F(access_module, reads_evaluate_once_per_change_and_only_for_variables) {
    // A reference, not a copy, so the counters read below are current.
    fake_model_calls& calls = fake_model().calls;
    zun_value_reference vr_param = 7, vr_state = 61, vr_str_param = 0x30000001,
                        vr_str_var = 0x30000004;
    zun_real_t v;
    const char* s;

    /* Before initialization: never. */
    EXPECT_EQ(zun_get_real(inst->zun, &vr_state, 1, &v), 0);
    EXPECT_EQ(calls.ode_derivatives, 0);

    // Initialization is imitated by setting the flags directly: evaluation on read needs the model
    // initialized and the variables marked outdated.
    inst->zun->is_initialized = 1;
    inst->zun->recomputeVariables = 1;
    const int dependent_before = calls.init_eval_dependent;
    EXPECT_EQ(zun_get_real(inst->zun, &vr_param, 1, &v), 0);
    EXPECT_EQ(zun_get_string(inst->zun, &vr_str_param, 1, &s), 0);
    // Parameters do not depend on the equations, so neither read evaluates although the flag is
    // set.
    EXPECT_EQ(calls.ode_derivatives, 0);
    EXPECT_EQ(zun_get_string(inst->zun, &vr_str_var, 1, &s), 0);
    EXPECT_EQ(calls.ode_derivatives, 1);
    EXPECT_EQ(zun_get_real(inst->zun, &vr_state, 1, &v), 0);
    // The string read has cleared the flag, and Real and String reads share it, so no second
    // evaluation follows.
    EXPECT_EQ(calls.ode_derivatives, 1);

    /* An effective write makes the next variable read evaluate again. */
    const zun_real_t x = 1.5;
    EXPECT_EQ(zun_set_real(inst->zun, &vr_state, 1, &x), 0);
    EXPECT_EQ(zun_get_real(inst->zun, &vr_state, 1, &v), 0);
    EXPECT_EQ(v, 1.5);
    EXPECT_EQ(calls.ode_derivatives, 2);
    EXPECT_EQ(calls.init_eval_dependent, dependent_before);  // never after initialization
}

/* A failed evaluation during a read: one error node, the outputs stay unwritten,
 * the internal variables return to the last accepted point while the states the
 * importer set stay. */
TEST_F(access_module, failed_evaluation_rolls_back_internal_variables) {
    zun_t* zun = inst->zun;
    inst->z(68) = 10.0;  // an algebraic variable
    inst->z(54) = 20.0;  // a derivative
    inst->z(61) = 30.0;  // a state
    // Takes the snapshot 10, 20, 30 that the rollback later restores from; it has to follow the
    // three assignments.
    EXPECT_EQ(zun_save_last_successful_values(zun), 0);
    zun->is_initialized = 1;

    const zun_real_t new_state = 31.0;
    zun_value_reference vr_state = 61;
    // 31 differs from the stored 30, so the write marks the variables outdated and the read below
    // has to evaluate.
    EXPECT_EQ(zun_set_real(zun, &vr_state, 1, &new_state), 0);
    // Spoils both internal variables before failing, so a missing rollback would leave -1 and -2
    // behind.
    fake_model().ode_derivatives = [](zun_t* z) {
        (*z->z)[68] = -1.0;
        (*z->z)[54] = -2.0;
        return -1;
    };
    zun_value_reference vr[] = {61, 68};
    zun_real_t out[] = {555.0, 555.0};
    EXPECT_EQ(zun_get_real(zun, vr, 2, out), -1);
    EXPECT_EQ(inst->messages(),
              lines_t{"<ModelEquationsEvaluationFailed category=\"error\">Error evaluating model "
                      "equations.</ModelEquationsEvaluationFailed>"});
    // Even the state, whose new value is valid, is not delivered: the evaluation precedes all
    // output.
    EXPECT_EQ(out[0], 555.0);
    EXPECT_EQ(out[1], 555.0);
    EXPECT_EQ(inst->z(68), 10.0);
    EXPECT_EQ(inst->z(54), 20.0);
    // Keeps the 31 just written, not the 30 of the snapshot.
    EXPECT_EQ(inst->z(61), 31.0);
    EXPECT_EQ(zun->recomputeVariables, 1);  // the next read tries again
}

TEST_F(access_module, failed_dependent_start_values_fail_the_read) {
    fake_model().init_eval_dependent = [](zun_t*) { return -1; };
    // Forces the update of dependent values on the next read. Before initialization this applies
    // even to reading a parameter such as reference 7.
    inst->zun->recompute_init_dependent = 1;
    zun_value_reference vr = 7;
    zun_real_t out = 555.0;
    EXPECT_EQ(zun_get_real(inst->zun, &vr, 1, &out), -1);
    EXPECT_EQ(out, 555.0);
    EXPECT_EQ(
        inst->messages(),
        lines_t{"<DependentParametersEvaluationFailed category=\"error\">Error evaluating "
                "dependent parameters and start values</DependentParametersEvaluationFailed>"});
}

TEST_F(access_module, module_record_lifecycle) {
    ASSERT_NE(inst->zun->modules.mod_get_set, nullptr);
    zun_get_set_module_destroy(inst->zun);
    EXPECT_EQ(inst->zun->modules.mod_get_set, nullptr);
    zun_get_set_module_destroy(inst->zun);  // a missing module is tolerated
    zun_get_set_module_destroy(nullptr);
    // Init can follow a destroy and creates the record anew, so the fixture tears down an instance
    // that has its module.
    EXPECT_EQ(zun_get_set_module_init(inst->zun), 0);
    EXPECT_NE(inst->zun->modules.mod_get_set, nullptr);
}

}  // namespace
