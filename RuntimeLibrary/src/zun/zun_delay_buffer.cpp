/* zun_delay_buffer: the segmented sample ring behind the delay operators. Adding or
 * removing at either end costs constant time (the capacity is a power of two, so a
 * logical index maps to its slot by a mask); reads walk from a cached position only
 * as far as the key moved. */
#include "zun_delay_buffer.h"

#include <cmath>
#include <cstdlib>

#include "zun.h"
#include "zun_global.h"

namespace {

using index_t = zun_delay_index_t;

// Must be a power of two: reallocate only doubles it, and the masks in at and boundary rely on
// that.
constexpr int initial_capacity = 256;

// The mask also works for the negative indices that push_left can produce: with capacity 256,
// index -1 lands in slot 255 and index 256 in slot 0.
zun_delay_point_t& at(zun_delaybuffer_t* b, index_t i) { return b->buf[i & (b->capacity - 1)]; }
const zun_delay_point_t& at(const zun_delaybuffer_t* b, index_t i) {
    return b->buf[i & (b->capacity - 1)];
}
// One entry serves two neighbours: it is the last index of segment s - 1 and also the index just
// before the first sample of segment s.
index_t& boundary(zun_delaybuffer_t* b, index_t s) {
    return b->event_buf[s & (b->event_capacity - 1)];
}
index_t boundary(const zun_delaybuffer_t* b, index_t s) {
    return b->event_buf[s & (b->event_capacity - 1)];
}

// For an empty buffer this is head_index - 1, which holds no sample, so callers test size first.
index_t last_index(const zun_delaybuffer_t* b) { return b->head_index + b->size - 1; }

/* Doubles *capacity until it holds `needed` entries and moves the live logical range
 * [first, first + count) of *array so that every index keeps its meaning under the
 * new mask. 0, or -1 after the internal error when no memory is left. */
template <class T>
int reallocate(zun_t* zun, T** array, int* capacity, index_t needed, index_t first, index_t count) {
    if (*capacity >= needed && *array != nullptr) return 0;
    int grown = *capacity > 0 ? *capacity : initial_capacity;
    while (grown < needed) grown *= 2;
    // The new array is obtained before the old one is touched, so a failure leaves the array and
    // its capacity as they were.
    T* fresh = static_cast<T*>(calloc(static_cast<size_t>(grown), sizeof(T)));
    if (fresh == nullptr) {
        zun_internal_error(zun, "Unable to allocate more space for delay buffer");
        return -1;
    }
    // Each entry has to be placed anew because its slot depends on the capacity: index 300 sits in
    // slot 44 of 256 but in slot 300 of 512.
    if (*array != nullptr) {
        for (index_t k = first; k < first + count; ++k) {
            fresh[k & (grown - 1)] = (*array)[k & (*capacity - 1)];
        }
    }
    free(*array);
    *array = fresh;
    *capacity = grown;
    return 0;
}

/* Room for one more sample and one more segment boundary. */
int make_room(zun_t* zun, zun_delaybuffer_t* b) {
    if (b->size > 0) {
        const index_t first_segment = at(b, b->head_index).segment;
        // Counts the boundaries in use, one more than the segments: segments 3 to 5 use entries 3
        // to 6, so n is 4. A further segment at either end needs one more.
        const index_t n = at(b, last_index(b)).segment - first_segment + 2;
        if (b->event_capacity <= n + 1 &&
            reallocate(zun, &b->event_buf, &b->event_capacity, n + 2, first_segment, n) != 0) {
            return -1;
        }
    } else if (b->event_buf == nullptr &&
               reallocate(zun, &b->event_buf, &b->event_capacity, initial_capacity, 0, 0) != 0) {
        return -1;
    }
    // With 255 of 256 slots used, reallocate returns without growing and the next sample fills the
    // ring; the sample after that doubles it.
    if (b->size + 1 >= b->capacity || b->buf == nullptr) {
        return reallocate(zun, &b->buf, &b->capacity, b->size + 1, b->head_index, b->size);
    }
    return 0;
}

// The tolerance is absolute for values up to 1 in magnitude and relative to y above that. A NaN on
// either side compares false and so counts as a change.
bool same_value(const zun_t* zun, zun_real_t a, zun_real_t y) {
    return std::fabs(a - y) < zun->events_epsilon * std::fmax(1.0, std::fabs(y));
}

/* Whether the sample at index i is the only one of its segment. */
bool alone_in_segment(const zun_delaybuffer_t* b, index_t i) {
    const index_t s = at(b, i).segment;
    const bool left_other = i == b->head_index || at(b, i - 1).segment != s;
    const bool right_other = i == last_index(b) || at(b, i + 1).segment != s;
    return left_other && right_other;
}

// The index test comes first because the slot after the last sample may hold a stale one.
bool last_of_segment(const zun_delaybuffer_t* b, index_t i) {
    return i == last_index(b) || at(b, i + 1).segment != at(b, i).segment;
}

int push_right(zun_t* zun, zun_delaybuffer_t* b, zun_real_t t, zun_real_t y, index_t segment) {
    if (make_room(zun, b) != 0) return -1;
    const index_t i = last_index(b) + 1;
    at(b, i) = zun_delay_point_t{t, y, segment};
    ++b->size;
    // One write is enough even when the sample opens a new segment: boundary(segment) already
    // holds i - 1, the last index of the segment before it.
    boundary(b, segment + 1) = i;
    return 0;
}

int push_left(zun_t* zun, zun_delaybuffer_t* b, zun_real_t t, zun_real_t y, index_t segment) {
    if (make_room(zun, b) != 0) return -1;
    --b->head_index;
    at(b, b->head_index) = zun_delay_point_t{t, y, segment};
    ++b->size;
    // Mirrors push_right: for a new segment, boundary(segment + 1) already holds the old
    // head_index - 1, which is the index of this sample.
    boundary(b, segment) = b->head_index - 1;
    return 0;
}

int record_right(zun_t* zun, zun_delaybuffer_t* b, zun_real_t t, zun_real_t y, int event) {
    const zun_delay_point_t last = at(b, last_index(b));
    // Keys must grow strictly within a segment; evaluate divides by the difference of two
    // neighbouring keys.
    if (!event) return t > last.t ? push_right(zun, b, t, y, last.segment) : -1;
    if (t != last.t) return -1;
    // A single sample skips the value test, so even an equal value opens a new segment. It must
    // not reach the replacement below either, which would empty the buffer.
    if (b->size == 1) return push_right(zun, b, t, y, last.segment + 1);
    // Success without storing anything, so a result of 0 does not imply that size grew.
    if (same_value(zun, last.y, y)) return 0;
    /* A lone event sample is replaced: only the final value at an instant counts. */
    if (alone_in_segment(b, last_index(b))) zun_delaybuffer_discard_right(b);
    // The segment is read again after a possible discard, so a replacement reuses the number. With
    // (1, 5) in segment 0 and (1, 7) alone in segment 1, an event value of 9 leaves (1, 5) and (1,
    // 9), again in segments 0 and 1.
    return push_right(zun, b, t, y, at(b, last_index(b)).segment + 1);
}

// Mirror of record_right; segment numbers count down here and may become negative, which the mask
// in boundary handles.
int record_left(zun_t* zun, zun_delaybuffer_t* b, zun_real_t t, zun_real_t y, int event) {
    const zun_delay_point_t first = at(b, b->head_index);
    if (!event) return t < first.t ? push_left(zun, b, t, y, first.segment) : -1;
    if (t != first.t) return -1;
    if (b->size == 1) return push_left(zun, b, t, y, first.segment - 1);
    if (same_value(zun, first.y, y)) return 0;
    if (alone_in_segment(b, b->head_index)) zun_delaybuffer_discard_left(b);
    return push_left(zun, b, t, y, at(b, b->head_index).segment - 1);
}

}  // namespace

