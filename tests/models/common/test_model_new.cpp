/* test_model_new: the constructor shared by the generated test models, and the
 * model functions they leave empty (external objects; equation blocks unless the
 * model defines TEST_MODEL_HAS_BLOCKS, directional derivatives unless it defines
 * TEST_MODEL_HAS_DIR_DER; delays and dynamic state sets by default). Each model
 * supplies its own tables. */
#include <cstdlib>

#include "test_model.h"

#ifndef TEST_MODEL_HAS_BLOCKS
int model_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
#endif

#ifndef TEST_MODEL_HAS_DIR_DER
int model_ode_derivatives_dir_der(zun_t* zun) {
    (void)zun;
    return 0;
}
#endif

/* Models with delays or dynamic state sets define these themselves; the weak
 * defaults serve the models without. */
__attribute__((weak)) int model_init_delay(zun_t* zun) {
    (void)zun;
    return 0;
}

__attribute__((weak)) int model_sample_delay(zun_t* zun) {
    (void)zun;
    return 0;
}

__attribute__((weak)) int model_add_dynamic_state_sets(zun_t* zun) {
    (void)zun;
    return 0;
}

int zun_destruct_external_objs(zun_t* zun) {
    (void)zun;
    return 0;
}

/* Builds *zun in place; *zun points to a zero-filled record whose callbacks are
 * filled. Returns 0, or the first non-zero result of a construction step. */
// [guide:zun_new]
int zun_new(zun_t** zun, zun_callbacks_t* callbacks) {
    const zun_z_offsets_t string_offsets = {};
    const zun_z_offsets_t string_sizes = {};
    zun_z_offset_strings(&(*zun)->z_t, &string_offsets, &string_sizes, 0);

    int ef = zun_init(zun, N_real_ci, N_real_cd, N_real_pi, N_real_pi_s, N_real_pi_f, N_real_pi_e,
                      N_real_pd, N_integer_ci, N_integer_cd, N_integer_pi, N_integer_pi_s,
                      N_integer_pi_f, N_integer_pi_e, N_integer_pd, N_boolean_ci, N_boolean_cd,
                      N_boolean_pi, N_boolean_pi_s, N_boolean_pi_f, N_boolean_pi_e, N_boolean_pd,
                      N_real_dx, N_real_x, N_real_u, N_real_w, N_real_d, N_integer_d, N_integer_u,
                      N_boolean_d, N_boolean_u, N_sw, N_sw_init, N_time_sw, N_state_sw, N_guards,
                      N_guards_init, N_dae_blocks, N_dae_init_blocks, N_initial_relations,
                      DAE_initial_relations, N_relations, DAE_relations, N_dynamic_state_sets,
                      DAE_nominals, Scaling_method, N_ext_objs, Homotopy_block, callbacks);
    if (ef != 0) return ef;

    ef = model_add_dynamic_state_sets(*zun);
    if (ef != 0) return ef;
    ef = model_add_blocks(*zun);
    if (ef != 0) return ef;
    ef = model_init_add_blocks(*zun);
    if (ef != 0) return ef;

    ef = zun_model_init(*zun, model_ode_derivatives_dir_der, model_ode_derivatives,
                        model_ode_event_indicators, model_ode_initialize,
                        model_init_eval_independent, model_init_eval_dependent,
                        model_ode_next_time_event);
    if (ef != 0) return ef;

    ef = zun_init_delay_if(*zun, N_delays, N_spatialdists, model_init_delay, model_sample_delay,
                           N_delay_switches);
    if (ef != 0) return ef;

    (*zun)->globals = std::calloc(1, N_globals_size);
    if ((*zun)->globals == nullptr) return -1;
    return 0;
}
// [guide:zun_new]
