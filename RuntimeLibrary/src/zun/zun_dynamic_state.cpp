/* zun_dynamic_state: the dynamic state sets. A set with one algebraic switches when
 * the constraint coefficient of its algebraic gets small; a set with several judges
 * its choice by the last diagonal element of a QR factorization with column
 * pivoting (LAPACK dgeqp3) of the algebraics' columns, and proposes the columns that
 * pivoting over the whole constraint Jacobian puts first. */
#include "zun_dynamic_state.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "zun_linear_algebra.h"
#include "zun_log.h"
#include "zun_util.h"

namespace {

/* Below this coefficient of its algebraic, a one-row constraint is ill conditioned. */
constexpr zun_real_t min_coefficient = 0.1;
/* Below this last diagonal element of R, a choice of several algebraics is. */
constexpr zun_real_t min_diagonal = 0.1;
/* A new choice must improve the last diagonal element by more than this factor. */
constexpr zun_real_t improvement_factor = 1.00000001;

// Returns zeroed storage that delete_set releases with free. The zero fill matters for
// dgeqp3_jpvt, where a zero entry leaves its column free to be pivoted.
template <class T>
T* array(int n) {
    // At least one element is requested, because calloc may return null for a count of zero and a
    // null list is how other functions here recognize a set that was never filled. A set without
    // states therefore still has a non-null state list.
    return static_cast<T*>(calloc(static_cast<size_t>(n > 0 ? n : 1), sizeof(T)));
}

int log_level(const zun_t* zun) { return zun->zun_callbacks.log_options.log_level; }

/* The node that wraps the level-5 traces of one operation; fmt may name the set. */
struct trace_node {
    zun_log_t* log;
    // Decided once when the trace is opened, so entering and leaving stay paired even if the log
    // level changes in between.
    bool on;
    zun_log_node_t node;
};

trace_node open_trace(zun_t* zun, const char* type, const char* fmt, int set) {
    trace_node t{zun->log, log_level(zun) > 4, zun_log_node_t{0}};
    if (t.on) t.node = zun_log_enter_fmt(t.log, logInfo, type, fmt, set);
    return t;
}

void close_trace(const trace_node& t) {
    if (t.on) zun_log_leave(t.log, t.node);
}

/* Traces the current states and algebraics of a set under the given names. */
void trace_choice(const trace_node& t, const zun_dynamic_state_set_t& s, const char* states,
                  const char* algebraics) {
    if (!t.on) return;
    zun_log_vrefs(t.log, t.node, logInfo, states, 'r', s.state_value_references, s.n_states);
    zun_log_vrefs(t.log, t.node, logInfo, algebraics, 'r', s.algebraic_value_references,
                  s.n_algebraics);
}

// Shared lookup that turns a bad index or a missing set array into null. The functions taking a
// set index test for that null before touching the set.
zun_dynamic_state_set_t* set_at(zun_t* zun, int i) {
    return zun->dynamic_state_sets && i >= 0 && i < zun->n_dynamic_state_sets
               ? &zun->dynamic_state_sets[i]
               : nullptr;
}

// Gives a reference into the instance's value vector z, so the same helper serves as source and as
// target of an assignment.
zun_real_t& value(zun_t* zun, int vref) {
    return (*zun->z)[zun_get_index_from_value_ref(static_cast<zun_value_reference>(vref))];
}

// Pairs the lists slot by slot: ds state k receives the value of whichever variable currently
// stands in state slot k. With states {10, 12}, the first ds state gets the value of variable 10
// and the second that of variable 12.
void copy_to_ds(zun_t* zun, const zun_dynamic_state_set_t& s) {
    for (int k = 0; k < s.n_states; ++k) {
        value(zun, s.ds_state_value_references[k]) = value(zun, s.state_value_references[k]);
    }
    for (int k = 0; k < s.n_algebraics; ++k) {
        value(zun, s.ds_algebraic_value_references[k]) =
            value(zun, s.algebraic_value_references[k]);
    }
}

/* QR with column pivoting of the m x n matrix a in place; the LAPACK info. */
int factor(zun_dynamic_state_set_t& s, int m, int n, zun_real_t* a) {
    // On return R occupies the upper triangle of a, and the pivot list holds 1-based original
    // column numbers. The list is also an input: a nonzero entry moves its column to the front and
    // keeps it out of the pivoting, while a zero entry leaves it free. Callers therefore have to
    // decide what the list contains before each call.
    int info = 0;
    dgeqp3_(&m, &n, a, &m, s.dgeqp3_jpvt, s.dgeqp3_tau, s.dgeqp3_work, &s.dgeqp3_lwork, &info);
    return info;
}

/* One algebraic: keep it unless its coefficient is small, then take the variable
 * with the largest coefficient (the first of equal ones). */
int check_one_algebraic(zun_t* zun, int i, zun_dynamic_state_set_t& s, zun_log_node_t node) {
    zun_log_t* log = zun->log;
    // With one algebraic the matrix has a single row, so the position of a variable in the group
    // is also the index of its coefficient.
    const int current = s.ds_algebraic_value_local_index[0];
    const zun_real_t c = std::fabs(s.coefficent_matrix[current]);
    if (c >= min_coefficient) return 0;
    zun_log_node(log, logInfo, "Info",
                 "Looking for new dynamic states in <set:%I> due to <value:%E>.", i, c);
    // The search starts from the current algebraic and accepts only strictly larger magnitudes, so
    // ties never cause a switch away from it. With coefficients {0.05, -0.8, 0.8} and position 0
    // current, 0.05 is below 0.1, position 1 wins with 0.8, and position 2 is not larger. If the
    // current coefficient is NaN, no comparison succeeds and the choice is kept.
    int best = current;
    zun_real_t best_value = c;
    for (int j = 0; j < s.n_variables; ++j) {
        const zun_real_t v = std::fabs(s.coefficent_matrix[j]);
        if (v > best_value) {
            best_value = v;
            best = j;
        }
    }
    // A small coefficient alone is no reason to switch: when no other variable has a larger one,
    // the current algebraic stays.
    if (best == current) return 0;
    // The proposal is stored as a value reference, not as a position, which is the form
    // perform_update compares with the group list.
    s.temp_algebraic[0] = s.variables_value_references[best];
    if (log_level(zun) > 4)
        zun_log_vrefs(log, node, logInfo, "new_algebraics", 'r', s.temp_algebraic, 1);
    zun_log_node(log, logInfo, "Info",
                 "Found new dynamic states in <set:%I>. Changing algebraic to <real: #r%d#>.", i,
                 s.temp_algebraic[0]);
    return 1;
}

/* Several algebraics: judge the current columns by the last diagonal element of R,
 * and propose the columns that pivoting over all variables puts first. */
int check_algebraics(zun_t* zun, int i, zun_dynamic_state_set_t& s, zun_log_node_t node) {
    zun_log_t* log = zun->log;
    const bool traces = log_level(zun) > 4;
    const int m = s.n_algebraics;
    // Gathers the columns of the current algebraics into a square matrix. Columns are stored one
    // after another with m entries each, so for m = 2 and positions {1, 3} entries 2..3 and 6..7
    // become entries 0..1 and 2..3. This must come before the second factorization, which
    // overwrites the full matrix.
    for (int k = 0; k < m; ++k) {
        std::memcpy(
            s.sub_coefficent_matrix + static_cast<size_t>(k) * m,
            s.coefficent_matrix + static_cast<size_t>(s.ds_algebraic_value_local_index[k]) * m,
            static_cast<size_t>(m) * sizeof(zun_real_t));
    }
    /* The pivots are not cleared: after the first check they fix the column order, so
     * the current choice is judged as it stands. */
    if (factor(s, m, m, s.sub_coefficent_matrix) != 0) {
        zun_log_node(log, logError, "DynamicState",
                     "Failed to perform a QR factorization of the sub coefficient matrix in "
                     "<set:%I>",
                     i);
        return 0;
    }
    if (traces) zun_log_real_matrix(log, node, logInfo, "R", s.sub_coefficent_matrix, m, m);
    // The last diagonal element shows how far the last column is from being a combination of the
    // ones before it; near zero, the constraints can hardly be solved for these algebraics. For
    // the columns (1, 0) and (1, 0.05) it is about 0.05, which fails the 0.1 limit. For m = 3 the
    // index is 2 + 2 * 3 = 8, the final entry.
    const zun_real_t rr = std::fabs(s.sub_coefficent_matrix[(m - 1) + (m - 1) * m]);
    if (rr > min_diagonal) {
        zun_log_node(log, logInfo, "Info",
                     "Satisfied with the current choice due to <rr:%E> in <set:%I>.", rr, i);
        return 0;
    }
    zun_log_node(log, logInfo, "Info",
                 "Not satisfied with the current choice due to <rr:%E> in <set:%I>.", rr, i);
    // The factorization above left nonzero pivots, which would hold those columns at the front.
    // Zeroing the entries for all n_variables columns lets the pivoting choose freely.
    std::fill(s.dgeqp3_jpvt, s.dgeqp3_jpvt + s.n_variables, 0);
    if (factor(s, m, s.n_variables, s.coefficent_matrix) != 0) {
        zun_log_node(log, logError, "DynamicState",
                     "Failed to perform a QR factorization of the coefficient matrix in <set:%I>",
                     i);
        return 0;
    }
    if (traces) {
        zun_log_real_matrix(log, node, logInfo, "R", s.coefficent_matrix, m, s.n_variables);
        zun_log_ints(log, node, logInfo, "pivoting", s.dgeqp3_jpvt, s.n_variables);
    }
    // The leading dimension is m here as well, so the same index finds the last diagonal element
    // of the leading m x m block, which belongs to the columns pivoted to the front.
    const zun_real_t rr_new = std::fabs(s.coefficent_matrix[(m - 1) + (m - 1) * m]);
    // The margin keeps rounding noise from triggering a switch: equal values such as 0.05 and 0.05
    // keep the current choice. So do two zeros, so a constraint Jacobian that is singular for both
    // choices does not request a new one.
    if (improvement_factor * rr >= rr_new) {
        if (traces) {
            zun_log_node(log, logInfo, "Info",
                         "No improvement when considering other states (<rr:%E> and "
                         "<rr_new:%E>), keeping the current values in <set:%I>.",
                         rr, rr_new, i);
        }
        return 0;
    }
    if (traces) {
        zun_log_node(log, logInfo, "Info",
                     "Considering other states as <rr:%E> and <rr_new:%E> in <set:%I>.", rr, rr_new,
                     i);
    }
    // Only the first m pivots name algebraics. Sorting puts them in group order, which the
    // comparison below and the single walk in perform_update both depend on. For m = 2 and pivots
    // {4, 2, 1, 3} the result is {2, 4}, meaning positions 1 and 3.
    std::sort(s.dgeqp3_jpvt, s.dgeqp3_jpvt + m);
    if (traces) zun_log_ints(log, node, logInfo, "sorted", s.dgeqp3_jpvt, m);
    bool same = true;
    for (int k = 0; k < m; ++k)
        same = same && s.dgeqp3_jpvt[k] - 1 == s.ds_algebraic_value_local_index[k];
    // The stored positions ascend too, so the same algebraics found in another pivot order do not
    // count as a new choice.
    if (same) return 0;
    for (int k = 0; k < m; ++k)
        s.temp_algebraic[k] = s.variables_value_references[s.dgeqp3_jpvt[k] - 1];
    if (traces) zun_log_vrefs(log, node, logInfo, "new_algebraics", 'r', s.temp_algebraic, m);
    zun_log_node(log, logInfo, "Info", "Found new optimal choice of states in <set:%I>.", i);
    return 1;
}

}  // namespace

