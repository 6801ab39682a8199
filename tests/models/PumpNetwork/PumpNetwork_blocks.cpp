/* PumpNetwork_blocks: the equation block "pipes" of the generated test model
 * PumpNetwork, four iteration variables Q_p, Q[1], Q[2], Q[3]:
 *   0 = Q_p - Q[1] - Q[2] - Q[3]                       (the header node)
 *   0 = (k[i] |Q[i]| + k_lin) Q[i] - (H - h - c[i])  when valve i is open, else 0 = Q[i]
 * with the torn head H = s^2 H0 - k_p Q_p |Q_p|. Valve i is open while the switch of
 * the relation H - h - c[i] > 0 is on; the block decides these three switches. The
 * pump flow lies in [0, 0.5], the pipe flows in [-0.05, 0.5] (a valve the
 * integrator has not yet closed carries a small back flow). The laminar term k_lin
 * keeps the flow of a valve at its cracking head a smooth function of the head, so a
 * valve that closes there does not reopen on the rounding of the solved flow. */
#include "PumpNetwork_blocks.h"

#include <cmath>

#include "PumpNetwork_model.h"
#include "zun_block_residual.h"
#include "zun_me.h"

namespace {

constexpr int n_pipes = 3;

/* The iteration variables in block order. */
zun_real_t* iteration_variable(zun_t* zun, int i) {
    switch (i) {
        case 0:
            return &_Q_p_57;
        case 1:
            return &_Q_1_58;
        case 2:
            return &_Q_2_59;
        default:
            return &_Q_3_60;
    }
}

/* Residuals at the flows the model holds; switches are read, not changed. */
void pipes_residuals(zun_t* zun, zun_real_t* residual) {
    const zun_real_t H = pump_network_head(zun, _Q_p_57);
    const zun_real_t q[n_pipes] = {_Q_1_58, _Q_2_59, _Q_3_60};
    const zun_real_t k[n_pipes] = {_k_1_2, _k_2_3, _k_3_4};
    const zun_real_t c[n_pipes] = {_c_1_5, _c_2_6, _c_3_7};
    const zun_real_t sw[n_pipes] = {_sw_0_66, _sw_1_67, _sw_2_68};
    residual[0] = _Q_p_57 - q[0] - q[1] - q[2];
    for (int i = 0; i < n_pipes; ++i)
        residual[1 + i] =
            sw[i] == 1.0 ? (k[i] * std::fabs(q[i]) + _k_lin_13) * q[i] - (H - _h_55 - c[i]) : q[i];
    _H_61 = H;
}

/* The check valves at the head the model holds: relation H - h - c[i] > 0. */
void pipes_update_switches(zun_t* zun) {
    _sw_0_66 = zun_turn_switch(zun, _H_61 - _h_55 - _c_1_5, _sw_0_66, 0);
    _sw_1_67 = zun_turn_switch(zun, _H_61 - _h_55 - _c_2_6, _sw_1_67, 0);
    _sw_2_68 = zun_turn_switch(zun, _H_61 - _h_55 - _c_3_7, _sw_2_68, 0);
}

}  // namespace

zun_real_t pump_network_head(zun_t* zun, zun_real_t q) {
    return _s_62 * _s_62 * _H0_0 - _k_p_1 * q * std::fabs(q);
}

int pump_network_pipes(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            for (int i = 0; i < 4; ++i) x[i] = *iteration_variable(zun, i);
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            for (int i = 0; i < 4; ++i) *iteration_variable(zun, i) = x[i];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            for (int i = 0; i < 4; ++i) *iteration_variable(zun, i) = x[i];
            pipes_residuals(zun, residual);
            return 0;
        case ZUN_BLOCK_UPDATE_DISCRETE | ZUN_BLOCK_RESIDUALS:
            pipes_residuals(zun, residual);
            pipes_update_switches(zun);
            return 0;
        case ZUN_BLOCK_MIN_VALUES:
            x[0] = 0.0;
            for (int i = 1; i < 4; ++i) x[i] = -0.05;
            return 0;
        case ZUN_BLOCK_MAX_VALUES:
            for (int i = 0; i < 4; ++i) x[i] = 0.5;
            return 0;
        case ZUN_BLOCK_NOMINAL_VALUES:
            for (int i = 0; i < 4; ++i) x[i] = 0.05;
            return 0;
        case ZUN_BLOCK_START_VALUES:
            x[0] = 0.05;
            for (int i = 1; i < 4; ++i) x[i] = 0.02;
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            for (int i = 0; i < 4; ++i) x[i] = 1.0;
            return 0;
        case ZUN_BLOCK_SR_VREFS:
            /* the iteration variables and the torn head */
            x[4] = _H_61_vref;
            [[fallthrough]];
        case ZUN_BLOCK_IV_VREFS:
            x[0] = _Q_p_57_vref;
            x[1] = _Q_1_58_vref;
            x[2] = _Q_2_59_vref;
            x[3] = _Q_3_60_vref;
            return 0;
        case ZUN_BLOCK_SWITCH_INDICES:
            x[0] = 66;
            x[1] = 67;
            x[2] = 68;
            return 0;
        default:
            /* Nothing declared: no residual nominals, non-reals, strings or
             * discrete reals. */
            return 0;
    }
}

/* Registered once per array: the DAE block and the same block for initialization. */
int model_add_blocks(zun_t* zun) {
    return zun_dae_add_equation_block(
        zun, pump_network_pipes, nullptr, nullptr, nullptr, 4, 5, 0, 0, 0, 0, 0, 3, 0,
        ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY, ZUN_KINSOL_SOLVER, 0, "pipes", -1);
}

int model_init_add_blocks(zun_t* zun) {
    return zun_dae_init_add_equation_block(
        zun, pump_network_pipes, nullptr, nullptr, nullptr, 4, 5, 0, 0, 0, 0, 0, 3, 0,
        ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY, ZUN_KINSOL_SOLVER, 0, "pipes", -1);
}
