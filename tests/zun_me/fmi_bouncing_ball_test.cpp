/* The BouncingBall unit seen by an importer: bounce times against the closed
 * form, the reinit reported as changed states, hysteresis of the floor switch in
 * the event indicator, chattering warnings when bounces pile up, and the errors
 * of continuous-time evaluation (failed and retried evaluations, non-finite
 * derivatives, wrong array sizes). */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "me_driver.h"

namespace {

constexpr fmi2ValueReference vr_h0 = 0;
constexpr fmi2ValueReference vr_g = 1;
constexpr fmi2ValueReference vr_e = 2;
constexpr fmi2ValueReference vr_events_default_tol = 3;
constexpr fmi2ValueReference vr_h = 11;
constexpr fmi2ValueReference vr_v = 12;
constexpr fmi2ValueReference vr_bounces = 0x1000000F;

constexpr double g = 9.81;

/* A real as the log writes it ("%30.16E"). */
std::string logged(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%30.16E", v);
    return buf;
}

void set_real(me_instance& m, fmi2ValueReference vr, double v) {
    ASSERT_EQ(m.lib->fmi2SetReal(m.c, &vr, 1, &v), fmi2OK);
}

/* The messages logged since line `first`, without the runtime header that opens
 * every log. */
std::vector<std::string> messages_since(const me_instance& m, size_t first) {
    std::vector<std::string> out;
    for (size_t i = first; i < m.importer.lines.size(); ++i) {
        const std::string& text = m.importer.lines[i].message;
        if (text.rfind("<ZUNRuntime>", 0) != 0) out.push_back(text);
    }
    return out;
}

struct ball : me_instance {
    ball() : me_instance("BouncingBall") { set_sizes(2, 1); }
};

}  // namespace

/* With h0 = 1 the k-th bounce happens at t1 (1 + 2 (e + ... + e^(k-1))), with
 * t1 = sqrt(2 h0 / g), and leaves the ball with e^k sqrt(2 g h0) upwards. Each
 * bounce is one event with changed states; the switch turning off as the ball
 * leaves the floor is a second event without. */
TEST(BouncingBall, BouncesFollowTheClosedForm) {
    ball m;
    ASSERT_NE(m.c, nullptr);
    ASSERT_EQ(m.initialize(true, 1e-6), fmi2OK);
    const double e = 0.7;
    const double t1 = std::sqrt(2.0 / g);
    const double v1 = std::sqrt(2.0 * g);

    std::vector<double> bounce_times;
    std::vector<double> speeds_after;
    ASSERT_EQ(m.simulate(3.0, 0.01, 10,
                         [&](const handled_event& ev) {
                             if (ev.values_changed) {
                                 bounce_times.push_back(ev.time);
                                 speeds_after.push_back(m.states()[1]);
                             }
                             return true;
                         }),
              fmi2OK);
    ASSERT_EQ(bounce_times.size(), 5u);
    double expected_time = t1;
    double e_k = 1.0;
    for (size_t k = 0; k < bounce_times.size(); ++k) {
        if (k > 0) expected_time += 2.0 * e_k * v1 / g;
        e_k *= e;
        EXPECT_NEAR(bounce_times[k], expected_time, 1e-9) << "bounce " << k + 1;
        EXPECT_NEAR(speeds_after[k], e_k * v1, 1e-8) << "bounce " << k + 1;
    }
    EXPECT_EQ(m.integer(vr_bounces), 5);
    for (size_t i = 0; i < m.events.size(); ++i) {
        /* bounce, lift-off, bounce, ... */
        EXPECT_EQ(m.events[i].values_changed, i % 2 == 0) << "event " << i;
        EXPECT_EQ(m.events[i].calls, 2) << "event " << i;
        EXPECT_FALSE(m.events[i].next_event_defined);
    }
    EXPECT_TRUE(m.messages(fmi2Error).empty());
    EXPECT_TRUE(m.messages(fmi2Warning).empty());
}

/* The indicator of "h < 0" carries the hysteresis epsilon while the switch is
 * off: during initialization it is 0, afterwards the experiment's value. With the
 * switch on (ball below the floor) the raw indicator is reported. */
