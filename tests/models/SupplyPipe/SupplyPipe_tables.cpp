/* SupplyPipe_tables: the read-only data of the generated test model SupplyPipe.
 * Category sizes (one state, one time switch, one fixed delay), the GUID and the
 * table of runtime-option parameters (only the log level). */
#include "SupplyPipe_model.h"

const int N_real_ci = 0;
const int N_real_cd = 0;
const int N_real_pi = 7;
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
const int N_real_dx = 1;
const int N_real_x = 1;
const int N_real_u = 0;
const int N_real_w = 2;
const int N_real_d = 0;
const int N_integer_d = 0;
const int N_integer_u = 0;
const int N_boolean_d = 0;
const int N_boolean_u = 0;
const int N_sw = 1;
const int N_sw_init = 0;
const int N_time_sw = 1;
const int N_state_sw = 0;
const int N_guards = 0;
const int N_guards_init = 0;
const int N_dae_blocks = 0;
const int N_dae_init_blocks = 0;
const int N_initial_relations = 0;
const int N_relations = 0;
const int N_dynamic_state_sets = 0;
const int N_ext_objs = 0;
const int Scaling_method = 1;
const int Homotopy_block = -1;
// [guide:delay_sizes]
const int N_delays = 1;
const int N_spatialdists = 0;
const int N_delay_switches = 0;
// [guide:delay_sizes]
const size_t N_globals_size = 4;

/* No state relations (the step is a time switch): one placeholder each. */
const int DAE_initial_relations[] = {-1};
const int DAE_relations[] = {-1};

/* In state order Q. */
const zun_real_t DAE_nominals[] = {1.0};

const char* const C_GUID = "5e8c2a1f9d4b4e7a8f3c6b2d1a0e9f47";

const char* zun_get_model_identifier(void) { return "SupplyPipe"; }

const char* const fmi_runtime_options_map_names[] = {"_log_level"};

const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    0x10000007u, /* _log_level */
};

const int fmi_runtime_options_map_length = 1;
