/* Values that are not finite never leave a unit with fmi2OK: event indicators, the
 * next event time, the states after an event, directional derivatives and reads of
 * computed variables are refused with one error node and fmi2Error, as the
 * derivative read is. One table of cases, each a unit with the parameters that make
 * one of these values overflow or leave its domain, driven through the FMI
 * functions. */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "test_importer.h"

namespace {

struct parameter {
    fmi2ValueReference vr;
    double value;
};

/* One instance of a unit, initialized with its parameters and left in event mode
 * after the initial event has converged, or in continuous-time mode. */
struct unit_session {
    fmu_library& lib;
    test_importer importer;
    fmi2Component c = nullptr;
    size_t from = 0;

    explicit unit_session(fmu_library& l) : lib(l) {}
    ~unit_session() {
        if (c != nullptr) lib.fmi2FreeInstance(c);
    }
    unit_session(const unit_session&) = delete;
    unit_session& operator=(const unit_session&) = delete;

    fmi2Status start(const std::vector<parameter>& parameters) {
        c = instantiate(lib, importer);
        if (c == nullptr) return fmi2Fatal;
        for (const parameter& p : parameters)
            if (lib.fmi2SetReal(c, &p.vr, 1, &p.value) != fmi2OK) return fmi2Fatal;
        if (lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0) != fmi2OK ||
            lib.fmi2EnterInitializationMode(c) != fmi2OK ||
            lib.fmi2ExitInitializationMode(c) != fmi2OK)
            return fmi2Fatal;
        return fmi2OK;
    }
    /* fmi2NewDiscreteStates until converged or failed; the status of the last call. */
    fmi2Status iterate(fmi2EventInfo& info) {
        fmi2Status s = fmi2OK;
        do {
            s = lib.fmi2NewDiscreteStates(c, &info);
        } while (s == fmi2OK && info.newDiscreteStatesNeeded);
        return s;
    }
    fmi2Status continuous() {
        fmi2EventInfo info{};
        if (iterate(info) != fmi2OK) return fmi2Fatal;
        return lib.fmi2EnterContinuousTimeMode(c);
    }
    void mark() { from = importer.lines.size(); }
    std::vector<std::string> errors_since_mark() const {
        std::vector<std::string> out;
        for (size_t i = from; i < importer.lines.size(); ++i)
            if (importer.lines[i].status == fmi2Error) out.push_back(importer.lines[i].message);
        return out;
    }
};

fmu_library& library(const std::string& unit) {
    static std::vector<std::unique_ptr<fmu_library>> loaded;
    for (auto& l : loaded)
        if (l->model_identifier == unit) return *l;
    loaded.push_back(std::make_unique<fmu_library>(unit));
    return *loaded.back();
}

std::string value(const char* name, const std::string& text) {
    return std::string("<value name=\"") + name + "\">" + text + "</value>";
}

std::string refused_read(const char* vr, const char* t, const char* v) {
    return std::string("<Error category=\"error\">The value of <value name=\"variable\">\"#r") +
           vr + "#\"</value> is not finite at " + value("t", t) + ": " + value("value", v) +
           ". The read is refused.</Error>";
}

std::string produced_nan(const char* what, const char* t, const char* index) {
    return std::string("<Error category=\"error\">Evaluating the ") + what + " failed at " +
           value("t", t) + ". Produced NaN in <value name=\"index\" flags=\"index\">" + index +
           "</value></Error>";
}

const char* const t0 = "        0.0000000000000000E+00";

struct non_finite_case {
    const char* name;
    const char* unit;
    std::vector<parameter> parameters;
    /* Runs the unit from the end of initialization to the call that must be refused;
     * returns that call's status, or fmi2Fatal when an earlier call went wrong. */
    std::function<fmi2Status(unit_session&)> drive;
    std::vector<std::string> errors; /* the error lines of the refused call, exactly */
};

