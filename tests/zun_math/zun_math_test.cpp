/* Tests of the checked elementary functions (result, report rule and the exact
 * warning line each form writes) and of the unchecked helpers. */
#include "zun_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "zun.h"
#include "zun_global.h"
#include "zun_log.h"

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
// Quiet NaN compares unequal to everything, itself included, so a plain EXPECT_EQ against it would
// fail; rows that expect it go through expect_same_ieee or std::isnan.
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// One message as the emit_log callback received it. The text is an owned copy, so it stays
// readable after the callback has returned and the logger has reused or released its buffer.
struct emitted_line {
    zun_log_category_t category;
    std::string text;
};

/* A hand-built instance: zero-filled record, a log on its callbacks that shows
 * errors and warnings, every emitted line captured. */
struct test_instance {
    zun_t zun{};
    std::vector<emitted_line> lines;

    // Fills in the callbacks before handing their address to zun_log_init. The log works on the
    // record inside this object, so the object has to stay at one address for as long as the log
    // exists.
    test_instance() {
        zun_callbacks_t& cb = zun.zun_callbacks;
        cb.log_options.logging_on_flag = 1;
        cb.log_options.log_level = 3;
        cb.emit_log = capture;
        cb.is_log_category_emitted = warnings_and_errors;
        cb.model_name = "Norvalde";
        cb.instance_name = "numeric";
        // The way back from the C callback to this object: capture casts model_data to
        // test_instance, so it must point to exactly this type.
        cb.model_data = this;
        zun.log = zun_log_init(&cb);
        // Set by hand because the zero fill would otherwise leave this tolerance at 0.
        zun.time_events_epsilon = 2.220446049250313e-14;
    }
    // Runs before the members are destroyed, so `lines` still exists if deleting the log emits
    // something.
    ~test_instance() { zun_log_delete(zun.log); }
    // A copy would keep model_data pointing at the source object, and both destructors would
    // delete the same log.
    test_instance(const test_instance&) = delete;
    test_instance& operator=(const test_instance&) = delete;

    /* The lines after the runtime header that precedes the first shown line. */
    std::vector<std::string> reports() const {
        // Returns the captured lines without the first one, checking on the way that the first is
        // the header and the others are warnings. With nothing captured the loop does not run and
        // the result is empty, so an empty result alone cannot tell silence from a lone header.
        std::vector<std::string> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i == 0) {
                // Searching backwards from position 0 can match only at the start, which makes
                // this a prefix test. It is an EXPECT because the fatal ASSERT forms need a
                // function that returns void.
                EXPECT_EQ(lines[0].text.rfind("<ZUNRuntime>", 0), 0u) << lines[0].text;
                continue;
            }
            EXPECT_EQ(lines[i].category, logWarning) << lines[i].text;
            out.push_back(lines[i].text);
        }
        return out;
    }

    // Static because the callback slot takes a plain function pointer; the object is recovered
    // from model_data. The second category argument is ignored, so reports() judges a line by the
    // first one.
    static void capture(zun_callbacks_t* cb, zun_log_category_t c, zun_log_category_t,
                        const char* message) {
        static_cast<test_instance*>(cb->model_data)->lines.push_back({c, message});
    }
    static int warnings_and_errors(zun_callbacks_t*, zun_log_category_t c) {
        // Relies on the order of the enum: categories up to and including logWarning pass,
        // anything numbered above it is held back.
        return c <= logWarning;
    }
};

/* Makes an instance current for the lifetime of the guard. */
struct current_guard {
    // The guard clears the current instance at the end instead of restoring an earlier one, so
    // guards must not be nested: after an inner guard ends, the outer scope would run with no
    // current instance.
    explicit current_guard(zun_t* zun) { zun_set_current(zun); }
    ~current_guard() { zun_set_current(nullptr); }
};

// Compares results where NaN is a legitimate expectation: any NaN matches an expected NaN,
// everything else must be exactly equal. Since 0.0 == -0.0 holds, the sign of a zero goes
// unnoticed here and callers that care test std::signbit as well.
void expect_same_ieee(double expected, double actual, const std::string& what) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

