/* The delay buffer on its own: interpolation, segments and their event keys, both
 * ends of the ring, growth, the history limit and the read position. */
#include "zun_delay_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "zun.h"

namespace {

/* A bare instance: the buffer only reads events_epsilon and reports through the log
 * when it has one. */
class DelayBuffer : public ::testing::Test {
  protected:
    void SetUp() override {
        zun = static_cast<zun_t*>(calloc(1, sizeof(zun_t)));
        zun->events_epsilon = 1e-10;
        zun_delaybuffer_new(zun, &b);
    }
    void TearDown() override {
        zun_delaybuffer_delete(&b);
        free(zun);
    }
    int right(double t, double y, int event = 0) {
        return zun_delaybuffer_record(zun, &b, t, y, 1, event);
    }
    int left(double t, double y, int event = 0) {
        return zun_delaybuffer_record(zun, &b, t, y, 0, event);
    }
    double read(double tr, int at_event = 0) {
        return zun_delaybuffer_evaluate(&b, at_event, tr, &pos);
    }
    /* The stored samples from head to tail as (key, value, segment). */
    std::vector<zun_delay_point_t> points() const {
        std::vector<zun_delay_point_t> out;
        for (zun_delay_index_t i = b.head_index; i < b.head_index + b.size; ++i)
            out.push_back(*zun_delaybuffer_point(&b, i));
        return out;
    }
    std::vector<double> keys() const {
        std::vector<double> out;
        for (const auto& p : points()) out.push_back(p.t);
        return out;
    }

    zun_t* zun = nullptr;
    zun_delaybuffer_t b{};
    zun_delay_position_t pos{};
};

TEST_F(DelayBuffer, NewBufferIsEmptyWith256Slots) {
    EXPECT_EQ(b.capacity, 256);
    EXPECT_EQ(b.event_capacity, 256);
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.max_delay, 0.0);
    EXPECT_EQ(read(1.0), -1.0);
    EXPECT_EQ(zun_delaybuffer_update_position(&b, 0, 1.0, &pos), -1);
    EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos), 1e20);
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), -1e20);
    ASSERT_EQ(right(3.0, 7.0), 0);
    EXPECT_EQ(read(-5.0), 7.0);  // a single sample is held everywhere
    EXPECT_EQ(read(9.0), 7.0);
}

TEST_F(DelayBuffer, InterpolatesInsideASegmentAndExtrapolatesBeforeTheFirstKey) {
    ASSERT_EQ(right(0.0, 1.0), 0);
    ASSERT_EQ(right(1.0, 3.0), 0);
    ASSERT_EQ(right(2.0, 7.0), 0);
    EXPECT_DOUBLE_EQ(read(1.5), 5.0);
    EXPECT_DOUBLE_EQ(read(0.25), 1.5);
    EXPECT_DOUBLE_EQ(read(-1.0), -1.0);  // from the first two samples
    EXPECT_DOUBLE_EQ(read(2.0), 7.0);
}