int zun_dynamic_state_add_set(zun_t* zun, int i, int n_variables, int n_states,
                              const int* variable_value_references,
                              const int* ds_state_value_references,
                              const int* ds_algebraic_value_references,
                              zun_dynamic_state_coefficients_t coefficents) {
    // Arguments are checked before anything is released, so a rejected call leaves an already
    // filled set as it was.
    zun_dynamic_state_set_t* s = set_at(zun, i);
    if (s == nullptr || n_variables < 1 || n_states < 0 || n_states > n_variables) return -1;
    // Releases the arrays of an earlier fill, so a set can be filled again. The slot must be
    // either zeroed or previously filled, since its pointers are passed to free.
    zun_dynamic_state_delete_set(zun, i);
    const int n_alg = n_variables - n_states;
    s->n_variables = n_variables;
    s->n_states = n_states;
    s->n_algebraics = n_alg;
    s->variables_value_references = array<int>(n_variables);
    s->state_value_references = array<int>(n_states);
    s->ds_state_value_references = array<int>(n_states);
    s->ds_state_value_local_index = array<int>(n_states);
    s->algebraic_value_references = array<int>(n_alg);
    s->ds_algebraic_value_references = array<int>(n_alg);
    s->ds_algebraic_value_local_index = array<int>(n_alg);
    s->temp_algebraic = array<int>(n_alg);
    s->coefficent_matrix = array<zun_real_t>(n_alg * n_variables);
    s->sub_coefficent_matrix = array<zun_real_t>(n_alg * n_alg);
    // dgeqp3 needs at least 3n + 1 work entries for n columns. Sizing for n_variables also covers
    // the smaller factorization of the current algebraics: with 4 variables, 13 entries serve
    // both.
    s->dgeqp3_lwork = 3 * n_variables + 1;
    s->dgeqp3_work = array<zun_real_t>(s->dgeqp3_lwork);
    s->dgeqp3_tau = array<zun_real_t>(n_alg);
    s->dgeqp3_jpvt = array<int>(n_variables);
    s->coefficents = coefficents;
    std::copy(variable_value_references, variable_value_references + n_variables,
              s->variables_value_references);
    std::copy(variable_value_references, variable_value_references + n_states,
              s->state_value_references);
    std::copy(variable_value_references + n_states, variable_value_references + n_variables,
              s->algebraic_value_references);
    std::copy(ds_state_value_references, ds_state_value_references + n_states,
              s->ds_state_value_references);
    std::copy(ds_algebraic_value_references, ds_algebraic_value_references + n_alg,
              s->ds_algebraic_value_references);
    // The initial algebraics are the tail of the group, so 4 variables with 2 states give
    // positions {2, 3}. The positions must ascend for the comparison in check_algebraics.
    for (int k = 0; k < n_alg; ++k) s->ds_algebraic_value_local_index[k] = n_states + k;
    return 0;
}

