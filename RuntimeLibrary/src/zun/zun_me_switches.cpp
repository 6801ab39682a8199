/* zun_me_switches: deciding relations with hysteresis (switch turning for state and
 * time relations), offering time-event candidates, and the equality tests used by
 * block-level discrete iteration. */
#include <cmath>
#include <cstring>

#include "zun_me.h"
#include "zun_util.h"

namespace {

/* 100 times the double-precision epsilon. */
constexpr zun_real_t time_event_tolerance = 2.220446049250313e-14;

enum { rel_greater = 0, rel_greater_equal = 2, rel_less = 4, rel_less_equal = 8 };

}  // namespace

/* Keeps the earliest candidate; at one instant (within the tolerance) the lower
 * phase wins, so phase-0 events are handled before phase-1 events. */
void zun_min_time_event(zun_time_event_t* event, int def, int phase, zun_real_t time) {
    const zun_real_t d = event->time - time;
    const bool same_instant = d >= -time_event_tolerance && d <= time_event_tolerance;
    if (!event->defined || d > time_event_tolerance ||
        (same_instant && event->phase - phase > time_event_tolerance)) {
        event->time = time;
        event->defined = def;
        event->phase = phase;
    }
}

/* New value of a state-relation switch (1.0 on, anything else off) for the
 * indicator ev_ind = left side minus right side. With a non-zero events_epsilon
 * the relation must be passed by epsilon before the switch turns on (strict
 * relations) or off (non-strict ones), so it cannot chatter at the threshold.
 * Unknown relation codes leave the switch as it is. */
zun_real_t zun_turn_switch(zun_t* zun, zun_real_t ev_ind, zun_real_t sw, int rel) {
    const zun_real_t eps = zun->events_epsilon;
    const bool on = sw == 1.0;
    bool turn_on = false;
    bool turn_off = false;
    if (eps != 0) {
        switch (rel) {
            case rel_greater:
                turn_on = ev_ind >= eps;
                turn_off = ev_ind <= 0;
                break;
            case rel_greater_equal:
                turn_on = ev_ind >= 0;
                turn_off = ev_ind <= -eps;
                break;
            case rel_less:
                turn_on = ev_ind <= -eps;
                turn_off = ev_ind >= 0;
                break;
            case rel_less_equal:
                turn_on = ev_ind <= 0;
                turn_off = ev_ind >= eps;
                break;
            default:
                return sw;
        }
    } else {
        switch (rel) {
            case rel_greater:
                turn_on = ev_ind > 0;
                turn_off = ev_ind <= 0;
                break;
            case rel_greater_equal:
                turn_on = ev_ind >= 0;
                turn_off = ev_ind < 0;
                break;
            case rel_less:
                turn_on = ev_ind < 0;
                turn_off = ev_ind >= 0;
                break;
            case rel_less_equal:
                turn_on = ev_ind <= 0;
                turn_off = ev_ind > 0;
                break;
            default:
                return sw;
        }
    }
    if (!on && turn_on) return 1.0;
    if (on && turn_off) return 0.0;
    return sw;
}

/* The same for time relations, with a tolerance that scales with time so that a
 * time event is recognised at its instant despite rounding of the time value. */
zun_real_t zun_turn_switch_time(zun_t* zun, zun_real_t ev_ind, zun_real_t sw, int rel) {
    const zun_real_t time = *zun_get_t(zun);
    const zun_real_t eps = zun->time_events_epsilon * (time > 1.0 ? time : 1.0);
    const bool on = sw == 1.0;
    bool turn_on = false;
    bool turn_off = false;
    switch (rel) {
        case rel_greater:
            turn_on = ev_ind > eps;
            turn_off = ev_ind <= eps;
            break;
        case rel_greater_equal:
            turn_on = ev_ind >= -eps;
            turn_off = ev_ind < -eps;
            break;
        case rel_less:
            turn_on = ev_ind < -eps;
            turn_off = ev_ind >= -eps;
            break;
        case rel_less_equal:
            turn_on = ev_ind <= eps;
            turn_off = ev_ind > eps;
            break;
        default:
            return sw;
    }
    if (!on && turn_on) return 1.0;
    if (on && turn_off) return 0.0;
    return sw;
}

/* 1 when every pair is IEEE-equal (NaN never is) or there is nothing to compare. */
int zun_compare_switches(const zun_real_t* sw_pre, const zun_real_t* sw_post, int size) {
    for (int i = 0; i < size; ++i) {
        if (!(sw_pre[i] == sw_post[i])) return 0;
    }
    return 1;
}

/* 1 when every pair of strings is byte-equal; two null strings count as equal. */
int zun_compare_strings(const zun_string_t* str_pre, const zun_string_t* str_post, int size) {
    for (int i = 0; i < size; ++i) {
        const char* a = str_pre[i];
        const char* b = str_post[i];
        if (a == b) continue;
        if (a == nullptr || b == nullptr || std::strcmp(a, b) != 0) return 0;
    }
    return 1;
}

/* 0 as soon as a relative change (scaled by the nominal) exceeds the tolerance; a
 * NaN quotient does not exceed it and counts as equal. */
int zun_compare_discrete_reals(const zun_real_t* dr_pre, const zun_real_t* dr_post,
                               const zun_real_t* nominals, int size) {
    for (int i = 0; i < size; ++i) {
        if (std::fabs(dr_pre[i] - dr_post[i]) / nominals[i] > time_event_tolerance) return 0;
    }
    return 1;
}
