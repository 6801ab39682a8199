/* SwitchedBlocks_blocks: the two switching linear blocks of the generated test model
 * SwitchedBlocks and their registration. Their coefficient matrices follow the
 * switches (discrete variability); the switches change only in the discrete-update
 * mode, inside the blocks' local event iterations. */
#include "SwitchedBlocks_model.h"
#include "test_block.h"
#include "zun_me.h"

namespace {

// The index arrays hold positions in z as defined by the macros in SwitchedBlocks_model.h (11 is
// _s_11, 19 is _sw_0_19), so renumbering a variable there means changing them here too.
const int diode_ivs[] = {11};
const int diode_solved[] = {11, 12, 13};
const int diode_switches[] = {19};
const double diode_start[] = {0.0};
const test_block_desc_t diode_desc = {1, diode_ivs, diode_start, 3, diode_solved, 1, diode_switches};
const int pair_ivs[] = {15, 16};
const int pair_switches[] = {20, 21};
const double pair_start[] = {0.0, 0.0};
// pair_ivs serves twice because this block solves nothing beyond its iteration variables, whereas
// the diode block also solves vd and id.
const test_block_desc_t pair_desc = {2, pair_ivs, pair_start, 2, pair_ivs, 2, pair_switches};

bool on(zun_real_t sw) { return sw == 1.0; }

int diode_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &diode_desc, x, residual, mode)) return 0;
    const bool off = on(_sw_0_19);
    // The residual has the form b - A*s, so A is the negated derivative of the residual by s: 10*1
    // + 1e-05 = 10.00001 while conducting, 10*1e-05 + 1 = 1.0001 while off.
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        residual[0] = _R1_2 * (off ? _Goff_6 : 1.0) + (off ? 1.0 : _Ron_5);
        return 0;
    }
    if (mode & ZUN_BLOCK_RESIDUALS) {
        // In the discrete-update mode x is not stored; the relation is decided on the s already in
        // z.
        if (mode & ZUN_BLOCK_UPDATE_DISCRETE) {
            /* relation 0: s < 0 */
            _sw_0_19 = zun_turn_switch(zun, _s_11 - 0.0, _sw_0_19, 4);
        } else {
            test_block_store(zun, &diode_desc, x);
        }
        // Read again because the update above may have just turned the switch; vd, id and the
        // residual must all use the new branch.
        const bool now_off = on(_sw_0_19);
        _vd_12 = _s_11 * (now_off ? 1.0 : _Ron_5);
        _id_13 = _s_11 * (now_off ? _Goff_6 : 1.0);
        residual[0] = _V_10 - _R1_2 * _id_13 - _vd_12 - _vC_9;
        return 0;
    }
    return -1;
}

int pair_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &pair_desc, x, residual, mode)) return 0;
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        // The switches only shift the constant part of the residuals, so the matrix is the
        // identity in every switch state.
        residual[0] = 1.0;
        residual[1] = 0.0;
        residual[2] = 0.0;
        residual[3] = 1.0;
        return 0;
    }
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (mode & ZUN_BLOCK_UPDATE_DISCRETE) {
            /* relations 1 and 2: x1 > 0, x2 > 0 */
            _sw_1_20 = zun_turn_switch(zun, _x1_15 - 0.0, _sw_1_20, 0);
            // Both relations are decided from the stored x1 and x2 before either residual is
            // formed, so both switches can flip in the same pass.
            _sw_2_21 = zun_turn_switch(zun, _x2_16 - 0.0, _sw_2_21, 0);
        } else {
            test_block_store(zun, &pair_desc, x);
        }
        residual[0] = _u_14 - 2.0 * (on(_sw_2_21) ? 1.0 : 0.0) - _x1_15;
        residual[1] = _u_14 - 3.0 * (on(_sw_1_20) ? 1.0 : 0.0) - _x2_16;
        return 0;
    }
    return -1;
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    // Registration order matters: equations() solves the diode as block 0, derives u from its
    // switch, then solves the pair as block 1. The sizes 1 and 3 repeat n and n_sr of diode_desc.
    int ef = zun_dae_add_equation_block(zun, diode_F, nullptr, nullptr, nullptr, 1, 3, 0, 0, 0, 0,
                                        0, 1, 1, ZUN_DISCRETE_VARIABILITY,
                                        ZUN_DISCRETE_VARIABILITY, ZUN_LINEAR_SOLVER, 0,
                                        "diode_block", -1);
    if (ef != 0) return ef;
    return zun_dae_add_equation_block(zun, pair_F, nullptr, nullptr, nullptr, 2, 2, 0, 0, 0, 0, 0,
                                      2, 2, ZUN_DISCRETE_VARIABILITY, ZUN_DISCRETE_VARIABILITY,
                                      ZUN_LINEAR_SOLVER, 1, "switch_pair_block", -1);
}

// Initialization needs no blocks of its own, since model_ode_initialize solves the two registered
// above.
int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