// Tells the loop how the instance reaches the call: GIVEN passes its address as the argument,
// CURRENT installs it with current_guard and passes null.
enum context_t { GIVEN, CURRENT };

struct check_case {
    const char* name;
    context_t context; /* CURRENT: the call relies on the current instance */
    // Receives the instance in GIVEN rows and null in CURRENT rows, whose lambdas leave the
    // parameter unnamed because they depend on the current instance alone.
    std::function<double(zun_t*)> call;
    // The sign counts even for zero, so the row for sqrt(-0) expects -0.0 and a result of +0.0
    // fails it. For NaN the sign is ignored.
    double expected;
    const char* line; /* the single warning line, or null for no report */
};

}  // namespace

// The rows also pin down where the rules stop. log(0) is reported but log(-1) is not; (-10)^401
// overflows with a report while (-10)^1e10 gives infinity silently; a zero denominator is reported
// even under a NaN numerator, whereas NaN operands in the other rows stay silent.
TEST(CheckedMath, EachReportRuleWritesItsWarningAndReturnsTheLibraryResult) {
    // The expected lines fix the format to the character. A function name selects the InFunc
    // element, whichever way the instance is passed. Plain words such as f or INF stand bare,
    // while dotted names, expressions, numbers and comma-separated pairs are quoted. Numbers carry
    // 14 decimals, and a negative zero keeps its minus sign.
    const check_case cases[] = {
        /* Reported. */
        {"divide_equation 1/0", GIVEN,
         [](zun_t* z) { return zun_divide_equation(z, 1.0, 0.0, "d / c"); }, inf,
         R"line(<DivideByZero category="warning"><value name="exp">"d / c"</value>, <value name="val">"1.00000000000000E+00, 0.00000000000000E+00"</value></DivideByZero>)line"},
        {"divide_function 1/0", CURRENT,
         [](zun_t*) { return zun_divide_function("Norvalde.limit", 1.0, 0.0, "d / c"); }, inf,
         R"line(<DivideByZeroInFunc category="warning"><value name="func">"Norvalde.limit"</value>, <value name="exp">"d / c"</value>, <value name="val">"1.00000000000000E+00, 0.00000000000000E+00"</value></DivideByZeroInFunc>)line"},
        {"divide plain, given instance, by -0", GIVEN,
         [](zun_t* z) {
             // A null function name yields the element without "func". The denominator -0.0 counts
             // as zero, and -1.0 / -0.0 is positive infinity because the two signs cancel.
             return zun_divide(z, nullptr, -1.0, -0.0, "(Qh[1] + (- Que[1])) / Cu[1]");
         },
         inf,
         R"line(<DivideByZero category="warning"><value name="exp">"(Qh[1] + (- Que[1])) / Cu[1]"</value>, <value name="val">"-1.00000000000000E+00, -0.00000000000000E+00"</value></DivideByZero>)line"},
        {"divide plain, current instance, 0/0", CURRENT,
         [](zun_t*) { return zun_divide(nullptr, "f", 0.0, 0.0, "a / b"); }, not_a_number,
         R"line(<DivideByZeroInFunc category="warning"><value name="func">f</value>, <value name="exp">"a / b"</value>, <value name="val">"0.00000000000000E+00, 0.00000000000000E+00"</value></DivideByZeroInFunc>)line"},
        {"divide NaN/0: the zero denominator is reported whatever the numerator", GIVEN,
         [](zun_t* z) { return zun_divide_equation(z, not_a_number, 0.0, "a / b"); },
         not_a_number,
         R"line(<DivideByZero category="warning"><value name="exp">"a / b"</value>, <value name="val">"NAN, 0.00000000000000E+00"</value></DivideByZero>)line"},
        {"sqrt_function -1", CURRENT,
         [](zun_t*) { return zun_sqrt_function("Norvalde.root", -1.0, "sqrt(x)"); }, not_a_number,
         R"line(<RangeErrorInFunc category="warning"><value name="func">"Norvalde.root"</value>, <value name="exp">"sqrt(x)"</value>, <value name="val">"-1.00000000000000E+00"</value></RangeErrorInFunc>)line"},
        {"asin_equation 2", GIVEN, [](zun_t* z) { return zun_asin_equation(z, 2.0, "asin(y)"); },
         not_a_number,
         R"line(<RangeError category="warning"><value name="exp">"asin(y)"</value>, <value name="val">"2.00000000000000E+00"</value></RangeError>)line"},
        {"acos_equation -1.5", GIVEN,
         [](zun_t* z) { return zun_acos_equation(z, -1.5, "acos(y)"); }, not_a_number,
         R"line(<RangeError category="warning"><value name="exp">"acos(y)"</value>, <value name="val">"-1.50000000000000E+00"</value></RangeError>)line"},
        {"atan2_equation 0,0", GIVEN,
         [](zun_t* z) { return zun_atan2_equation(z, 0.0, 0.0, "atan2(y, x)"); }, 0.0,
         R"line(<IllegalAtan2Input category="warning"><value name="exp">"atan2(y, x)"</value>, <value name="val">"0.00000000000000E+00, 0.00000000000000E+00"</value></IllegalAtan2Input>)line"},
        {"pow_equation 10^400", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, 10.0, 400.0, "10 ^ n"); }, inf,
         R"line(<RangeError category="warning"><value name="exp">"10 ^ n"</value>, <value name="val">"1.00000000000000E+01, 4.00000000000000E+02"</value></RangeError>)line"},
        {"pow_equation (-10)^401", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, -10.0, 401.0, "b ^ n"); }, -inf,
         R"line(<RangeError category="warning"><value name="exp">"b ^ n"</value>, <value name="val">"-1.00000000000000E+01, 4.01000000000000E+02"</value></RangeError>)line"},
        {"pow_equation 0^-1", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, 0.0, -1.0, "x ^ (-1)"); }, inf,
         R"line(<DivideByZero category="warning"><value name="exp">"x ^ (-1)"</value>, <value name="val">"0.00000000000000E+00, -1.00000000000000E+00"</value></DivideByZero>)line"},
        {"pow_function (-0)^-3", CURRENT,
         [](zun_t*) { return zun_pow_function("g", -0.0, -3.0, "x ^ (-3)"); }, -inf,
         R"line(<DivideByZeroInFunc category="warning"><value name="func">g</value>, <value name="exp">"x ^ (-3)"</value>, <value name="val">"-0.00000000000000E+00, -3.00000000000000E+00"</value></DivideByZeroInFunc>)line"},
        {"log_equation 0", GIVEN, [](zun_t* z) { return zun_log_equation(z, 0.0, "log(x)"); }, -inf,
         R"line(<LogarithmOfZero category="warning"><value name="exp">"log(x)"</value>, <value name="val">"0.00000000000000E+00"</value></LogarithmOfZero>)line"},
        {"log10_equation 0", GIVEN, [](zun_t* z) { return zun_log10_equation(z, 0.0, "log10(p)"); },
         -inf,
         R"line(<LogarithmOfZero category="warning"><value name="exp">"log10(p)"</value>, <value name="val">"0.00000000000000E+00"</value></LogarithmOfZero>)line"},
        {"log_equation +inf", GIVEN, [](zun_t* z) { return zun_log_equation(z, inf, "log(x)"); },
         inf,
         R"line(<LogarithmOfInf category="warning"><value name="exp">"log(x)"</value>, <value name="val">INF</value></LogarithmOfInf>)line"},
        {"log10_function +inf", CURRENT,
         [](zun_t*) { return zun_log10_function("h", inf, "log10(p)"); }, inf,
         R"line(<LogarithmOfInfInFunc category="warning"><value name="func">h</value>, <value name="exp">"log10(p)"</value>, <value name="val">INF</value></LogarithmOfInfInFunc>)line"},
        {"exp_equation 1000", GIVEN, [](zun_t* z) { return zun_exp_equation(z, 1000.0, "exp(k)"); },
         inf,
         R"line(<RangeError category="warning"><value name="exp">"exp(k)"</value>, <value name="val">"1.00000000000000E+03"</value></RangeError>)line"},
        {"exp plain, given instance with function name", GIVEN,
         [](zun_t* z) { return zun_exp(z, "Norvalde.grow", 1000.0, "exp(k)"); }, inf, R"line(<RangeErrorInFunc category="warning"><value name="func">"Norvalde.grow"</value>, <value name="exp">"exp(k)"</value>, <value name="val">"1.00000000000000E+03"</value></RangeErrorInFunc>)line"},
        {"sinh_equation 1000", GIVEN,
         [](zun_t* z) { return zun_sinh_equation(z, 1000.0, "sinh(a)"); }, inf,
         R"line(<RangeError category="warning"><value name="exp">"sinh(a)"</value>, <value name="val">"1.00000000000000E+03"</value></RangeError>)line"},
        {"cosh_function -1000", CURRENT,
         [](zun_t*) { return zun_cosh_function("k", -1000.0, "cosh(a)"); }, inf,
         R"line(<RangeErrorInFunc category="warning"><value name="func">k</value>, <value name="exp">"cosh(a)"</value>, <value name="val">"-1.00000000000000E+03"</value></RangeErrorInFunc>)line"},

        /* Not reported. */
        {"divide by NaN", GIVEN,
         [](zun_t* z) { return zun_divide_equation(z, 1.0, not_a_number, "a / b"); }, not_a_number,
         nullptr},
        {"divide ordinary", GIVEN,
         [](zun_t* z) { return zun_divide_equation(z, 1.0, 4.0, "a / b"); }, 0.25, nullptr},
        {"sqrt of NaN", GIVEN,
         [](zun_t* z) { return zun_sqrt_equation(z, not_a_number, "sqrt(x)"); }, not_a_number,
         nullptr},
        {"sqrt of -0", GIVEN, [](zun_t* z) { return zun_sqrt_equation(z, -0.0, "sqrt(x)"); }, -0.0,
         nullptr},
        {"log of -1", GIVEN, [](zun_t* z) { return zun_log_equation(z, -1.0, "log(x)"); },
         not_a_number, nullptr},
        {"log of NaN", GIVEN, [](zun_t* z) { return zun_log_equation(z, not_a_number, "log(x)"); },
         not_a_number, nullptr},
        {"log10 of -1", CURRENT, [](zun_t*) { return zun_log10_function("f", -1.0, "log10(x)"); },
         not_a_number, nullptr},
        {"pow (-8)^(1/3)", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, -8.0, 1.0 / 3.0, "x ^ (1/3)"); }, not_a_number,
         nullptr},
        {"pow (-10)^400.5", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, -10.0, 400.5, "x ^ y"); }, not_a_number,
         nullptr},
        {"pow NaN^2", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, not_a_number, 2.0, "x ^ 2"); }, not_a_number,
         nullptr},
        {"pow (-10)^1e10 beyond 32-bit exponents", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, -10.0, 1e10, "x ^ y"); }, inf, nullptr},
        {"pow 0^2", GIVEN, [](zun_t* z) { return zun_pow_equation(z, 0.0, 2.0, "x ^ 2"); }, 0.0,
         nullptr},
        {"exp of NaN", GIVEN, [](zun_t* z) { return zun_exp_equation(z, not_a_number, "exp(x)"); },
         not_a_number, nullptr},
        {"exp underflow", GIVEN, [](zun_t* z) { return zun_exp_equation(z, -1000.0, "exp(x)"); },
         0.0, nullptr},
        {"sin of inf", GIVEN, [](zun_t* z) { return zun_sin_equation(z, inf, "sin(x)"); },
         not_a_number, nullptr},
        {"tan of -inf", GIVEN, [](zun_t* z) { return zun_tan_equation(z, -inf, "tan(x)"); },
         not_a_number, nullptr},
        {"atan2 0,1", GIVEN,
         [](zun_t* z) { return zun_atan2_equation(z, 0.0, 1.0, "atan2(x, y)"); }, 0.0, nullptr},
        {"cosh of NaN", CURRENT,
         [](zun_t*) { return zun_cosh_function("f", not_a_number, "cosh(x)"); }, not_a_number,
         nullptr},
        /* A NaN operand is never reported, also where the rule looks at the result. */
        {"pow 2^NaN", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, 2.0, not_a_number, "2 ^ x"); }, not_a_number,
         nullptr},
        {"pow (-2)^NaN", GIVEN,
         [](zun_t* z) { return zun_pow_equation(z, -2.0, not_a_number, "b ^ x"); }, not_a_number,
         nullptr},
        {"pow_function NaN^-1", CURRENT,
         [](zun_t*) { return zun_pow_function("f", not_a_number, -1.0, "x ^ (-1)"); },
         not_a_number, nullptr},
        {"asin of NaN", GIVEN,
         [](zun_t* z) { return zun_asin_equation(z, not_a_number, "asin(y)"); }, not_a_number,
         nullptr},
        {"acos_function of NaN", CURRENT,
         [](zun_t*) { return zun_acos_function("f", not_a_number, "acos(y)"); }, not_a_number,
         nullptr},
        {"tanh of NaN", GIVEN,
         [](zun_t* z) { return zun_tanh_equation(z, not_a_number, "tanh(x)"); }, not_a_number,
         nullptr},
        {"atan2 NaN,0", GIVEN,
         [](zun_t* z) { return zun_atan2_equation(z, not_a_number, 0.0, "atan2(x, y)"); },
         not_a_number, nullptr},
    };

    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new instance for every row, so the captured lines, header included, stem from this
        // row's call alone.
        test_instance inst;
        double result;
        if (c.context == CURRENT) {
            // Lives only as long as this block, so the current instance is cleared again before
            // the results are checked and before `inst` is destroyed.
            current_guard current(&inst.zun);
            result = c.call(nullptr);
        } else {
            result = c.call(&inst.zun);
        }
        expect_same_ieee(c.expected, result, c.name);
        // Closes the gap left by expect_same_ieee, for which 0.0 and -0.0 are equal. NaN is exempt
        // because its sign carries no meaning here.
        if (std::signbit(c.expected) != std::signbit(result) && !std::isnan(c.expected))
            ADD_FAILURE() << c.name << ": sign of " << result;
        const std::vector<std::string> reports = inst.reports();
        if (c.line == nullptr) {
            // Looks at the raw lines because reports() drops the first one and would hide a header
            // written without a warning. front() is evaluated only when the expectation fails,
            // that is, when there is a line to show.
            EXPECT_TRUE(inst.lines.empty()) << inst.lines.front().text;
        } else {
            // Fatal because the next statement indexes the first report. It leaves the whole test,
            // so later rows are not run after such a failure.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0], c.line);
        }
    }
}

