/* DistrictHeating_tables: the read-only data of the generated test model
 * DistrictHeating. Category sizes (one state, one equation block of DH_N unknowns, no
 * relations), the GUID and the table of runtime-option parameters. */
#include "DistrictHeating_model.h"

const int N_real_ci = 0;
const int N_real_cd = 0;
const int N_real_pi = 3;
const int N_real_pi_s = 0;
const int N_real_pi_f = 0;
const int N_real_pi_e = 0;
const int N_real_pd = 0;
const int N_integer_ci = 0;
const int N_integer_cd = 0;
const int N_integer_pi = 3;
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
const int N_real_dx = 1;
const int N_real_x = 1;
const int N_real_u = 0;
const int N_real_w = 3 + DH_N;
const int N_real_d = 0;
const int N_integer_d = 0;
const int N_integer_u = 0;
const int N_boolean_d = 0;
const int N_boolean_u = 0;
const int N_sw = 0;
const int N_sw_init = 0;
const int N_time_sw = 0;
const int N_state_sw = 0;
const int N_guards = 0;
const int N_guards_init = 0;
const int N_dae_blocks = 1;
const int N_dae_init_blocks = 0;
const int N_initial_relations = 0;
const int N_relations = 0;
const int N_dynamic_state_sets = 0;
const int N_ext_objs = 0;
const int Scaling_method = 1;
const int Homotopy_block = -1;
const int N_delays = 0;
const int N_spatialdists = 0;
const int N_delay_switches = 0;
const size_t N_globals_size = 4;

/* No relations: one placeholder each, passed with count 0. */
const int DAE_initial_relations[] = {-1};
const int DAE_relations[] = {-1};

const zun_real_t DAE_nominals[] = {1.0};

const char* const C_GUID = DH_GUID;

const char* zun_get_model_identifier(void) { return DH_ID; }

/* Sorted by name: the runtime looks the options up by binary search. */
const char* const fmi_runtime_options_map_names[] = {
    "_block_solver_experimental_mode", "_log_level", "_nle_jacobian_calculation_mode"};

const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    0x10000004u, /* _block_solver_experimental_mode */
    0x10000003u, /* _log_level */
    0x10000005u, /* _nle_jacobian_calculation_mode */
};

const int fmi_runtime_options_map_length = 3;
