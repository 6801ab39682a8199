/* zun_delay: the delay and spatial-distribution records of an instance. This is the
 * minimal form that serves models without delays or spatial distributions: records
 * are created and deleted, the event mode is stored, and no time event is offered.
 * The buffers and operators replace it when a model needs them. */
#ifndef ZUN_DELAY_H
#define ZUN_DELAY_H

#include "zun.h"

struct zun_delay_t {
    int fixed;
    int no_event;
};

struct zun_spatialdist_t {
    int no_event;
};

/* Creates / deletes delay i and spatial distribution i; -1 for an index out of range. */
int zun_delay_new(zun_t* zun, int i);
int zun_delay_delete(zun_t* zun, int i);
int zun_spatialdist_new(zun_t* zun, int i);
int zun_spatialdist_delete(zun_t* zun, int i);

/* Stores whether delays record samples as event points (1 in event mode). */
void zun_delay_set_event_mode(zun_t* zun, int in_event);

/* Offers the time events of fixed delays into *event; returns 0. Without delays it
 * offers nothing. */
int zun_delay_next_time_event(zun_t* zun, zun_time_event_t* event);

#endif
