/* zun_block_residual_solve: the solve entry point of generated code. The first
 * solve fetches the block's description (references, positions, nominals of
 * discrete reals); every solve decides whether the block must settle its discrete
 * variables and hands it to the block solver's driver. */
#include <cstring>
#include <vector>

#include "zun_block_residual.h"
#include "zun_util.h"

namespace {

/* One description array through the block function, as doubles holding integers. */
std::vector<zun_real_t> fetch(zun_block_residual_t* b, int n, int mode) {
    // A zero or negative count gives an empty vector and the block function is not called, so a
    // block without variables of some category costs nothing and its copy loop runs zero times.
    std::vector<zun_real_t> values(static_cast<size_t>(n > 0 ? n : 0));
    if (n > 0) zun_block_residual(b, values.data(), b->res, mode);
    return values;
}

// The range is half-open: for begin 0 and end 5, index 4 passes and 5 does not. Signed arguments
// let a negative index fail the first comparison instead of wrapping to a large value.
bool within(long index, long begin, long end) { return index >= begin && index < end; }

/* Fetches everything the discrete iteration needs. False, after one error, when a
 * reference or position lies outside the instance: using it would write outside z
 * or the string vector. */
bool fetch_description(zun_block_residual_t* b) {
    zun_t* zun = b->zun;
    const long n_z = zun->n_z;
    const long n_str_total = static_cast<long>(zun->z_t.strings.n);
    bool valid = true;

    const std::vector<zun_real_t> ivs = fetch(b, b->n, ZUN_BLOCK_IV_VREFS);
    for (int i = 0; i < b->n; ++i) b->value_references[i] = static_cast<int>(ivs[i]);
    const std::vector<zun_real_t> sr = fetch(b, b->n_sr, ZUN_BLOCK_SR_VREFS);
    for (int i = 0; i < b->n_sr; ++i) b->sr_vref[i] = static_cast<zun_int_t>(sr[i]);

    const std::vector<zun_real_t> nr = fetch(b, b->n_nr, ZUN_BLOCK_NR_VREFS);
    const std::vector<zun_real_t> str = fetch(b, b->n_str, ZUN_BLOCK_STR_VREFS);
    const std::vector<zun_real_t> sw = fetch(b, b->n_sw, ZUN_BLOCK_SWITCH_INDICES);
    const std::vector<zun_real_t> dr = fetch(b, b->n_dr, ZUN_BLOCK_DR_VREFS);

    // A bad position only clears valid; the loops carry on, so several bad entries still lead to
    // the single error node at the end.
    for (int i = 0; i < b->n_sw; ++i) {
        b->sw_index[i] = static_cast<zun_int_t>(sw[i]);
        valid &= within(b->sw_index[i], 0, n_z);
    }
    for (int i = 0; i < b->n_nr; ++i) {
        const zun_value_reference vref = static_cast<zun_value_reference>(static_cast<long>(nr[i]));
        b->nr_vref[i] = static_cast<zun_int_t>(vref);
        b->nr_index[i] = zun_get_index_from_value_ref(vref);
        // The shift leads from a variable's place in z to the place of its previous value. It
        // starts as the real shift and is replaced for integers and booleans. With offs_real_d 40
        // and offs_pre_real_d 100, a real at index 43 has its previous value at 103.
        int shift = zun->offs_pre_real_d - zun->offs_real_d;
        const int type = zun_get_type_from_value_ref(vref);
        if (type == ZUN_INTEGER) shift = zun->offs_pre_integer_d - zun->offs_integer_d;
        if (type == ZUN_BOOLEAN) shift = zun->offs_pre_boolean_d - zun->offs_boolean_d;
        b->nr_pre_index[i] = b->nr_index[i] + shift;
        valid &= within(b->nr_index[i], 0, n_z) && within(b->nr_pre_index[i], 0, n_z);
    }
    // Strings live in their own vector, so their shift comes from that vector's offsets and the
    // results are checked against its length, not against n_z. Both offsets are cast before the
    // subtraction to keep the difference signed.
    const long str_shift =
        static_cast<long>(zun->z_t.strings.offs.wp) - static_cast<long>(zun->z_t.strings.offs.w);
    for (int i = 0; i < b->n_str; ++i) {
        const zun_value_reference vref =
            static_cast<zun_value_reference>(static_cast<long>(str[i]));
        b->str_vref[i] = static_cast<zun_int_t>(vref);
        b->str_index[i] = zun_get_index_from_value_ref(vref);
        b->str_pre_index[i] = static_cast<zun_int_t>(b->str_index[i] + str_shift);
        valid &=
            within(b->str_index[i], 0, n_str_total) && within(b->str_pre_index[i], 0, n_str_total);
    }
    for (int i = 0; i < b->n_dr; ++i) {
        const zun_value_reference vref = static_cast<zun_value_reference>(static_cast<long>(dr[i]));
        b->dr_vref[i] = static_cast<zun_int_t>(vref);
        b->dr_index[i] = zun_get_index_from_value_ref(vref);
        // The nominal is 1.0 until the nominal request further down, so an entry the block
        // function does not write keeps a usable value.
        b->discrete_nominals[i] = 1.0;
        valid &= within(b->dr_index[i], 0, n_z) &&
                 within(b->dr_index[i] + zun->offs_pre_real_d - zun->offs_real_d, 0, n_z);
    }

    const std::vector<zun_real_t> direct = fetch(b, b->n_direct_nr, ZUN_BLOCK_DIRECT_NR_VREFS);
    // The count restarts at zero because a failed fetch leaves init set, and the next solve comes
    // through here again.
    b->n_direct_bool = 0;
    for (int i = 0; i < b->n_direct_nr; ++i) {
        const zun_value_reference vref =
            static_cast<zun_value_reference>(static_cast<long>(direct[i]));
        b->nr_direct_index[i] = zun_get_index_from_value_ref(vref);
        // Booleans are also gathered in a compact list of their own. For the types integer,
        // boolean, boolean, the count ends at 2 and the list holds the indices of the second and
        // third entries.
        if (zun_get_type_from_value_ref(vref) == ZUN_BOOLEAN)
            b->bool_direct_index[b->n_direct_bool++] = b->nr_direct_index[i];
    }
    const std::vector<zun_real_t> direct_sw =
        fetch(b, b->n_direct_sw, ZUN_BLOCK_DIRECT_SWITCH_INDICES);
    for (int i = 0; i < b->n_direct_sw; ++i)
        b->sw_direct_index[i] = static_cast<zun_int_t>(direct_sw[i]);

    // The target already holds doubles, so the values go straight into it without a temporary
    // vector and overwrite the 1.0 entries.
    if (b->n_dr > 0) zun_block_residual(b, b->discrete_nominals, b->res, ZUN_BLOCK_DR_NOMINALS);

    if (!valid) {
        zun_log_node(zun->log, logError, "InvalidBlockDescription",
                     "The discrete variables of <block:%s> name positions outside the model.",
                     b->label);
    }
    return valid;
}

/* Keeps the nesting level right however the solve ends. */
struct block_level_guard {
    zun_t* zun;
    // The level counts the solves currently nested in this instance. Copying is deleted because a
    // copy would decrement once more than was incremented.
    explicit block_level_guard(zun_t* z) : zun(z) { zun->block_level += 1; }
    ~block_level_guard() { zun->block_level -= 1; }
    block_level_guard(const block_level_guard&) = delete;
    block_level_guard& operator=(const block_level_guard&) = delete;
};

}  // namespace

