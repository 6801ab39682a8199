/* zun_delay: the delay operator (fixed and variable delay times) with its samples,
 * time events and event indicators, and the delay event mode. */
#include "zun_delay.h"

#include "zun_global.h"
#include "zun_me.h"
#include "zun_util.h"

namespace {

/* 100 times the double-precision epsilon: a discontinuity this close to the current
 * time is the event being handled, not a new one. */
constexpr zun_real_t time_event_tolerance = 2.220446049250313e-14;

zun_delay_t* delay_at(zun_t* zun, int i) {
    return i >= 0 && i < zun->n_delays && zun->delays ? &zun->delays[i] : nullptr;
}

zun_real_t now(zun_t* zun) { return *zun_get_t(zun); }

/* The key the current input is written under: the release time for a fixed delay,
 * so that its discontinuities are keyed by the time they reappear. */
zun_real_t write_key(zun_t* zun, const zun_delay_t* d) {
    return d->fixed ? now(zun) + d->buffer.max_delay : now(zun);
}

/* The distance of the read key r = t - delay_time of a variable delay with events to
 * the discontinuity before it (first indicator) or after it (second), 1.0 when there
 * is none; at an event the position first moves to r, crossing discontinuities. -1
 * and nothing written for a delay without indicators. */
int event_indicator(zun_t* zun, int i, zun_real_t delay_time, bool first, zun_real_t* out) {
    zun_delay_t* d = delay_at(zun, i);
    if (d == nullptr || d->fixed || d->no_event) return -1;
    const zun_real_t r = now(zun) - delay_time;
    if (zun->atEvent != 0.0) zun_delaybuffer_update_position(&d->buffer, 1, r, &d->position);
    if (first) {
        const zun_real_t prev = zun_delaybuffer_prev_event_time(&d->buffer, &d->position);
        *out = prev > ZUN_DELAY_NO_PREV_EVENT ? r - prev : 1.0;
    } else {
        const zun_real_t next = zun_delaybuffer_next_event_time(&d->buffer, &d->position);
        *out = next < ZUN_DELAY_NO_NEXT_EVENT ? next - r : 1.0;
    }
    return 0;
}

}  // namespace

int zun_delay_new(zun_t* zun, int i) {
    zun_delay_t* d = delay_at(zun, i);
    if (d == nullptr) return -1;
    d->fixed = 0;
    d->no_event = 0;
    d->position.curr_interval = 0;
    zun_delaybuffer_new(zun, &d->buffer);
    return 0;
}

int zun_delay_delete(zun_t* zun, int i) {
    zun_delay_t* d = delay_at(zun, i);
    if (d == nullptr) return -1;
    zun_delaybuffer_delete(&d->buffer);
    return 0;
}

int zun_delay_init(zun_t* zun, int i, int fixed, int no_event, zun_real_t max_delay,
                   zun_real_t y0) {
    zun_delay_t* d = delay_at(zun, i);
    if (d == nullptr) return -1;
    d->fixed = static_cast<zun_boolean>(fixed != 0);
    d->no_event = static_cast<zun_boolean>(no_event != 0);
    d->buffer.max_delay = max_delay;
    zun_delaybuffer_clear(&d->buffer);
    d->position.curr_interval = d->buffer.head_index;
    const zun_real_t t0 = write_key(zun, d);
    if (zun_delaybuffer_record(zun, &d->buffer, t0, y0, 1, 0) != 0) return -1;
    return zun_delaybuffer_record(zun, &d->buffer, t0, y0, 1, 1);
}

zun_real_t zun_delay_evaluate(zun_t* zun, int i, zun_real_t y_in, zun_real_t delay_time) {
    zun_delay_t* d = delay_at(zun, i);
    if (d == nullptr) {
        zun_internal_error(zun, "Delay index out of bounds");
        return y_in;
    }
    const zun_real_t read_key = d->fixed ? now(zun) : now(zun) - delay_time;
    const int cross = zun->atEvent != 0.0 || d->no_event;
    /* The current input as a temporary last sample; refused when the key is not
     * beyond the history, which then already holds it. */
    const bool added = zun_delaybuffer_record(zun, &d->buffer, write_key(zun, d), y_in, 1, 0) == 0;
    const zun_real_t y = zun_delaybuffer_evaluate(&d->buffer, cross, read_key, &d->position);
    if (added) zun_delaybuffer_discard_right(&d->buffer);
    return y;
}

int zun_delay_record_sample(zun_t* zun, int i, zun_real_t y_in) {
    zun_delay_t* d = delay_at(zun, i);
    if (d == nullptr) return -1;
    const zun_real_t key = write_key(zun, d);
    int event = zun->delay_event_mode;
    if (d->buffer.size > 0) {
        const zun_real_t last =
            zun_delaybuffer_point(&d->buffer, d->buffer.head_index + d->buffer.size - 1)->t;
        /* A second completed step at the same instant adds nothing new. */
        if (!event && key == last) return 0;
        /* An event without a completed step at its instant: the value before it is
         * unknown, so the new value is an ordinary sample. */
        if (event && key > last) event = 0;
    }
    return zun_delaybuffer_record_sample(zun, &d->buffer, key, y_in, event);
}

void zun_delay_set_event_mode(zun_t* zun, int in_event) {
    zun->delay_event_mode = static_cast<zun_boolean>(in_event != 0);
}

int zun_delay_next_time_event(zun_t* zun, zun_time_event_t* event) {
    for (int i = 0; i < zun->n_delays; ++i) {
        const zun_delay_t& d = zun->delays[i];
        if (!d.fixed || d.no_event) continue;
        const zun_real_t te = zun_delaybuffer_next_event_time(&d.buffer, &d.position);
        if (te < ZUN_DELAY_NO_NEXT_EVENT && te - now(zun) > time_event_tolerance) {
            zun_min_time_event(event, 1, 1, te);
        }
    }
    return 0;
}

int zun_delay_first_event_indicator(zun_t* zun, int i, zun_real_t delay_time, zun_real_t* out) {
    return event_indicator(zun, i, delay_time, true, out);
}

int zun_delay_second_event_indicator(zun_t* zun, int i, zun_real_t delay_time, zun_real_t* out) {
    return event_indicator(zun, i, delay_time, false, out);
}

zun_real_t zun_delay_first_event_indicator_exp(zun_t* zun, int i, zun_real_t delay_time) {
    zun_real_t out = 1.0;
    event_indicator(zun, i, delay_time, true, &out);
    return out;
}

zun_real_t zun_delay_second_event_indicator_exp(zun_t* zun, int i, zun_real_t delay_time) {
    zun_real_t out = 1.0;
    event_indicator(zun, i, delay_time, false, &out);
    return out;
}
