/* zun: the runtime instance record zun_t with its variable vector z, the model
 * function table, the runtime options, and the construction and destruction of an
 * instance (zun_init, zun_delete, pre values, string vector). Value-reference
 * operations and category accessors are in zun_util.h. */
#ifndef ZUN_H
#define ZUN_H

#include "zun_block_solver.h"
#include "zun_types.h"

/* Model function types: 0 success, anything else failure. */
typedef int (*zun_generic_func_t)(zun_t* zun);
typedef int (*zun_residual_func_t)(zun_t* zun, zun_real_t** res);
typedef int (*zun_next_time_event_func_t)(zun_t* zun, zun_time_event_t* event);

/* The generated model's function table (registered by zun_model_init). */
typedef struct zun_model_t {
    zun_residual_func_t ode_event_indicators;
    zun_generic_func_t ode_derivatives;
    zun_generic_func_t ode_derivatives_dir_der;
    zun_generic_func_t ode_initialize;
    zun_generic_func_t init_eval_independent;
    zun_generic_func_t init_eval_dependent;
    zun_next_time_event_func_t ode_next_time_event;
} zun_model_t;

/* Runtime options, filled from the underscore-named option parameters. */
typedef struct zun_options_t {
    zun_block_solver_options_t block_solver_options;
    zun_log_options_t* log_options;
    double nle_solver_default_tol;
    double nle_solver_tol_factor;
    double events_default_tol;
    double time_events_default_tol;
    double events_tol_factor;
    int cs_solver;
    double cs_rel_tol;
    double cs_step_size;
    int cs_experimental_mode;
} zun_options_t;

/* Number of trap levels on one instance; one more frame than counted levels so that
 * an eleventh nested trap has a slot (see zun_global.h). */
enum { ZUN_MAX_TRY_DEPTH = 10 };

/* One open trap. Traps are built on C++ exceptions (zun_global.h), so a frame only
 * records whether the level is in use; there is no saved machine context. */
typedef struct zun_trap_frame_t {
    int open;
} zun_trap_frame_t;

typedef struct zun_modules_t {
    zun_get_set_module_t* mod_get_set;
} zun_modules_t;