TEST(BouncingBall, IndicatorShiftedByTheEventEpsilon) {
    struct epsilon_case {
        const char* what;
        bool defined;
        double tolerance;
        double events_default_tol; /* 0: keep the default */
        double epsilon;
    };
    const epsilon_case cases[] = {
        {"tolerance 1e-4", true, 1e-4, 0.0, 0.0001 * 1e-4},
        {"no tolerance", false, 0.0, 0.0, 1e-10},
        {"_events_default_tol 1e-6", false, 0.0, 1e-6, 1e-6},
    };
    for (const epsilon_case& c : cases) {
        ball m;
        ASSERT_NE(m.c, nullptr);
        set_real(m, vr_h0, 0.0);
        if (c.events_default_tol != 0.0) set_real(m, vr_events_default_tol, c.events_default_tol);
        ASSERT_EQ(m.lib->fmi2SetupExperiment(m.c, c.defined ? fmi2True : fmi2False, c.tolerance,
                                             0.0, fmi2False, 0.0),
                  fmi2OK);
        ASSERT_EQ(m.lib->fmi2EnterInitializationMode(m.c), fmi2OK);
        EXPECT_EQ(m.indicators()[0], 0.0) << c.what;
        ASSERT_EQ(m.lib->fmi2ExitInitializationMode(m.c), fmi2OK);
        fmi2EventInfo info{};
        int calls = 0;
        ASSERT_EQ(m.iterate_event(info, &calls), fmi2OK);
        EXPECT_EQ(calls, 1) << c.what;
        EXPECT_EQ(m.indicators()[0], c.epsilon) << c.what;
        ASSERT_EQ(m.lib->fmi2EnterContinuousTimeMode(m.c), fmi2OK);

        /* The ball sinks below the floor, but not yet by epsilon: no event. */
        const double x[2] = {-c.epsilon / 2, -1.0};
        ASSERT_EQ(m.lib->fmi2SetContinuousStates(m.c, x, 2), fmi2OK);
        EXPECT_EQ(m.indicators()[0], -c.epsilon / 2 + c.epsilon) << c.what;
    }
}

/* The switch turns on at h <= -eps and off again only at h >= 0: between the
 * bounce and the lift-off the raw height is the indicator. */
TEST(BouncingBall, SwitchHysteresisAroundTheBounce) {
    ball m;
    ASSERT_NE(m.c, nullptr);
    ASSERT_EQ(m.initialize(true, 1e-4), fmi2OK);
    const double eps = 0.0001 * 1e-4;
    std::vector<double> offsets;
    ASSERT_EQ(m.simulate(3.0, 0.01, 2,
                         [&](const handled_event&) {
                             offsets.push_back(m.indicators()[0] - m.states()[0]);
                             return true;
                         }),
              fmi2OK);
    ASSERT_EQ(m.events.size(), 2u);
    EXPECT_EQ(offsets[0], 0.0);          /* on after the bounce */
    EXPECT_NEAR(offsets[1], eps, 1e-20); /* off after the lift-off */
    EXPECT_GT(m.events[1].time, m.events[0].time);
    EXPECT_LT(m.events[1].time - m.events[0].time, 1e-6);
}

/* A reinit that leaves the state as it was (e = -1 gives v = pre(v)) is an error
 * of the model. */
TEST(BouncingBall, ReinitThatChangesNothingFails) {
    ball m;
    ASSERT_NE(m.c, nullptr);
    set_real(m, vr_e, -1.0);
    ASSERT_EQ(m.initialize(), fmi2OK);
    EXPECT_EQ(m.simulate(3.0, 0.01), fmi2Error);
    EXPECT_TRUE(m.events.empty());
    const std::vector<std::string> errors = m.messages(fmi2Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "    <ReInitFailure category=\"error\">No state was changed despite a "
              "reinit triggered which indicates an error at <value name=\"t\">" +
                  logged(m.time) + "</value>.</ReInitFailure>");
}

/* With little restitution the bounces soon come within fewer than three steps of
 * each other: the switch flips more than five times in one cluster of events,
 * which is reported at most five times per cluster, and the end of the cluster is
 * reported once the importer has taken three steps without an event. */
