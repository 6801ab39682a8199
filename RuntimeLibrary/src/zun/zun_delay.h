/* zun_delay: the delay and spatialDistribution operators of generated code, each built
 * on a delay buffer (zun_delay_buffer.h). The runtime samples the inputs after every
 * completed integrator step and after every event (delay_event_mode tells which);
 * between samples a read adds the current input as a temporary sample, so reads are
 * exact at the current time. Discontinuities of the history become events: fixed
 * delays offer time events, variable delays and spatial distributions have event
 * indicators. */
#ifndef ZUN_DELAY_H
#define ZUN_DELAY_H

#include "zun.h"
#include "zun_array_none.h"
#include "zun_delay_buffer.h"

struct zun_delay_t {
    zun_delaybuffer_t buffer;
    zun_boolean fixed;    /* the delay time is constant and equal to max_delay */
    zun_boolean no_event; /* no events: reads always cross segment boundaries */
    zun_delay_position_t position;
};

/* The profile y(p), p in [0, 1], stored under the key p - x, where x is the
 * accumulated transport: the left end has key -x, the right end 1 - x. */
struct zun_spatialdist_t {
    zun_delaybuffer_t buffer;
    zun_boolean no_event;
    zun_delay_position_t lposition;
    zun_delay_position_t rposition;
    zun_real_t last_x; /* transport coordinate at the last recording */
};

/* --- Delays (index out of range: -1 unless stated). --- */
int zun_delay_new(zun_t* zun, int i);
int zun_delay_delete(zun_t* zun, int i);
/* Sets the flags and max_delay and starts the history with y0 recorded twice at
 * t0 (current time, plus max_delay if fixed), the second time as an event, so that
 * the history begins with a discontinuity. */
int zun_delay_init(zun_t* zun, int i, int fixed, int no_event, zun_real_t max_delay, zun_real_t y0);
/* The delayed value of y_in; an index out of range is the internal error "Delay index
 * out of bounds" (y_in is returned when no trap catches it). */
zun_real_t zun_delay_evaluate(zun_t* zun, int i, zun_real_t y_in, zun_real_t delay_time);
/* Records y_in at the current time (plus max_delay if fixed) as an event sample in
 * delay event mode, dropping history older than max_delay. */
int zun_delay_record_sample(zun_t* zun, int i, zun_real_t y_in);
/* Stores whether samples are being recorded at an event (1) or after a step (0). */
void zun_delay_set_event_mode(zun_t* zun, int in_event);
/* Offers the next stored discontinuity of every fixed delay with events as a time
 * event into *event; returns 0. */
int zun_delay_next_time_event(zun_t* zun, zun_time_event_t* event);
/* Event indicators of a variable delay with events (read key r = t - delay_time):
 * first r - (previous discontinuity), second (next discontinuity) - r, 1.0 when there
 * is none. -1 and nothing written for a fixed delay, one without events or a bad
 * index; the _exp forms return 1.0 then. */
int zun_delay_first_event_indicator(zun_t* zun, int i, zun_real_t delay_time, zun_real_t* out);
int zun_delay_second_event_indicator(zun_t* zun, int i, zun_real_t delay_time, zun_real_t* out);
zun_real_t zun_delay_first_event_indicator_exp(zun_t* zun, int i, zun_real_t delay_time);
zun_real_t zun_delay_second_event_indicator_exp(zun_t* zun, int i, zun_real_t delay_time);

/* --- Spatial distributions (index out of range: -1 unless stated). --- */
int zun_spatialdist_new(zun_t* zun, int i);
int zun_spatialdist_delete(zun_t* zun, int i);
/* The initial profile: points (x_init[k], y_init[k]) with x_init from 0 to 1; a
 * repeated position marks a discontinuity. -1 unless both arrays have the same
 * length n > 1, x_init[0] = 0 and x_init[n - 1] = 1, or when a point is out of order. */
int zun_spatialdist_init(zun_t* zun, int i, int no_event, zun_real_t x0, const zun_array_t* x_init,
                         const zun_array_t* y_init);
/* The values at both ends for transport coordinate x; returns out0. The inflow end
 * shows its input, the other end the stored profile. Either pointer may be null. An
 * index out of range is the internal error "Spatial distribution index out of bounds"
 * (in0 is returned when no trap catches it). */
zun_real_t zun_spatialdist_evaluate(zun_t* zun, int i, zun_real_t* out0, zun_real_t* out1,
                                    zun_real_t in0, zun_real_t in1, zun_real_t x,
                                    int positiveVelocity);
/* Records the inflow at the end that material enters. */
int zun_spatialdist_record_sample(zun_t* zun, int i, zun_real_t in0, zun_real_t in1, zun_real_t x,
                                  int positiveVelocity);
/* Distance of the outflow end to the next stored discontinuity, 1.0 when there is
 * none; changes sign when a discontinuity reaches the outlet. -1 (nothing written)
 * without events or for a bad index; the _exp form returns 1.0 then. */
int zun_spatialdist_event_indicator(zun_t* zun, int i, zun_real_t x, int positiveVelocity,
                                    zun_real_t* out);
zun_real_t zun_spatialdist_event_indicator_exp(zun_t* zun, int i, zun_real_t x,
                                               int positiveVelocity);

#endif
