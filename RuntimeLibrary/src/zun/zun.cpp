/* zun: construction and destruction of the runtime instance. zun_init lays out the
 * variable vector z by category and builds everything the instance owns with the C
 * library allocator; zun_delete releases it again. Also the pre values and the
 * string vector. */
#include "zun.h"

#include <cstdlib>
#include <cstring>

#include "zun_array_none.h"
#include "zun_block_residual.h"
#include "zun_chattering.h"
#include "zun_delay.h"
#include "zun_dyn_mem.h"
#include "zun_dynamic_state.h"
#include "zun_get_set.h"
#include "zun_log.h"
#include "zun_me.h"
#include "zun_model.h"
#include "zun_work_array.h"

namespace {

/* Size of each function-memory arena. */
constexpr size_t zun_fcn_mem_block_size = 0x100000;

/* Zeroed array of n elements; never null, also for n = 0, so that every pointer
 * field of an initialized instance is valid. */
template <class T>
T* zeroed_array(int n) {
    // A count of zero or below becomes one element. For example, n = 0 reserves a single zeroed T,
    // so the result can be passed to free like any other block.
    const size_t count = n > 0 ? static_cast<size_t>(n) : 1;
    return static_cast<T*>(calloc(count, sizeof(T)));
}

/* A holder pointing to a fresh zeroed array of n reals (the shape of z, z_last, dz). */
zun_real_t** new_real_vector(int n) {
    // The vector takes two allocations: a one-pointer holder and the reals it points to. Code that
    // keeps the holder still sees the right array if the inner pointer is exchanged. Both parts
    // are released by free_real_vector.
    zun_real_t** holder = static_cast<zun_real_t**>(malloc(sizeof(zun_real_t*)));
    *holder = zeroed_array<zun_real_t>(n);
    return holder;
}

// The inner array goes first because the holder contains the pointer to it. A null holder is
// accepted, but the caller's own pointer is not cleared, so zun_delete sets its fields to null
// itself.
void free_real_vector(zun_real_t** holder) {
    if (!holder) return;
    free(*holder);
    free(holder);
}

// Taking the pointer by reference lets the caller's field be set to null together with the
// release. It calls plain free, so it suits only blocks from the C allocator whose contents need
// no cleanup of their own.
template <class T>
void free_and_clear(T*& p) {
    free(p);
    p = nullptr;
}

// Releases the blocks first and then the table that points to them. n must be the count the table
// was allocated with, since the loop has no other bound.
void delete_block_array(zun_block_residual_t**& blocks, int n) {
    if (!blocks) return;
    for (int i = 0; i < n; ++i) zun_delete_block_residual(blocks[i]);
    free_and_clear(blocks);
}

/* Running sum over the categories in the order of z; the pi_s/pi_f/pi_e sub-ranges
 * are the last entries of their independent-parameter category. */
void compute_offsets(zun_t* zun, int n_real_pi_s, int n_real_pi_f, int n_real_pi_e,
                     int n_integer_pi_s, int n_integer_pi_f, int n_integer_pi_e, int n_boolean_pi_s,
                     int n_boolean_pi_f, int n_boolean_pi_e) {
    // Each offset is the previous category's offset plus that category's size. With n_real_ci = 2,
    // n_real_cd = 1 and n_real_pi = 4, the categories cd, pi and pd start at 2, 3 and 7. Inserting
    // or moving a category means changing the whole chain after it.
    zun->offs_real_ci = 0;
    zun->offs_real_cd = zun->offs_real_ci + zun->n_real_ci;
    zun->offs_real_pi = zun->offs_real_cd + zun->n_real_cd;
    zun->offs_real_pd = zun->offs_real_pi + zun->n_real_pi;
    // Counted backwards from the end of the category. If offs_real_pd is 10 and the s, f and e
    // counts are 2, 1 and 1, the sub-ranges start at 6, 8 and 9. The three counts together must
    // not exceed n_real_pi, or the range would reach back into the preceding category.
    zun->offs_real_pi_s = zun->offs_real_pd - n_real_pi_s - n_real_pi_f - n_real_pi_e;
    zun->offs_real_pi_f = zun->offs_real_pi_s + n_real_pi_s;
    zun->offs_real_pi_e = zun->offs_real_pi_f + n_real_pi_f;

    // Integers and booleans follow in the same vector, so each of them takes one zun_real_t slot
    // in z.
    zun->offs_integer_ci = zun->offs_real_pd + zun->n_real_pd;
    zun->offs_integer_cd = zun->offs_integer_ci + zun->n_integer_ci;
    zun->offs_integer_pi = zun->offs_integer_cd + zun->n_integer_cd;
    zun->offs_integer_pd = zun->offs_integer_pi + zun->n_integer_pi;
    zun->offs_integer_pi_s =
        zun->offs_integer_pd - n_integer_pi_s - n_integer_pi_f - n_integer_pi_e;
    zun->offs_integer_pi_f = zun->offs_integer_pi_s + n_integer_pi_s;
    zun->offs_integer_pi_e = zun->offs_integer_pi_f + n_integer_pi_f;

    zun->offs_boolean_ci = zun->offs_integer_pd + zun->n_integer_pd;
    zun->offs_boolean_cd = zun->offs_boolean_ci + zun->n_boolean_ci;
    zun->offs_boolean_pi = zun->offs_boolean_cd + zun->n_boolean_cd;
    zun->offs_boolean_pd = zun->offs_boolean_pi + zun->n_boolean_pi;
    zun->offs_boolean_pi_s =
        zun->offs_boolean_pd - n_boolean_pi_s - n_boolean_pi_f - n_boolean_pi_e;
    zun->offs_boolean_pi_f = zun->offs_boolean_pi_s + n_boolean_pi_s;
    zun->offs_boolean_pi_e = zun->offs_boolean_pi_f + n_boolean_pi_f;

    // The variables start here, after all constants and parameters. The order dx, x, u, w up to
    // offs_t is relied on by zun_copy_pre_values, which copies this run as one block.
    zun->offs_real_dx = zun->offs_boolean_pd + zun->n_boolean_pd;
    zun->offs_real_x = zun->offs_real_dx + zun->n_real_dx;
    zun->offs_real_u = zun->offs_real_x + zun->n_real_x;
    zun->offs_real_w = zun->offs_real_u + zun->n_real_u;
    zun->offs_t = zun->offs_real_w + zun->n_real_w;
    // Time and the homotopy parameter take one slot each, which is why offs_real_d is offs_t + 2.
    zun->offs_homotopy_lambda = zun->offs_t + 1;
    zun->offs_real_d = zun->offs_t + 2;
    zun->offs_integer_d = zun->offs_real_d + zun->n_real_d;
    zun->offs_integer_u = zun->offs_integer_d + zun->n_integer_d;
    zun->offs_boolean_d = zun->offs_integer_u + zun->n_integer_u;
    zun->offs_boolean_u = zun->offs_boolean_d + zun->n_boolean_d;
    zun->offs_sw = zun->offs_boolean_u + zun->n_boolean_u;
    // State switches come first within the switch range and time switches follow them. The next
    // category starts after n_sw entries, so n_sw has to cover both kinds.
    zun->offs_state_sw = zun->offs_sw;
    zun->offs_time_sw = zun->offs_sw + zun->n_state_sw;
    zun->offs_sw_init = zun->offs_sw + zun->n_sw;
    zun->offs_guards = zun->offs_sw_init + zun->n_sw_init;
    zun->offs_guards_init = zun->offs_guards + zun->n_guards;

    // The pre block repeats the order of the current values from dx to the initial guards, leaving
    // out time and the homotopy parameter. Any change to the order above must be mirrored here,
    // otherwise the block copies in zun_copy_pre_values put values into the wrong slots.
    zun->offs_pre_real_dx = zun->offs_guards_init + zun->n_guards_init;
    zun->offs_pre_real_x = zun->offs_pre_real_dx + zun->n_real_dx;
    zun->offs_pre_real_u = zun->offs_pre_real_x + zun->n_real_x;
    zun->offs_pre_real_w = zun->offs_pre_real_u + zun->n_real_u;
    zun->offs_pre_real_d = zun->offs_pre_real_w + zun->n_real_w;
    zun->offs_pre_integer_d = zun->offs_pre_real_d + zun->n_real_d;
    zun->offs_pre_integer_u = zun->offs_pre_integer_d + zun->n_integer_d;
    zun->offs_pre_boolean_d = zun->offs_pre_integer_u + zun->n_integer_u;
    zun->offs_pre_boolean_u = zun->offs_pre_boolean_d + zun->n_boolean_d;
    zun->offs_pre_sw = zun->offs_pre_boolean_u + zun->n_boolean_u;
    zun->offs_pre_sw_init = zun->offs_pre_sw + zun->n_sw;
    zun->offs_pre_guards = zun->offs_pre_sw_init + zun->n_sw_init;
    zun->offs_pre_guards_init = zun->offs_pre_guards + zun->n_guards;

    // n_v is the length of the contiguous run from offs_real_dx to offs_integer_d: the real
    // variables plus the two slots for time and the homotopy parameter.
    zun->n_v = zun->n_real_dx + zun->n_real_x + zun->n_real_u + zun->n_real_w + zun->n_real_d + 2;
    // The last pre category ends the vector, so its end is the total number of reals in z.
    zun->n_z = zun->offs_pre_guards_init + zun->n_guards_init;
}

}  // namespace