TEST(BouncingBall, ChatteringIsReportedPerEventCluster) {
    ball m;
    ASSERT_NE(m.c, nullptr);
    set_real(m, vr_e, 0.5);
    ASSERT_EQ(m.initialize(), fmi2OK);
    /* 15 bounces, each followed by its lift-off: the switch is off again. */
    std::vector<std::vector<double>> states_at_events;
    ASSERT_EQ(m.simulate(3.0, 0.01, 30,
                         [&](const handled_event&) {
                             states_at_events.push_back(m.states());
                             return true;
                         }),
              fmi2OK);
    ASSERT_EQ(m.events.size(), 30u);
    ASSERT_EQ(m.integer(vr_bounces), 15);
    int possible = 0;
    for (const std::string& w : m.messages(fmi2Warning)) {
        if (w.rfind("  <Chattering category=\"warning\">Possible chattering detected at <value "
                    "name=\"t\">",
                    0) == 0) {
            ++possible;
        }
    }
    EXPECT_EQ(possible, 5);
    /* The last report, written at one of the events: the switch values before and
     * after it (a bounce turns the switch on, a lift-off off) and the states, all
     * in the warning. */
    const std::vector<std::string> reported = m.messages(fmi2Warning);
    ASSERT_GE(reported.size(), 5u);
    const std::vector<std::string> last(reported.end() - 5, reported.end());
    size_t k = 0;
    const std::string prefix =
        "  <Chattering category=\"warning\">Possible chattering detected at <value name=\"t\">";
    while (k < m.events.size() && last[0] != prefix + logged(m.events[k].time) + "</value>") ++k;
    ASSERT_LT(k, m.events.size()) << last[0];
    const double on = m.events[k].values_changed ? 1.0 : 0.0;
    const std::vector<double>& s = states_at_events.at(k);
    EXPECT_EQ(last,
              (std::vector<std::string>{
                  last[0], "    <vector name=\"pre-switches \">" + logged(1.0 - on) + "</vector>",
                  "    <vector name=\"post-switches\">" + logged(on) + "</vector>",
                  "    <vector name=\"states\">" + logged(s[0]) + ", " + logged(s[1]) + "</vector>",
                  "  </Chattering>"}));

    /* The importer throws the ball up again: three quiet steps end the cluster. */
    const double x[2] = {1.0, 0.0};
    ASSERT_EQ(m.lib->fmi2SetContinuousStates(m.c, x, 2), fmi2OK);
    const double third_step = m.time + 1e-5 + 0.01 + 0.01;
    ASSERT_EQ(m.simulate(m.time + 0.1, 0.01, 1), fmi2OK);
    EXPECT_EQ(m.events.size(), 30u);
    const std::vector<std::string> warnings = m.messages(fmi2Warning);
    EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                            [](const std::string& w) {
                                return w.find("Leaving event cluster") != std::string::npos;
                            }),
              1);
    EXPECT_EQ(warnings.back(),
              "<Chattering category=\"warning\">Leaving event cluster at <value name=\"t\">" +
                  logged(third_step) +
                  "</value>, have taken <value name=\"n_steps\">3</value> integrator steps "
                  "without detecting any events.</Chattering>");
}

/* A failing evaluation is retried once from the last accepted values. An
 * importer-written bounce count that breaks an assertion is rolled back and the
 * retry succeeds; a bad parameter fails both times. */
TEST(BouncingBall, FailedEvaluationIsRetriedOnce) {
    const std::string assertion_bounces =
        "<AssertionError category=\"warning\"><value name=\"msg\">\"The bounce count must not "
        "be negative\"</value></AssertionError>";
    const std::string assertion_gravity =
        "<AssertionError category=\"warning\"><value name=\"msg\">\"Gravity g must be "
        "positive\"</value></AssertionError>";
    const std::string retry =
        "<Warning category=\"warning\">Evaluating the derivatives failed at <value name=\"t\">" +
        logged(0.0) + "</value>, retrying with restored values.</Warning>";
    {
        ball m;
        ASSERT_EQ(m.initialize(), fmi2OK);
        const size_t before = m.importer.lines.size();
        const fmi2Integer bad = -1;
        ASSERT_EQ(m.lib->fmi2SetInteger(m.c, &vr_bounces, 1, &bad), fmi2OK);
        double dx[2];
        EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, dx, 2), fmi2OK);
        EXPECT_EQ(dx[1], -g);
        EXPECT_EQ(m.integer(vr_bounces), 0);
        const std::vector<std::string> lines = messages_since(m, before);
        EXPECT_EQ(lines, (std::vector<std::string>{assertion_bounces, retry}));
    }
    {
        ball m;
        ASSERT_EQ(m.initialize(), fmi2OK);
        const size_t before = m.importer.lines.size();
        set_real(m, vr_g, -1.0);
        double dx[2] = {7.0, 7.0};
        EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, dx, 2), fmi2Error);
        EXPECT_EQ(dx[0], 7.0);
        const std::vector<std::string> lines = messages_since(m, before);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             assertion_gravity, retry, assertion_gravity,
                             "<Error category=\"error\">Evaluating the derivatives failed at "
                             "<value name=\"t\">" +
                                 logged(0.0) + "</value></Error>"}));
        EXPECT_EQ(m.importer.lines.back().status, fmi2Error);
    }
}

