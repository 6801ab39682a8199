/* The generated Norvalde model on a real runtime instance: the layout zun_new asks
 * for, the registered function table, the start values, the initial and
 * continuous-time equations (bit for bit against the same assignments written out
 * here in plain IEEE arithmetic) and the division-by-zero report. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Norvalde_model.h"
#include "runtime_instance.h"
#include "zun_get_set.h"

namespace {

using lines_t = std::vector<std::string>;

// Comparing bytes tells 0.0 from -0.0, which the == operator treats as equal, and lets a NaN match
// a NaN of the same bits.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

/* The 18 continuous-time assignments, in the generated order and grouping. */
void reference_derivatives(std::vector<double>& z) {
    const double t = z[79];
    // A smooth limiter between 0 and 9000. A difference of 2 between z[7] and z[61] makes the tanh
    // argument 0 and the result 4500; at a difference of 0 it is 4500 + 4500 tanh(-1), about
    // 1072.8.
    z[75] = 4500.0 + 9000.0 * std::tanh((((z[7] - z[61]) * 2250.0) * 2) / 9000.0 - 1.0) / 2.0;
    // A smooth switch between 0 and 1. With z[10] = 15, z[63] = -0.5 gives the argument (-7.5 +
    // 0.5) * 2 - 1 = -15, nearly closed, and 0.5 gives 15, nearly open. The terms 0.5 * 2 and -1
    // would cancel on paper, but dropping them could change the rounding.
    z[76] = 0.5 + std::tanh(((z[63] * z[10]) + 0.5) * 2 - 1.0) / 2.0;
    z[72] = ((z[61] - z[62]) * z[4]) * z[76];
    // This balance reads z[72] to z[75], so it has to follow all four. The parentheses fix the
    // order of the additions, and with it the last bits of the sum.
    z[77] = 0.5 + std::tanh(((z[65] * z[10]) + 0.5) * 2 - 1.0) / 2.0;
    z[73] = ((z[61] - z[64]) * z[4]) * z[77];
    z[78] = 0.5 + std::tanh(((z[67] * z[10]) + 0.5) * 2 - 1.0) / 2.0;
    z[74] = ((z[61] - z[66]) * z[4]) * z[78];
    z[54] = ((-z[73] - z[74]) + (z[75] - z[72])) / 6000000.0;
    // The sine has a period of 86400 s: 278.15 at time 0, and 8 more at a quarter day, 286.15. It
    // is set before z[69], z[70] and z[71], which subtract it.
    z[68] = 8.0 * std::sin((6.283185307179586 * t) / 86400.0) + 278.15;
    z[69] = (z[62] - z[68]) * z[5];
    z[55] = (z[72] - z[69]) / z[1];
    // The cubic part is zero at z[63] = -0.5, 0 and 0.5, so at the start value of -0.5 only the
    // difference z[8] - z[62] could drive this derivative.
    z[56] = ((z[8] - z[62]) + (((z[63] - 0.5) * (-z[63] - 0.5)) * z[63]) / 0.0474 * z[6]) * z[9];
    z[70] = (z[64] - z[68]) * z[5];
    z[57] = (z[73] - z[70]) / z[2];
    z[58] = ((z[8] - z[64]) + (((z[65] - 0.5) * (-z[65] - 0.5)) * z[65]) / 0.0474 * z[6]) * z[9];
    z[71] = (z[66] - z[68]) * z[5];
    z[59] = (z[74] - z[71]) / z[3];
    z[60] = ((z[8] - z[66]) + (((z[67] - 0.5) * (-z[67] - 0.5)) * z[67]) / 0.0474 * z[6]) * z[9];
}

/* The initial equations: states from their start parameters, then as above. */
void reference_initialization(std::vector<double>& z) {
    // The states are assigned first because the derivative assignments called at the end read
    // them.
    z[61] = z[7];
    z[63] = -0.5;
    z[62] = z[8];
    z[65] = -0.5;
    z[64] = z[8];
    z[67] = -0.5;
    z[66] = z[8];
    reference_derivatives(z);
}