// Overwrites the whole struct without freeing, so the buffer must not own arrays at this point.
// Set max_delay after this call.
void zun_delaybuffer_new(zun_t* zun, zun_delaybuffer_t* buffer) {
    *buffer = zun_delaybuffer_t{};
    buffer->buf =
        static_cast<zun_delay_point_t*>(calloc(initial_capacity, sizeof(zun_delay_point_t)));
    buffer->event_buf =
        static_cast<zun_delay_index_t*>(calloc(initial_capacity, sizeof(zun_delay_index_t)));
    if (buffer->buf == nullptr || buffer->event_buf == nullptr) {
        zun_delaybuffer_delete(buffer);
        zun_internal_error(zun, "Unable to allocate space for delay buffer");
        return;
    }
    buffer->capacity = initial_capacity;
    buffer->event_capacity = initial_capacity;
}

// The null pointers and zero capacities let make_room allocate afresh if a sample is recorded
// later.
void zun_delaybuffer_delete(zun_delaybuffer_t* buffer) {
    free(buffer->buf);
    free(buffer->event_buf);
    buffer->buf = nullptr;
    buffer->event_buf = nullptr;
    buffer->capacity = 0;
    buffer->event_capacity = 0;
    buffer->size = 0;
    buffer->head_index = 0;
}

