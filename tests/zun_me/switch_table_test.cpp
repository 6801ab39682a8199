/* Switch turning with hysteresis, time-event candidates and the discrete
 * comparisons, tested directly as tables on a bare instance record. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "zun_me.h"

namespace {

constexpr double eps = 1e-8;
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

/* Only the fields switch turning reads: the tolerances and the time element. */
struct bare_instance {
    bare_instance(double events_epsilon, double time) {
        values[0] = time;
        z = values;
        zun.z = &z;
        zun.offs_t = 0;
        zun.events_epsilon = events_epsilon;
        zun.time_events_epsilon = 2.220446049250313e-14;
    }
    zun_t zun{};
    double values[1];
    double* z;
};

struct turn_case {
    int rel;
    double ev_ind;
    double sw;
    double expected;
};

/* For each relation: the hysteresis band in which a switch keeps its state, and
 * the points on either side where it turns. */
const turn_case with_epsilon[] = {
    /* 0 greater: on at ev_ind >= eps, off at ev_ind <= 0 */
    {0, eps, 0.0, 1.0},
    {0, eps / 2, 0.0, 0.0},
    {0, eps / 2, 1.0, 1.0},
    {0, 0.0, 1.0, 0.0},
    {0, -1.0, 0.0, 0.0},
    /* 2 greater or equal: on at ev_ind >= 0, off at ev_ind <= -eps */
    {2, 0.0, 0.0, 1.0},
    {2, -eps / 2, 0.0, 0.0},
    {2, -eps / 2, 1.0, 1.0},
    {2, -eps, 1.0, 0.0},
    /* 4 less: on at ev_ind <= -eps, off at ev_ind >= 0 */
    {4, -eps, 0.0, 1.0},
    {4, -eps / 2, 0.0, 0.0},
    {4, -eps / 2, 1.0, 1.0},
    {4, 0.0, 1.0, 0.0},
    /* 8 less or equal: on at ev_ind <= 0, off at ev_ind >= eps */
    {8, 0.0, 0.0, 1.0},
    {8, eps / 2, 0.0, 0.0},
    {8, eps / 2, 1.0, 1.0},
    {8, eps, 1.0, 0.0},
    /* Any value other than 1.0 is off; an untouched switch keeps its value. */
    {0, eps, 0.5, 1.0},
    {0, eps / 2, 0.5, 0.5},
    /* Unknown codes leave the switch as it is. */
    {1, 1.0, 0.0, 0.0},
    {6, -1.0, 1.0, 1.0},
    /* NaN fails every test. */
    {0, not_a_number, 0.0, 0.0},
    {4, not_a_number, 1.0, 1.0},
};

const turn_case without_epsilon[] = {
    {0, 0.0, 0.0, 0.0},     {0, 1e-300, 0.0, 1.0}, {0, 0.0, 1.0, 0.0},    {2, 0.0, 0.0, 1.0},
    {2, -1e-300, 1.0, 0.0}, {2, 0.0, 1.0, 1.0},    {4, 0.0, 0.0, 0.0},    {4, -1e-300, 0.0, 1.0},
    {4, 0.0, 1.0, 0.0},     {8, 0.0, 0.0, 1.0},    {8, 1e-300, 1.0, 0.0}, {8, 0.0, 1.0, 1.0},
};

}  // namespace

TEST(TurnSwitch, HysteresisTableWithEpsilon) {
    bare_instance b(eps, 0.0);
    for (const turn_case& c : with_epsilon) {
        EXPECT_EQ(zun_turn_switch(&b.zun, c.ev_ind, c.sw, c.rel), c.expected)
            << "rel " << c.rel << " ev_ind " << c.ev_ind << " sw " << c.sw;
    }
}

TEST(TurnSwitch, PlainRelationsWithoutEpsilon) {
    bare_instance b(0.0, 0.0);
    for (const turn_case& c : without_epsilon) {
        EXPECT_EQ(zun_turn_switch(&b.zun, c.ev_ind, c.sw, c.rel), c.expected)
            << "rel " << c.rel << " ev_ind " << c.ev_ind << " sw " << c.sw;
    }
}

/* A switch driven back and forth across the threshold: inside the band it keeps
 * whatever it was, so small oscillations do not flip it. */
TEST(TurnSwitch, OscillationInsideTheBandDoesNotFlip) {
    bare_instance b(eps, 0.0);
    double sw = 0.0;
    const double path[] = {1.0, -eps / 2, -eps / 3, -eps, -eps / 2, -eps / 4, 0.0, -eps / 2, 1.0};
    const double expected[] = {0.0, 0.0, 0.0, 1.0, 1.0, 1.0, 0.0, 0.0, 0.0};
    for (size_t i = 0; i < sizeof path / sizeof path[0]; ++i) {
        sw = zun_turn_switch(&b.zun, path[i], sw, 4);
        EXPECT_EQ(sw, expected[i]) << "step " << i;
    }
}