// The entries that are compared bit for bit: derivatives, algebraic variables and states. The
// states belong here because initialization overwrites them, while after a derivative evaluation
// they show that the function left them alone.
const int computed[] = {54, 55, 56, 57, 58, 59, 60, 68, 69, 70, 71, 72, 73,
                        74, 75, 76, 77, 78, 61, 62, 63, 64, 65, 66, 67};

// Each test gets its own instance. The pattern is to copy the variable vector, apply the reference
// assignments to the copy, run the model function on the instance and compare the two, so both
// sides start from the same parameters, states and time.
class norvalde_model : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(inst.built);
        // The value read is not used; the read is made for its effect on the dependent start
        // values. The log is cleared afterwards so that tests see only messages of their own
        // calls.
        zun_value_reference vr = 61;
        zun_real_t td;
        ASSERT_EQ(zun_get_real(inst.zun, &vr, 1, &td), 0);  // dependent start values
        inst.clear_log();
    }
    // A snapshot, not a view: it must be taken before the model function runs, since that writes
    // its results into the same vector.
    std::vector<double> z_copy() const {
        return std::vector<double>(*inst.zun->z, *inst.zun->z + inst.zun->n_z);
    }
    void expect_bits_equal(const std::vector<double>& expected) {
        for (int i : computed) {
            EXPECT_TRUE(same_bits(inst.z(i), expected[static_cast<size_t>(i)]))
                << "index " << i << ": " << inst.z(i) << " vs " << expected[static_cast<size_t>(i)];
        }
    }

    runtime_instance inst;
};

// The offsets fit together: 7 derivatives from 54, 7 states from 61 and 11 algebraic variables
// from 68 end at time, 79. The block from 81 to the end of the vector has 106 - 81 = 25 entries,
// as many as 54 to 78.
TEST_F(norvalde_model, layout_and_function_table) {
    const zun_t* zun = inst.zun;
    EXPECT_EQ(zun->n_z, 106);
    EXPECT_EQ(zun->n_v, 27);
    EXPECT_EQ(zun->offs_real_pi, 1);
    EXPECT_EQ(zun->offs_real_pi_s, 25);
    EXPECT_EQ(zun->offs_integer_pi, 28);
    EXPECT_EQ(zun->offs_integer_pi_s, 40);
    EXPECT_EQ(zun->offs_boolean_pi, 41);
    EXPECT_EQ(zun->offs_real_dx, 54);
    EXPECT_EQ(zun->offs_real_x, 61);
    EXPECT_EQ(zun->offs_real_w, 68);
    EXPECT_EQ(zun->offs_t, 79);
    EXPECT_EQ(zun->offs_pre_real_dx, 81);
    EXPECT_EQ(zun->z_t.strings.n, 0u);
    EXPECT_EQ(zun->n_relations, 0);
    EXPECT_EQ(zun->n_initial_relations, 0);
    // The nominals are in state order, z[61] to z[67]: 300 for the temperatures and 1 for the
    // controller states between them.
    const double nominals[] = {300.0, 300.0, 1.0, 300.0, 1.0, 300.0, 1.0};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(zun->nominals[i], nominals[i]) << i;
    ASSERT_NE(zun->model, nullptr);
    EXPECT_EQ(zun->model->ode_event_indicators, &model_ode_event_indicators);
    EXPECT_EQ(zun->model->ode_derivatives, &model_ode_derivatives);
    EXPECT_EQ(zun->model->ode_derivatives_dir_der, &model_ode_derivatives_dir_der);
    EXPECT_EQ(zun->model->ode_initialize, &model_ode_initialize);
    EXPECT_EQ(zun->model->init_eval_independent, &model_init_eval_independent);
    EXPECT_EQ(zun->model->init_eval_dependent, &model_init_eval_dependent);
    EXPECT_EQ(zun->model->ode_next_time_event, &model_ode_next_time_event);
    EXPECT_NE(zun->globals, nullptr);
    EXPECT_STREQ(zun_get_model_identifier(), "Norvalde");
    EXPECT_EQ(std::strlen(C_GUID), 32u);
    // A span equal to the full length means that every character is a lower-case hexadecimal
    // digit, with no braces or hyphens.
    EXPECT_EQ(std::strspn(C_GUID, "0123456789abcdef"), 32u);
}

