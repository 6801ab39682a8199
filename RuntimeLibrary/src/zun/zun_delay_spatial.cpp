/* zun_delay_spatial: the spatialDistribution operator. The profile moves with the
 * transport coordinate x; material enters at the left end while x grows and at the
 * right end while it shrinks, and what leaves the pipe is dropped but for one sample
 * past the outlet, which keeps the outlet value interpolable. */
#include <cmath>

#include "zun_delay.h"
#include "zun_global.h"

namespace {

zun_spatialdist_t* dist_at(zun_t* zun, int i) {
    return i >= 0 && i < zun->n_spatialdists && zun->spatialdists ? &zun->spatialdists[i] : nullptr;
}

const zun_delay_point_t& first(const zun_delaybuffer_t& b) {
    return *zun_delaybuffer_point(&b, b.head_index);
}
const zun_delay_point_t& last(const zun_delaybuffer_t& b) {
    return *zun_delaybuffer_point(&b, b.head_index + b.size - 1);
}

/* Whether the inflow is recorded as an event sample. At an event whose instant saw no
 * completed step (the key lies beyond the end) the value before the event is unknown,
 * so the inflow is an ordinary sample. */
int inflow_event(const zun_t* zun, bool beyond_end) { return zun->delay_event_mode && !beyond_end; }

/* Material enters at the left: cut the profile exactly at the old inlet key, add the
 * inflow and drop what lies beyond the outlet. */
int record_left_inflow(zun_t* zun, zun_spatialdist_t* s, zun_real_t in0, zun_real_t x) {
    zun_delaybuffer_t& b = s->buffer;
    const zun_real_t old_key = -s->last_x;
    if (b.size > 0 && old_key > first(b).t) {
        const zun_real_t y = zun_delaybuffer_evaluate(&b, 0, old_key, &s->lposition);
        while (b.size > 0 && first(b).t <= old_key) zun_delaybuffer_discard_left(&b);
        zun_delaybuffer_record(zun, &b, old_key, y, 0, 0);
    }
    const int event = inflow_event(zun, b.size > 0 && -x < first(b).t);
    /* No transport since the last step: nothing new entered. */
    if (!event && b.size > 0 && -x == first(b).t) return 0;
    if (zun_delaybuffer_record(zun, &b, -x, in0, 0, event) != 0) return -1;
    while (b.size > 1 && zun_delaybuffer_point(&b, b.head_index + b.size - 2)->t > 1.0 - x) {
        zun_delaybuffer_discard_right(&b);
    }
    return 0;
}

/* The mirror image: material enters at the right end. */
int record_right_inflow(zun_t* zun, zun_spatialdist_t* s, zun_real_t in1, zun_real_t x) {
    zun_delaybuffer_t& b = s->buffer;
    const zun_real_t old_key = 1.0 - s->last_x;
    if (b.size > 0 && old_key < last(b).t) {
        const zun_real_t y = zun_delaybuffer_evaluate(&b, 0, old_key, &s->rposition);
        while (b.size > 0 && last(b).t >= old_key) zun_delaybuffer_discard_right(&b);
        zun_delaybuffer_record(zun, &b, old_key, y, 1, 0);
    }
    const int event = inflow_event(zun, b.size > 0 && 1.0 - x > last(b).t);
    if (!event && b.size > 0 && 1.0 - x == last(b).t) return 0;
    return zun_delaybuffer_record_sample(zun, &b, 1.0 - x, in1, event);
}

/* The key read at the right end. Reads at an event cross a discontinuity whose key
 * they reach, onto the side after it in key order; the right end moves toward lower
 * keys, so at an event it reads just below the outlet key: a discontinuity that has
 * just reached the outlet is then behind it, and the event that reported it shows
 * the new value. */
zun_real_t right_end_key(zun_real_t x, int cross) {
    const zun_real_t key = 1.0 - x;
    return cross ? std::nextafter(key, -HUGE_VAL) : key;
}

}  // namespace

int zun_spatialdist_new(zun_t* zun, int i) {
    zun_spatialdist_t* s = dist_at(zun, i);
    if (s == nullptr) return -1;
    s->no_event = 0;
    s->last_x = 0.0;
    s->lposition.curr_interval = 0;
    s->rposition.curr_interval = 0;
    zun_delaybuffer_new(zun, &s->buffer);
    return 0;
}

int zun_spatialdist_delete(zun_t* zun, int i) {
    zun_spatialdist_t* s = dist_at(zun, i);
    if (s == nullptr) return -1;
    zun_delaybuffer_delete(&s->buffer);
    return 0;
}