/* A non-finite derivative is an error even though the evaluation succeeded, and
 * stays one on every read until something changes. */
TEST(BouncingBall, NonFiniteDerivativeIsAnError) {
    ball m;
    ASSERT_EQ(m.initialize(), fmi2OK);
    const double x[2] = {1.0, NAN};
    ASSERT_EQ(m.lib->fmi2SetContinuousStates(m.c, x, 2), fmi2OK);
    double dx[2];
    EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, dx, 2), fmi2Error);
    EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, dx, 2), fmi2Error);
    const std::string expected =
        "<Error category=\"error\">Evaluating the derivatives failed at <value name=\"t\">" +
        logged(0.0) +
        "</value>. Produced NaN in <value name=\"index\" flags=\"index\">0</value></Error>";
    EXPECT_EQ(m.messages(fmi2Error), (std::vector<std::string>{expected, expected}));

    const double inf[2] = {1.0, -INFINITY};
    ASSERT_EQ(m.lib->fmi2SetContinuousStates(m.c, inf, 2), fmi2OK);
    EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, dx, 2), fmi2Error);
    const double fine[2] = {1.0, -2.0};
    ASSERT_EQ(m.lib->fmi2SetContinuousStates(m.c, fine, 2), fmi2OK);
    EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, dx, 2), fmi2OK);
    EXPECT_EQ(dx[0], -2.0);
}

/* Arrays of the wrong size are refused with one error each and change nothing. */
TEST(BouncingBall, WrongArraySizesAreRefused) {
    ball m;
    ASSERT_EQ(m.initialize(), fmi2OK);
    const double x[3] = {0.5, 0.25, 0.125};
    double out[3] = {7.0, 7.0, 7.0};
    EXPECT_EQ(m.lib->fmi2SetContinuousStates(m.c, x, 3), fmi2Error);
    EXPECT_EQ(m.lib->fmi2SetContinuousStates(m.c, x, 1), fmi2Error);
    EXPECT_EQ(m.states(), (std::vector<double>{1.0, 0.0}));
    EXPECT_EQ(m.lib->fmi2GetDerivatives(m.c, out, 1), fmi2Error);
    EXPECT_EQ(m.lib->fmi2GetEventIndicators(m.c, out, 2), fmi2Error);
    EXPECT_EQ(m.lib->fmi2GetNominalsOfContinuousStates(m.c, out, 3), fmi2Error);
    EXPECT_EQ(out[0], 7.0);
    EXPECT_EQ(m.messages(fmi2Error),
              (std::vector<std::string>{
                  "<Error category=\"error\">Wrong size of array when setting continuous states: "
                  "size is <value name=\"given_nx\">3</value>, should be <value "
                  "name=\"actual_nx\">2</value></Error>",
                  "<Error category=\"error\">Wrong size of array when setting continuous states: "
                  "size is <value name=\"given_nx\">1</value>, should be <value "
                  "name=\"actual_nx\">2</value></Error>",
                  "<Error category=\"error\">Wrong size of array when getting derivatives: size "
                  "is <value name=\"given_nx\">1</value>, should be <value "
                  "name=\"actual_nx\">2</value></Error>",
                  "<Error category=\"error\">Wrong size of array when getting event indicators: "
                  "size is <value name=\"given_ni\">2</value>, should be <value "
                  "name=\"actual_ni\">1</value></Error>",
                  "<Error category=\"error\">Wrong size of array when getting nominal values: "
                  "size is <value name=\"given_nx\">3</value>, should be <value "
                  "name=\"actual_nx\">2</value></Error>"}));
    double nominals[2];
    EXPECT_EQ(m.lib->fmi2GetNominalsOfContinuousStates(m.c, nominals, 2), fmi2OK);
    EXPECT_EQ(nominals[0], 1.0);
}

/* A value the importer wrote during an abandoned attempt is gone once it sets the
 * time back before it; going forwards keeps it. */
TEST(BouncingBall, SettingTimeBackwardsRollsBack) {
    ball m;
    ASSERT_EQ(m.initialize(), fmi2OK);
    ASSERT_EQ(m.simulate(0.1, 0.05), fmi2OK);
    const fmi2Integer written = 5;
    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 0.2), fmi2OK);
    ASSERT_EQ(m.lib->fmi2SetInteger(m.c, &vr_bounces, 1, &written), fmi2OK);
    EXPECT_EQ(m.integer(vr_bounces), 5);
    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 0.3), fmi2OK);
    EXPECT_EQ(m.integer(vr_bounces), 5);
    const double h_before = m.real(vr_h);
    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 0.15), fmi2OK);
    EXPECT_EQ(m.integer(vr_bounces), 0);
    EXPECT_EQ(m.real(vr_h), h_before); /* states are the importer's */
    EXPECT_EQ(m.real(vr_v), m.states()[1]);
}