TEST(TurnSwitchTime, ToleranceScalesWithTime) {
    const double et = 2.220446049250313e-14;
    struct time_case {
        double time;
        int rel;
        double ev_ind;
        double sw;
        double expected;
    };
    const time_case cases[] = {
        /* At time 0 the tolerance is et itself. */
        {0.0, 0, et, 0.0, 0.0},
        {0.0, 0, 2 * et, 0.0, 1.0},
        {0.0, 0, et, 1.0, 0.0},
        {0.0, 2, -et, 0.0, 1.0},
        {0.0, 2, -2 * et, 1.0, 0.0},
        {0.0, 4, -2 * et, 0.0, 1.0},
        {0.0, 4, -et, 1.0, 0.0},
        {0.0, 8, et, 0.0, 1.0},
        {0.0, 8, 2 * et, 1.0, 0.0},
        /* At time 100 it is 100 et: the same offsets now lie inside it. */
        {100.0, 0, 2 * et, 0.0, 0.0},
        {100.0, 0, 200 * et, 0.0, 1.0},
        {100.0, 2, -50 * et, 0.0, 1.0},
        {100.0, 4, -50 * et, 0.0, 0.0},
        {100.0, 8, 50 * et, 0.0, 1.0},
        {100.0, 8, 50 * et, 1.0, 1.0},
        {100.0, 3, 1.0, 0.0, 0.0},
    };
    for (const time_case& c : cases) {
        bare_instance b(eps, c.time);
        EXPECT_EQ(zun_turn_switch_time(&b.zun, c.ev_ind, c.sw, c.rel), c.expected)
            << "time " << c.time << " rel " << c.rel << " ev_ind " << c.ev_ind << " sw " << c.sw;
    }
}

TEST(MinTimeEvent, EarliestWinsAndAtOneInstantTheLowerPhase) {
    const double tol = 2.220446049250313e-14;
    zun_time_event_t event{};
    zun_min_time_event(&event, 1, 1, 2.0);
    EXPECT_EQ(event.defined, 1);
    EXPECT_EQ(event.phase, 1);
    EXPECT_EQ(event.time, 2.0);

    zun_min_time_event(&event, 1, 0, 3.0); /* later: ignored */
    EXPECT_EQ(event.time, 2.0);
    zun_min_time_event(&event, 1, 1, 1.0); /* earlier: replaces */
    EXPECT_EQ(event.time, 1.0);
    EXPECT_EQ(event.phase, 1);
    zun_min_time_event(&event, 1, 2, 1.0); /* same instant, higher phase: ignored */
    EXPECT_EQ(event.phase, 1);
    zun_min_time_event(&event, 1, 0, 1.0 + tol / 2); /* same instant, lower phase */
    EXPECT_EQ(event.phase, 0);
    EXPECT_EQ(event.time, 1.0 + tol / 2);
    zun_min_time_event(&event, 1, 1, 1.0 - tol / 4); /* same instant, higher phase */
    EXPECT_EQ(event.phase, 0);
    EXPECT_EQ(event.time, 1.0 + tol / 2);
    zun_min_time_event(&event, 1, 1, 1.0 - 2 * tol); /* earlier than the tolerance */
    EXPECT_EQ(event.phase, 1);
    EXPECT_EQ(event.time, 1.0 - 2 * tol);

    /* A stored event that is not defined is always replaced. */
    zun_time_event_t undefined{0, 0, 0.5};
    zun_min_time_event(&undefined, 1, 3, 10.0);
    EXPECT_EQ(undefined.defined, 1);
    EXPECT_EQ(undefined.phase, 3);
    EXPECT_EQ(undefined.time, 10.0);
}

TEST(CompareDiscrete, SwitchesStringsAndScaledReals) {
    const double a[] = {1.0, 0.0, 1.0};
    const double b[] = {1.0, 0.0, 0.0};
    const double n[] = {not_a_number};
    EXPECT_EQ(zun_compare_switches(a, a, 3), 1);
    EXPECT_EQ(zun_compare_switches(a, b, 3), 0);
    EXPECT_EQ(zun_compare_switches(a, b, 2), 1);
    EXPECT_EQ(zun_compare_switches(a, b, 0), 1);
    EXPECT_EQ(zun_compare_switches(n, n, 1), 0);

    char s1[] = "abc", s2[] = "abc", s3[] = "abd";
    zun_string_t pre[] = {s1, s1};
    zun_string_t same[] = {s2, s2};
    zun_string_t other[] = {s2, s3};
    EXPECT_EQ(zun_compare_strings(pre, same, 2), 1);
    EXPECT_EQ(zun_compare_strings(pre, other, 2), 0);
    EXPECT_EQ(zun_compare_strings(pre, other, 1), 1);

    const double nominals[] = {1.0, 1e6};
    const double pre_r[] = {1.0, 1e6};
    const double close_r[] = {1.0 + 1e-15, 1e6 + 1e-9};
    const double far_r[] = {1.0, 1e6 + 1e-6};
    EXPECT_EQ(zun_compare_discrete_reals(pre_r, close_r, nominals, 2), 1);
    EXPECT_EQ(zun_compare_discrete_reals(pre_r, far_r, nominals, 2), 0);
    /* A NaN quotient does not exceed the bound. */
    const double zero_nominal[] = {0.0};
    const double zero[] = {0.0};
    EXPECT_EQ(zun_compare_discrete_reals(zero, zero, zero_nominal, 1), 1);
    EXPECT_EQ(zun_compare_discrete_reals(n, a, nominals, 1), 1);
}