TEST_F(DelayBuffer, KeysOutOfOrderAreRefusedAndChangeNothing) {
    ASSERT_EQ(right(0.0, 1.0), 0);
    ASSERT_EQ(right(1.0, 2.0), 0);
    const struct {
        const char* name;
        double t;
        int at_right, event;
    } cases[] = {
        {"right, equal key", 1.0, 1, 0},       {"right, earlier key", 0.5, 1, 0},
        {"right event, later key", 2.0, 1, 1}, {"left, equal key", 0.0, 0, 0},
        {"left, later key", 0.5, 0, 0},        {"left event, earlier key", -1.0, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(zun_delaybuffer_record(zun, &b, c.t, 9.0, c.at_right, c.event), -1);
        EXPECT_EQ(keys(), (std::vector<double>{0.0, 1.0}));
        EXPECT_DOUBLE_EQ(read(0.5), 1.5);
    }
}

TEST_F(DelayBuffer, AnEventSampleStartsASegmentThatReadsDoNotBlendAcross) {
    ASSERT_EQ(right(0.0, 0.0), 0);
    ASSERT_EQ(right(1.0, 1.0), 0);
    ASSERT_EQ(right(1.0, 10.0, 1), 0);
    ASSERT_EQ(right(2.0, 20.0), 0);
    const auto p = points();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(p[1].segment, 0);
    EXPECT_EQ(p[2].segment, 1);
    EXPECT_EQ(p[3].segment, 1);
    /* A position in the new segment reads only the new segment. */
    pos.curr_interval = b.head_index + 3;
    EXPECT_DOUBLE_EQ(read(1.5), 15.0);
    /* A position in the old segment stays there outside events... */
    pos.curr_interval = b.head_index;
    EXPECT_DOUBLE_EQ(read(0.5), 0.5);
    EXPECT_DOUBLE_EQ(read(1.5), 1.5);  // the old segment's last interval, extended
    EXPECT_EQ(pos.curr_interval, b.head_index);
    EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos), 1.0);
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), -1e20);
    /* ...and crosses at an event. */
    EXPECT_DOUBLE_EQ(read(1.5, 1), 15.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 2);
    EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos), 1e20);
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), 1.0);
    /* Exactly at the discontinuity an event read takes the new value. */
    EXPECT_DOUBLE_EQ(read(1.0, 1), 10.0);
    /* Outside events a read does not step back into the old segment. */
    EXPECT_DOUBLE_EQ(read(0.5), 5.0);
}

TEST_F(DelayBuffer, EventSamplesWithinToleranceAreDroppedAndLoneOnesReplaced) {
    ASSERT_EQ(right(0.0, 1.0), 0);
    ASSERT_EQ(right(1.0, 100.0), 0);
    /* Within events_epsilon * max(1, |y|) = 1e-8 of the last value: nothing stored. */
    ASSERT_EQ(right(1.0, 100.0 + 5e-9, 1), 0);
    EXPECT_EQ(b.size, 2);
    ASSERT_EQ(right(1.0, 50.0, 1), 0);
    ASSERT_EQ(right(1.0, 60.0, 1), 0);  // a second iteration at the same instant
    const auto p = points();
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[2].y, 60.0);
    EXPECT_EQ(p[2].segment, 1);
    /* A single sample takes an event sample as its own segment, even an equal one. */
    zun_delaybuffer_clear(&b);
    ASSERT_EQ(right(5.0, 2.0), 0);
    ASSERT_EQ(right(5.0, 2.0, 1), 0);
    EXPECT_EQ(b.size, 2);
    pos.curr_interval = b.head_index;
    EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos), 5.0);
}

TEST_F(DelayBuffer, TheLeftEndMirrorsTheRightEnd) {
    ASSERT_EQ(right(0.0, 0.0), 0);
    ASSERT_EQ(left(-1.0, -1.0), 0);
    ASSERT_EQ(left(-1.0, -10.0, 1), 0);
    ASSERT_EQ(left(-1.0, -10.0 + 1e-12, 1), 0);  // within tolerance: dropped
    ASSERT_EQ(left(-1.0, -20.0, 1), 0);          // replaces the lone event sample
    ASSERT_EQ(left(-2.0, -40.0), 0);
    EXPECT_LT(b.head_index, 0);
    const auto p = points();
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(keys(), (std::vector<double>{-2.0, -1.0, -1.0, 0.0}));
    EXPECT_EQ(p[0].segment, -1);
    EXPECT_EQ(p[1].y, -20.0);
    EXPECT_EQ(p[1].segment, -1);
    EXPECT_EQ(p[2].segment, 0);
    pos.curr_interval = b.head_index;
    EXPECT_DOUBLE_EQ(read(-1.5), -30.0);
    EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos), -1.0);
    pos.curr_interval = b.head_index + 3;
    EXPECT_DOUBLE_EQ(read(-0.5), -0.5);
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), -1.0);
    zun_delaybuffer_discard_left(&b);
    zun_delaybuffer_discard_right(&b);
    EXPECT_EQ(keys(), (std::vector<double>{-1.0, -1.0}));
    /* A single sample takes an event sample on its left as a segment of its own. */
    zun_delaybuffer_clear(&b);
    ASSERT_EQ(left(3.0, 1.0), 0);
    ASSERT_EQ(left(3.0, 2.0, 1), 0);
    pos.curr_interval = b.head_index + 1;
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), 3.0);
}