// These are the values before any equation has run: z[68] is still 288.15 and z[75] still 0, where
// initialization makes them 278.15 and about 1072.8. Integer and Boolean entries share the vector
// and are compared as reals.
TEST_F(norvalde_model, start_values) {
    const struct {
        int index;
        double value;
    } starts[] = {{0, 3.141592653589793},
                  {1, 1.0e7},
                  {2, 1.674e7},
                  {3, 2.348e7},
                  {4, 200.0},
                  {5, 150.0},
                  {6, 0.5},
                  {7, 343.15},
                  {8, 293.15},
                  {9, 50.0},
                  {10, 15.0},
                  {16, 1.490116119384766e-08},
                  {21, -1.0},
                  {25, 6.0e6},
                  {26, 9000.0},
                  {27, 2250.0},
                  {28, 0.0},
                  {32, 3.0},
                  {35, 2.0},
                  {36, 3.0},
                  {37, 100.0},
                  {40, 3.0},
                  {41, 0.0},
                  {43, 1.0},
                  {53, 1.0},
                  {54, 0.0},
                  {61, 343.15},
                  {62, 293.15},
                  {63, -0.5},
                  {64, 293.15},
                  {65, -0.5},
                  {66, 293.15},
                  {67, -0.5},
                  {68, 288.15},
                  {75, 0.0},
                  {79, 0.0}};
    for (const auto& s : starts) EXPECT_EQ(inst.z(s.index), s.value) << "index " << s.index;
}

TEST_F(norvalde_model, initial_values_at_time_zero) {
    std::vector<double> expected = z_copy();
    reference_initialization(expected);
    ASSERT_EQ(zun_ode_initialize(inst.zun), 0);
    expect_bits_equal(expected);

    EXPECT_EQ(inst.z(68), 278.15);  // Te
    EXPECT_GT(inst.z(75), 1072.0);  // Qd = 4500 + 9000 tanh(-1) / 2
    EXPECT_LT(inst.z(75), 1073.0);
    // 1 + tanh(-15) is about 1.87e-13, and half of it about 9.4e-14, just under the bound.
    for (int i : {76, 77, 78}) {  // op[i] = 0.5 + tanh(-15) / 2
        EXPECT_GT(inst.z(i), 0.0) << i;
        EXPECT_LT(inst.z(i), 1e-13) << i;
    }
    // The result must be positive zero; a grouping that gave -0.0 would fail although it compares
    // equal.
    for (int i : {56, 58, 60}) EXPECT_TRUE(same_bits(inst.z(i), 0.0)) << i;  // der(x[i])
    EXPECT_EQ(inst.z(61), 343.15);
    EXPECT_EQ(inst.z(62), 293.15);
    EXPECT_EQ(inst.z(63), -0.5);
    EXPECT_TRUE(inst.messages().empty());
}

TEST_F(norvalde_model, initialization_follows_changed_start_parameters) {
    zun_value_reference vr[] = {7, 8};
    const zun_real_t v[] = {350.0, 290.0};
    ASSERT_EQ(zun_set_real(inst.zun, vr, 2, v), 0);
    inst.z(63) = 0.25;  // a state set by the importer is overwritten
    std::vector<double> expected = z_copy();
    reference_initialization(expected);
    ASSERT_EQ(zun_ode_initialize(inst.zun), 0);
    expect_bits_equal(expected);
    EXPECT_EQ(inst.z(61), 350.0);
    EXPECT_EQ(inst.z(64), 290.0);
    EXPECT_EQ(inst.z(63), -0.5);
}

