/* test_model: the symbols every generated test model defines for the shared
 * constructor (test_model_new.cpp): category sizes, relation and nominal tables,
 * and the model functions that zun_new registers with the runtime. */
#ifndef TEST_MODEL_H
#define TEST_MODEL_H

#include "zun_model.h"

/* --- Sizes handed to zun_init. --- */
extern const int N_real_ci, N_real_cd, N_real_pi, N_real_pi_s, N_real_pi_f, N_real_pi_e, N_real_pd;
extern const int N_integer_ci, N_integer_cd, N_integer_pi, N_integer_pi_s, N_integer_pi_f,
    N_integer_pi_e, N_integer_pd;
extern const int N_boolean_ci, N_boolean_cd, N_boolean_pi, N_boolean_pi_s, N_boolean_pi_f,
    N_boolean_pi_e, N_boolean_pd;
extern const int N_real_dx, N_real_x, N_real_u, N_real_w, N_real_d;
extern const int N_integer_d, N_integer_u, N_boolean_d, N_boolean_u;
extern const int N_sw, N_sw_init, N_time_sw, N_state_sw, N_guards, N_guards_init;
extern const int N_dae_blocks, N_dae_init_blocks, N_initial_relations, N_relations;
extern const int N_dynamic_state_sets, N_ext_objs, Scaling_method, Homotopy_block;
extern const int N_delays, N_spatialdists, N_delay_switches;
extern const size_t N_globals_size;

/* --- Tables. --- */
extern const int DAE_initial_relations[];
extern const int DAE_relations[];
extern const zun_real_t DAE_nominals[];

#define _z(i) ((*(zun->z))[i])
#define _time _z(zun->offs_t)
/* The pre value of the variable at index i of a discrete category or a switch. */
#define _pre_d(i) _z(zun->offs_pre_real_d + (i)-zun->offs_real_d)
/* The pre value of a state at index i. */
#define _pre_x(i) _z(zun->offs_pre_real_x + (i)-zun->offs_real_x)

/* --- Model functions (each returns 0 on success). --- */
int model_ode_derivatives(zun_t* zun);
int model_ode_initialize(zun_t* zun);
int model_ode_event_indicators(zun_t* zun, zun_real_t** res);
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event);
int model_ode_derivatives_dir_der(zun_t* zun);
int model_init_eval_independent(zun_t* zun);
int model_init_eval_dependent(zun_t* zun);
int model_init_delay(zun_t* zun);
int model_sample_delay(zun_t* zun);
int model_add_blocks(zun_t* zun);
int model_init_add_blocks(zun_t* zun);
/* Fills the instance's dynamic state sets (zun_dynamic_state_add_set). */
int model_add_dynamic_state_sets(zun_t* zun);

#endif