// Works in a fixed order: counts, then offsets, then allocations sized from n_z and n_v. The
// length of the string vector is read from z_t rather than passed in, so it must be set
// beforehand. The relation and nominal arrays are copied, so the caller keeps ownership of its
// own.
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
             zun_callbacks_t* callbacks) {
    (void)homotopy_block;
    zun_t* zun = *zun_ptr;
    // Skipped when the caller passes the record's own callbacks, as there is nothing to copy then.
    // A null argument keeps those already in the record.
    if (callbacks && callbacks != &zun->zun_callbacks) zun->zun_callbacks = *callbacks;

    zun->n_real_ci = n_real_ci;
    zun->n_real_cd = n_real_cd;
    zun->n_real_pi = n_real_pi;
    zun->n_real_pd = n_real_pd;
    zun->n_integer_ci = n_integer_ci;
    zun->n_integer_cd = n_integer_cd;
    zun->n_integer_pi = n_integer_pi;
    zun->n_integer_pd = n_integer_pd;
    zun->n_boolean_ci = n_boolean_ci;
    zun->n_boolean_cd = n_boolean_cd;
    zun->n_boolean_pi = n_boolean_pi;
    zun->n_boolean_pd = n_boolean_pd;
    zun->n_real_dx = n_real_dx;
    zun->n_real_x = n_real_x;
    zun->n_real_u = n_real_u;
    zun->n_real_w = n_real_w;
    zun->n_real_d = n_real_d;
    zun->n_integer_d = n_integer_d;
    zun->n_integer_u = n_integer_u;
    zun->n_boolean_d = n_boolean_d;
    zun->n_boolean_u = n_boolean_u;
    zun->n_sw = n_sw;
    zun->n_sw_init = n_sw_init;
    zun->n_time_sw = n_time_sw;
    zun->n_state_sw = n_state_sw;
    zun->n_guards = n_guards;
    zun->n_guards_init = n_guards_init;
    zun->n_dae_blocks = n_dae_blocks;
    zun->n_dae_init_blocks = n_dae_init_blocks;
    // Must follow the assignments above, because the category sizes are read from the record, and
    // precede the allocations below, which need n_z and n_v. The sub-range counts are passed as
    // arguments because the record stores only their offsets.
    compute_offsets(zun, n_real_pi_s, n_real_pi_f, n_real_pi_e, n_integer_pi_s, n_integer_pi_f,
                    n_integer_pi_e, n_boolean_pi_s, n_boolean_pi_f, n_boolean_pi_e);

    /* 1. Strings. */
    zun_z_init(&zun->z_t);

    /* 2. Variable vector, shadow copies, seeds, scaling. */
    zun->z = new_real_vector(zun->n_z);
    zun->z_last = new_real_vector(zun->n_z);
    // Seeds exist only for the n_v real variables, so dz is shorter than z and cannot be indexed
    // with z offsets directly.
    zun->dz = new_real_vector(zun->n_v);
    zun->ext_objs = zeroed_array<void*>(n_ext_objs);
    for (auto& buf : zun->dz_active_variables_buf) buf = zeroed_array<zun_real_t>(zun->n_v);
    zun->dz_active_index = 0;
    zun->block_level = 0;
    /* A holder of its own: making another level's buffer active writes
     * dz_active_variables[0], which must not overwrite the buffer table. */
    zun->dz_active_variables = zeroed_array<zun_real_t*>(1);
    // The holder only borrows buffer 0. Ownership stays with dz_active_variables_buf, through
    // which zun_delete frees all the buffers.
    zun->dz_active_variables[0] = zun->dz_active_variables_buf[0];
    zun->variable_scaling_factors = zeroed_array<zun_real_t>(zun->n_z);
    // A factor of 1.0 is neutral, whereas the zeros left by the allocation would not be.
    for (int i = 0; i < zun->n_z; ++i) zun->variable_scaling_factors[i] = 1.0;
    zun->scaling_method = scaling_method;

    /* 3. Dynamic state sets. */
    zun->n_dynamic_state_sets = n_dynamic_state_sets;
    zun->dynamic_state_sets = zeroed_array<zun_dynamic_state_set_t>(n_dynamic_state_sets);
    zun->updated_states = 0;

    /* 4. Chattering detection. */
    zun->chattering = zun_chattering_create(n_sw);

    /* 5. Work space. */
    zun->real_x_work = zeroed_array<zun_real_t>(n_real_x);
    zun->real_u_work = zeroed_array<zun_real_t>(n_real_u);
    zun->int_work = zun_create_int_work_array(3);
    zun->real_work = zun_create_real_work_array(15);

    /* 6. Relation kinds of the event indicators. */
    zun->n_initial_relations = n_initial_relations;
    zun->n_relations = n_relations;
    zun->initial_relations = zeroed_array<int>(n_initial_relations);
    zun->relations = zeroed_array<int>(n_relations);
    // With a null source or a count of zero, the copy is skipped and the array keeps its zeros.
    if (n_initial_relations > 0 && initial_relations)
        memcpy(zun->initial_relations, initial_relations,
               static_cast<size_t>(n_initial_relations) * sizeof(int));
    if (n_relations > 0 && relations)
        memcpy(zun->relations, relations, static_cast<size_t>(n_relations) * sizeof(int));

    /* 7. State nominals. */
    zun->nominals = zeroed_array<zun_real_t>(n_real_x);
    if (n_real_x > 0 && nominals)
        memcpy(zun->nominals, nominals, static_cast<size_t>(n_real_x) * sizeof(zun_real_t));

    /* 8. Equation blocks. */
    zun->dae_block_residuals = zeroed_array<zun_block_residual_t*>(n_dae_blocks);
    // Only the pointer tables are created here; their entries start as null.
    zun->dae_init_block_residuals = zeroed_array<zun_block_residual_t*>(n_dae_init_blocks);

    /* 9. Event state. */
    zun->atEvent = 0.0;
    zun->atInitial = 0.0;
    zun->eventPhase = 0;
    zun->nextTimeEvent.defined = 0;
    zun->save_restore_solver_state_mode = 0;

    /* 10, 11. Options, dirty flags, event tolerances. */
    zun_init_runtime_options(zun, &zun->options);
    // All three flags start raised, since z holds only zeros and nothing has been evaluated from
    // it yet.
    zun->recomputeVariables = 1;
    zun->recompute_init_independent = 1;
    zun->recompute_init_dependent = 1;
    // The tolerances are taken from the options, so these two lines must stay after
    // zun_init_runtime_options.
    zun->events_epsilon = zun->options.events_default_tol;
    zun->time_events_epsilon = zun->options.time_events_default_tol;

    /* 12. Log. */
    zun->log = zun_log_init(&zun->zun_callbacks);

    /* 13. Termination, event counters. */
    zun->model_terminate = 0;
    zun->user_terminate = 0;
    zun->ext_objs_destructed = 0;
    zun->reinit_triggered = 0;
    zun->resource_location_verified = 0;
    zun->is_initialized = 0;
    zun->nbr_event_iter = 0;
    zun->nbr_consec_time_events = 0;

    /* 14. Function memory. */
    zun->dyn_fcn_mem = zun_dynamic_function_pool_create(zun_fcn_mem_block_size);
    zun->dyn_fcn_mem_globals = zun_dynamic_function_pool_create(zun_fcn_mem_block_size);
    return 0;
}