namespace {

using unary_plain = zun_real_t (*)(zun_t*, const char*, zun_real_t, const char*);
using unary_function = zun_real_t (*)(const char*, zun_real_t, const char*);
using unary_equation = zun_real_t (*)(zun_t*, zun_real_t, const char*);
using binary_plain = zun_real_t (*)(zun_t*, const char*, zun_real_t, zun_real_t, const char*);
using binary_function = zun_real_t (*)(const char*, zun_real_t, zun_real_t, const char*);
using binary_equation = zun_real_t (*)(zun_t*, zun_real_t, zun_real_t, const char*);

// One function in its three calling forms next to the library function it must agree with. The
// first four fields are filled by ZUN_FORMS, so their order has to match the macro.
struct unary_row {
    const char* name;
    unary_plain plain;
    unary_function function;
    unary_equation equation;
    // A plain function pointer. The tables fill it with captureless lambdas taking double, which
    // settles the choice among the overloads of the std functions.
    double (*library)(double);
    double x;
};

// The two-operand counterpart of unary_row, with the same first four fields so that ZUN_FORMS
// serves both. x and y are passed in that order: numerator and denominator, base and exponent, or
// the two atan2 arguments.
struct binary_row {
    const char* name;
    binary_plain plain;
    binary_function function;
    binary_equation equation;
    double (*library)(double, double);
    double x, y;
};

// Expands to four initializers: ZUN_FORMS(sqrt) becomes "sqrt", zun_sqrt, zun_sqrt_function,
// zun_sqrt_equation. A form that is missing or has another signature stops the build.
#define ZUN_FORMS(NAME) #NAME, zun_##NAME, zun_##NAME##_function, zun_##NAME##_equation

}  // namespace

