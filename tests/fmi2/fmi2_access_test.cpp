/* Value and state access of Norvalde through the FMI functions: start values,
 * negated aliases, Boolean bytes, refused writes, bad input, lazy evaluation, NaN
 * derivatives and recovery, nominals, directional derivatives. */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

#include "fmi2_test_support.h"
#include "norvalde_reference.h"

namespace {

using namespace norvalde;

TEST_F(NorvaldeTest, StartValuesAfterInstantiation) {
    double x[nx];
    ASSERT_EQ(lib.fmi2GetContinuousStates(c, x, nx), fmi2OK);
    const double expected[nx] = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(x[i], expected[i]) << i;

    const fmi2ValueReference reals[] = {Td, x1, Te, pi};
    double r[4];
    ASSERT_EQ(lib.fmi2GetReal(c, reals, 4, r), fmi2OK);
    EXPECT_EQ(r[0], 343.15);
    EXPECT_EQ(r[1], -0.5);
    EXPECT_EQ(r[2], 288.15);
    EXPECT_EQ(r[3], 3.141592653589793);
    fmi2Integer level = 0;
    ASSERT_EQ(lib.fmi2GetInteger(c, &log_level, 1, &level), fmi2OK);
    EXPECT_EQ(level, 3);
    fmi2Boolean flag = fmi2False;
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2True);
}

TEST_F(NorvaldeTest, NegatedAliasesFlipTheSignBothWays) {
    const fmi2ValueReference neg_te = negated | Te;
    const double five = 5.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &neg_te, 1, &five), fmi2OK);
    double plain = 0.0;
    double through_alias = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &plain), fmi2OK);
    ASSERT_EQ(lib.fmi2GetReal(c, &neg_te, 1, &through_alias), fmi2OK);
    EXPECT_EQ(plain, -5.0);
    EXPECT_EQ(through_alias, 5.0);

    /* The sign change is exact: zero and NaN change their sign bit too. */
    const fmi2ValueReference both[] = {Te, neg_te};
    for (double v :
         {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ASSERT_EQ(lib.fmi2SetReal(c, &Te, 1, &v), fmi2OK);
        double out[2];
        ASSERT_EQ(lib.fmi2GetReal(c, both, 2, out), fmi2OK);
        EXPECT_FALSE(std::signbit(out[0]));
        EXPECT_TRUE(std::signbit(out[1]));
    }

    const fmi2ValueReference neg_level = negated | log_level;
    fmi2Integer level = 0;
    ASSERT_EQ(lib.fmi2GetInteger(c, &neg_level, 1, &level), fmi2OK);
    EXPECT_EQ(level, -3);
    const fmi2Integer minus_four = -4;
    ASSERT_EQ(lib.fmi2SetInteger(c, &neg_level, 1, &minus_four), fmi2OK);
    ASSERT_EQ(lib.fmi2GetInteger(c, &log_level, 1, &level), fmi2OK);
    EXPECT_EQ(level, 4);
}

TEST_F(NorvaldeTest, BooleansUseTheLowByteAndIgnoreNegation) {
    const fmi2Boolean two_five_six = 256;
    ASSERT_EQ(lib.fmi2SetBoolean(c, &enforce_bounds, 1, &two_five_six), fmi2OK);
    fmi2Boolean flag = fmi2True;
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2False);

    const fmi2ValueReference neg = negated | enforce_bounds;
    const fmi2Boolean one = fmi2True;
    ASSERT_EQ(lib.fmi2SetBoolean(c, &neg, 1, &one), fmi2OK);
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2True);
    ASSERT_EQ(lib.fmi2GetBoolean(c, &neg, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2True);
}

/* A refused write logs one CannotSetVariable line and writes nothing at all. */
struct refused_write {
    fmi2ValueReference vr[2];
    const char* line;
};