// Releases what the record points to and sets the freed fields to null; the record itself stays
// with the caller. A null record counts as success. The counts must still be those given to
// zun_init, because the block and string loops use them as bounds.
int zun_delete(zun_t* zun) {
    if (!zun) return 0;
    zun_get_set_module_destroy(zun);
    zun_z_delete(&zun->z_t);
    // zun_init does not allocate the function table, but it is released here, so whoever attaches
    // it must take it from the C allocator and hand over ownership. The same holds for globals at
    // the end.
    free_and_clear(zun->model);
    delete_block_array(zun->dae_init_block_residuals, zun->n_dae_init_blocks);
    delete_block_array(zun->dae_block_residuals, zun->n_dae_blocks);
    zun_dynamic_state_delete(zun);
    zun_chattering_delete(zun->chattering);
    zun->chattering = nullptr;

    free_real_vector(zun->z);
    zun->z = nullptr;
    free_real_vector(zun->z_last);
    zun->z_last = nullptr;
    free_real_vector(zun->dz);
    zun->dz = nullptr;
    free_and_clear(zun->real_x_work);
    free_and_clear(zun->real_u_work);
    zun_delete_real_work_array(zun->real_work);
    zun->real_work = nullptr;
    zun_delete_int_work_array(zun->int_work);
    zun->int_work = nullptr;
    free_and_clear(zun->initial_relations);
    free_and_clear(zun->relations);
    free_and_clear(zun->nominals);
    // Freeing through the buffer table releases every buffer whichever one is active. The holder
    // freed next contains just a borrowed pointer.
    for (auto& buf : zun->dz_active_variables_buf) free_and_clear(buf);
    free_and_clear(zun->dz_active_variables);
    free_and_clear(zun->variable_scaling_factors);

    /* The destructor of the external objects runs inside a trap while the log still
     * exists, so a failing destructor is reported and cannot unwind further. After a
     * termination it has run already and does not run again. */
    zun_destruct_external_objects(zun);
    // Frees only the table of object pointers, and only after the destructor call above has had
    // its chance to use it.
    free_and_clear(zun->ext_objs);
    zun_log_delete(zun->log);
    zun->log = nullptr;
    zun_destroy_delay_if(zun);
    zun_dynamic_function_pool_destroy(zun->dyn_fcn_mem);
    zun->dyn_fcn_mem = nullptr;
    zun_dynamic_function_pool_destroy(zun->dyn_fcn_mem_globals);
    zun->dyn_fcn_mem_globals = nullptr;
    free_and_clear(zun->globals);
    return 0;
}

