/* zun_dynamic_state: the dynamic state sets of an instance. This is the minimal form
 * that serves models without dynamic state sets: the sets are released, copying and
 * updating do nothing, and no new choice of states is ever requested. */
#ifndef ZUN_DYNAMIC_STATE_H
#define ZUN_DYNAMIC_STATE_H

#include "zun.h"

struct zun_dynamic_state_set_t {
    int n_variables;
    int n_states;
};

/* Copies the current states and algebraics of every set into its ds variables. */
void zun_dynamic_state_copy_to_ds_values(zun_t* zun);
/* Switches every set whose check finds a better choice; returns 0. */
int zun_dynamic_state_update(zun_t* zun);
/* 1 as soon as one set needs a new choice of states, else 0. */
int zun_dynamic_state_verify_choice(zun_t* zun);
/* Frees the arrays of set i. */
void zun_dynamic_state_delete_set(zun_t* zun, int i);
/* Deletes every set and the set array (zun_delete). */
void zun_dynamic_state_delete(zun_t* zun);

#endif