TEST_F(DelayBuffer, GrowsByDoublingAndKeepsEverySample) {
    for (int k = 0; k < 300; ++k) ASSERT_EQ(right(k, 3.0 * k + 1.0), 0);
    EXPECT_EQ(b.capacity, 512);
    for (int k = 0; k < 300; ++k) EXPECT_EQ(read(k), 3.0 * k + 1.0) << k;
    EXPECT_DOUBLE_EQ(read(150.5), 3.0 * 150.5 + 1.0);
}

TEST_F(DelayBuffer, GrowsWhileWrappedAroundBothEnds) {
    /* 200 samples on each side: the head runs negative, so the live run is split
     * across the ring's end when it grows. Every tenth key carries a discontinuity. */
    ASSERT_EQ(right(0.0, 0.0), 0);
    for (int k = 1; k <= 200; ++k) {
        ASSERT_EQ(right(k, k), 0);
        ASSERT_EQ(left(-k, -k), 0);
        if (k % 10 == 0) {
            ASSERT_EQ(right(k, 1000.0 + k, 1), 0);
            ASSERT_EQ(left(-k, -1000.0 - k, 1), 0);
        }
    }
    EXPECT_EQ(b.capacity, 512);
    EXPECT_EQ(b.size, 441);
    const auto p = points();
    for (size_t i = 1; i < p.size(); ++i) {
        ASSERT_LE(p[i - 1].t, p[i].t);
        ASSERT_LE(p[i].segment - p[i - 1].segment, 1);
        ASSERT_GE(p[i].segment - p[i - 1].segment, 0);
    }
    /* Segment -20 holds keys -200..-191 after its event, segment 20 keys 200. */
    EXPECT_EQ(p.front().segment, -20);
    EXPECT_EQ(p.back().segment, 20);
    zun_delay_index_t zero = b.head_index;
    while (zun_delaybuffer_point(&b, zero)->t != 0.0) ++zero;
    pos.curr_interval = zero;
    EXPECT_EQ(read(0.0), 0.0);
    EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos), 10.0);
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), -10.0);
    EXPECT_DOUBLE_EQ(read(5.5), 5.5);
    EXPECT_DOUBLE_EQ(read(10.0), 10.0);  // the end of the segment, outside events
    EXPECT_DOUBLE_EQ(read(10.0, 1), 1010.0);
    EXPECT_DOUBLE_EQ(read(195.5, 1), 195.5);
    EXPECT_DOUBLE_EQ(read(-195.5, 1), -195.5);
    EXPECT_DOUBLE_EQ(read(-200.0, 1), -200.0);   // the inner value at the key itself
    EXPECT_DOUBLE_EQ(read(-201.0, 1), -1200.0);  // held beyond the left end
}

TEST_F(DelayBuffer, HistoryLimitKeepsOneSampleOlderThanMaxDelay) {
    b.max_delay = 10.0;
    for (double t : {0.0, 5.0, 12.0}) ASSERT_EQ(zun_delaybuffer_record_sample(zun, &b, t, t, 0), 0);
    EXPECT_EQ(keys(), (std::vector<double>{0.0, 5.0, 12.0}));
    ASSERT_EQ(zun_delaybuffer_record_sample(zun, &b, 16.0, 16.0, 0), 0);
    EXPECT_EQ(keys(), (std::vector<double>{5.0, 12.0, 16.0}));
    /* The trimmed segment now starts at the new head: no discontinuity before it. */
    pos.curr_interval = b.head_index + 1;
    EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos), ZUN_DELAY_NO_PREV_EVENT);
    EXPECT_DOUBLE_EQ(read(6.0), 6.0);  // max_delay back from 16 still interpolates
    EXPECT_EQ(zun_delaybuffer_record_sample(zun, &b, 16.0, 1.0, 0), -1);
    EXPECT_EQ(keys(), (std::vector<double>{5.0, 12.0, 16.0}));
    /* A second key exactly max_delay back is not older: the first sample stays. */
    ASSERT_EQ(zun_delaybuffer_record_sample(zun, &b, 22.0, 22.0, 0), 0);
    EXPECT_EQ(keys(), (std::vector<double>{5.0, 12.0, 16.0, 22.0}));
}