// Two block copies are needed because time and the homotopy parameter lie between the two runs and
// have no pre slots. Strings live outside z and are handled separately.
int zun_copy_pre_values(zun_t* zun) {
    zun_real_t* z = *zun->z;
    // Copies dx, x, u and w. With sizes 1, 1, 0 and 2, offs_t - offs_real_dx is 4, so four reals
    // move. Source and destination cannot overlap, since the pre block starts after all current
    // values.
    memcpy(z + zun->offs_pre_real_dx, z + zun->offs_real_dx,
           static_cast<size_t>(zun->offs_t - zun->offs_real_dx) * sizeof(zun_real_t));
    // Copies everything from the discrete reals to the initial guards. The run ends where the pre
    // block begins, so that difference is its length.
    memcpy(z + zun->offs_pre_real_d, z + zun->offs_real_d,
           static_cast<size_t>(zun->offs_pre_real_dx - zun->offs_real_d) * sizeof(zun_real_t));

    zun_z_strings_t& s = zun->z_t.strings;
    if (!s.values) return 0;
    for (uint64_t i = 0; i < s.nums.w; ++i) {
        const uint64_t src = s.offs.w + i;
        const uint64_t dst = s.offs.wp + i;
        // Both indices grow with i, so once one is out of range all later ones are too. With n =
        // 5, offs.w = 1, offs.wp = 3 and nums.w = 3, entries 1 and 2 go to 3 and 4, and the loop
        // stops at destination 5.
        if (src >= s.n || dst >= s.n) break; /* tables that do not fit the vector */
        /* The runtime's string copy: a heap copy cut to the longest string. */
        zun_string_t copy = nullptr;
        zun_set_str(&copy, s.values[src], nullptr);
        if (copy == nullptr) continue; /* keep the old pre value rather than lose it */
        // The old string is released only once the copy exists. The vector then owns the copy, so
        // current and pre entries never share a block and can be freed independently.
        free(s.values[dst]);
        s.values[dst] = copy;
    }
    return 0;
}

// Each entry gets its own one-byte zeroed block, which is an empty string rather than a null
// pointer. It can therefore be read, or freed and replaced, like any later value.
zun_string_t* zun_create_strings(size_t n) {
    zun_string_t* s = static_cast<zun_string_t*>(calloc(n > 0 ? n : 1, sizeof(zun_string_t)));
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<zun_string_t>(calloc(1, 1));
    return s;
}

// n must match the count used at creation, because the array does not record its length. Null
// entries are harmless to free.
void zun_free_strings(zun_string_t* s, size_t n) {
    if (!s) return;
    for (size_t i = 0; i < n; ++i) free(s[i]);
    free(s);
}

// Reads strings.n from the record, so the count has to be set before this call. An existing values
// pointer would be overwritten without being released.
int zun_z_init(zun_z_t* z_t) {
    z_t->strings.values = zun_create_strings(static_cast<size_t>(z_t->strings.n));
    return 0;
}

int zun_z_delete(zun_z_t* z_t) {
    zun_free_strings(z_t->strings.values, static_cast<size_t>(z_t->strings.n));
    // With the pointer null, zun_copy_pre_values skips its string part and a repeated zun_z_delete
    // has nothing to free.
    z_t->strings.values = nullptr;
    return 0;
}
