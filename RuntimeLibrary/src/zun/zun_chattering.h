/* zun_chattering: counts switch changes over clusters of closely spaced events and
 * warns when a switch keeps flipping. Reported only, never acted upon. */
#ifndef ZUN_CHATTERING_H
#define ZUN_CHATTERING_H

#include "zun.h"

struct zun_chattering_t {
    int chattering_detection_mode; /* 1 while inside an event cluster */
    int clear_counter;             /* completed steps since the last event */
    int logging_counter;           /* warnings written in the current cluster */
    zun_real_t* pre_switches;      /* n_sw switch values after the previous event */
    int* chattering;               /* changes per switch in the current cluster */
    int max_chattering;
};

zun_chattering_t* zun_chattering_create(int n_sw);
void zun_chattering_delete(zun_chattering_t* chattering);
void zun_chattering_init(zun_t* zun);
void zun_chattering_check(zun_t* zun);
void zun_chattering_completed_integrator_step(zun_t* zun);
void zun_chattering_save_switches(zun_t* zun);

#endif
