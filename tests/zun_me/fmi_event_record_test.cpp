/* The event-info record of fmi2NewDiscreteStates is an output of the unit: whether
 * the importer reuses it within an event, zeroes it before every call or hands over
 * garbage, every unit goes through the same events with the same number of calls
 * and ends with the same values, checked against the closed form of each model. */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "me_driver.h"
#include "test_model_refs.h"

namespace {

struct record_case {
    const char* name;
    event_record record;
};

const record_case record_cases[] = {
    {"reused", event_record::reused},
    {"zeroed", event_record::zeroed},
    {"garbage", event_record::garbage},
};

/* A new instance of the unit, whose importer treats the record as rc says. */
std::unique_ptr<me_instance> with_record(const char* model, const record_case& rc, size_t nx = 0,
                                         size_t ni = 0) {
    std::unique_ptr<me_instance> m(new me_instance(model));
    m->record = rc.record;
    m->set_sizes(nx, ni);
    return m;
}

}  // namespace

/* Each event of Cascade at t = k * 0.5 takes four calls (first counts, echo and
 * second follow one round later, echo falls back, settled); afterwards both
 * counters are k. An importer whose record ended the iteration after its first
 * round would leave second behind. */
TEST(EventRecord, CascadeEventsTakeFourCallsWithAnyRecord) {
    for (const record_case& rc : record_cases) {
        SCOPED_TRACE(rc.name);
        const auto owned = with_record("Cascade", rc, 1, 0);
        me_instance& m = *owned;
        ASSERT_NE(m.c, nullptr);
        ASSERT_EQ(m.initialize(), fmi2OK);
        ASSERT_TRUE(m.last_info.nextEventTimeDefined);
        EXPECT_EQ(m.last_info.nextEventTime, 0.5);
        EXPECT_EQ(m.integer(cascade_first), 0);

        std::vector<int> first;
        std::vector<int> second;
        ASSERT_EQ(m.simulate(2.0, 0.1, 100,
                             [&](const handled_event&) {
                                 first.push_back(m.integer(cascade_first));
                                 second.push_back(m.integer(cascade_second));
                                 return true;
                             }),
                  fmi2OK);
        ASSERT_EQ(m.events.size(), 4u);
        for (size_t k = 0; k < m.events.size(); ++k) {
            const handled_event& e = m.events[k];
            const double t = 0.5 * static_cast<double>(k + 1);
            EXPECT_EQ(e.time, t) << "event " << k + 1;
            EXPECT_TRUE(e.time_event) << "event " << k + 1;
            EXPECT_EQ(e.calls, 4) << "event " << k + 1;
            EXPECT_FALSE(e.values_changed) << "event " << k + 1;
            ASSERT_TRUE(e.next_event_defined) << "event " << k + 1;
            EXPECT_EQ(e.next_event_time, t + 0.5) << "event " << k + 1;
            EXPECT_EQ(first[k], static_cast<int>(k + 1)) << "event " << k + 1;
            EXPECT_EQ(second[k], static_cast<int>(k + 1)) << "event " << k + 1;
        }
        EXPECT_TRUE(m.messages(fmi2Error).empty());
    }
}

/* Toggle flips i in every changing round: with a limit of 3 the initial event
 * settles in the fourth call; without one the 30th call fails. */
TEST(EventRecord, ToggleIteratesToItsLimitWithAnyRecord) {
    struct toggle_case {
        int limit;
        int calls;
        fmi2Status last;
        int count;
    };
    const toggle_case cases[] = {{3, 4, fmi2OK, 3}, {1000, 30, fmi2Error, 30}};
    for (const record_case& rc : record_cases) {
        for (const toggle_case& tc : cases) {
            SCOPED_TRACE(std::string(rc.name) + ", limit " + std::to_string(tc.limit));
            const auto owned = with_record("Toggle", rc);
            me_instance& m = *owned;
            ASSERT_NE(m.c, nullptr);
            const fmi2Integer limit = tc.limit;
            ASSERT_EQ(m.lib->fmi2SetInteger(m.c, &toggle_limit, 1, &limit), fmi2OK);
            ASSERT_EQ(m.enter_initial_event(), fmi2OK);
            fmi2EventInfo info{};
            int calls = 0;
            EXPECT_EQ(m.iterate_event(info, &calls, 40), tc.last);
            EXPECT_EQ(calls, tc.calls);
            EXPECT_EQ(m.integer(toggle_count), tc.count);
            EXPECT_EQ(m.integer(toggle_i), tc.count % 2);
            EXPECT_EQ(m.messages(fmi2Error).size(), tc.last == fmi2OK ? 0u : 1u);
        }
    }
}

