/* The delay and spatialDistribution operators on an instance of the fake model:
 * fixed delays with their time events, variable delays with their indicators, the
 * spatial profile with its transport and indicator, and the index errors. */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "core_instance.h"
#include "zun_delay.h"
#include "zun_global.h"
#include "zun_me.h"
#include "zun_util.h"

namespace {

using lines_t = std::vector<std::string>;

class DelayOperator : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_model_reset();
        fake_model_sizes& s = fake_model().sizes;
        s.n_delays = 2;
        s.n_spatialdists = 1;
        inst = std::make_unique<core_instance>(3);
        ASSERT_EQ(inst->built, 0);
        zun = inst->zun;
    }
    void at(double t) { *zun_get_t(zun) = t; }
    /* A completed step at time t: the samples recorded outside event mode. */
    void step(double t, const std::function<void()>& sample) {
        at(t);
        zun_delay_set_event_mode(zun, 0);
        sample();
    }
    /* The end of an event at time t: samples recorded in event mode. */
    void event(double t, const std::function<void()>& sample) {
        at(t);
        zun_delay_set_event_mode(zun, 1);
        sample();
        zun_delay_set_event_mode(zun, 0);
    }
    double next_time_event() {
        zun_time_event_t e{};
        EXPECT_EQ(zun_delay_next_time_event(zun, &e), 0);
        return e.defined ? e.time : -1.0;
    }

    std::unique_ptr<core_instance> inst;
    zun_t* zun = nullptr;
};

double input(double t) { return 10.0 + 3.0 * t; }

TEST_F(DelayOperator, FixedDelayHoldsTheStartValueAndThenReplaysTheInput) {
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 0, 1, 0, 2.0, 5.0), 0);
    EXPECT_EQ(next_time_event(), 2.0);  // the start of the history is a discontinuity
    for (int k = 1; k <= 40; ++k) {
        const double t = 0.1 * k;
        at(t);
        const double y = zun_delay_evaluate(zun, 0, input(t), 2.0);
        if (t < 2.0 - 1e-12) {
            EXPECT_EQ(y, 5.0) << t;
        } else if (t > 2.0 + 1e-12) {
            EXPECT_NEAR(y, input(t - 2.0), 1e-12) << t;
        }
        if (std::fabs(t - 2.0) < 1e-12) {
            zun->atEvent = 1.0;  // the time event at 2 crosses into the second segment
            EXPECT_EQ(zun_delay_evaluate(zun, 0, input(t), 2.0), 5.0);
            zun->atEvent = 0.0;
            EXPECT_EQ(next_time_event(), -1.0);
        }
        step(t, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 0, input(t)), 0); });
    }
    /* History older than max_delay is dropped, but for one sample. */
    EXPECT_LE(zun->delays[0].buffer.size, 22);
}

TEST_F(DelayOperator, AnInputStepAtAnEventBecomesATimeEventOneDelayLater) {
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 0, 1, 0, 0.5, 0.0), 0);
    const double D = 0.5;
    /* Past the start discontinuity: the position moves at the event at 0.5. */
    for (int k = 1; k <= 10; ++k) step(0.1 * k, [&] { zun_delay_record_sample(zun, 0, 1.0); });
    at(0.5);
    zun->atEvent = 1.0;
    zun_delay_evaluate(zun, 0, 1.0, D);
    zun->atEvent = 0.0;
    /* The input jumps from 1 to 4 at an event at t = 1. */
    event(1.0, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 0, 4.0), 0); });
    at(1.0);
    EXPECT_EQ(zun_delay_evaluate(zun, 0, 4.0, D), 1.0);
    EXPECT_EQ(next_time_event(), 1.0 + D);
    step(1.2, [&] { zun_delay_record_sample(zun, 0, 4.0); });
    at(1.5);
    EXPECT_EQ(zun_delay_evaluate(zun, 0, 4.0, D), 1.0);  // not blended before the event
    zun->atEvent = 1.0;
    EXPECT_EQ(zun_delay_evaluate(zun, 0, 4.0, D), 4.0);
    zun->atEvent = 0.0;
    EXPECT_EQ(zun_delay_evaluate(zun, 0, 4.0, D), 4.0);
    EXPECT_EQ(next_time_event(), -1.0);
}