TEST(NonFiniteValues, AreRefusedWithOneErrorInsteadOfReturnedWithOK) {
    const std::vector<non_finite_case> cases = {
        /* sqrt((1 + a t)^2 - 2 a V / q0) of the transport delay leaves its domain at
         * t = 0: the indicator of the delay's event is NaN. */
        {"VariablePipe indicators",
         "VariablePipe",
         {{1, 0.142}, {2, 1.128}, {0, 0.311}},
         [](unit_session& s) {
             if (s.continuous() != fmi2OK) return fmi2Fatal;
             double ei[2];
             s.mark();
             return s.lib.fmi2GetEventIndicators(s.c, ei, 2);
         },
         {produced_nan("event indicators", t0, "1")}},
        {"VariablePipe tau",
         "VariablePipe",
         {{1, 0.142}, {2, 1.128}, {0, 0.311}},
         [](unit_session& s) {
             if (s.continuous() != fmi2OK) return fmi2Fatal;
             const fmi2ValueReference tau = 13;
             double v = 0.0;
             s.mark();
             return s.lib.fmi2GetReal(s.c, &tau, 1, &v);
         },
         {refused_read("13", t0, "                          -NAN")}},
        /* sample(0, 0): the next sample instant is 0/0. */
        {"Cascade interval 0",
         "Cascade",
         {{0, 0.0}},
         [](unit_session& s) {
             fmi2EventInfo info{};
             s.mark();
             return s.iterate(info);
         },
         {"    <NextTimeEventFailure category=\"error\">Failed to compute the next time event. "
          "The next time event was computed to " +
          value("t", "                          -NAN") + " while the current time is " +
          value("t", t0) + ".</NextTimeEventFailure>"}},
        /* reinit(v, -e * pre(v)) with e = -1.797e308 overflows at the first bounce. */
        {"BouncingBall reinit overflow",
         "BouncingBall",
         {{2, -1.797e308}},
         [](unit_session& s) {
             if (s.continuous() != fmi2OK) return fmi2Fatal;
             double x[2] = {-1e-3, -2.0}; /* below the floor, falling */
             if (s.lib.fmi2SetTime(s.c, 0.5) != fmi2OK ||
                 s.lib.fmi2SetContinuousStates(s.c, x, 2) != fmi2OK)
                 return fmi2Fatal;
             double ei[1];
             if (s.lib.fmi2GetEventIndicators(s.c, ei, 1) != fmi2OK) return fmi2Fatal;
             if (s.lib.fmi2EnterEventMode(s.c) != fmi2OK) return fmi2Fatal;
             fmi2EventInfo info{};
             s.mark();
             return s.iterate(info);
         },
         {"    <Error category=\"error\">The event iteration at " +
          value("t", "        5.0000000000000000E-01") +
          " produced a state that is not finite in <value name=\"index\" "
          "flags=\"index\">1</value></Error>"}},
        /* Cu[1] = 0: der(Tu[1]) = (...) / 0 is -inf; the derivative read fails, and so
         * does a read of the derivative as a variable. */
        {"Norvalde Cu[1] = 0",
         "Norvalde",
         {{1, 0.0}},
         [](unit_session& s) {
             if (s.continuous() != fmi2OK) return fmi2Fatal;
             double der[7];
             if (s.lib.fmi2GetDerivatives(s.c, der, 7) != fmi2Error) return fmi2Fatal;
             const fmi2ValueReference der_Tu1 = 55;
             double v = 0.0;
             s.mark();
             return s.lib.fmi2GetReal(s.c, &der_Tu1, 1, &v);
         },
         {refused_read("55", t0, "                          -INF")}},
        /* x = -1.25 on a rod of length 1: y = -sqrt(L^2 - x^2) has no value. */
        {"Pendulum x = -1.25",
         "Pendulum",
         {{2, 0.0}},
         [](unit_session& s) {
             if (s.continuous() != fmi2OK) return fmi2Fatal;
             double x[2] = {-1.25, 0.0};
             if (s.lib.fmi2SetContinuousStates(s.c, x, 2) != fmi2OK) return fmi2Fatal;
             const fmi2ValueReference xy[] = {8, 9};
             double v[2] = {};
             s.mark();
             return s.lib.fmi2GetReal(s.c, xy, 2, v);
         },
         {refused_read("9", t0, "                           NAN")}},
        /* A seed that is not a number gives derivatives that are not numbers. */
        {"BlockDerivatives NaN seed",
         "BlockDerivatives",
         {},
         [](unit_session& s) {
             if (s.continuous() != fmi2OK) return fmi2Fatal;
             const fmi2ValueReference known = 4, unknown[] = {6, 7};
             const double seed = std::nan("");
             double dv[2] = {};
             s.mark();
             return s.lib.fmi2GetDirectionalDerivative(s.c, unknown, 2, &known, 1, &seed, dv);
         },
         {produced_nan("directional derivatives", t0, "0")}},
    };
    for (const non_finite_case& k : cases) {
        unit_session s(library(k.unit));
        ASSERT_EQ(s.start(k.parameters), fmi2OK) << k.name;
        EXPECT_EQ(k.drive(s), fmi2Error) << k.name;
        EXPECT_EQ(s.errors_since_mark(), k.errors) << k.name;
    }
}