TEST_F(NorvaldeTest, RefusedWritesLogOneLineAndWriteNothing) {
    const refused_write cases[] = {
        {{Td, Cd},
         "<CannotSetVariable category=\"error\">Cannot set Real structural parameter <value "
         "name=\"variable\">\"#r25#\"</value></CannotSetVariable>"},
        {{Td, pi},
         "<CannotSetVariable category=\"error\">Cannot set Real constant <value "
         "name=\"variable\">\"#r0#\"</value></CannotSetVariable>"},
    };
    for (const refused_write& w : cases) {
        const double values[2] = {400.0, 1.0};
        const size_t from = mark();
        EXPECT_EQ(lib.fmi2SetReal(c, w.vr, 2, values), fmi2Error);
        EXPECT_EQ(messages_since(from), std::vector<std::string>{w.line});
        double td = 0.0;
        ASSERT_EQ(lib.fmi2GetReal(c, &Td, 1, &td), fmi2OK);
        EXPECT_EQ(td, 343.15);
    }
    const size_t from = mark();
    const fmi2Integer four = 4;
    EXPECT_EQ(lib.fmi2SetInteger(c, &N, 1, &four), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{"<CannotSetVariable category=\"error\">Cannot set Integer "
                                       "structural parameter <value name=\"variable\">"
                                       "\"#i268435496#\"</value></CannotSetVariable>"});
}

/* Bad input: fmi2Error, exactly one error line, no output written. */
TEST_F(NorvaldeTest, BadInputGivesOneErrorAndWritesNothing) {
    initialize();
    struct bad_call {
        const char* name;
        std::function<fmi2Status(double*)> call;
        const char* line;
    };
    static const fmi2ValueReference undefined[] = {Td, 106};
    static const fmi2ValueReference far_away[] = {0x07FFFFFF};
    static const fmi2ValueReference bad_type[] = {0xF0000005};
    static fmi2ValueReference too_many[n_z + 1];
    static double values[n_z + 1];
    for (int i = 0; i <= n_z; ++i) {
        too_many[i] = Te;
        values[i] = 280.0;
    }
    static const fmi2ValueReference known_td[] = {Td};
    static const fmi2ValueReference parameter[] = {Td0};
    static const fmi2ValueReference integer[] = {0x1000001C};
    static const fmi2ValueReference pre_value[] = {81};
    static const double seed[] = {1.0};
    const bad_call calls[] = {
        {"GetRealUndefined", [&](double* out) { return lib.fmi2GetReal(c, undefined, 2, out); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">106</value> is not defined by the model.</InvalidValueReference>"},
        {"SetRealUndefined", [&](double*) { return lib.fmi2SetReal(c, undefined, 2, values); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">106</value> is not defined by the model.</InvalidValueReference>"},
        {"GetRealFarAway", [&](double* out) { return lib.fmi2GetReal(c, far_away, 1, out); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">134217727</value> is not defined by the model.</InvalidValueReference>"},
        {"GetRealBadTypeNibble", [&](double* out) { return lib.fmi2GetReal(c, bad_type, 1, out); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">4026531845</value> is not defined by the model.</InvalidValueReference>"},
        {"SetRealTooMany", [&](double*) { return lib.fmi2SetReal(c, too_many, n_z + 1, values); },
         "<InvalidArraySize category=\"error\">Cannot set <value name=\"nvr\">107</value> values "
         "in one call: at most <value name=\"max\">106</value> are accepted.</InvalidArraySize>"},
        {"GetRealNullReferences", [&](double* out) { return lib.fmi2GetReal(c, nullptr, 2, out); },
         "<InvalidArgument category=\"error\">A null array was passed for <value "
         "name=\"n\">2</value> values.</InvalidArgument>"},
        {"SetStatesNullArray", [&](double*) { return lib.fmi2SetContinuousStates(c, nullptr, nx); },
         "<InvalidArgument category=\"error\">A null array was passed for <value "
         "name=\"n\">7</value> values.</InvalidArgument>"},
        {"DirectionalUnknownParameter",
         [&](double* out) {
             return lib.fmi2GetDirectionalDerivative(c, parameter, 1, known_td, 1, seed, out);
         },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">7</value> is not a Real variable with a directional-derivative "
         "seed.</InvalidValueReference>"},
        {"DirectionalKnownInteger",
         [&](double* out) {
             return lib.fmi2GetDirectionalDerivative(c, known_td, 1, integer, 1, seed, out);
         },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">268435484</value> is not a Real variable with a directional-derivative "
         "seed.</InvalidValueReference>"},
        {"DirectionalPastTheSeeds",
         [&](double* out) {
             return lib.fmi2GetDirectionalDerivative(c, pre_value, 1, known_td, 1, seed, out);
         },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">81</value> is not a Real variable with a directional-derivative "
         "seed.</InvalidValueReference>"},
    };
    for (const bad_call& b : calls) {
        double out[2] = {-1.25, -1.25};
        const size_t from = mark();
        EXPECT_EQ(b.call(out), fmi2Error) << b.name;
        const std::vector<logged_line> lines = since(from);
        ASSERT_EQ(lines.size(), 1u) << b.name;
        EXPECT_EQ(lines[0].message, b.line) << b.name;
        EXPECT_EQ(lines[0].status, fmi2Error);
        EXPECT_EQ(out[0], -1.25) << b.name;
        EXPECT_EQ(out[1], -1.25) << b.name;
    }
    double te = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
    EXPECT_EQ(te, 278.15) << "no refused set wrote anything";
    double x[nx - 1];
    EXPECT_EQ(lib.fmi2GetContinuousStates(c, x, nx - 1), fmi2Error);
}

TEST_F(NorvaldeTest, RepeatedReadsEvaluateOnce) {
    initialize();
    set_debug_logging({"logLevel5"});
    const double states[nx] = {340.0, 294.0, -0.4, 293.0, -0.5, 292.0, 0.5};
    size_t from = mark();
    ASSERT_EQ(lib.fmi2SetTime(c, 5.0), fmi2OK);
    ASSERT_EQ(lib.fmi2SetTime(c, 5.0), fmi2OK);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, states, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, states, nx), fmi2OK);
    double der[nx];
    double again[nx];
    double qd = 0.0;
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetReal(c, &Qd, 1, &qd), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, again, nx), fmi2OK);
    size_t evaluations = 0;
    for (const std::string& m : messages_since(from)) {
        if (m.find("<EquationSolve") != std::string::npos) ++evaluations;
    }
    EXPECT_EQ(evaluations, 1u);
    EXPECT_EQ(std::memcmp(der, again, sizeof der), 0);

    /* An unchanged state written again changes nothing; a changed one evaluates anew. */
    from = mark();
    double changed[nx];
    std::memcpy(changed, states, sizeof changed);
    changed[6] = 0.25;
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, changed, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    evaluations = 0;
    for (const std::string& m : messages_since(from)) {
        if (m.find("<EquationSolve") != std::string::npos) ++evaluations;
    }
    EXPECT_EQ(evaluations, 1u);
    double ref[nx];
    norvalde_reference_derivatives(norvalde_parameters{}, 5.0, changed, ref);
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(der[i], ref[i]) << i;
}

