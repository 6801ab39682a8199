/* zun_me: the Model Exchange sequencing of the runtime. Instantiation of the
 * runtime side, experiment setup and initialization, event mode with the global
 * event iteration and time events, continuous-time evaluation, runtime options.
 * Every function takes the instance first and returns 0 on success, -1 on failure
 * unless stated. */
#ifndef ZUN_ME_H
#define ZUN_ME_H

#include "zun.h"

/* Instantiation (runtime side; also used by reset). */
int zun_me_init(zun_callbacks_t* callbacks, zun_t* zun, const char* guid,
                zun_string_t resource_location);

/* Runtime options. */
void zun_init_runtime_options(zun_t* zun, zun_options_t* options);
/* z index of the parameter carrying the option, 0 when the model has none. */
int get_option_index(const char* option);
void zun_update_runtime_options(zun_t* zun);

/* Experiment setup and initialization. */
void zun_setup_experiment(zun_t* zun, zun_boolean tolerance_defined, zun_real_t relative_tolerance);
int zun_initialize(zun_t* zun);

/* Events. */
int zun_enter_event_mode(zun_t* zun);
int zun_event_iteration(zun_t* zun, zun_boolean intermediate_results, zun_event_info_t* event_info);
int zun_exit_event_mode(zun_t* zun, zun_event_info_t* event_info);
int zun_next_time_event(zun_t* zun);
void zun_min_time_event(zun_time_event_t* event, int def, int phase, zun_real_t time);
zun_real_t zun_turn_switch(zun_t* zun, zun_real_t ev_ind, zun_real_t sw, int rel);
zun_real_t zun_turn_switch_time(zun_t* zun, zun_real_t ev_ind, zun_real_t sw, int rel);
int zun_compare_switches(const zun_real_t* sw_pre, const zun_real_t* sw_post, int size);
int zun_compare_strings(const zun_string_t* str_pre, const zun_string_t* str_post, int size);
int zun_compare_discrete_reals(const zun_real_t* dr_pre, const zun_real_t* dr_post,
                               const zun_real_t* nominals, int size);

/* Continuous time. */
int zun_set_time(zun_t* zun, zun_real_t time);
int zun_set_continuous_states(zun_t* zun, const zun_real_t* x, size_t nx);
int zun_get_derivatives(zun_t* zun, zun_real_t* derivatives, size_t nx);
int zun_get_event_indicators(zun_t* zun, zun_real_t* event_indicators, size_t ni);
int zun_completed_integrator_step(zun_t* zun, zun_real_t* triggered_event);
/* Evaluates the equations first when time, states or inputs changed (after
 * initialization), so that a directional derivative is taken at the current point. */
int zun_evaluate_before_directional_derivative(zun_t* zun);
/* Returns 1 on a size mismatch. */
int zun_get_nominal_continuous_states(zun_t* zun, zun_real_t* x_nominal, size_t nx);

#endif
