/* zun_model: the contract with the generated model. The symbols the generated code
 * must define, the registration of its function table, and the runtime-side
 * wrappers through which every model function is called inside a trap, with the
 * dirty flags that decide whether parameter functions run again. */
#ifndef ZUN_MODEL_H
#define ZUN_MODEL_H

#include "zun.h"

/* --- Defined by the generated model. --- */
int zun_new(zun_t** zun, zun_callbacks_t* callbacks);
const char* zun_get_model_identifier(void);
int zun_destruct_external_objs(zun_t* zun);
extern const char* const C_GUID;
extern const char* const fmi_runtime_options_map_names[];
extern const zun_value_reference fmi_runtime_options_map_vrefs[];
extern const int fmi_runtime_options_map_length;

/* --- Registration, called by zun_new. --- */
int zun_model_init(zun_t* zun, zun_generic_func_t ode_derivatives_dir_der,
                   zun_generic_func_t ode_derivatives, zun_residual_func_t ode_event_indicators,
                   zun_generic_func_t ode_initialize, zun_generic_func_t init_eval_independent,
                   zun_generic_func_t init_eval_dependent,
                   zun_next_time_event_func_t ode_next_time_event);
/* Writes the string-vector offsets, sizes and total n (all zero when the model has no
 * strings). Generated models call it before zun_init. */
void zun_z_offset_strings(zun_z_t* z_t, const zun_z_offsets_t* offs, const zun_z_offsets_t* nums,
                          uint64_t n);
int zun_init_delay_if(zun_t* zun, int n_delays, int n_spatialdists, zun_generic_func_t init,
                      zun_generic_func_t sample, int n_delay_switches);
int zun_destroy_delay_if(zun_t* zun);

/* --- Wrappers. Each returns 0 on success, non-zero (-1 after a throw) on failure. --- */
int zun_generic_func(zun_t* zun, zun_generic_func_t func);
int zun_ode_derivatives(zun_t* zun);
int zun_ode_derivatives_dir_der(zun_t* zun);
int zun_ode_initialize(zun_t* zun);
int zun_ode_next_time_event(zun_t* zun, zun_time_event_t* event);
int zun_dae_R(zun_t* zun, zun_real_t* res);
int zun_dae_R_perturbed(zun_t* zun, zun_real_t* res);
int zun_init_eval_independent(zun_t* zun);
int zun_init_eval_dependent(zun_t* zun);
int zun_init_eval_generic(zun_t* zun, int (*prerequisite)(zun_t*), int* dirty_flag,
                          zun_generic_func_t eval_function, const char* error_log_item,
                          const char* error_log_message);
void zun_init_eval_independent_set_dirty(zun_t* zun);
void zun_init_eval_dependent_set_dirty(zun_t* zun);
int zun_destruct_external_objects(zun_t* zun);
int zun_init_delay_blocks(zun_t* zun);
int zun_sample_delay_blocks(zun_t* zun);
int zun_block_completed_integrator_step(zun_t* zun);

/* Always 1e-8. */
zun_real_t zun_in_stream_eps(void);

#endif