int zun_spatialdist_init(zun_t* zun, int i, int no_event, zun_real_t x0, const zun_array_t* x_init,
                         const zun_array_t* y_init) {
    zun_spatialdist_t* s = dist_at(zun, i);
    if (s == nullptr || x_init == nullptr || y_init == nullptr) return -1;
    const int n = x_init->num_elems;
    if (n != y_init->num_elems || n <= 1) return -1;
    const zun_real_t* xs = x_init->var;
    const zun_real_t* ys = y_init->var;
    if (xs[0] != 0.0 || xs[n - 1] != 1.0) return -1;
    s->no_event = static_cast<zun_boolean>(no_event != 0);
    s->buffer.max_delay = 1.0;
    s->last_x = x0;
    zun_delaybuffer_clear(&s->buffer);
    s->lposition.curr_interval = s->buffer.head_index;
    s->rposition.curr_interval = s->buffer.head_index;
    int result = 0;
    for (int k = 0; k < n; ++k) {
        /* A repeated position marks a discontinuity of the profile. */
        const int jump = k > 0 && xs[k] == xs[k - 1];
        if (zun_delaybuffer_record_sample(zun, &s->buffer, xs[k] - x0, ys[k], jump) != 0) {
            result = -1;
        }
    }
    zun_delaybuffer_update_position(&s->buffer, 1, 1.0 - x0, &s->rposition);
    return result;
}

zun_real_t zun_spatialdist_evaluate(zun_t* zun, int i, zun_real_t* out0, zun_real_t* out1,
                                    zun_real_t in0, zun_real_t in1, zun_real_t x,
                                    int positiveVelocity) {
    zun_spatialdist_t* s = dist_at(zun, i);
    if (s == nullptr) {
        zun_internal_error(zun, "Spatial distribution index out of bounds");
        if (out0) *out0 = in0;
        if (out1) *out1 = in1;
        return in0;
    }
    const int cross = zun->atEvent != 0.0 || s->no_event;
    zun_real_t y0 = in0;
    zun_real_t y1 = in1;
    /* The current inflow as a temporary sample at the inlet. */
    if (positiveVelocity) {
        const bool added = zun_delaybuffer_record(zun, &s->buffer, -x, in0, 0, 0) == 0;
        y1 = zun_delaybuffer_evaluate(&s->buffer, cross, right_end_key(x, cross), &s->rposition);
        if (added) zun_delaybuffer_discard_left(&s->buffer);
    } else {
        const bool added = zun_delaybuffer_record(zun, &s->buffer, 1.0 - x, in1, 1, 0) == 0;
        y0 = zun_delaybuffer_evaluate(&s->buffer, cross, -x, &s->lposition);
        if (added) zun_delaybuffer_discard_right(&s->buffer);
    }
    if (out0) *out0 = y0;
    if (out1) *out1 = y1;
    return y0;
}

int zun_spatialdist_record_sample(zun_t* zun, int i, zun_real_t in0, zun_real_t in1, zun_real_t x,
                                  int positiveVelocity) {
    zun_spatialdist_t* s = dist_at(zun, i);
    if (s == nullptr) return -1;
    const bool from_left = x > s->last_x || (x == s->last_x && positiveVelocity);
    const int rc =
        from_left ? record_left_inflow(zun, s, in0, x) : record_right_inflow(zun, s, in1, x);
    if (rc != 0) return -1;
    if (zun->delay_event_mode) {
        /* The inflow end's position follows the new inflow across its discontinuity. */
        const int moved = from_left ? zun_delaybuffer_update_position(
                                          &s->buffer, 1, ZUN_DELAY_NO_PREV_EVENT, &s->lposition)
                                    : zun_delaybuffer_update_position(
                                          &s->buffer, 1, ZUN_DELAY_NO_NEXT_EVENT, &s->rposition);
        if (moved != 0) return -1;
    }
    s->last_x = x;
    return 0;
}

int zun_spatialdist_event_indicator(zun_t* zun, int i, zun_real_t x, int positiveVelocity,
                                    zun_real_t* out) {
    zun_spatialdist_t* s = dist_at(zun, i);
    if (s == nullptr || s->no_event) return -1;
    const bool at_event = zun->atEvent != 0.0;
    if (positiveVelocity) {
        if (at_event) {
            zun_delaybuffer_update_position(&s->buffer, 1, right_end_key(x, 1), &s->rposition);
        }
        const zun_real_t prev = zun_delaybuffer_prev_event_time(&s->buffer, &s->rposition);
        *out = prev > ZUN_DELAY_NO_PREV_EVENT ? (1.0 - x) - prev : 1.0;
    } else {
        if (at_event) zun_delaybuffer_update_position(&s->buffer, 1, -x, &s->lposition);
        const zun_real_t next = zun_delaybuffer_next_event_time(&s->buffer, &s->lposition);
        *out = next < ZUN_DELAY_NO_NEXT_EVENT ? next + x : 1.0;
    }
    return 0;
}

zun_real_t zun_spatialdist_event_indicator_exp(zun_t* zun, int i, zun_real_t x,
                                               int positiveVelocity) {
    zun_real_t out = 1.0;
    zun_spatialdist_event_indicator(zun, i, x, positiveVelocity, &out);
    return out;
}