/* At log level 5 the event iteration traces what changed: the bounce count, the
 * switch and the state the reinit wrote. */
TEST(BouncingBall, EventIterationTraceAtLogLevelFive) {
    ball m;
    ASSERT_NE(m.c, nullptr);
    const fmi2ValueReference vr_log_level = 0x10000008;
    const fmi2Integer five = 5;
    ASSERT_EQ(m.lib->fmi2SetInteger(m.c, &vr_log_level, 1, &five), fmi2OK);
    ASSERT_EQ(m.initialize(), fmi2OK);
    const size_t first = m.importer.lines.size();
    ASSERT_EQ(m.simulate(3.0, 0.01, 1), fmi2OK);
    const double t = m.events.at(0).time;
    const double v_after = m.states()[1];

    std::vector<std::string> lines = messages_since(m, first);
    const auto start = std::find(lines.begin(), lines.end(),
                                 "<GlobalEventIterations>Starting global event iteration at "
                                 "<value name=\"t\">" +
                                     logged(t) + "</value>");
    ASSERT_NE(start, lines.end());
    lines.erase(lines.begin(), start);
    const auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    EXPECT_EQ(lines.at(1), "  <vector name=\"pre-switches\">" + logged(0.0) + "</vector>");
    EXPECT_TRUE(has("    <GlobalUpdateOfDiscreteVariables>Global updating of discrete variables"));
    EXPECT_TRUE(
        has("      <Info> <value name=\"integer\">\"#i268435471#\"</value> <value "
            "name=\"from\">0</value> <value name=\"to\">1</value></Info>"));
    EXPECT_TRUE(
        has("      <Info> <value name=\"switch\" flags=\"index\">0</value> <value "
            "name=\"from\">0</value> <value name=\"to\">1</value></Info>"));
    const auto reinit =
        std::find(lines.begin(), lines.end(),
                  "    <ReInitTriggered>A reinit triggered during the last event iteration.");
    ASSERT_NE(reinit, lines.end());
    const std::string updated = *(reinit + 1);
    EXPECT_EQ(updated.rfind("      <StateUpdated> <value name=\"real\">\"#r12#\"</value> <value "
                            "name=\"from\">       -4.42944691829",
                            0),
              0u)
        << updated;
    const std::string to = "<value name=\"to\">" + logged(v_after) + "</value></StateUpdated>";
    EXPECT_EQ(updated.substr(updated.size() - to.size()), to);
    EXPECT_EQ(*(reinit + 2), "    </ReInitTriggered>");
    EXPECT_TRUE(
        has("<GlobalEventIterations>Continuing global event iteration at <value "
            "name=\"t\">" +
            logged(t) + "</value>"));
    EXPECT_TRUE(has("  <final_step>"));
    EXPECT_TRUE(has("  <vector name=\"post-switches\">" + logged(1.0) + "</vector>"));
}

/* A failed initialization can be retried after fixing the parameter, and the
 * retry keeps the event hysteresis of the experiment. */
TEST(BouncingBall, InitializationRetriedAfterAFailureKeepsTheHysteresis) {
    ball m;
    ASSERT_NE(m.c, nullptr);
    set_real(m, vr_h0, -1.0);
    ASSERT_EQ(m.lib->fmi2SetupExperiment(m.c, fmi2True, 1e-4, 0.0, fmi2False, 0.0), fmi2OK);
    EXPECT_EQ(m.lib->fmi2EnterInitializationMode(m.c), fmi2Error);
    EXPECT_EQ(m.messages(fmi2Error), (std::vector<std::string>{"Initialization failed."}));
    EXPECT_EQ(m.messages(fmi2Warning),
              (std::vector<std::string>{
                  "<AssertionError category=\"warning\"><value name=\"msg\">\"The ball must start "
                  "above the floor\"</value></AssertionError>"}));

    set_real(m, vr_h0, 0.0);
    ASSERT_EQ(m.lib->fmi2EnterInitializationMode(m.c), fmi2OK);
    ASSERT_EQ(m.lib->fmi2ExitInitializationMode(m.c), fmi2OK);
    fmi2EventInfo info{};
    int calls = 0;
    ASSERT_EQ(m.iterate_event(info, &calls), fmi2OK);
    EXPECT_EQ(m.indicators()[0], 0.0001 * 1e-4);
}