TEST_F(DelayOperator, VariableDelayInterpolatesAndItsIndicatorsFindTheDiscontinuities) {
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 1, 0, 0, 3.0, input(0.0)), 0);
    double first = 0.0, second = 0.0;
    ASSERT_EQ(zun_delay_first_event_indicator(zun, 1, 1.0, &first), 0);
    ASSERT_EQ(zun_delay_second_event_indicator(zun, 1, 1.0, &second), 0);
    EXPECT_EQ(first, 1.0);   // nothing before the start
    EXPECT_EQ(second, 1.0);  // 0 - (0 - 1): the read key is one second before the start
    for (int k = 1; k <= 30; ++k) {
        const double t = 0.1 * k;
        at(t);
        const double tau = 1.0 + 0.1 * t;  // the read key t - tau reaches 0 at t = 1/0.9
        const double r = t - tau;
        if (r > 0.0 && r < 0.1) {
            /* The state event at which the read key passed the start discontinuity. */
            EXPECT_LT(zun_delay_second_event_indicator_exp(zun, 1, tau), 0.0);
            zun->atEvent = 1.0;
            EXPECT_NEAR(zun_delay_evaluate(zun, 1, input(t), tau), input(r), 1e-9);
            zun->atEvent = 0.0;
        }
        const double y = zun_delay_evaluate(zun, 1, input(t), tau);
        if (r < 0.0) {
            EXPECT_EQ(y, input(0.0));
            EXPECT_NEAR(zun_delay_second_event_indicator_exp(zun, 1, tau), -r, 1e-12);
        } else {
            EXPECT_NEAR(y, input(r), 1e-9) << t;  // linear input: interpolation is exact
        }
        step(t, [&] { zun_delay_record_sample(zun, 1, input(t)); });
    }
    /* After the event at which the read key passed 0, the indicators measure from the
     * start discontinuity and see none ahead. */
    zun->atEvent = 1.0;
    EXPECT_NEAR(zun_delay_first_event_indicator_exp(zun, 1, 1.3), 3.0 - 1.3, 1e-12);
    EXPECT_EQ(zun_delay_second_event_indicator_exp(zun, 1, 1.3), 1.0);
    zun->atEvent = 0.0;
    /* An input step at an event: the second indicator reaches 0 with the read key. */
    event(3.0, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 1, 100.0), 0); });
    at(3.5);
    EXPECT_NEAR(zun_delay_second_event_indicator_exp(zun, 1, 1.0), 3.0 - 2.5, 1e-12);
    at(4.0);
    EXPECT_NEAR(zun_delay_second_event_indicator_exp(zun, 1, 1.0), 0.0, 1e-12);
    /* A fixed delay has no indicators. */
    ASSERT_EQ(zun_delay_init(zun, 0, 1, 0, 1.0, 0.0), 0);
    EXPECT_EQ(zun_delay_first_event_indicator(zun, 0, 1.0, &first), -1);
    EXPECT_EQ(zun_delay_second_event_indicator_exp(zun, 0, 1.0), 1.0);
}

TEST_F(DelayOperator, ADiscontinuityAtTheCurrentInstantIsNoNewTimeEvent) {
    /* Within 100 machine epsilons of the current time a stored discontinuity is the
     * event being handled; farther ahead it is offered. */
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 0, 1, 0, 2.0, 5.0), 0);
    at(2.0 - 1e-14);
    EXPECT_EQ(next_time_event(), -1.0);
    at(2.0 - 1e-13);
    EXPECT_EQ(next_time_event(), 2.0);
}