TEST(CheckedMath, AllThreeFormsOfEveryFunctionComputeTheLibraryValueSilently) {
    // The operands lie inside the domains, such as 0.3 for asin and acos and 3.0 for the
    // logarithms, so any captured line is an unwanted report.
    const unary_row unary[] = {
        {ZUN_FORMS(sqrt), [](double x) { return std::sqrt(x); }, 2.25},
        {ZUN_FORMS(asin), [](double x) { return std::asin(x); }, 0.3},
        {ZUN_FORMS(acos), [](double x) { return std::acos(x); }, 0.3},
        {ZUN_FORMS(atan), [](double x) { return std::atan(x); }, 7.0},
        {ZUN_FORMS(exp), [](double x) { return std::exp(x); }, 1.5},
        {ZUN_FORMS(log), [](double x) { return std::log(x); }, 3.0},
        {ZUN_FORMS(log10), [](double x) { return std::log10(x); }, 3.0},
        {ZUN_FORMS(sin), [](double x) { return std::sin(x); }, 0.7},
        {ZUN_FORMS(cos), [](double x) { return std::cos(x); }, 0.7},
        {ZUN_FORMS(tan), [](double x) { return std::tan(x); }, 0.7},
        {ZUN_FORMS(sinh), [](double x) { return std::sinh(x); }, 0.7},
        {ZUN_FORMS(cosh), [](double x) { return std::cosh(x); }, 0.7},
        {ZUN_FORMS(tanh), [](double x) { return std::tanh(x); }, 0.7},
    };
    // Swapping the operands would change each result: 3/7 is not 7/3, atan2(1, -2) lies in another
    // quadrant than atan2(-2, 1), and 2^0.5 is about 1.414 while 0.5^2 is 0.25.
    const binary_row binary[] = {
        {ZUN_FORMS(divide), [](double a, double b) { return a / b; }, 3.0, 7.0},
        {ZUN_FORMS(atan2), [](double a, double b) { return std::atan2(a, b); }, 1.0, -2.0},
        {ZUN_FORMS(pow), [](double a, double b) { return std::pow(a, b); }, 2.0, 0.5},
    };
    test_instance inst;
    // Needed by the _function forms and by the plain calls with a null instance; the remaining
    // calls name the same instance directly, so every report would end up in `inst`.
    current_guard current(&inst.zun);
    for (const unary_row& r : unary) {
        SCOPED_TRACE(r.name);
        // The comparisons below are exact, without tolerance: the checked forms must return the
        // very value the library computes, not one recomputed by another route.
        const double expected = r.library(r.x);
        EXPECT_EQ(r.plain(&inst.zun, "f", r.x, "e"), expected);
        // Both the instance and the function name are null, the combination in which the plain
        // form has to manage with the current instance and no name.
        EXPECT_EQ(r.plain(nullptr, nullptr, r.x, "e"), expected);
        EXPECT_EQ(r.function("f", r.x, "e"), expected);
        EXPECT_EQ(r.equation(&inst.zun, r.x, "e"), expected);
    }
    for (const binary_row& r : binary) {
        SCOPED_TRACE(r.name);
        const double expected = r.library(r.x, r.y);
        EXPECT_EQ(r.plain(&inst.zun, "f", r.x, r.y, "e"), expected);
        EXPECT_EQ(r.plain(nullptr, nullptr, r.x, r.y, "e"), expected);
        EXPECT_EQ(r.function("f", r.x, r.y, "e"), expected);
        EXPECT_EQ(r.equation(&inst.zun, r.x, r.y, "e"), expected);
    }
    // One check after both loops is enough because the instance is shared; even a lone runtime
    // header would fail it.
    EXPECT_TRUE(inst.lines.empty());
}