void zun_delaybuffer_clear(zun_delaybuffer_t* buffer) { buffer->size = 0; }

int zun_delaybuffer_record(zun_t* zun, zun_delaybuffer_t* buffer, zun_real_t t, zun_real_t y,
                           int at_right, int event_occurred) {
    // The first sample is accepted with any key, and at_right and event_occurred are ignored.
    // Numbering restarts at segment 0, and both its boundaries are written since older entries are
    // stale: with head_index 40 they become 39 and 40.
    if (buffer->size == 0) {
        if (make_room(zun, buffer) != 0) return -1;
        at(buffer, buffer->head_index) = zun_delay_point_t{t, y, 0};
        buffer->size = 1;
        boundary(buffer, 0) = buffer->head_index - 1;
        boundary(buffer, 1) = buffer->head_index;
        return 0;
    }
    return at_right ? record_right(zun, buffer, t, y, event_occurred)
                    : record_left(zun, buffer, t, y, event_occurred);
}

int zun_delaybuffer_record_sample(zun_t* zun, zun_delaybuffer_t* buffer, zun_real_t t, zun_real_t y,
                                  int at_event) {
    if (zun_delaybuffer_record(zun, buffer, t, y, 1, at_event) != 0) return -1;
    // The test looks at the second sample, so the first goes only when its successor is also too
    // old. With max_delay 2 and keys 0, 1, 2, 3, 4, the limit is 2: key 0 is dropped and key 1
    // stays.
    while (buffer->size > 1 && at(buffer, buffer->head_index + 1).t < t - buffer->max_delay) {
        zun_delaybuffer_discard_left(buffer);
    }
    return 0;
}

void zun_delaybuffer_discard_right(zun_delaybuffer_t* buffer) {
    if (buffer->size == 0) return;
    --buffer->size;
    if (buffer->size > 0) {
        const index_t last = last_index(buffer);
        // Shortens the segment that now ends the buffer. If the removed sample was alone in its
        // segment, this entry already held the same index.
        boundary(buffer, at(buffer, last).segment + 1) = last;
    }
}

void zun_delaybuffer_discard_left(zun_delaybuffer_t* buffer) {
    if (buffer->size == 0) return;
    ++buffer->head_index;
    --buffer->size;
    if (buffer->size > 0) {
        // Keeps the start of a partly trimmed segment equal to head_index, which prev_event_time
        // relies on to report no earlier discontinuity.
        boundary(buffer, at(buffer, buffer->head_index).segment) = buffer->head_index - 1;
    }
}