// Besides freeing the arrays, this resets the slot to zeros and nulls. A second call then frees
// nothing, and checks or updates of the emptied set return early.
void zun_dynamic_state_delete_set(zun_t* zun, int i) {
    zun_dynamic_state_set_t* s = set_at(zun, i);
    if (s == nullptr) return;
    free(s->variables_value_references);
    free(s->state_value_references);
    free(s->ds_state_value_references);
    free(s->ds_state_value_local_index);
    free(s->algebraic_value_references);
    free(s->ds_algebraic_value_references);
    free(s->ds_algebraic_value_local_index);
    free(s->temp_algebraic);
    free(s->coefficent_matrix);
    free(s->sub_coefficent_matrix);
    free(s->dgeqp3_work);
    free(s->dgeqp3_tau);
    free(s->dgeqp3_jpvt);
    *s = zun_dynamic_state_set_t{};
}

void zun_dynamic_state_delete(zun_t* zun) {
    if (zun->dynamic_state_sets) {
        for (int i = 0; i < zun->n_dynamic_state_sets; ++i) zun_dynamic_state_delete_set(zun, i);
    }
    free(zun->dynamic_state_sets);
    // The set count keeps its value; set_at tests the array pointer, so later loops over the count
    // find no set.
    zun->dynamic_state_sets = nullptr;
}