TEST_F(NorvaldeTest, ZeroCapacityGivesTheNanErrorAtEveryRead) {
    const double zero = 0.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    initialize();
    for (int read = 0; read < 2; ++read) {
        const size_t from = mark();
        double der[nx];
        std::fill(der, der + nx, 7.0);
        EXPECT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2Error);
        EXPECT_EQ(importer.messages(fmi2Error).back(),
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        0.0000000000000000E+00</value>. Produced NaN in <value "
                  "name=\"index\" flags=\"index\">1</value></Error>");
        size_t errors = 0;
        for (const logged_line& line : since(from)) errors += line.status == fmi2Error;
        EXPECT_EQ(errors, 1u);
    }
}

TEST_F(NorvaldeTest, NanStateIsAnErrorAndGoodStatesRecover) {
    initialize();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[nx] = {nan, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    const double good[nx] = {343.0, 293.5, -0.45, 293.0, -0.5, 293.2, -0.55};
    double der[nx];
    ASSERT_EQ(lib.fmi2SetTime(c, 1.0), fmi2OK);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, bad, nx), fmi2OK);
    size_t from = mark();
    EXPECT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        1.0000000000000000E+00</value>. Produced NaN in <value "
                  "name=\"index\" flags=\"index\">0</value></Error>"});

    from = mark();
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, good, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    EXPECT_EQ(mark(), from);
    double ref[nx];
    norvalde_reference_derivatives(norvalde_parameters{}, 1.0, good, ref);
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(der[i], ref[i]) << i;
}

TEST_F(NorvaldeTest, NominalsOfContinuousStates) {
    double nominal[nx];
    ASSERT_EQ(lib.fmi2GetNominalsOfContinuousStates(c, nominal, nx), fmi2OK);
    const double expected[nx] = {300.0, 300.0, 1.0, 300.0, 1.0, 300.0, 1.0};
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(nominal[i], expected[i]);

    const size_t from = mark();
    EXPECT_EQ(lib.fmi2GetNominalsOfContinuousStates(c, nominal, 6), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Wrong size of array when getting nominal values: "
                  "size is <value name=\"given_nx\">6</value>, should be <value "
                  "name=\"actual_nx\">7</value></Error>"});
}