int zun_delaybuffer_update_position(zun_delaybuffer_t* buffer, int at_event, zun_real_t tr,
                                    zun_delay_position_t* position) {
    const zun_delaybuffer_t* b = buffer;
    if (b->size == 0) return -1;
    const index_t head = b->head_index;
    const index_t last = last_index(b);
    if (b->size == 1) {
        position->curr_interval = head;
        return 0;
    }
    index_t i = position->curr_interval;
    // Samples may have been trimmed or discarded since the position was cached, so the index is
    // brought back into range before any read.
    if (i < head) i = head;
    if (i > last) i = last;
    while (i > head && tr < at(b, i).t) {
        // Outside events the walk stops at the first sample of the segment, even if tr lies before
        // it.
        if (!at_event && at(b, i - 1).segment != at(b, i).segment) break;
        --i;
    }
    // At an event the walk passes every sample with a key up to tr, so of two samples sharing a
    // key it ends on the later one, the value after the discontinuity. Otherwise it stays in the
    // segment: from index 0 with keys 0, 1, 2, 3 and tr = 5 it stops at index 2, leaving index 3
    // as the right end of the interval.
    if (at_event) {
        while (i < last && at(b, i + 1).t <= tr) ++i;
    } else if (!last_of_segment(b, i)) {
        /* Stop one short of the segment's end: the position starts an interval. */
        while (i + 1 != last && !last_of_segment(b, i + 1) && at(b, i + 1).t <= tr) ++i;
    }
    position->curr_interval = i;
    return 0;
}

zun_real_t zun_delaybuffer_evaluate(zun_delaybuffer_t* buffer, int at_event, zun_real_t tr,
                                    zun_delay_position_t* position) {
    if (buffer->size == 0) return -1.0;
    if (buffer->size == 1) return at(buffer, buffer->head_index).y;
    zun_delaybuffer_update_position(buffer, at_event, tr, position);
    const index_t i = position->curr_interval;
    // Without a right neighbour in the same segment there is no interval, so the value is held
    // rather than blended across a discontinuity.
    if (last_of_segment(buffer, i)) return at(buffer, i).y;
    const zun_delay_point_t& p0 = at(buffer, i);
    const zun_delay_point_t& p1 = at(buffer, i + 1);
    // For (1, 10), (3, 20) and tr = 2 this gives (1 * 10 + 1 * 20) / 2 = 15. A key outside the
    // interval continues the same line.
    return ((p1.t - tr) * p0.y + (tr - p0.t) * p1.y) / (p1.t - p0.t);
}

namespace {

/* The position's index clamped into the stored range (the buffer is not empty). */
index_t clamped(const zun_delaybuffer_t* b, const zun_delay_position_t* position) {
    index_t i = position->curr_interval;
    if (i < b->head_index) i = b->head_index;
    if (i > last_index(b)) i = last_index(b);
    return i;
}

}  // namespace

zun_real_t zun_delaybuffer_next_event_time(const zun_delaybuffer_t* buffer,
                                           const zun_delay_position_t* position) {
    if (buffer->size == 0) return ZUN_DELAY_NO_NEXT_EVENT;
    // The last sample of the segment carries the key of the discontinuity, because an event sample
    // is accepted only at the key of the end it joins.
    const index_t end = boundary(buffer, at(buffer, clamped(buffer, position)).segment + 1);
    return end != last_index(buffer) ? at(buffer, end).t : ZUN_DELAY_NO_NEXT_EVENT;
}

zun_real_t zun_delaybuffer_prev_event_time(const zun_delaybuffer_t* buffer,
                                           const zun_delay_position_t* position) {
    if (buffer->size == 0) return ZUN_DELAY_NO_PREV_EVENT;
    const index_t start = boundary(buffer, at(buffer, clamped(buffer, position)).segment) + 1;
    return start != buffer->head_index ? at(buffer, start).t : ZUN_DELAY_NO_PREV_EVENT;
}

// The pointer refers into the ring itself, so it must not be kept across a record call, which may
// move the array or reuse the slot.
const zun_delay_point_t* zun_delaybuffer_point(const zun_delaybuffer_t* buffer,
                                               zun_delay_index_t i) {
    return &at(buffer, i);
}
