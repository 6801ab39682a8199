/* zun_delay: creation and deletion of the delay and spatial-distribution records and
 * the delay event mode, for models without delays or spatial distributions. */
#include "zun_delay.h"

int zun_delay_new(zun_t* zun, int i) {
    if (i < 0 || i >= zun->n_delays) return -1;
    zun->delays[i].fixed = 0;
    zun->delays[i].no_event = 0;
    return 0;
}

int zun_delay_delete(zun_t* zun, int i) {
    if (i < 0 || i >= zun->n_delays) return -1;
    return 0;
}

int zun_spatialdist_new(zun_t* zun, int i) {
    if (i < 0 || i >= zun->n_spatialdists) return -1;
    zun->spatialdists[i].no_event = 0;
    return 0;
}

int zun_spatialdist_delete(zun_t* zun, int i) {
    if (i < 0 || i >= zun->n_spatialdists) return -1;
    return 0;
}

void zun_delay_set_event_mode(zun_t* zun, int in_event) {
    zun->delay_event_mode = static_cast<zun_boolean>(in_event != 0);
}

int zun_delay_next_time_event(zun_t* zun, zun_time_event_t* event) {
    (void)zun;
    (void)event;
    return 0;
}