void zun_dynamic_state_copy_to_ds_values(zun_t* zun) {
    for (int i = 0; i < zun->n_dynamic_state_sets; ++i) {
        const zun_dynamic_state_set_t* s = set_at(zun, i);
        if (s != nullptr && s->variables_value_references != nullptr) copy_to_ds(zun, *s);
    }
}

int zun_dynamic_state_check_for_new_states(zun_t* zun, int i) {
    zun_dynamic_state_set_t* s = set_at(zun, i);
    // Without a Jacobian callback there is nothing to judge, and without algebraics there is
    // nothing to exchange.
    if (s == nullptr || s->coefficents == nullptr || s->n_algebraics < 1) return 0;
    const trace_node t =
        open_trace(zun, "DynamicStatesChecking", "Verifying the dynamic states in <set:%I>", i);
    if (t.on) {
        zun_log_vrefs(t.log, t.node, logInfo, "variables", 'r', s->variables_value_references,
                      s->n_variables);
    }
    trace_choice(t, *s, "states", "algebraics");
    // The matrix has to be refilled at each check, because the pivoted factorization may have
    // replaced the previous one with R.
    s->coefficents(zun, s->coefficent_matrix);
    if (t.on) {
        zun_log_real_matrix(t.log, t.node, logInfo, "CoefficientMatrix", s->coefficent_matrix,
                            s->n_algebraics, s->n_variables);
    }
    const int result = s->n_algebraics == 1 ? check_one_algebraic(zun, i, *s, t.node)
                                            : check_algebraics(zun, i, *s, t.node);
    close_trace(t);
    return result;
}