TEST_F(DelayOperator, IndicatorsAtAnEventMoveThePositionThemselves) {
    /* The read key 0.05 has passed the start discontinuity at 0; at the event the
     * indicators are read before any delayed value and must already measure from the
     * segment after it. */
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 1, 0, 0, 3.0, 1.0), 0);
    step(0.5, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 1, 2.0), 0); });
    at(1.05);
    EXPECT_NEAR(zun_delay_second_event_indicator_exp(zun, 1, 1.0), -0.05, 1e-12);
    zun->atEvent = 1.0;
    EXPECT_EQ(zun_delay_second_event_indicator_exp(zun, 1, 1.0), 1.0);
    EXPECT_NEAR(zun_delay_first_event_indicator_exp(zun, 1, 1.0), 0.05, 1e-12);
    zun->atEvent = 0.0;
}

TEST_F(DelayOperator, NoEventDelaysReadAcrossDiscontinuitiesAndOfferNoTimeEvents) {
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 0, 1, 1, 1.0, 0.0), 0);
    EXPECT_EQ(next_time_event(), -1.0);
    for (int k = 1; k <= 10; ++k) step(0.1 * k, [&] { zun_delay_record_sample(zun, 0, 1.0); });
    at(1.05);
    EXPECT_NEAR(zun_delay_evaluate(zun, 0, 1.0, 1.0), 0.5, 1e-9);  // blended on purpose
    double out = 0.0;
    EXPECT_EQ(zun_delay_second_event_indicator(zun, 0, 1.0, &out), -1);
}

TEST_F(DelayOperator, BadIndicesAreRefusedAndReadsRaiseAnInternalError) {
    EXPECT_EQ(zun_delay_init(zun, 2, 1, 0, 1.0, 0.0), -1);
    EXPECT_EQ(zun_delay_record_sample(zun, -1, 0.0), -1);
    EXPECT_EQ(zun_spatialdist_record_sample(zun, 1, 0.0, 0.0, 0.0, 1), -1);
    EXPECT_EQ(zun_spatialdist_event_indicator_exp(zun, 1, 0.0, 1), 1.0);
    inst->lines.clear();
    EXPECT_EQ(zun_try(zun, [&] { return static_cast<int>(zun_delay_evaluate(zun, 5, 1.0, 1.0)); }),
              -1);
    double out0 = 0.0;
    EXPECT_EQ(zun_try(zun,
                      [&] {
                          zun_spatialdist_evaluate(zun, 3, &out0, nullptr, 1.0, 2.0, 0.0, 1);
                          return 0;
                      }),
              -1);
    EXPECT_EQ(inst->texts(),
              (lines_t{"<Error category=\"error\">Internal error <value name=\"msg\">\"Delay index "
                       "out of bounds\"</value></Error>",
                       "<Error category=\"error\">Internal error <value name=\"msg\">\"Spatial "
                       "distribution index out of bounds\"</value></Error>"}));
    /* Without a trap the read returns its input and touches no buffer. */
    EXPECT_EQ(zun_delay_evaluate(zun, 5, 7.0, 1.0), 7.0);
}

struct profile {
    std::vector<double> x, y;
    zun_array_t xa, ya;
    int dim = 0;
    profile(std::vector<double> xs, std::vector<double> ys) : x(std::move(xs)), y(std::move(ys)) {
        dim = static_cast<int>(x.size());
        xa = zun_array_t{&dim, 1, dim, dim, x.data()};
        ya = zun_array_t{&dim, 1, static_cast<int>(y.size()), static_cast<int>(y.size()), y.data()};
    }
};

