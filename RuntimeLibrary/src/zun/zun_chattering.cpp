/* zun_chattering: chattering detection. An event cluster is a run of events separated
 * by fewer than three completed integrator steps; a switch that changes more than
 * five times within one cluster is reported (at most five times per cluster, plus
 * once when the cluster ends). Reported only, never acted upon. */
#include "zun_chattering.h"

#include <cstdlib>
#include <cstring>

#include "zun_log.h"
#include "zun_util.h"

namespace {

/* Changes of one switch within a cluster above which it is reported. */
constexpr int chattering_threshold = 5;
/* Warnings written per cluster at most. */
constexpr int max_warnings_per_cluster = 5;
/* Completed steps without an event that end a cluster. */
constexpr int cluster_end_steps = 3;

}  // namespace

zun_chattering_t* zun_chattering_create(int n_sw) {
    const size_t n = n_sw > 0 ? static_cast<size_t>(n_sw) : 1;
    zun_chattering_t* c = static_cast<zun_chattering_t*>(calloc(1, sizeof(zun_chattering_t)));
    c->pre_switches = static_cast<zun_real_t*>(calloc(n, sizeof(zun_real_t)));
    c->chattering = static_cast<int*>(calloc(n, sizeof(int)));
    return c;
}

void zun_chattering_delete(zun_chattering_t* chattering) {
    if (!chattering) return;
    free(chattering->pre_switches);
    free(chattering->chattering);
    free(chattering);
}

void zun_chattering_save_switches(zun_t* zun) {
    if (!zun->chattering || zun->n_sw <= 0) return;
    memcpy(zun->chattering->pre_switches, zun_get_sw(zun),
           static_cast<size_t>(zun->n_sw) * sizeof(zun_real_t));
}

void zun_chattering_init(zun_t* zun) { zun_chattering_save_switches(zun); }

void zun_chattering_check(zun_t* zun) {
    zun_chattering_t* c = zun->chattering;
    if (!c) return;
    c->clear_counter = 0;
    c->chattering_detection_mode = 1;
    const zun_real_t* sw = zun_get_sw(zun);
    for (int i = 0; i < zun->n_sw; ++i) {
        if (sw[i] != c->pre_switches[i]) {
            c->chattering[i]++;
            if (c->chattering[i] > c->max_chattering) c->max_chattering = c->chattering[i];
        }
    }
    if (c->max_chattering > chattering_threshold && c->logging_counter < max_warnings_per_cluster) {
        c->logging_counter++;
        zun_log_t* log = zun->log;
        zun_log_node_t node =
            zun_log_enter_fmt(log, logWarning, "Chattering",
                              "Possible chattering detected at <t:%E>", *zun_get_t(zun));
        zun_log_reals(log, node, logWarning, "pre-switches ", c->pre_switches, zun->n_sw);
        zun_log_reals(log, node, logWarning, "post-switches", sw, zun->n_sw);
        zun_log_reals(log, node, logWarning, "states", zun_get_real_x(zun), zun->n_real_x);
        zun_log_leave(log, node);
    }
    zun_chattering_save_switches(zun);
}

void zun_chattering_completed_integrator_step(zun_t* zun) {
    zun_chattering_t* c = zun->chattering;
    if (!c || c->chattering_detection_mode != 1) return;
    c->clear_counter++;
    if (c->clear_counter < cluster_end_steps) return;
    if (c->max_chattering > chattering_threshold) {
        zun_log_node(zun->log, logWarning, "Chattering",
                     "Leaving event cluster at <t:%E>, have taken <n_steps:%d> integrator steps "
                     "without detecting any events.",
                     *zun_get_t(zun), cluster_end_steps);
    }
    for (int i = 0; i < zun->n_sw; ++i) c->chattering[i] = 0;
    c->max_chattering = 0;
    c->logging_counter = 0;
    c->chattering_detection_mode = 0;
}