TEST_F(NorvaldeTest, DirectionalDerivativeReturnsTheSeedOfKnowns) {
    initialize();
    const fmi2ValueReference known[] = {Td};
    const fmi2ValueReference unknown[] = {der_Td, Td};
    const double seed[] = {1.0};
    double out[2] = {-1.0, -1.0};
    const size_t from = mark();
    ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, known, 1, seed, out), fmi2OK);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(mark(), from);

    /* The seeds of one call do not leak into the next. */
    const fmi2ValueReference other_known[] = {Te};
    ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, other_known, 1, seed, out), fmi2OK);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
}

/* The trace of a directional-derivative call: none up to level 4, the node at level
 * 5, the references and vectors inside it from level 6 on. */
struct dir_der_trace {
    const char* category;
    std::vector<std::string> lines;
};

TEST_F(NorvaldeTest, DirectionalDerivativeTraceFollowsTheLevel) {
    initialize();
    const std::string open =
        "<GetDirectionalDerivatives>Call to get directional derivatives at <value "
        "name=\"t\">        0.0000000000000000E+00</value>.";
    const std::string close = "</GetDirectionalDerivatives>";
    const dir_der_trace cases[] = {
        {"logLevel4", {}},
        {"logLevel5", {open, close}},
        {"logLevel6",
         {open, "  <vector name=\"known\">\"#r61#\"</vector>",
          "  <vector name=\"unknown\">\"#r54#\", \"#r61#\"</vector>",
          "  <vector name=\"direction\">        1.0000000000000000E+00</vector>",
          "  <vector name=\"derivative\">        0.0000000000000000E+00,         "
          "1.0000000000000000E+00</vector>",
          close}},
    };
    const fmi2ValueReference known[] = {Td};
    const fmi2ValueReference unknown[] = {der_Td, Td};
    const double seed[] = {1.0};
    for (const dir_der_trace& t : cases) {
        set_debug_logging({t.category});
        double out[2] = {-1.0, -1.0};
        const size_t from = mark();
        ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, known, 1, seed, out), fmi2OK);
        EXPECT_EQ(messages_since(from), t.lines) << t.category;
        EXPECT_EQ(out[0], 0.0);
        EXPECT_EQ(out[1], 1.0);
    }
}

/* A time above stopTime * (1 + 100 eps) is refused; the product itself is accepted. */
TEST_F(NorvaldeTest, SetTimeChecksTheStopTime) {
    initialize(10.0);
    const double limit = 10.0 * 1.0000000000000222;
    const struct {
        double time;
        fmi2Status status;
    } cases[] = {
        {10.0 + 1e-12, fmi2Error},
        {10.0 + 1e-15, fmi2OK},
        {limit, fmi2OK},
        {std::nextafter(limit, 20.0), fmi2Error},
        {10.0, fmi2OK},
    };
    for (const auto& t : cases) {
        const size_t from = mark();
        EXPECT_EQ(lib.fmi2SetTime(c, t.time), t.status) << t.time;
        EXPECT_EQ(messages_since(from).size(), t.status == fmi2OK ? 0u : 1u) << t.time;
    }
    /* A refused time changes nothing: the outdoor temperature is still that of t = 10. */
    double te = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
    EXPECT_EQ(te, 8.0 * std::sin(6.283185307179586 * 10.0 / 86400.0) + 278.15);
}

TEST_F(NorvaldeTest, ContinuousStatesBeforeInitializationFollowTheirParameters) {
    const double td0 = 350.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &Td0, 1, &td0), fmi2OK);
    double x[nx];
    ASSERT_EQ(lib.fmi2GetContinuousStates(c, x, nx), fmi2OK);
    EXPECT_EQ(x[0], 350.0);
    EXPECT_EQ(x[1], 293.15);
    const size_t from = mark();
    EXPECT_EQ(lib.fmi2GetContinuousStates(c, x, nx + 1), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Wrong size of array when getting continuous states: "
                  "size is <value name=\"given_nx\">8</value>, should be <value "
                  "name=\"actual_nx\">7</value></Error>"});
}

}  // namespace
