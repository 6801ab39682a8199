/* Tests of zun_evaluate_directional_derivative: steps against their closed forms,
 * derivatives against analytic ones, the direction at either bound, the number of
 * function calls, and every failure with its exact message. */
#include "zun_function_dir_der.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "runtime_instance.h"

namespace {

// Square root of the double machine epsilon 2^-52, used as the relative step in the expected
// points. As a power of two it scales small numbers without rounding: 3.0 + 3.0 * step is exactly
// representable, so perturbed points can be compared with EXPECT_EQ.
constexpr double step = 1.4901161193847656e-8; /* 2^-26 */

/* A function of n inputs with its attributes; every call of F is recorded. */
struct test_function {
    // The length of max also serves as the number of inputs in evaluate, so it must keep its n_in
    // entries when a test replaces it.
    std::vector<double> max, min, input_nominal, output_nominal;
    std::function<int(const double*, double*)> f;
    // Input vectors in call order, copied before f runs, so a call that fails is recorded too.
    std::vector<std::vector<double>> calls;
    // The default -1 matches no attribute, so all four getters succeed.
    int failing_attribute = -1; /* 0 max, 1 min, 2 input nominal, 3 output nominal */
};

// Shared body of the four getters. A failing attribute returns 7 before anything is written; the
// tests expect that same 7 back from run(). The order of the array v must match the numbers passed
// as which.
int attribute(void* args, zun_real_t* values, int which) {
    auto* t = static_cast<test_function*>(args);
    if (t->failing_attribute == which) return 7;
    const std::vector<double>* v[] = {&t->max, &t->min, &t->input_nominal, &t->output_nominal};
    std::copy(v[which]->begin(), v[which]->end(), values);
    return 0;
}
int get_max(void* a, zun_real_t* v) { return attribute(a, v, 0); }
int get_min(void* a, zun_real_t* v) { return attribute(a, v, 1); }
int get_input_nominal(void* a, zun_real_t* v) { return attribute(a, v, 2); }
int get_output_nominal(void* a, zun_real_t* v) { return attribute(a, v, 3); }
int evaluate(void* args, zun_real_t* input, zun_real_t* output) {
    auto* t = static_cast<test_function*>(args);
    // The callback gets no length, so it comes from max. The copy keeps the record independent of
    // later changes to the input buffer.
    t->calls.emplace_back(input, input + t->max.size());
    return t->f(input, output);
}

// Fixture for one evaluation at a time. make() builds the callback record and neutral attributes,
// a test then adjusts fn and the record's input and seed, and run() hands fn to the callbacks as
// their untyped argument. Results are read from the record, the recorded calls and the instance's
// log.
struct FunctionDirDer : ::testing::Test {
    runtime_instance inst;
    zun_directional_derivative_callbacks_t* rec = nullptr;
    test_function fn;
    char label[16] = "cooler";

    void SetUp() override {
        ASSERT_TRUE(inst.built);
        // At level 3 warnings and errors reach the log while the trace node does not, so a clean
        // evaluation leaves no messages.
        inst.zun->zun_callbacks.log_options.log_level = 3;
        inst.clear_log();
    }
    // rec may be null here: tests that free it inside a loop set it to null, which prevents a
    // second free.
    void TearDown() override { zun_free_directional_derivative_callbacks(rec); }

    // Overwrites rec without freeing the old record, so a loop must free it before the next call.
    // The calls and failing_attribute of fn are not reset here.
    void make(size_t n_in, size_t n_out) {
        rec = zun_create_directional_derivative_callbacks(n_in, n_out);
        ASSERT_NE(rec, nullptr);
        zun_init_directional_derivative_callbacks(rec, get_max, get_min, get_input_nominal,
                                                  get_output_nominal, evaluate, label);
        // The largest finite double: by default no bound limits a perturbation.
        const double big = 1.7976931348623157e308;
        fn.max.assign(n_in, big);
        fn.min.assign(n_in, -big);
        fn.input_nominal.assign(n_in, 1.0);
        fn.output_nominal.assign(n_out, 1.0);
    }
    int run() { return zun_evaluate_directional_derivative(inst.zun, rec, &fn); }