TEST_F(DelayOperator, SpatialProfileChecksItsPointsAndKeepsItsDiscontinuity) {
    const struct {
        const char* name;
        std::vector<double> x, y;
        int result;
    } cases[] = {
        {"discontinuity at 0.5", {0, 0.5, 0.5, 1}, {1, 2, 5, 6}, 0},
        {"last point 0.9", {0, 0.5, 0.9}, {1, 2, 3}, -1},
        {"first point 0.1", {0.1, 1}, {1, 2}, -1},
        {"one point", {0}, {1}, -1},
        {"lengths differ", {0, 1}, {1, 2, 3}, -1},
        {"out of order", {0, 0.6, 0.4, 1}, {1, 2, 3, 4}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        profile p(c.x, c.y);
        EXPECT_EQ(zun_spatialdist_init(zun, 0, 0, 0.0, &p.xa, &p.ya), c.result);
    }
    profile p({0, 0.5, 0.5, 1}, {1, 2, 5, 6});
    ASSERT_EQ(zun_spatialdist_init(zun, 0, 0, 0.0, &p.xa, &p.ya), 0);
    const zun_delaybuffer_t& b = zun->spatialdists[0].buffer;
    ASSERT_EQ(b.size, 4);
    EXPECT_EQ(zun_delaybuffer_point(&b, b.head_index + 2)->segment, 1);
    /* The initial event records the inflow as a new segment at the inlet. */
    event(0.0, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.0, 1), 0); });
    /* Transported by x = 0.25 with positive velocity: the outlet shows what was at 0.75
     * initially, the inlet its input; the indicator counts down to the discontinuity. */
    double out0 = 0.0, out1 = 0.0;
    at(0.1);
    zun_spatialdist_evaluate(zun, 0, &out0, &out1, -1.0, -2.0, 0.25, 1);
    EXPECT_EQ(out0, -1.0);
    EXPECT_DOUBLE_EQ(out1, 5.5);
    EXPECT_DOUBLE_EQ(zun_spatialdist_event_indicator_exp(zun, 0, 0.25, 1), 0.25);
    step(0.1, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.25, 1), 0); });
    /* Past the discontinuity (x = 0.6) but before the event the upper side is extended
     * and the indicator is negative; at the event the outlet crosses. */
    at(0.2);
    zun_spatialdist_evaluate(zun, 0, &out0, &out1, -1.0, -2.0, 0.6, 1);
    EXPECT_DOUBLE_EQ(out1, 4.8);
    EXPECT_DOUBLE_EQ(zun_spatialdist_event_indicator_exp(zun, 0, 0.6, 1), 0.4 - 0.5);
    zun->atEvent = 1.0;
    EXPECT_DOUBLE_EQ(zun_spatialdist_evaluate(zun, 0, nullptr, &out1, -1.0, -2.0, 0.6, 1), -1.0);
    EXPECT_DOUBLE_EQ(out1, 1.8);
    EXPECT_DOUBLE_EQ(zun_spatialdist_event_indicator_exp(zun, 0, 0.6, 1), 0.4);  // to key 0
    zun->atEvent = 0.0;
    step(0.2, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.6, 1), 0); });
    /* Reversed: the right end shows its input, the left end what entered there; the
     * old inlet discontinuity (key 0) reaches the left end at x = 0. */
    at(0.3);
    EXPECT_EQ(zun_spatialdist_evaluate(zun, 0, &out0, &out1, -1.0, -2.0, 0.25, 0), -1.0);
    EXPECT_EQ(out1, -2.0);
    EXPECT_DOUBLE_EQ(zun_spatialdist_event_indicator_exp(zun, 0, 0.25, 0), 0.25);
    step(0.3, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.25, 0), 0); });
    /* A stagnant pipe records nothing new and does not fail, in either direction. */
    step(0.4, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.25, 0), 0); });
    step(0.4, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.25, 1), 0); });
    step(0.4, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, -1.0, -2.0, 0.25, 1), 0); });
    at(0.5);
    zun->atEvent = 1.0;
    zun_spatialdist_evaluate(zun, 0, &out0, &out1, -1.0, -2.0, -0.1, 0);
    EXPECT_DOUBLE_EQ(out0, 1.2);  // the initial profile at position 0.1
    zun->atEvent = 0.0;
}

