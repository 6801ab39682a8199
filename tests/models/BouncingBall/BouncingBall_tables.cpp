/* BouncingBall_tables: the read-only data of the generated test model BouncingBall.
 * Category sizes, the one relation (h < 0), state nominals, the GUID and the table
 * of runtime-option parameters (names in ascending byte order for bisection). */
#include "BouncingBall_model.h"

const int N_real_ci = 0;
const int N_real_cd = 0;
const int N_real_pi = 8;
const int N_real_pi_s = 0;
const int N_real_pi_f = 0;
const int N_real_pi_e = 0;
const int N_real_pd = 0;
const int N_integer_ci = 0;
const int N_integer_cd = 0;
const int N_integer_pi = 1;
const int N_integer_pi_s = 0;
const int N_integer_pi_f = 0;
const int N_integer_pi_e = 0;
const int N_integer_pd = 0;
const int N_boolean_ci = 0;
const int N_boolean_cd = 0;
const int N_boolean_pi = 0;
const int N_boolean_pi_s = 0;
const int N_boolean_pi_f = 0;
const int N_boolean_pi_e = 0;
const int N_boolean_pd = 0;
const int N_real_dx = 2;
const int N_real_x = 2;
const int N_real_u = 0;
const int N_real_w = 0;
const int N_real_d = 0;
const int N_integer_d = 1;
const int N_integer_u = 0;
const int N_boolean_d = 0;
const int N_boolean_u = 0;
const int N_sw = 1;
const int N_sw_init = 0;
const int N_time_sw = 0;
const int N_state_sw = 1;
const int N_guards = 0;
const int N_guards_init = 0;
const int N_dae_blocks = 0;
const int N_dae_init_blocks = 0;
const int N_initial_relations = 1;
const int N_relations = 1;
const int N_dynamic_state_sets = 0;
const int N_ext_objs = 0;
const int Scaling_method = 1;
const int Homotopy_block = -1;
const int N_delays = 0;
const int N_spatialdists = 0;
const int N_delay_switches = 0;
const size_t N_globals_size = 4;

/* Relation 0: h < 0.0 (less). */
const int DAE_initial_relations[] = {4};
const int DAE_relations[] = {4};

/* In state order h, v. */
const zun_real_t DAE_nominals[] = {1.0, 1.0};

const char* const C_GUID = "b0a1c7e2d93f4a6b8c5d2e1f0a9b8c7d";

const char* zun_get_model_identifier(void) { return "BouncingBall"; }

const char* const fmi_runtime_options_map_names[] = {
    "_events_default_tol",     "_events_tol_factor",     "_log_level",
    "_nle_solver_default_tol", "_nle_solver_tol_factor", "_time_events_default_tol",
};

const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    3u,          /* _events_default_tol */
    4u,          /* _events_tol_factor */
    0x10000008u, /* _log_level */
    5u,          /* _nle_solver_default_tol */
    6u,          /* _nle_solver_tol_factor */
    7u,          /* _time_events_default_tol */
};

const int fmi_runtime_options_map_length = 6;
