/* Event iteration and time events seen by an importer: the number of
 * fmi2NewDiscreteStates calls an event takes, the iteration limit, the two phases
 * of a time event inside one call, and events entered past their announced time.
 * Everything goes through the fmi2 functions of the built units. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "me_driver.h"
#include "test_model_refs.h"

/* Norvalde has no discrete variables: every event converges in its first
 * iteration and announces no time event. */
TEST(EventIteration, NorvaldeConvergesInTheFirstIteration) {
    me_instance m("Norvalde");
    ASSERT_NE(m.c, nullptr);
    m.set_sizes(7, 0);
    ASSERT_EQ(m.enter_initial_event(), fmi2OK);
    fmi2EventInfo info{};
    info.newDiscreteStatesNeeded = fmi2True;
    info.terminateSimulation = fmi2True; /* overwritten by the first call of an event */
    ASSERT_EQ(m.lib->fmi2NewDiscreteStates(m.c, &info), fmi2OK);
    EXPECT_FALSE(info.newDiscreteStatesNeeded);
    EXPECT_FALSE(info.terminateSimulation);
    EXPECT_FALSE(info.nextEventTimeDefined);
    EXPECT_FALSE(info.valuesOfContinuousStatesChanged);
    ASSERT_EQ(m.lib->fmi2EnterContinuousTimeMode(m.c), fmi2OK);

    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 3600.0), fmi2OK);
    ASSERT_EQ(m.lib->fmi2EnterEventMode(m.c), fmi2OK);
    int calls = 0;
    ASSERT_EQ(m.iterate_event(info, &calls), fmi2OK);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(info.nextEventTimeDefined);
    EXPECT_TRUE(m.messages(fmi2Error).empty());
}

/* Each call is one iteration. The check for the limit follows the comparison, so
 * the 30th iteration fails even when it would have converged. */
TEST(EventIteration, IterationLimitIsTwentyNineIterations) {
    struct limit_case {
        int toggle_limit;
        int calls;
        fmi2Status last;
    };
    const limit_case cases[] = {
        {0, 1, fmi2OK},       /* nothing toggles */
        {28, 29, fmi2OK},     /* the 29th iteration converges */
        {29, 30, fmi2Error},  /* the 30th would converge but fails */
        {1000, 30, fmi2Error} /* toggles forever */
    };
    for (const limit_case& c : cases) {
        me_instance m("Toggle");
        ASSERT_NE(m.c, nullptr);
        const fmi2Integer limit = c.toggle_limit;
        ASSERT_EQ(m.lib->fmi2SetInteger(m.c, &toggle_limit, 1, &limit), fmi2OK);
        ASSERT_EQ(m.enter_initial_event(), fmi2OK);
        fmi2EventInfo info{};
        int calls = 0;
        fmi2Status s = fmi2OK;
        do {
            s = m.lib->fmi2NewDiscreteStates(m.c, &info);
            ++calls;
        } while (s == fmi2OK && info.newDiscreteStatesNeeded && calls < 40);
        EXPECT_EQ(calls, c.calls) << "limit " << c.toggle_limit;
        EXPECT_EQ(s, c.last) << "limit " << c.toggle_limit;
        const std::vector<std::string> errors = m.messages(fmi2Error);
        if (c.last == fmi2OK) {
            EXPECT_TRUE(errors.empty()) << errors.front();
            EXPECT_EQ(m.integer(toggle_count), c.toggle_limit);
        } else {
            ASSERT_EQ(errors.size(), 1u) << "limit " << c.toggle_limit;
            EXPECT_EQ(errors[0],
                      "    <Error category=\"error\">Failed to converge during global fixed point "
                      "iteration due to too many iterations at <value name=\"t\">        "
                      "0.0000000000000000E+00</value></Error>");
            /* The failed iteration left no node open: the next report is at the root. */
            const double x = 0.0;
            EXPECT_EQ(m.lib->fmi2SetContinuousStates(m.c, &x, 1), fmi2Error);
            EXPECT_EQ(m.messages(fmi2Error).back(),
                      "<Error category=\"error\">Wrong size of array when setting continuous "
                      "states: size is <value name=\"given_nx\">1</value>, should be <value "
                      "name=\"actual_nx\">0</value></Error>");
            const int count = c.toggle_limit < 30 ? c.toggle_limit : 30;
            EXPECT_EQ(m.integer(toggle_count), count);
            EXPECT_EQ(m.integer(toggle_i), count % 2);
        }
    }
}