TEST(CheckedMath, ReportsAreFilteredLikeEveryWarning) {
    test_instance inst;
    // Changed after the log was created, so the new settings must take effect through the
    // callbacks record the log was given. The flag and the category callback are both switched
    // off, and the result must still be infinity.
    inst.zun.zun_callbacks.log_options.logging_on_flag = 0;
    inst.zun.zun_callbacks.is_log_category_emitted = [](zun_callbacks_t*, zun_log_category_t) {
        return 0;
    };
    EXPECT_EQ(zun_divide_equation(&inst.zun, 1.0, 0.0, "d / c"), inf);
    EXPECT_TRUE(inst.lines.empty());
}

TEST(CheckedMath, WithoutAnyInstanceTheResultIsStillReturned) {
    // Precondition of the test: with an instance left current by an earlier test, the calls below
    // would report to it. It holds because current_guard resets the current instance to null.
    ASSERT_EQ(zun_current_is_set(), 0);
    EXPECT_EQ(zun_divide_function("f", 1.0, 0.0, "d / c"), inf);
    EXPECT_TRUE(std::isnan(zun_sqrt(nullptr, nullptr, -1.0, "sqrt(x)")));
}

// The helpers need no instance. Each `actual` is computed while the table is being built, and the
// loop afterwards only compares.
TEST(MathHelpers, SignMinMaxAbsAndRounding) {
    struct row {
        const char* name;
        double actual;
        double expected;
    };
    // min and max return their second operand when a comparison with NaN is false, so min(NaN, 1)
    // is 1 but min(1, NaN) is NaN. dround takes halves away from zero: 2.5 gives 3 and -2.5 gives
    // -3. At 2^52 doubles are 1 apart, so 4503599627370497 + 0.5 would round to the even neighbour
    // 4503599627370498, although the value is already an integer.
    const row rows[] = {
        {"sign(2)", zun_sign(2.0), 1.0},
        {"sign(-3)", zun_sign(-3.0), -1.0},
        {"sign(0)", zun_sign(0.0), 0.0},
        {"sign(-0)", zun_sign(-0.0), 0.0},
        {"sign(NaN)", zun_sign(not_a_number), 0.0},
        {"min(NaN, 1)", zun_min(not_a_number, 1.0), 1.0},
        {"min(1, NaN)", zun_min(1.0, not_a_number), not_a_number},
        {"min(-1, 2)", zun_min(-1.0, 2.0), -1.0},
        {"max(NaN, 1)", zun_max(not_a_number, 1.0), 1.0},
        {"max(2, 1)", zun_max(2.0, 1.0), 2.0},
        {"abs(-2.5)", zun_abs(-2.5), 2.5},
        {"abs(3)", zun_abs(3.0), 3.0},
        {"dround(2.5)", zun_dround(2.5), 3.0},
        {"dround(1.49)", zun_dround(1.49), 1.0},
        {"dround(-2.5)", zun_dround(-2.5), -3.0},
        {"dround(-1.2)", zun_dround(-1.2), -1.0},
        {"dround(-1.7)", zun_dround(-1.7), -2.0},
        /* Exact halves and the values next to them; adding 0.5 first gets these wrong. */
        {"dround(0.49999999999999994)", zun_dround(0.49999999999999994), 0.0},
        {"dround(-0.49999999999999994)", zun_dround(-0.49999999999999994), -0.0},
        {"dround(0.5)", zun_dround(0.5), 1.0},
        {"dround(-0.5)", zun_dround(-0.5), -1.0},
        {"dround(2^52 + 1)", zun_dround(4503599627370497.0), 4503599627370497.0},
        {"dround(-(2^52 + 1))", zun_dround(-4503599627370497.0), -4503599627370497.0},
        {"dround(2^52 - 0.5)", zun_dround(4503599627370495.5), 4503599627370496.0},
        {"dround(1e300)", zun_dround(1e300), 1e300},
        {"dround(inf)", zun_dround(inf), inf},
        {"dround(NaN)", zun_dround(not_a_number), not_a_number},
    };
    for (const row& r : rows) expect_same_ieee(r.expected, r.actual, r.name);
    // The table cannot tell -0.0 from 0.0, so the zero results whose sign matters are checked
    // here: dround keeps the sign of its argument, sign(-0.0) gives a positive zero.
    EXPECT_TRUE(std::signbit(zun_dround(-0.49999999999999994))) << "rounds to -0";
    EXPECT_TRUE(std::signbit(zun_dround(-0.0)));
    EXPECT_FALSE(std::signbit(zun_sign(-0.0)));
}