/* Before initialization a read evaluates nothing and returns what the importer set,
 * a NaN included; after it the same variable, now computed from, is refused, while
 * the finite values of a read and parameters are handed out as before. */
TEST(NonFiniteValues, ReadsAreScreenedOnlyAfterInitializationAndOnlyForComputedVariables) {
    unit_session s(library("Pendulum"));
    s.c = instantiate(s.lib, s.importer);
    ASSERT_NE(s.c, nullptr);
    const fmi2ValueReference velocity = 7, L = 0, x = 8;
    const double nan = std::nan("");
    ASSERT_EQ(s.lib.fmi2SetReal(s.c, &velocity, 1, &nan), fmi2OK);
    double v = 0.0;
    s.mark();
    EXPECT_EQ(s.lib.fmi2GetReal(s.c, &velocity, 1, &v), fmi2OK);
    EXPECT_TRUE(std::isnan(v));
    EXPECT_EQ(s.errors_since_mark(), std::vector<std::string>{});
    const double zero = 0.0;
    ASSERT_EQ(s.lib.fmi2SetReal(s.c, &velocity, 1, &zero), fmi2OK);
    ASSERT_EQ(s.lib.fmi2SetupExperiment(s.c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(s.lib.fmi2EnterInitializationMode(s.c), fmi2OK);
    ASSERT_EQ(s.lib.fmi2ExitInitializationMode(s.c), fmi2OK);
    ASSERT_EQ(s.continuous(), fmi2OK);
    const fmi2ValueReference both[] = {L, x};
    double out[2] = {};
    EXPECT_EQ(s.lib.fmi2GetReal(s.c, both, 2, out), fmi2OK);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_NEAR(out[1], std::sin(1.55), 1e-12); /* x = L sin(phi0) */
    double states[2] = {};
    ASSERT_EQ(s.lib.fmi2GetContinuousStates(s.c, states, 2), fmi2OK);
    states[0] = nan; /* the position: x itself */
    ASSERT_EQ(s.lib.fmi2SetContinuousStates(s.c, states, 2), fmi2OK);
    s.mark();
    out[0] = out[1] = 7.0;
    EXPECT_EQ(s.lib.fmi2GetReal(s.c, both, 2, out), fmi2Error);
    EXPECT_EQ(out[0], 7.0); /* a refused read writes nothing */
    ASSERT_EQ(s.errors_since_mark().size(), 1u);
    EXPECT_NE(s.errors_since_mark()[0].find("The read is refused."), std::string::npos);

    /* A parameter is the importer's own value, never screened: with g = NaN the
     * positions are still finite and the accelerations are not. */
    unit_session t(library("Pendulum"));
    const fmi2ValueReference g = 1, der_velocity = 5;
    ASSERT_EQ(t.start({{g, nan}}), fmi2OK);
    ASSERT_EQ(t.continuous(), fmi2OK);
    const fmi2ValueReference g_and_x[] = {g, x};
    t.mark();
    EXPECT_EQ(t.lib.fmi2GetReal(t.c, g_and_x, 2, out), fmi2OK);
    EXPECT_TRUE(std::isnan(out[0]));
    EXPECT_NEAR(out[1], std::sin(1.55), 1e-12);
    EXPECT_EQ(t.errors_since_mark(), std::vector<std::string>{});
    EXPECT_EQ(t.lib.fmi2GetReal(t.c, &der_velocity, 1, out), fmi2Error);
    EXPECT_EQ(t.errors_since_mark().size(), 1u);
}

}  // namespace