typedef struct zun_t {
    zun_callbacks_t zun_callbacks;

    zun_model_t* model;
    zun_generic_func_t init_delay;
    zun_generic_func_t sample_delay;

    zun_z_t z_t;

    int n_real_ci, n_real_cd, n_real_pi, n_real_pd;
    int n_integer_ci, n_integer_cd, n_integer_pi, n_integer_pd;
    int n_boolean_ci, n_boolean_cd, n_boolean_pi, n_boolean_pd;
    int n_real_dx, n_real_x, n_real_u, n_real_w, n_real_d;
    int n_integer_d, n_integer_u, n_boolean_d, n_boolean_u;
    int n_sw, n_sw_init, n_time_sw, n_state_sw, n_guards, n_guards_init;
    int n_v, n_z;
    int n_dae_blocks, n_dae_init_blocks, n_delays, n_spatialdists;

    int offs_real_ci, offs_real_cd, offs_real_pi, offs_real_pi_s, offs_real_pi_f, offs_real_pi_e,
        offs_real_pd;
    int offs_integer_ci, offs_integer_cd, offs_integer_pi, offs_integer_pi_s, offs_integer_pi_f,
        offs_integer_pi_e, offs_integer_pd;
    int offs_boolean_ci, offs_boolean_cd, offs_boolean_pi, offs_boolean_pi_s, offs_boolean_pi_f,
        offs_boolean_pi_e, offs_boolean_pd;
    int offs_real_dx, offs_real_x, offs_real_u, offs_real_w, offs_t, offs_homotopy_lambda;
    int offs_real_d, offs_integer_d, offs_integer_u, offs_boolean_d, offs_boolean_u;
    int offs_sw, offs_sw_init, offs_state_sw, offs_time_sw, offs_guards, offs_guards_init;
    int offs_pre_real_dx, offs_pre_real_x, offs_pre_real_u, offs_pre_real_w;
    int offs_pre_real_d, offs_pre_integer_d, offs_pre_integer_u, offs_pre_boolean_d,
        offs_pre_boolean_u;
    int offs_pre_sw, offs_pre_sw_init, offs_pre_guards, offs_pre_guards_init;

    zun_real_t** z;      /* n_z reals */
    zun_real_t** z_last; /* last accepted values, n_z reals */
    zun_real_t** dz;     /* directional-derivative seeds and results, n_v reals */

    int dz_active_index;
    int block_level;
    zun_real_t** dz_active_variables;
    zun_real_t* dz_active_variables_buf[3];

    void** ext_objs;
    int ext_objs_destructed; /* the external-object destructor has run (it runs once) */
    zun_real_t* nominals;
    zun_real_t* variable_scaling_factors;
    int scaling_method;

    zun_block_residual_t** dae_block_residuals;
    zun_block_residual_t** dae_init_block_residuals;
    int cached_block_jacobians;

    zun_delay_t* delays;
    zun_spatialdist_t* spatialdists;
    zun_boolean delay_event_mode;

    zun_dynamic_state_set_t* dynamic_state_sets;
    int n_dynamic_state_sets;

    int n_initial_relations;
    int* initial_relations;
    int n_relations;
    int* relations;

    zun_real_t atEvent;
    zun_real_t atInitial;
    zun_real_t atTimeEvent;
    int eventPhase;
    int save_restore_solver_state_mode;
    zun_time_event_t nextTimeEvent;
    int is_initialized;
    int nbr_event_iter;
    int nbr_consec_time_events;

    zun_log_t* log;

    zun_options_t options;

    zun_real_t events_epsilon;
    zun_real_t time_events_epsilon;
    zun_real_t tmp_events_epsilon;
    zun_real_t newton_tolerance;

    int recomputeVariables;
    int recompute_init_independent;
    int recompute_init_dependent;
    int updated_states;

    zun_real_t* real_x_work;
    zun_real_t* real_u_work;
    zun_real_work_array_t* real_work;
    zun_int_work_array_t* int_work;

    zun_trap_frame_t try_location[ZUN_MAX_TRY_DEPTH + 1];
    int current_try_depth;

    int model_terminate;
    int user_terminate;
    int reinit_triggered;

    zun_string_t resource_location;
    int resource_location_verified;

    zun_modules_t modules;

    zun_chattering_t* chattering;

    zun_dynamic_function_memory_t* dyn_fcn_mem;
    zun_dynamic_function_memory_t* dyn_fcn_mem_globals;

    void* globals;
} zun_t;

/* Lays out z for the given category sizes and builds everything the instance owns
 * (C library allocator). Called only by the generated zun_new, after
 * zun_z_offset_strings filled z_t. *zun_ptr points to a zero-filled record whose
 * zun_callbacks are already filled. Returns 0. */
int zun_init(zun_t** zun_ptr, int n_real_ci, int n_real_cd, int n_real_pi, int n_real_pi_s,
             int n_real_pi_f, int n_real_pi_e, int n_real_pd, int n_integer_ci, int n_integer_cd,
             int n_integer_pi, int n_integer_pi_s, int n_integer_pi_f, int n_integer_pi_e,
             int n_integer_pd, int n_boolean_ci, int n_boolean_cd, int n_boolean_pi,
             int n_boolean_pi_s, int n_boolean_pi_f, int n_boolean_pi_e, int n_boolean_pd,
             int n_real_dx, int n_real_x, int n_real_u, int n_real_w, int n_real_d, int n_integer_d,
             int n_integer_u, int n_boolean_d, int n_boolean_u, int n_sw, int n_sw_init,
             int n_time_sw, int n_state_sw, int n_guards, int n_guards_init, int n_dae_blocks,
             int n_dae_init_blocks, int n_initial_relations, const int* initial_relations,
             int n_relations, const int* relations, int n_dynamic_state_sets,
             const zun_real_t* nominals, int scaling_method, int n_ext_objs, int homotopy_block,
             zun_callbacks_t* callbacks);

/* Releases everything zun_init and the generated code attached; not the record. */
int zun_delete(zun_t* zun);

/* Copies the current values into the pre block (and the string pre values). */
int zun_copy_pre_values(zun_t* zun);

/* String vector helpers. */
zun_string_t* zun_create_strings(size_t n);
void zun_free_strings(zun_string_t* s, size_t n);
int zun_z_init(zun_z_t* z_t);
int zun_z_delete(zun_z_t* z_t);

#endif