/* TimeEvents: the sample clock at every multiple of 0.25 and the two phases at
 * t = 1 inside one event, two calls each. */
TEST(EventRecord, TimeEventsAtTheirInstantsWithAnyRecord) {
    for (const record_case& rc : record_cases) {
        SCOPED_TRACE(rc.name);
        const auto owned = with_record("TimeEvents", rc, 1, 0);
        me_instance& m = *owned;
        ASSERT_NE(m.c, nullptr);
        ASSERT_EQ(m.initialize(), fmi2OK);
        ASSERT_EQ(m.simulate(2.0, 0.1), fmi2OK);
        ASSERT_EQ(m.events.size(), 8u);
        for (size_t k = 0; k < m.events.size(); ++k) {
            const handled_event& e = m.events[k];
            EXPECT_EQ(e.time, 0.25 * static_cast<double>(k + 1)) << "event " << k + 1;
            EXPECT_EQ(e.calls, 2) << "event " << k + 1;
            EXPECT_FALSE(e.values_changed) << "event " << k + 1;
            ASSERT_TRUE(e.next_event_defined) << "event " << k + 1;
            EXPECT_EQ(e.next_event_time, e.time + 0.25) << "event " << k + 1;
        }
        EXPECT_EQ(m.integer(ticks), 9);
        EXPECT_EQ(m.integer(n_phase0), 1);
        EXPECT_EQ(m.integer(n_phase1), 1);
        EXPECT_EQ(m.integer(seen_phase0), 1);
        EXPECT_TRUE(m.messages(fmi2Error).empty());
    }
}

/* BouncingBall with h0 = 1: the k-th bounce at t1 (1 + 2 (e + ... + e^(k-1))),
 * t1 = sqrt(2 h0 / g), each followed by the lift-off event; two calls each, the
 * bounce reported as changed states. */
TEST(EventRecord, BouncingBallFollowsTheClosedFormWithAnyRecord) {
    const double g = 9.81;
    const double e = 0.7;
    const double t1 = std::sqrt(2.0 / g);
    const double v1 = std::sqrt(2.0 * g);
    for (const record_case& rc : record_cases) {
        SCOPED_TRACE(rc.name);
        const auto owned = with_record("BouncingBall", rc, 2, 1);
        me_instance& m = *owned;
        ASSERT_NE(m.c, nullptr);
        ASSERT_EQ(m.initialize(true, 1e-6), fmi2OK);
        ASSERT_EQ(m.simulate(3.0, 0.01, 10), fmi2OK);
        ASSERT_EQ(m.events.size(), 10u);
        double bounce_time = t1;
        double e_k = 1.0;
        for (size_t i = 0; i < m.events.size(); ++i) {
            EXPECT_EQ(m.events[i].calls, 2) << "event " << i;
            EXPECT_EQ(m.events[i].values_changed, i % 2 == 0) << "event " << i;
            EXPECT_FALSE(m.events[i].next_event_defined) << "event " << i;
            if (i % 2 != 0) continue;
            if (i > 0) bounce_time += 2.0 * e_k * v1 / g;
            e_k *= e;
            EXPECT_NEAR(m.events[i].time, bounce_time, 1e-9) << "event " << i;
        }
        EXPECT_EQ(m.integer(bounces), 5);
        EXPECT_TRUE(m.messages(fmi2Error).empty());
    }
}
