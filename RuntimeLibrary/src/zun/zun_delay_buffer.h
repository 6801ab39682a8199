/* zun_delay_buffer: the history of one signal as samples (key, value) ordered by key,
 * split into segments at discontinuities, with interpolated reads from a cached
 * position. The store behind the delay operator (key: time) and spatialDistribution
 * (key: position relative to the transport coordinate); see zun_delay.h. */
#ifndef ZUN_DELAY_BUFFER_H
#define ZUN_DELAY_BUFFER_H

#include "zun_types.h"

typedef struct zun_t zun_t;

/* A logical sample index or a segment number. 64 bits: the head index moves by one per
 * trimmed sample, one per completed step, so 32 bits would overflow in a long run. */
typedef long long zun_delay_index_t;

/* One sample. */
typedef struct zun_delay_point_t {
    zun_real_t t;
    zun_real_t y;
    zun_delay_index_t segment;
} zun_delay_point_t;

/* A ring of samples. Logical indices run from head_index to head_index + size - 1
 * (head_index may be negative); index i lives in slot i & (capacity - 1). For segment
 * s, event_buf[s] holds the index just before its first sample and event_buf[s + 1]
 * the index of its last sample (both modulo event_capacity). */
typedef struct zun_delaybuffer_t {
    int capacity; /* a power of two */
    int size;
    zun_delay_index_t head_index;
    zun_delay_point_t* buf;
    int event_capacity; /* a power of two */
    zun_delay_index_t* event_buf;
    zun_real_t max_delay; /* history kept by zun_delaybuffer_record_sample */
} zun_delaybuffer_t;

/* A cached logical index that reads start from. */
typedef struct zun_delay_position_t {
    zun_delay_index_t curr_interval;
} zun_delay_position_t;

/* No discontinuity after / before a position. */
#define ZUN_DELAY_NO_NEXT_EVENT 1e20
#define ZUN_DELAY_NO_PREV_EVENT (-1e20)

/* 256 sample slots and 256 boundary entries, empty, max_delay 0. Allocation failure:
 * internal error "Unable to allocate space for delay buffer" (the buffer then has no
 * slots and grows on its first sample). */
void zun_delaybuffer_new(zun_t* zun, zun_delaybuffer_t* buffer);
/* Frees the arrays; capacity 0. */
void zun_delaybuffer_delete(zun_delaybuffer_t* buffer);
/* Removes every sample, keeping the arrays and the head index (logical indices only
 * ever move on, so a position cached before stays clamped into the new range). */
void zun_delaybuffer_clear(zun_delaybuffer_t* buffer);

/* Adds (t, y) at the right or left end. Without an event the key must lie beyond the
 * end; with an event it must equal the end key, and the sample starts a new segment
 * unless its value equals the end value within events_epsilon * max(1, |y|). Returns
 * 0, or -1 (nothing stored) for a key out of order or a failed growth. */
int zun_delaybuffer_record(zun_t* zun, zun_delaybuffer_t* buffer, zun_real_t t, zun_real_t y,
                           int at_right, int event_occurred);
/* Adds at the right end, then drops left samples older than t - max_delay, keeping one
 * so that reads max_delay back can still interpolate. 0 or -1. */
int zun_delaybuffer_record_sample(zun_t* zun, zun_delaybuffer_t* buffer, zun_real_t t, zun_real_t y,
                                  int at_event);
/* Remove the last / first sample (nothing for an empty buffer). */
void zun_delaybuffer_discard_right(zun_delaybuffer_t* buffer);
void zun_delaybuffer_discard_left(zun_delaybuffer_t* buffer);

/* Moves the position to the interval containing key tr. Outside events it never
 * leaves its segment. -1 for an empty buffer, else 0. */
int zun_delaybuffer_update_position(zun_delaybuffer_t* buffer, int at_event, zun_real_t tr,
                                    zun_delay_position_t* position);
/* The value at key tr, interpolated linearly inside a segment and held at a segment's
 * end; -1.0 for an empty buffer. Moves the position. */
zun_real_t zun_delaybuffer_evaluate(zun_delaybuffer_t* buffer, int at_event, zun_real_t tr,
                                    zun_delay_position_t* position);

/* Key of the discontinuity that ends / starts the position's segment, or
 * ZUN_DELAY_NO_NEXT_EVENT / ZUN_DELAY_NO_PREV_EVENT when there is none. */
zun_real_t zun_delaybuffer_next_event_time(const zun_delaybuffer_t* buffer,
                                           const zun_delay_position_t* position);
zun_real_t zun_delaybuffer_prev_event_time(const zun_delaybuffer_t* buffer,
                                           const zun_delay_position_t* position);

/* The sample at logical index i (no range check). */
const zun_delay_point_t* zun_delaybuffer_point(const zun_delaybuffer_t* buffer,
                                               zun_delay_index_t i);

#endif
