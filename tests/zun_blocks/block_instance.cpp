/* block_instance: the fake model with one registered equation block. */
#include "block_instance.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "zun_util.h"

namespace {

// Runs a two-unknown equation block inside the fake model, configured through state shared by the
// whole translation unit. The block_instance constructor resets the fakes, stores the
// configuration, solver kind and ops, and fills in the sizes and hooks before it creates the core
// instance. The add_blocks hook then registers test_block_F, and the ode_derivatives hook solves
// the block before it computes dx0. Neither hook captures anything, so a second instance created
// while one is alive replaces the configuration for both.
test_block_config the_block;
int registered_solver = ZUN_KINSOL_SOLVER;
const zun_block_solver_kind_ops_t* registered_ops = nullptr;

zun_value_reference vref(int index, int type) { return zun_get_value_ref_from_index(index, type); }

/* The generated block function of the test block. */
int test_block_F(zun_t* zun, zun_real_t* x, zun_real_t* res, int mode) {
    const block_layout at = layout_of(zun);
    zun_real_t* z = *zun->z;
    const test_block_config& c = the_block;
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = z[at.w0];
            x[1] = z[at.w1];
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            z[at.w0] = x[0];
            z[at.w1] = x[1];
            return 0;
        case ZUN_BLOCK_RESIDUALS: {
            // Counted before the hook runs, so failed evaluations count too. The offset is zeroed
            // here so that a value set by the hook affects this evaluation only; a failing hook
            // leaves z and res untouched.
            ++the_block.residual_evaluations;
            the_block.residual_offset = 0.0;
            if (the_block.before_residual) {
                const int r = the_block.before_residual(zun);
                if (r != 0) return r;
            }
            z[at.w0] = x[0];
            z[at.w1] = x[1];
            res[0] = 2 * x[0] + x[1] - z[at.x0] + the_block.residual_offset;
            res[1] = x[0] - x[1] + 0.1 * z[at.sw];
            return 0;
        }
        case ZUN_BLOCK_UPDATE_DISCRETE | ZUN_BLOCK_RESIDUALS:
            if (the_block.update) {
                the_block.update(zun);
            } else {
                // Worked example with x0 = 1.5: sw = 0 gives w0 = w1 = 0.5, above 0.3, so sw
                // becomes 1; the next solution is w0 = 1.4/3, about 0.467, which keeps sw at 1.
                z[at.sw] = z[at.w0] > 0.3 ? 1.0 : 0.0;
            }
            return 0;
        case ZUN_BLOCK_START_VALUES:
            x[0] = the_block.start[0];
            x[1] = the_block.start[1];
            return 0;
        case ZUN_BLOCK_IV_VREFS:
            x[0] = vref(at.w0, ZUN_REAL);
            x[1] = vref(at.w1, ZUN_REAL);
            return 0;
        case ZUN_BLOCK_NR_VREFS:
            if (c.n_nr > 0) x[0] = vref(at.i0, ZUN_INTEGER);
            if (c.n_nr > 1) x[1] = vref(at.b0, ZUN_BOOLEAN);
            return 0;
        case ZUN_BLOCK_SWITCH_INDICES:
            // Switches are reported as plain z indices, not as value references like the other
            // variables.
            if (c.n_sw > 0) x[0] = at.sw;
            return 0;
        case ZUN_BLOCK_DR_VREFS:
            if (c.n_dr > 0) x[0] = vref(at.d0, ZUN_REAL);
            return 0;
        case ZUN_BLOCK_STR_VREFS:
            if (c.n_str > 0) x[0] = vref(0, ZUN_STRING);
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            x[0] = x[1] = 1.0;
            return 0;
        case ZUN_BLOCK_DR_NOMINALS:
            // Without a declared nominal x[0] is not written, so the caller's value stays.
            if (c.n_dr > 0 && c.dr_nominal != 0.0) x[0] = c.dr_nominal;
            return 0;
        default:
            return 0;
    }
}

}  // namespace

test_block_config& test_block() { return the_block; }

block_layout layout_of(zun_t* zun) {
    return {zun->offs_real_w, zun->offs_real_w + 1, zun->offs_real_x,    zun->offs_real_dx,
            zun->offs_sw,     zun->offs_integer_d,  zun->offs_boolean_d, zun->offs_real_d};
}

block_instance::block_instance(int log_level, test_block_config config, int solver,
                               const zun_block_solver_kind_ops_t* ops) {
    registered_solver = solver;
    registered_ops = ops;
    fake_model_reset();
    fake_kind_reset();
    the_block = std::move(config);
    fake_model_config& m = fake_model();
    fake_model_sizes& s = m.sizes;
    // These sizes are fixed: the counts in the configuration change what the block decides, not
    // the layout of z.
    s = fake_model_sizes{};
    s.n_real_x = 1;
    s.n_real_dx = 1;
    s.n_real_w = 2;
    s.n_real_d = 1;
    s.n_integer_d = 1;
    s.n_boolean_d = 1;
    s.n_sw = 1;
    s.n_dae_blocks = 1;
    s.homotopy_block = -1;
    m.nominals = {1.0};
    m.string_offs.w = 0;
    m.string_nums.w = 1;
    m.string_offs.wp = 1;
    m.string_nums.wp = 1;
    m.n_strings = 2;
    m.add_blocks = [](zun_t* zun) {
        const test_block_config& c = the_block;
        return zun_new_block_residual_with_ops(
            &zun->dae_block_residuals[0], zun, registered_solver, test_block_F, nullptr, nullptr,
            nullptr, 2, 0, c.n_dr, c.n_nr, 0, 0, c.n_str, c.n_sw, 0, ZUN_CONTINUOUS_VARIABILITY, 0,
            "loop", registered_ops);
    };
    m.ode_derivatives = [](zun_t* zun) {
        const block_layout at = layout_of(zun);
        // The solve must come first because dx0 uses the new w0. On failure dx0 is still written,
        // and the solver's code is returned.
        const int r = zun_solve_block_residual(zun->dae_block_residuals[0]);
        (*zun->z)[at.dx0] = -(*zun->z)[at.w0];
        return r;
    };
    inst = new core_instance(log_level);
    at = layout_of(inst->zun);
}

block_instance::~block_instance() {
    delete inst;
    fake_model_reset();
}