// Expects temp_algebraic to hold the proposal of a check that returned 1; right after add_set it
// contains only zeros.
void zun_dynamic_state_perform_update(zun_t* zun, int i) {
    zun_dynamic_state_set_t* s = set_at(zun, i);
    if (s == nullptr || s->variables_value_references == nullptr) return;
    const trace_node t =
        open_trace(zun, "DynamicStatesUpdate", "Updating the dynamic states in <set:%I>", i);
    trace_choice(t, *s, "old_states", "old_algebraics");
    std::copy(s->temp_algebraic, s->temp_algebraic + s->n_algebraics,
              s->algebraic_value_references);
    /* Proposals are in group order, so one walk over the group places them all. */
    int k = 0;
    // Splits the group into algebraics and states. For variables {10, 11, 12, 13}, two states and
    // the proposal {11, 13}, the walk records positions {1, 3} for the algebraics and leaves {10,
    // 12} as states, both in group order.
    int n_new_states = 0;
    for (int j = 0; j < s->n_variables; ++j) {
        if (k < s->n_algebraics &&
            s->variables_value_references[j] == s->algebraic_value_references[k]) {
            s->ds_algebraic_value_local_index[k++] = j;
        } else if (n_new_states < s->n_states) {
            s->state_value_references[n_new_states++] = s->variables_value_references[j];
        }
    }
    // Has to follow the rewriting of both lists, so that the ds variables receive the values of
    // the newly chosen states rather than the old ones.
    copy_to_ds(zun, *s);
    zun->updated_states = 1;
    trace_choice(t, *s, "new_states", "new_algebraics");
    close_trace(t);
}

int zun_dynamic_state_update_states(zun_t* zun, int i) {
    if (zun_dynamic_state_check_for_new_states(zun, i) != 1) return 0;
    zun_dynamic_state_perform_update(zun, i);
    return 1;
}

// Which sets switched is not returned; a switch shows in updated_states, which perform_update
// raises.
int zun_dynamic_state_update(zun_t* zun) {
    for (int i = 0; i < zun->n_dynamic_state_sets; ++i) zun_dynamic_state_update_states(zun, i);
    return 0;
}

int zun_dynamic_state_verify_choice(zun_t* zun) {
    if (zun->n_dynamic_state_sets < 1) return 0;
    const trace_node t =
        open_trace(zun, "DynamicStatesVerifying", "Verifying the dynamic states.", 0);
    int result = 0;
    // Stops at the first set with a proposal, so later sets are not evaluated in this call. The
    // lists of states and algebraics are left alone; switching is up to a later perform_update.
    for (int i = 0; i < zun->n_dynamic_state_sets && result == 0; ++i) {
        if (zun_dynamic_state_check_for_new_states(zun, i) == 1) {
            result = 1;
            if (t.on) {
                zun_log_node(t.log, logInfo, "Info",
                             "Detected bad choice of dynamic states in <set:%I>.", i);
            }
        }
    }
    close_trace(t);
    return result;
}

int zun_dynamic_state_check_is_state(zun_t* zun, int i, ...) {
    zun_dynamic_state_set_t* s = set_at(zun, i);
    if (s == nullptr || s->state_value_references == nullptr) return 0;
    const trace_node t =
        open_trace(zun, "DynamicStatesCheck", "Checking if the following are states.", i);
    va_list args;
    va_start(args, i);
    int result = 1;
    // Position matters: with current states {10, 12} the arguments 10, 12 give 1, while 12, 10
    // give 0 at the first comparison. A mismatch ends the loop through result instead of
    // returning, so that va_end and the closing of the trace still run.
    for (int k = 0; k < s->n_states && result == 1; ++k) {
        const int vref = va_arg(args, int);
        if (t.on) zun_log_vrefs(t.log, t.node, logInfo, "is_state", 'r', &vref, 1);
        if (vref != s->state_value_references[k]) result = 0;
    }
    va_end(args);
    close_trace(t);
    return result;
}