TEST_F(DelayOperator, NoEventProfilesBlendAcrossTheirStepsAndHaveNoIndicator) {
    profile p({0, 0.75, 0.75, 1}, {10, 60, 80, 90});
    ASSERT_EQ(zun_spatialdist_init(zun, 0, 1, 0.0, &p.xa, &p.ya), 0);
    double out1 = 0.0;
    at(1.0);
    /* x = 0.5: the outlet reads position 0.5, on the first segment's line. */
    zun_spatialdist_evaluate(zun, 0, nullptr, &out1, 5.0, 95.0, 0.5, 1);
    EXPECT_DOUBLE_EQ(out1, 10.0 + 50.0 * 0.5 / 0.75);
    /* x = 0.125: between the samples at 0.75 (80) and 1 (90) outside events too. */
    zun_spatialdist_evaluate(zun, 0, nullptr, &out1, 5.0, 95.0, 0.125, 1);
    EXPECT_DOUBLE_EQ(out1, 85.0);
    zun_real_t indicator = 7.0;
    EXPECT_EQ(zun_spatialdist_event_indicator(zun, 0, 0.125, 1, &indicator), -1);
    EXPECT_EQ(indicator, 7.0);
}

TEST_F(DelayOperator, ADiscontinuityExactlyAtTheOutletIsCrossedByItsEvent) {
    /* The step at 0.75 reaches the right end at x = 0.25 exactly: the indicator is 0
     * and the event must show the value behind the step, or it would report nothing. */
    profile p({0, 0.75, 0.75, 1}, {10, 60, 80, 90});
    ASSERT_EQ(zun_spatialdist_init(zun, 0, 0, 0.0, &p.xa, &p.ya), 0);
    double out1 = 0.0;
    at(1.0);
    zun_spatialdist_evaluate(zun, 0, nullptr, &out1, 5.0, 95.0, 0.25, 1);
    EXPECT_DOUBLE_EQ(out1, 80.0);
    EXPECT_EQ(zun_spatialdist_event_indicator_exp(zun, 0, 0.25, 1), 0.0);
    zun->atEvent = 1.0;
    EXPECT_DOUBLE_EQ(zun_spatialdist_event_indicator_exp(zun, 0, 0.25, 1), 1.0);
    zun_spatialdist_evaluate(zun, 0, nullptr, &out1, 5.0, 95.0, 0.25, 1);
    EXPECT_NEAR(out1, 60.0, 1e-12);
    zun->atEvent = 0.0;
    zun_spatialdist_evaluate(zun, 0, nullptr, &out1, 5.0, 95.0, 0.25, 1);
    EXPECT_DOUBLE_EQ(out1, 60.0);
}

TEST_F(DelayOperator, SamplesAtRepeatedOrUnsteppedInstantsAreKeptSound) {
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 1, 0, 0, 5.0, 1.0), 0);
    step(1.0, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 1, 2.0), 0); });
    /* A second completed step at the same instant stores nothing and succeeds. */
    step(1.0, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 1, 2.5), 0); });
    EXPECT_EQ(zun->delays[1].buffer.size, 3);
    /* An event at an instant without a completed step: an ordinary sample. */
    event(2.0, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 1, 3.0), 0); });
    EXPECT_EQ(zun->delays[1].buffer.size, 4);
    at(2.5);
    zun->atEvent = 1.0;  // past the start of the history
    EXPECT_DOUBLE_EQ(zun_delay_evaluate(zun, 1, 3.0, 1.0), 2.5);
    zun->atEvent = 0.0;
}

