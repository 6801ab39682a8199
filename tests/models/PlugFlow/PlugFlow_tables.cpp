/* PlugFlow_tables: the read-only data of the generated test model PlugFlow.
 * Category sizes (one state, the relation of the flow direction and the event
 * relation of the spatial distribution, one spatial distribution), the GUID and the
 * table of runtime-option parameters. */
#include "PlugFlow_model.h"

const int N_real_ci = 0;
const int N_real_cd = 0;
const int N_real_pi = 16;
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
const int N_real_w = 3;
const int N_real_d = 0;
const int N_integer_d = 0;
const int N_integer_u = 0;
const int N_boolean_d = 0;
const int N_boolean_u = 0;
const int N_sw = 2;
const int N_sw_init = 0;
const int N_time_sw = 0;
const int N_state_sw = 2;
const int N_guards = 0;
const int N_guards_init = 0;
const int N_dae_blocks = 0;
const int N_dae_init_blocks = 0;
const int N_initial_relations = 2;
const int N_relations = 2;
const int N_dynamic_state_sets = 0;
const int N_ext_objs = 0;
const int Scaling_method = 1;
const int Homotopy_block = -1;
const int N_delays = 0;
const int N_spatialdists = 1;
const int N_delay_switches = 0;
const size_t N_globals_size = 4;

/* Relation 0: v >= 0.0 (greater or equal); relation 1: the event indicator of spatial
 * distribution 0 (greater than 0). */
const int DAE_initial_relations[] = {2, 0};
const int DAE_relations[] = {2, 0};

/* In state order x. */
const zun_real_t DAE_nominals[] = {1.0};

const char* const C_GUID = "3c9f1b7e5a2d4c8f8e6a0d4b2f9c1e73";

const char* zun_get_model_identifier(void) { return "PlugFlow"; }

const char* const fmi_runtime_options_map_names[] = {"_log_level"};

const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    0x10000010u, /* _log_level */
};

const int fmi_runtime_options_map_length = 1;