// Infinities count as well as NaN, and the search stops at the first hit: {1, NaN, inf} returns -1
// with index 1.
TEST(MathHelpers, CheckNanFindsTheFirstNonFiniteValue) {
    struct row {
        std::vector<double> values;
        int result;
        // 99 marks an index that was not written: it lies outside every row's array, so rows with
        // only finite values, and the empty one, prove that the output is left alone.
        size_t index;
    };
    const row rows[] = {
        {{}, 0, 99},
        {{1.0, -2.0, 1e308}, 0, 99},
        {{1.0, not_a_number, inf}, -1, 1},
        {{1.0, 2.0, -inf}, -1, 2},
        {{inf}, -1, 0},
    };
    for (const row& r : rows) {
        // Reset for every row, otherwise an index found by one row could pass for the result of
        // the next.
        size_t index = 99;
        EXPECT_EQ(zun_check_nan(nullptr, r.values.data(), r.values.size(), &index), r.result);
        EXPECT_EQ(index, r.index);
    }
}

TEST(MathHelpers, RelativeRemainderAndSample) {
    test_instance inst;
    zun_real_t z[2] = {0.0, 0.0};
    zun_real_t* z_ptr = z;
    // zun.z is a pointer to an array of pointers, so the single buffer is wrapped in z_ptr. With
    // offs_t = 1 the time is the element z[1]; z[0] is unused padding.
    inst.zun.z = &z_ptr;
    inst.zun.offs_t = 1;

    /* The double 0.3 lies just below three periods of the double 0.1: the
     * remainder is a small negative number instead of almost one period. */
    EXPECT_LT(zun_dremainder(&inst.zun, 0.3, 0.1), 0.0);
    // Three times the double 0.1 exceeds the double 0.3 by about 2.8e-17, so the result must lie
    // just below zero. std::fmod would return almost 0.1 here.
    EXPECT_GT(zun_dremainder(&inst.zun, 0.3, 0.1), -1e-15);
    // Both operands are below 1, so the scaling divisor is 1 and the result is the plain
    // remainder, about 0.05.
    EXPECT_DOUBLE_EQ(zun_dremainder(&inst.zun, 0.25, 0.1), std::fmod(0.25, 0.1));
    // The remainder of 7 by 2 is 1, which is then scaled by 7, the largest of the three.
    EXPECT_DOUBLE_EQ(zun_dremainder(&inst.zun, 7.0, 2.0), 1.0 / 7.0); /* divided by max(x, y, 1) */

    // One situation for zun_sample. at_event and at_initial are flags held as reals, 0.0 or 1.0,
    // and so is the expected answer.
    struct row {
        const char* name;
        double time, at_event, at_initial, expected;
    };
    // 3 * h is the double 0.30000000000000004, so the time passed in carries rounding and is not a
    // decimal 0.3 past the offset.
    const double offset = 0.5, h = 0.1, three_h = 3 * h;
    // A sample is true only at an instant, during an event and outside initialization; the rows
    // take these conditions away one at a time. The time 0.85 falls halfway between the instants
    // 0.8 and 0.9. The time 0.4 is a whole period before the offset and still gives 0, since the
    // first instant is the offset itself.
    const row rows[] = {
        {"offset + 3h during an event", offset + three_h, 1.0, 0.0, 1.0},
        {"offset during an event", offset, 1.0, 0.0, 1.0},
        {"offset + 3h outside an event", offset + three_h, 0.0, 0.0, 0.0},
        {"offset + 3h during initialization", offset + three_h, 1.0, 1.0, 0.0},
        {"between instants", offset + 0.35, 1.0, 0.0, 0.0},
        {"before the offset", offset - 0.1, 1.0, 0.0, 0.0},
    };
    for (const row& r : rows) {
        // The instance is shared by the rows, so the time and both flags are set anew each time
        // and nothing carries over from the row before.
        z[1] = r.time;
        inst.zun.atEvent = r.at_event;
        inst.zun.atInitial = r.at_initial;
        EXPECT_EQ(zun_sample(&inst.zun, offset, h), r.expected) << r.name;
    }
}