// Returns the driver's code, or -1 when the description is refused.
int zun_solve_block_residual(zun_block_residual_t* block) {
    zun_t* zun = block->zun;
    zun_block_solver_t* bs = block->block_solver;
    const clock_t start = zun_block_solver_start_clock(bs);
    const double t = (*zun->z)[zun->offs_t];
    int result;
    {
        // The guard covers the fetch and the solve, including the early return, and ends with this
        // scope, before the completed-step hook below runs.
        block_level_guard level(zun);
        block->event_iter = 0;
        // On failure init stays set, so the next solve fetches again; neither nb_calls nor
        // time_spent changes.
        if (block->init && !fetch_description(block)) return -1;

        zun_log_node_t node =
            zun_log_enter_fmt(zun->log, logInfo, "SolverInvocation",
                              "Starting solver at <t:%E> in <block:%s> with <nvars:%d> variables",
                              t, bs->label, bs->n);
        const bool at_event_or_initial = zun->atInitial == 1.0 || zun->atEvent == 1.0;
        // Discrete reals alone do not count here: a block with only n_dr above zero gets no
        // discrete handling.
        const bool decides_discrete = block->n_nr > 0 || block->n_str > 0 || block->n_sw > 0;
        // Only the outermost solve settles discrete variables. A block solved while another is
        // being solved sees level 2 and passes 0, even at an event.
        const int handle_discrete_changes =
            at_event_or_initial && zun->block_level == 1 && decides_discrete ? 1 : 0;
        result = zun_block_solver_solve(bs, t, handle_discrete_changes,
                                        static_cast<int>(zun->atInitial));
        zun_log_leave(zun->log, node);
    }
    // The first solve ends the initial phase whatever its result, and the hook then runs once for
    // it.
    if (block->init) {
        block->init = 0;
        zun_block_solver_completed_integrator_step(bs);
    }
    block->nb_calls += 1;
    block->time_spent += zun_block_solver_elapsed_time(bs, start);
    return result;
}