TEST_F(DelayOperator, SamplingAfterAStepEvaluatesStaleVariablesFirst) {
    /* The importer set the time and states of the completed step but read nothing
     * back: the model runs before the sampling function records its inputs. */
    static lines_t calls;
    calls.clear();
    fake_model().ode_derivatives = [](zun_t*) {
        calls.push_back("derivatives");
        return 0;
    };
    zun->sample_delay = [](zun_t*) {
        calls.push_back("sample");
        return 0;
    };
    zun->recomputeVariables = 1;
    zun_real_t triggered = 0.0;
    ASSERT_EQ(zun_completed_integrator_step(zun, &triggered), 0);
    EXPECT_EQ(calls, (lines_t{"derivatives", "sample"}));
    EXPECT_EQ(zun->recomputeVariables, 0);
    ASSERT_EQ(zun_completed_integrator_step(zun, &triggered), 0);
    EXPECT_EQ(calls, (lines_t{"derivatives", "sample", "sample"}));
    /* An evaluation that fails there is retried once from the last accepted values,
     * as derivatives are; failing again fails the step before anything is sampled. */
    fake_model().ode_derivatives = [](zun_t*) { return -1; };
    zun->recomputeVariables = 1;
    inst->lines.clear();
    EXPECT_EQ(zun_completed_integrator_step(zun, &triggered), -1);
    EXPECT_EQ(calls, (lines_t{"derivatives", "sample", "sample"}));
    EXPECT_EQ(inst->texts(),
              (lines_t{"<Warning category=\"warning\">Evaluating the derivatives failed after a "
                       "completed integrator step at <value name=\"t\">        "
                       "0.0000000000000000E+00</value>, retrying with restored values.</Warning>",
                       "<Error category=\"error\">Evaluating the derivatives failed after a "
                       "completed integrator step at <value name=\"t\">        "
                       "0.0000000000000000E+00</value></Error>"}));
}

/* Long runs: the head index moves by one per trimmed sample, so after 2^31 completed
 * steps it leaves the int range. Both histories start just before that limit (the
 * index is only a name for a slot, so where it starts changes no result) and run
 * across it; every read must still be the closed form. */
TEST_F(DelayOperator, ReadsStayExactWhenTheLogicalIndicesPassTwoToThe31) {
    const double D = 0.05, dt = 0.01;
    zun->delays[0].buffer.head_index = INT_MAX - 40;
    at(0.0);
    ASSERT_EQ(zun_delay_init(zun, 0, 1, 0, D, input(0.0)), 0);
    for (int k = 1; k <= 200; ++k) {
        const double t = dt * k;
        at(t);
        if (k == 5) {
            zun->atEvent = 1.0;  // the time event at the end of the start history
            zun_delay_evaluate(zun, 0, input(t), D);
            zun->atEvent = 0.0;
        }
        const double y = zun_delay_evaluate(zun, 0, input(t), D);
        ASSERT_NEAR(y, t < D + 1e-9 ? input(0.0) : input(t - D), 1e-9) << t;
        step(t, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 0, input(t)), 0); });
        if (k == 150) {
            /* An input step at an event past the limit: a time event one delay later. */
            event(t, [&] { ASSERT_EQ(zun_delay_record_sample(zun, 0, 1000.0), 0); });
            EXPECT_NEAR(next_time_event(), t + D, 1e-12);
            break;
        }
    }
    EXPECT_GT(zun->delays[0].buffer.head_index, static_cast<zun_delay_index_t>(INT_MAX));

    /* Steady forward flow x = v t adds at the left end: the head runs down past
     * -2^31. The outlet shows the inflow of one residence time 1 / v earlier. */
    const double v = 2.0;
    zun->spatialdists[0].buffer.head_index = static_cast<zun_delay_index_t>(INT_MIN) + 40;
    profile p({0, 1}, {input(0.0), input(0.0)});
    at(0.0);
    ASSERT_EQ(zun_spatialdist_init(zun, 0, 0, 0.0, &p.xa, &p.ya), 0);
    for (int k = 1; k <= 200; ++k) {
        const double t = dt * k, x = v * t;
        at(t);
        double out0 = 0.0, out1 = 0.0;
        zun_spatialdist_evaluate(zun, 0, &out0, &out1, input(t), -1.0, x, 1);
        ASSERT_EQ(out0, input(t));
        const double entered = t - 1.0 / v;
        ASSERT_NEAR(out1, entered < 0.0 ? input(0.0) : input(entered), 1e-9) << t;
        step(t, [&] { ASSERT_EQ(zun_spatialdist_record_sample(zun, 0, input(t), -1.0, x, 1), 0); });
    }
    EXPECT_LT(zun->spatialdists[0].buffer.head_index, static_cast<zun_delay_index_t>(INT_MIN));
}

}  // namespace