    /* One input, one output: F(x) = x^2. */
    void square(double x, double seed) {
        // Has to come first, since it creates rec and resets bounds and nominals. Tests therefore
        // set their own bounds or nominals after calling square().
        make(1, 1);
        fn.f = [](const double* in, double* out) {
            out[0] = in[0] * in[0];
            return 0;
        };
        rec->input[0] = x;
        rec->d_input[0] = seed;
    }
    std::string error(const std::string& text) const {
        return "<DirectionalDerivative category=\"error\">" + text + "</DirectionalDerivative>";
    }
    std::string cooler_text(const std::string& before, const std::string& after) const {
        return before + "<value name=\"function_finite_dir_der\">cooler</value>" + after;
    }
};

TEST_F(FunctionDirDer, StepScalesWithTheLargerOfValueAndNominal) {
    struct step_case {
        double x, nominal, perturbed;
    };
    // The expected step is max(|x|, nominal) * step, taken in the direction of the sign of x, with
    // zero going up. For x = -0.5 and nominal 4 the larger value is 4, giving -0.5 - 4 * step.
    const step_case cases[] = {
        {3.0, 1.0, 3.0 + 3.0 * step},   /* |x| dominates */
        {0.0, 10.0, 10.0 * step},       /* the nominal dominates */
        {-2.0, 1.0, -2.0 - 2.0 * step}, /* a negative input steps down */
        {-0.5, 4.0, -0.5 - 4.0 * step},
    };
    for (const step_case& c : cases) {
        square(c.x, 1.0);
        fn.input_nominal = {c.nominal};
        ASSERT_EQ(run(), 0);
        // One call at the point, one perturbed, one at the point again.
        ASSERT_EQ(fn.calls.size(), 3u);
        EXPECT_EQ(fn.calls[1][0], c.perturbed) << c.x;
        // The one-sided quotient of x^2 is 2x + h. The largest h here is 10 * step, about 1.5e-7,
        // so 1e-6 leaves room for it and for rounding.
        EXPECT_NEAR(rec->d_output[0], 2.0 * c.x, 1e-6) << c.x;
        EXPECT_EQ(rec->output[0], c.x * c.x);
        EXPECT_EQ(fn.calls[2][0], c.x) << "the last call is at the unperturbed point";
        EXPECT_EQ(rec->input[0], c.x);
        // The next square() allocates a new record, and the null keeps TearDown from freeing this
        // one again if an assertion ends the test early.
        zun_free_directional_derivative_callbacks(rec);
        rec = nullptr;
        fn.calls.clear();
    }
    EXPECT_TRUE(inst.messages().empty());
}

/* At a bound the perturbation goes inwards, whichever sign the input has, and the
 * quotient uses the step actually taken. */
TEST_F(FunctionDirDer, InputsAtTheirBoundsArePerturbedInwards) {
    struct bound_case {
        double x, min, max, perturbed;
    };
    // In all three cases the usual direction is blocked: 3 would go up past its maximum, -2 down
    // past its minimum, and 0 up past a maximum of 0. The last one steps by the default nominal 1.
    const bound_case cases[] = {
        {3.0, 0.0, 3.0, 3.0 - 3.0 * step},    /* at the maximum: down */
        {-2.0, -2.0, 0.0, -2.0 + 2.0 * step}, /* at a negative minimum: up */
        {0.0, -1.0, 0.0, -1.0 * step},        /* at a zero maximum: down */
    };
    for (const bound_case& c : cases) {
        square(c.x, 1.0);
        fn.min = {c.min};
        fn.max = {c.max};
        ASSERT_EQ(run(), 0);
        EXPECT_EQ(fn.calls[1][0], c.perturbed) << c.x;
        // Checks the sign of the divisor as well: at x = 3 the step is negative, and dividing by
        // its magnitude would give -6 instead of 6.
        EXPECT_NEAR(rec->d_output[0], 2.0 * c.x, 1e-6) << c.x;
        zun_free_directional_derivative_callbacks(rec);
        rec = nullptr;
        fn.calls.clear();
    }
}

/* F(u, v, w) = (u^2 v, sin(v) + exp(w), u w): the directional derivative along
 * a seed with a zero entry against the analytic Jacobian times the seed. */
TEST_F(FunctionDirDer, AgreesWithTheAnalyticDerivativeAndSkipsZeroSeeds) {
    make(3, 3);
    fn.f = [](const double* in, double* out) {
        out[0] = in[0] * in[0] * in[1];
        out[1] = std::sin(in[1]) + std::exp(in[2]);
        out[2] = in[0] * in[2];
        return 0;
    };
    const double u = 1.5, v = -0.7, w = 0.3;
    // The zero dv removes the v column of the Jacobian, so the expected values are about -0.525,
    // -2.700 and -2.925.
    const double du = 0.25, dv = 0.0, dw = -2.0;
    rec->input[0] = u;
    rec->input[1] = v;
    rec->input[2] = w;
    rec->d_input[0] = du;
    rec->d_input[1] = dv;
    rec->d_input[2] = dw;
    ASSERT_EQ(run(), 0);
    EXPECT_NEAR(rec->d_output[0], 2 * u * v * du + u * u * dv, 1e-6);
    EXPECT_NEAR(rec->d_output[1], std::cos(v) * dv + std::exp(w) * dw, 1e-6);
    EXPECT_NEAR(rec->d_output[2], w * du + u * dw, 1e-6);
    /* Once at the point, once per non-zero seed, once more at the point. */
    ASSERT_EQ(fn.calls.size(), 4u);
    for (const auto& call : fn.calls) EXPECT_EQ(call[1], v) << "the zero seed is not perturbed";
    // Exact comparison: the inputs must be restored to their original values, not moved back by
    // subtracting a step.
    EXPECT_EQ(fn.calls.back(), (std::vector<double>{u, v, w}));
}

TEST_F(FunctionDirDer, FailingDomainIsTriedInTheOtherDirection) {
    square(1.0, 1.0);
    /* Outside x <= 1 the function is not defined (a positive code). */
    fn.f = [](const double* in, double* out) {
        // The point 1.0 itself is valid, but 1.0 + step is not, so the first perturbed call fails.
        if (in[0] > 1.0) return 1;
        out[0] = in[0] * in[0];
        return 0;
    };
    ASSERT_EQ(run(), 0);
    // The point, the failed step up, the step down, and the point again. A positive code permits
    // the second attempt; the negative code in the failure table below ends after two calls.
    ASSERT_EQ(fn.calls.size(), 4u);
    EXPECT_EQ(fn.calls[2][0], 1.0 - step);
    EXPECT_NEAR(rec->d_output[0], 2.0, 1e-6);
    // A successful retry leaves one warning and no error, and run() still returns 0.
    EXPECT_EQ(inst.messages(),
              (std::vector<std::string>{"<DirectionalDerivative category=\"warning\">" +
                                        cooler_text("Could not evaluate callback function in ",
                                                    ". Trying other direction. ") +
                                        "</DirectionalDerivative>"}));
}

TEST_F(FunctionDirDer, EveryFailureIsOneErrorWithItsCode) {
    struct failure_case {
        const char* what;
        // Runs after square(), so it can replace the function and attributes set there.
        std::function<void(FunctionDirDer&)> arrange;
        int code;
        // Shows how far the evaluation got: 0 when an input attribute fails, 1 when the output
        // nominals fail, because those are fetched after the first evaluation.
        size_t calls;
        std::string before, after;
    };
    // Codes from a callback come back unchanged (7, 3, -4), while an infinite output, whose
    // callback returned 0, gives -1.
    const failure_case cases[] = {
        {"max", [](FunctionDirDer& t) { t.fn.failing_attribute = 0; }, 7, 0,
         "Could not retrieve max values for inputs in ", "."},
        {"min", [](FunctionDirDer& t) { t.fn.failing_attribute = 1; }, 7, 0,
         "Could not retrieve min values for inputs in ", "."},
        {"input nominal", [](FunctionDirDer& t) { t.fn.failing_attribute = 2; }, 7, 0,
         "Could not retrieve nominal values for inputs in ", "."},
        {"output nominal", [](FunctionDirDer& t) { t.fn.failing_attribute = 3; }, 7, 1,
         "Could not retrieve nominal values for outputs in ", "."},
        {"point", [](FunctionDirDer& t) { t.fn.f = [](const double*, double*) { return 3; }; }, 3,
         1, "Could not evaluate callback function for inputs given in ", ""},
        {"perturbed",
         [](FunctionDirDer& t) {
             t.fn.f = [](const double* in, double* out) {
                 out[0] = 0.0;
                 // The point is passed in unperturbed, so comparing with 2.0 tells the first call
                 // from the perturbed one, which alone fails.
                 return in[0] == 2.0 ? 0 : -4;
             };
         },
         -4, 2, "Could not evaluate callback in ", "."},
        {"illegal output",
         [](FunctionDirDer& t) {
             t.fn.f = [](const double* in, double* out) {
                 out[0] = in[0] == 2.0 ? 0.0 : std::numeric_limits<double>::infinity();
                 return 0;
             };
         },
         -1, 2, "Illegal output from ", "."},
    };
    for (const failure_case& c : cases) {
        square(2.0, 1.0);
        c.arrange(*this);
        inst.clear_log();
        EXPECT_EQ(run(), c.code) << c.what;
        EXPECT_EQ(fn.calls.size(), c.calls) << c.what;
        const auto messages = inst.messages();
        // Stops here on an empty log, since back() on an empty vector is undefined.
        ASSERT_FALSE(messages.empty()) << c.what;
        EXPECT_EQ(messages.back(), error(cooler_text(c.before, c.after))) << c.what;
        if (c.code == -1) {
            /* The perturbed output is reported by the illegal-output report first. */
            ASSERT_EQ(messages.size(), 2u);
            // rfind with position 0 tests for a prefix; the remainder of the line is left open and
            // printed on a mismatch.
            EXPECT_EQ(messages[0].rfind("<IllegalOutput category=\"warning\">INF as output from "
                                        "<value name=\"function_finite_dir_der\">cooler</value>",
                                        0),
                      0u)
                << messages[0];
        }
        zun_free_directional_derivative_callbacks(rec);
        rec = nullptr;
        // Clears the failing attribute and the recorded calls, which would otherwise carry over
        // into the next case.
        fn = test_function{};
    }
}

TEST_F(FunctionDirDer, IllegalInputEndsTheEvaluationBeforeAnyCall) {
    // The seed is non-zero, so the refusal comes from the input value alone.
    square(std::numeric_limits<double>::quiet_NaN(), 1.0);
    EXPECT_EQ(run(), -1);
    EXPECT_TRUE(fn.calls.empty());
    EXPECT_EQ(inst.messages(),
              (std::vector<std::string>{
                  "<IllegalVariableInput category=\"warning\">" +
                      cooler_text("Not a number as input to ", "") + "</IllegalVariableInput>",
                  error(cooler_text(
                      "Cannot evaluate directional derivatives with illegal input in ", "."))}));
}

TEST_F(FunctionDirDer, NoRoomBetweenTheBoundsIsAnError) {
    square(2.0, 1.0);
    // With both bounds equal to the input, neither direction leaves room for a step.
    fn.min = {2.0};
    fn.max = {2.0};
    EXPECT_EQ(run(), -1);
    // The point is evaluated before the search for a perturbation fails.
    EXPECT_EQ(fn.calls.size(), 1u);
    EXPECT_EQ(inst.messages(),
              (std::vector<std::string>{
                  error("No perturbation within the bounds found for <value name=\"input\" "
                        "flags=\"index\">0</value> with <value name=\"value\">"
                        "        2.0000000000000000E+00</value>, <value name=\"max\">"
                        "        2.0000000000000000E+00</value> and <value name=\"min\">"
                        "        2.0000000000000000E+00</value> in "
                        "<value name=\"function_finite_dir_der\">cooler</value>.")}));
}

/* At log level 5 the evaluation is traced in one node that a failure closes first. */
TEST_F(FunctionDirDer, TraceNodeAtLevelFive) {
    square(2.0, 1.0);
    // Overrides the level 3 set in SetUp, under which this node does not appear.
    inst.zun->zun_callbacks.log_options.log_level = 5;
    ASSERT_EQ(run(), 0);
    const auto messages = inst.messages();
    ASSERT_FALSE(messages.empty());
    // The first message has no closing tag because the node stays open during the evaluation; the
    // last message closes it. What lies between them is not checked.
    EXPECT_EQ(messages.front(),
              "<FiniteDifferenceFunction>" + cooler_text("Finite difference invoked for ", ""));
    EXPECT_EQ(messages.back(), "</FiniteDifferenceFunction>");
}

}  // namespace