/* The derivative function against the assignments written out here, bit for bit,
 * for a few chosen points and many random ones of the state space, times and
 * parameter sets: a reordered or regrouped operation shows up as a changed bit. */
TEST_F(norvalde_model, derivatives_are_bit_identical_to_the_assignments) {
    // The array x is in the order of z[61] to z[67]; cu1, b and kh go to indices 1, 10 and 6.
    struct point {
        double time;
        double x[7];
        double cu1, b, kh;
    };
    // The start point, a quarter day with mixed controller states, and a point of extremes: a tiny
    // 1e-300, a negative zero and a temperature of 1e6, where a regrouping is likely to show.
    std::vector<point> points = {
        {0.0, {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5}, 1.0e7, 15.0, 0.5},
        {21600.0, {340.0, 291.0, 0.5, 295.3, -0.49, 280.0, 0.01}, 1.0e7, 15.0, 0.5},
        {1.0e6,
         {343.15000000001, 293.14999999, 1e-300, 293.15, -0.0, 1e6, 0.4999999},
         1.0e7,
         15.0,
         0.5},
    };
    // The fixed seed gives the same points in every run, so a failure can be repeated.
    std::mt19937_64 rng(20261222);
    const auto uniform = [&rng](double lo, double hi) {
        // The upper 53 bits scaled by 2^-53 give an exact double in [0, 1). The standard library's
        // real distribution may differ between implementations; this does not.
        return lo + (hi - lo) * (static_cast<double>(rng() >> 11) * 0x1.0p-53);
    };
    for (int k = 0; k < 500; ++k) {
        point p;
        p.time = uniform(0.0, 2 * 86400.0);
        p.x[0] = uniform(280.0, 380.0);
        // Odd places hold temperatures, the places after them controller states, which range
        // beyond the zeros of the cubic at -0.5 and 0.5.
        for (int i = 1; i < 7; i += 2) {
            p.x[i] = uniform(270.0, 310.0);
            p.x[i + 1] = uniform(-0.8, 0.8);
        }
        p.cu1 = uniform(1e6, 1e8);
        p.b = uniform(1.0, 30.0);
        p.kh = uniform(0.1, 2.0);
        points.push_back(p);
    }
    for (const point& p : points) {
        SCOPED_TRACE(testing::Message() << "time " << p.time);
        zun_value_reference pvr[] = {1, 10, 6};
        const zun_real_t pv[] = {p.cu1, p.b, p.kh};
        // All three parameters are set for every point, so nothing carries over from the point
        // before.
        ASSERT_EQ(zun_set_real(inst.zun, pvr, 3, pv), 0);
        for (int i = 0; i < 7; ++i) inst.z(61 + i) = p.x[i];
        inst.z(79) = p.time;
        // The copy is taken after the point is written and before the evaluation, so the reference
        // sees the same inputs.
        std::vector<double> expected = z_copy();
        reference_derivatives(expected);
        ASSERT_EQ(zun_ode_derivatives(inst.zun), 0);
        expect_bits_equal(expected);
        // Later points would only repeat up to 25 messages each, so the loop ends at the first one
        // that fails.
        if (HasFailure()) break;
    }
    EXPECT_TRUE(inst.messages().empty());
}

TEST_F(norvalde_model, outdoor_temperature_and_valve_opening) {
    inst.z(79) = 21600.0;  // a quarter day
    inst.z(63) = 0.5;      // controller 1 on its upper branch
    ASSERT_EQ(zun_ode_derivatives(inst.zun), 0);
    EXPECT_NEAR(inst.z(68), 286.15, 1e-12);
    EXPECT_GT(inst.z(76), 1.0 - 1e-12);
    // The opening may round to 1 but must not exceed it. Controller 2 still has its start value of
    // -0.5, so z[77] stays nearly closed.
    EXPECT_LE(inst.z(76), 1.0);
    EXPECT_LT(inst.z(77), 1e-13);
}