/* The phase-0 event at t = 1 is followed at the same instant by the phase-1
 * event; the importer sees one event whose converging call ran both, and phase 1
 * saw what phase 0 computed. The sample clock ticks at every multiple of 0.25. */
TEST(TimeEvents, SecondPhaseRunsInsideTheConvergingCall) {
    me_instance m("TimeEvents");
    ASSERT_NE(m.c, nullptr);
    m.set_sizes(1, 0);
    ASSERT_EQ(m.initialize(), fmi2OK);
    EXPECT_EQ(m.integer(ticks), 1); /* the initial event at t = 0 is a sample instant */
    ASSERT_TRUE(m.last_info.nextEventTimeDefined);
    EXPECT_EQ(m.last_info.nextEventTime, 0.25);

    bool checked_t1 = false;
    ASSERT_EQ(m.simulate(2.0, 0.1, 100,
                         [&](const handled_event& e) {
                             if (e.time == 1.0) {
                                 EXPECT_EQ(m.integer(n_phase0), 1);
                                 EXPECT_EQ(m.integer(n_phase1), 1);
                                 EXPECT_EQ(m.integer(seen_phase0), 1);
                                 checked_t1 = true;
                             } else if (e.time < 1.0) {
                                 EXPECT_EQ(m.integer(n_phase1), 0);
                             }
                             return true;
                         }),
              fmi2OK);
    EXPECT_TRUE(checked_t1);

    std::vector<double> times;
    for (const handled_event& e : m.events) {
        times.push_back(e.time);
        EXPECT_TRUE(e.time_event) << e.time;
        EXPECT_EQ(e.calls, 2) << e.time;
        EXPECT_FALSE(e.values_changed) << e.time;
        ASSERT_TRUE(e.next_event_defined) << e.time;
        EXPECT_EQ(e.next_event_time, e.time + 0.25) << e.time;
    }
    EXPECT_EQ(times, (std::vector<double>{0.25, 0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0}));
    EXPECT_EQ(m.integer(ticks), 9);
    EXPECT_EQ(m.integer(n_phase0), 1);
    EXPECT_EQ(m.integer(n_phase1), 1);
    EXPECT_TRUE(m.messages(fmi2Error).empty());
}

/* A model that keeps proposing phase 0 at the same instant: two re-entries are
 * run, the third is refused. */
TEST(TimeEvents, ThirdReentryAtOneInstantFails) {
    me_instance m("TimeEvents");
    ASSERT_NE(m.c, nullptr);
    m.set_sizes(1, 0);
    const fmi2Boolean on = fmi2True;
    ASSERT_EQ(m.lib->fmi2SetBoolean(m.c, &repeat_phase0, 1, &on), fmi2OK);
    ASSERT_EQ(m.initialize(), fmi2OK);
    EXPECT_EQ(m.simulate(2.0, 0.1), fmi2Error);
    EXPECT_EQ(m.time, 1.0);
    EXPECT_EQ(m.integer(n_phase0), 3);
    EXPECT_EQ(m.integer(n_phase1), 0);
    const std::vector<std::string> errors = m.messages(fmi2Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "      <NextTimeEventFailure category=\"error\">Time event phase failure. Got next "
              "time event <value name=\"t\">        1.0000000000000000E+00</value> at current time "
              "<value name=\"t\">        1.0000000000000000E+00</value> that should already have "
              "been handled.</NextTimeEventFailure>");
}

/* Event mode entered 1e-6 after the announced time event is refused and leaves the
 * mode as it was; 1e-15 after it still counts as that time event. */
