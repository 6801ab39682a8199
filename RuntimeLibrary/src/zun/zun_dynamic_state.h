/* zun_dynamic_state: the dynamic state sets of an index-reduced model. A set holds n
 * variables tied by constraints, of which n_states are currently states and the
 * others are computed from the constraints. The integrator sees fixed ds variables
 * that carry the values of the current states; the runtime checks after each
 * completed step whether the choice is still well conditioned (from the constraint
 * Jacobian the model supplies), requests an event when it is not, and the model's
 * event code switches the choice. */
#ifndef ZUN_DYNAMIC_STATE_H
#define ZUN_DYNAMIC_STATE_H

#include "zun.h"

/* Fills the coefficient matrix (n_algebraics x n_variables, column-major) with the
 * current constraint Jacobian; one column per group variable. */
typedef void (*zun_dynamic_state_coefficients_t)(zun_t* zun, zun_real_t* matrix);

struct zun_dynamic_state_set_t {
    int n_variables;
    int n_states;
    int n_algebraics;
    int* variables_value_references;     /* n_variables, in the model's order */
    int* state_value_references;         /* n_states, current states in group order */
    int* ds_state_value_references;      /* n_states, the fixed ds state variables */
    int* ds_state_value_local_index;     /* n_states, zero */
    int* algebraic_value_references;     /* n_algebraics, current algebraics */
    int* ds_algebraic_value_references;  /* n_algebraics, the fixed ds variables */
    int* ds_algebraic_value_local_index; /* n_algebraics, positions in the group */
    int* temp_algebraic;                 /* n_algebraics, the proposed algebraics */
    zun_real_t* coefficent_matrix;       /* n_algebraics x n_variables */
    zun_real_t* sub_coefficent_matrix;   /* n_algebraics x n_algebraics */
    zun_real_t* dgeqp3_work;             /* 3 n_variables + 1 */
    zun_real_t* dgeqp3_tau;              /* n_algebraics */
    int* dgeqp3_jpvt;                    /* n_variables */
    int dgeqp3_lwork;
    zun_dynamic_state_coefficients_t coefficents;
};

/* Fills set i: the first n_states variables are the initial states, the others the
 * initial algebraics. Copies the reference lists. 0, or -1 for a bad index or sizes. */
int zun_dynamic_state_add_set(zun_t* zun, int i, int n_variables, int n_states,
                              const int* variable_value_references,
                              const int* ds_state_value_references,
                              const int* ds_algebraic_value_references,
                              zun_dynamic_state_coefficients_t coefficents);
/* Frees the arrays of set i. */
void zun_dynamic_state_delete_set(zun_t* zun, int i);
/* Deletes every set and the set array (zun_delete). */
void zun_dynamic_state_delete(zun_t* zun);

/* Copies the current states and algebraics of every set into their ds variables. */
void zun_dynamic_state_copy_to_ds_values(zun_t* zun);
/* 1 if set i has a better choice (stored in temp_algebraic), else 0. */
int zun_dynamic_state_check_for_new_states(zun_t* zun, int i);
/* Switches set i to the choice in temp_algebraic and flags updated_states. */
void zun_dynamic_state_perform_update(zun_t* zun, int i);
/* Checks set i and switches when the check found a better choice; 1 if it switched. */
int zun_dynamic_state_update_states(zun_t* zun, int i);
/* zun_dynamic_state_update_states for every set; returns 0. */
int zun_dynamic_state_update(zun_t* zun);
/* 1 as soon as one set needs a new choice of states (the proposal stays in its
 * temp_algebraic for the event that follows), else 0. */
int zun_dynamic_state_verify_choice(zun_t* zun);
/* 1 if the n_states value references that follow (int arguments) are the current
 * states of set i, in order; 0 at the first mismatch; 1 for a set without states. */
int zun_dynamic_state_check_is_state(zun_t* zun, int i, ...);

#endif