TEST_F(DelayBuffer, ReadsWalkFromTheRememberedPosition) {
    for (int k = 0; k <= 10; ++k) ASSERT_EQ(right(k, 2.0 * k), 0);
    EXPECT_DOUBLE_EQ(read(3.5), 7.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 3);
    /* A key equal to a sample's starts the interval at that sample. */
    EXPECT_DOUBLE_EQ(read(4.0), 8.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 4);
    EXPECT_DOUBLE_EQ(read(3.5), 7.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 3);
    EXPECT_DOUBLE_EQ(read(3.75), 7.5);
    EXPECT_EQ(pos.curr_interval, b.head_index + 3);
    EXPECT_DOUBLE_EQ(read(8.25), 16.5);
    EXPECT_EQ(pos.curr_interval, b.head_index + 8);
    EXPECT_DOUBLE_EQ(read(1.5), 3.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 1);
    /* The end of the range starts the last interval, not the last sample. */
    EXPECT_DOUBLE_EQ(read(10.0), 20.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 9);
    /* A stale position beyond the range (after samples were dropped) is clamped. */
    pos.curr_interval = b.head_index + 500;
    EXPECT_DOUBLE_EQ(read(9.5), 19.0);
    EXPECT_EQ(pos.curr_interval, b.head_index + 9);
    /* Two positions on one buffer move independently. */
    zun_delay_position_t other{b.head_index};
    EXPECT_DOUBLE_EQ(zun_delaybuffer_evaluate(&b, 0, 0.5, &other), 1.0);
    EXPECT_EQ(other.curr_interval, b.head_index);
    EXPECT_EQ(pos.curr_interval, b.head_index + 9);
}

TEST_F(DelayBuffer, ManySegmentsKeepEveryBoundaryWhileTheBoundaryRingGrows) {
    /* Segment 0 is the key 0; segment k >= 1 starts with an event at key k (value -k)
     * and ends at key k + 1 (value k + 1). 300 segments outgrow the 256 boundary
     * entries: the ring grows exactly when the next segment could need one more entry
     * than it has left (254 segments), and no boundary is lost on the way. */
    ASSERT_EQ(right(0.0, 0.0), 0);
    for (int k = 1; k < 300; ++k) {
        ASSERT_EQ(right(k, k), 0);
        ASSERT_EQ(right(k, -k, 1), 0);
        if (k == 253) {
            EXPECT_EQ(b.event_capacity, 256);  // 254 segments
        } else if (k == 254) {
            EXPECT_EQ(b.event_capacity, 512);
        }
    }
    ASSERT_EQ(b.size, 599);
    for (int k = 0; k < 300; ++k) {
        SCOPED_TRACE(k);
        pos.curr_interval = k == 0 ? b.head_index : b.head_index + 2 * k;
        ASSERT_EQ(zun_delaybuffer_point(&b, pos.curr_interval)->t, k);
        EXPECT_EQ(zun_delaybuffer_prev_event_time(&b, &pos),
                  k == 0 ? ZUN_DELAY_NO_PREV_EVENT : static_cast<double>(k));
        EXPECT_EQ(zun_delaybuffer_next_event_time(&b, &pos),
                  k == 299 ? ZUN_DELAY_NO_NEXT_EVENT : static_cast<double>(k + 1));
        if (k > 0 && k < 299) {
            EXPECT_DOUBLE_EQ(read(k + 0.25), 0.75 * -k + 0.25 * (k + 1));
        }
    }
}

}  // namespace