/* A zero capacity is reported by the checked division with the text of that
 * consumer's equation, at every evaluation of either function, and leaves an
 * infinite derivative; the other consumers stay silent. At the start values every
 * consumer has the same numerator Qh[i] - Que[i]. */
TEST_F(norvalde_model, zero_capacity_reports_division_by_zero) {
    // The numerator in the texts is traced from the start values: the outflow is (293.15 - 278.15)
    // * 150 = 2250, the inflow (343.15 - 293.15) * 200 * 9.4e-14, about 9.4e-10, which gives
    // -2249.99999999906.
    struct capacity_case {
        zun_value_reference capacity;  // Cu[i]
        int derivative;                // der(Tu[i])
        const char* line;
    } cases[] = {
        {1, 55,
         "<DivideByZero category=\"warning\"><value name=\"exp\">\"(Qh[1] + (- Que[1])) / "
         "Cu[1]\"</value>, <value name=\"val\">\"-2.24999999999906E+03, "
         "0.00000000000000E+00\"</value></DivideByZero>"},
        {2, 57,
         "<DivideByZero category=\"warning\"><value name=\"exp\">\"(Qh[2] + (- Que[2])) / "
         "Cu[2]\"</value>, <value name=\"val\">\"-2.24999999999906E+03, "
         "0.00000000000000E+00\"</value></DivideByZero>"},
        {3, 59,
         "<DivideByZero category=\"warning\"><value name=\"exp\">\"(Qh[3] + (- Que[3])) / "
         "Cu[3]\"</value>, <value name=\"val\">\"-2.24999999999906E+03, "
         "0.00000000000000E+00\"</value></DivideByZero>"},
    };
    for (const capacity_case& c : cases) {
        SCOPED_TRACE(c.line);
        const zun_real_t saved = inst.z(static_cast<int>(c.capacity));
        const zun_real_t zero = 0.0;
        ASSERT_EQ(zun_set_real(inst.zun, &c.capacity, 1, &zero), 0);
        inst.z(79) = 0.0;
        inst.clear_log();
        ASSERT_EQ(zun_ode_derivatives(inst.zun), 0);
        EXPECT_EQ(inst.messages(), lines_t{c.line});
        // A negative numerator over positive zero is minus infinity in IEEE arithmetic.
        EXPECT_TRUE(std::isinf(inst.z(c.derivative)));
        EXPECT_LT(inst.z(c.derivative), 0.0);

        inst.clear_log();
        ASSERT_EQ(zun_ode_initialize(inst.zun), 0);
        EXPECT_EQ(inst.messages(), lines_t{c.line});
        // Without this restore the next case would report two divisions instead of one.
        ASSERT_EQ(zun_set_real(inst.zun, &c.capacity, 1, &saved), 0);
    }
}

TEST_F(norvalde_model, empty_model_functions_change_nothing) {
    const std::vector<double> before = z_copy();
    zun_time_event_t event = {0, 0, 0.0};
    EXPECT_EQ(zun_ode_next_time_event(inst.zun, &event), 0);
    EXPECT_EQ(event.defined, 0);
    EXPECT_EQ(zun_ode_derivatives_dir_der(inst.zun), 0);
    // An arbitrary mark: if it is still 42 afterwards, the call wrote no residual.
    zun_real_t indicator = 42.0;
    EXPECT_EQ(zun_dae_R(inst.zun, &indicator), 0);
    EXPECT_EQ(indicator, 42.0);
    EXPECT_EQ(model_init_delay(inst.zun), 0);
    EXPECT_EQ(model_sample_delay(inst.zun), 0);
    EXPECT_EQ(zun_destruct_external_objs(inst.zun), 0);
    EXPECT_EQ(z_copy(), before);
}

}  // namespace
