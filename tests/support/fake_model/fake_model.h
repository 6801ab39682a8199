/* fake_model: a stand-in for a generated model in runtime unit tests. It defines
 * zun_new and the other model symbols; the sizes it passes to zun_init and the
 * behaviour of every model function are set by the test through fake_model(). The
 * defaults are the sizes of the Norvalde model, with model functions that succeed
 * and count their calls. */
#ifndef FAKE_MODEL_H
#define FAKE_MODEL_H

#include <functional>
#include <vector>

#include "zun.h"

struct fake_model_sizes {
    int n_real_ci, n_real_cd, n_real_pi, n_real_pi_s, n_real_pi_f, n_real_pi_e, n_real_pd;
    int n_integer_ci, n_integer_cd, n_integer_pi, n_integer_pi_s, n_integer_pi_f, n_integer_pi_e,
        n_integer_pd;
    int n_boolean_ci, n_boolean_cd, n_boolean_pi, n_boolean_pi_s, n_boolean_pi_f, n_boolean_pi_e,
        n_boolean_pd;
    int n_real_dx, n_real_x, n_real_u, n_real_w, n_real_d;
    int n_integer_d, n_integer_u, n_boolean_d, n_boolean_u;
    int n_sw, n_sw_init, n_time_sw, n_state_sw, n_guards, n_guards_init;
    int n_dae_blocks, n_dae_init_blocks;
    int n_dynamic_state_sets;
    int scaling_method, n_ext_objs, homotopy_block;
    int n_delays, n_spatialdists, n_delay_switches;
};

/* Sizes of the Norvalde model. */
fake_model_sizes fake_model_norvalde_sizes();

/* Calls of each model function since the last fake_model_reset(). */
struct fake_model_calls {
    int ode_derivatives, ode_derivatives_dir_der, ode_event_indicators, ode_initialize;
    int init_eval_independent, init_eval_dependent, ode_next_time_event;
    int init_delay, sample_delay, destruct_external_objs;
};

struct fake_model_config {
    fake_model_sizes sizes;
    std::vector<int> initial_relations;
    std::vector<int> relations;
    std::vector<zun_real_t> nominals; /* n_real_x entries (missing ones: 1.0) */
    zun_z_offsets_t string_offs;
    zun_z_offsets_t string_nums;
    uint64_t n_strings;

    /* When set, the model function runs this instead of returning 0. */
    std::function<int(zun_t*)> ode_derivatives;
    std::function<int(zun_t*)> ode_derivatives_dir_der;
    std::function<int(zun_t*, zun_real_t*)> ode_event_indicators;
    std::function<int(zun_t*)> ode_initialize;
    std::function<int(zun_t*)> init_eval_independent;
    std::function<int(zun_t*)> init_eval_dependent;
    std::function<int(zun_t*, zun_time_event_t*)> ode_next_time_event;
    std::function<int(zun_t*)> destruct_external_objs;
    /* Registration of equation blocks, called by zun_new after zun_init. */
    std::function<int(zun_t*)> add_blocks;

    fake_model_calls calls;
};

/* The configuration used by the next zun_new and by every model function. */
fake_model_config& fake_model();
/* Back to the Norvalde sizes, no hooks, zero counts. */
void fake_model_reset();

#endif