TEST(TimeEvents, EnteringPastTheAnnouncedTimeFails) {
    me_instance m("TimeEvents");
    ASSERT_NE(m.c, nullptr);
    m.set_sizes(1, 0);
    ASSERT_EQ(m.initialize(), fmi2OK);
    ASSERT_EQ(m.last_info.nextEventTime, 0.25);

    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 0.25 + 1e-6), fmi2OK);
    EXPECT_EQ(m.lib->fmi2EnterEventMode(m.c), fmi2Error);
    const std::vector<std::string> errors = m.messages(fmi2Error);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0],
              "<NextTimeEventPassed category=\"error\">Current time <value name=\"t\">        "
              "2.5000099999999997E-01</value> is after next time event <value "
              "name=\"next_time_event\">        2.5000000000000000E-01</value>. Consider to "
              "change option <value name=\"time_events_default_tol\">        "
              "2.2204460492503131E-14</value>.</NextTimeEventPassed>");

    /* Still in continuous-time mode: the importer goes back and enters in time. */
    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 0.25 + 1e-15), fmi2OK);
    ASSERT_EQ(m.lib->fmi2EnterEventMode(m.c), fmi2OK);
    fmi2EventInfo info{};
    int calls = 0;
    ASSERT_EQ(m.iterate_event(info, &calls), fmi2OK);
    EXPECT_EQ(m.integer(ticks), 2);
    ASSERT_TRUE(info.nextEventTimeDefined);
    EXPECT_EQ(info.nextEventTime, 0.5);
}

/* At log level 4 the nested iteration of the second phase shows inside the node
 * of the call that converged, and each final step announces the next event. */
TEST(TimeEvents, NestedIterationInTheLogAtLevelFour) {
    me_instance m("TimeEvents");
    ASSERT_NE(m.c, nullptr);
    m.set_sizes(1, 0);
    const fmi2ValueReference log_level = 0x10000006;
    const fmi2Integer four = 4;
    ASSERT_EQ(m.lib->fmi2SetInteger(m.c, &log_level, 1, &four), fmi2OK);
    ASSERT_EQ(m.initialize(), fmi2OK);
    ASSERT_EQ(m.simulate(1.1, 0.1), fmi2OK);
    const std::vector<std::string> info = m.messages(fmi2OK);
    const auto count = [&](const std::string& line) {
        return std::count(info.begin(), info.end(), line);
    };
    const std::string at_one = "<value name=\"t\">        1.0000000000000000E+00</value>";
    EXPECT_EQ(count("<GlobalEventIterations>Starting global event iteration at " + at_one), 1);
    EXPECT_EQ(count("<GlobalEventIterations>Continuing global event iteration at " + at_one), 1);
    EXPECT_EQ(count("  <GlobalEventIterations>Starting global event iteration at " + at_one), 1);
    /* Announced at 0.75 (phase 0) and again by the phase-0 event itself (phase 1). */
    EXPECT_EQ(count("    <NextTimeEvent>A next time event is defined and computed to occur at "
                    "<value name=\"t\">        1.0000000000000000E+00</value></NextTimeEvent>"),
              2);
    EXPECT_EQ(count("      <NextTimeEvent>A next time event is defined and computed to occur at "
                    "<value name=\"t\">        1.2500000000000000E+00</value></NextTimeEvent>"),
              1);
}

/* The record is an output: an importer that clears newDiscreteStatesNeeded in the
 * middle of an event does not end the iteration. An importer that leaves event mode
 * before the iteration settled starts a new event, counted from one, at its next
 * fmi2EnterEventMode. */
TEST(EventIteration, ImporterRecordDoesNotEndTheIteration) {
    me_instance m("Toggle");
    ASSERT_NE(m.c, nullptr);
    ASSERT_EQ(m.enter_initial_event(), fmi2OK);
    fmi2EventInfo info{};
    ASSERT_EQ(m.lib->fmi2NewDiscreteStates(m.c, &info), fmi2OK);
    ASSERT_TRUE(info.newDiscreteStatesNeeded);
    ASSERT_EQ(m.integer(toggle_count), 1);
    info.newDiscreteStatesNeeded = fmi2False;
    ASSERT_EQ(m.lib->fmi2NewDiscreteStates(m.c, &info), fmi2OK);
    EXPECT_TRUE(info.newDiscreteStatesNeeded);
    EXPECT_EQ(m.integer(toggle_count), 2);
    ASSERT_EQ(m.lib->fmi2EnterContinuousTimeMode(m.c), fmi2OK);

    /* The next event fails in its own 30th call, not in the 28th. */
    ASSERT_EQ(m.lib->fmi2SetTime(m.c, 1.0), fmi2OK);
    ASSERT_EQ(m.lib->fmi2EnterEventMode(m.c), fmi2OK);
    int calls = 0;
    EXPECT_EQ(m.iterate_event(info, &calls, 40), fmi2Error);
    EXPECT_EQ(calls, 30);
    EXPECT_EQ(m.integer(toggle_count), 32);
}
