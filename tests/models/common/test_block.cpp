/* test_block: the description modes of the test models' block functions. */
#include "test_block.h"

#include "test_model.h"

// Puts the solver's iterate into z, where the block's equations read it through their named
// macros. x must hold at least desc->n values, in the order of iv_index.
void test_block_store(zun_t* zun, const test_block_desc_t* desc, const zun_real_t* x) {
    for (int i = 0; i < desc->n; ++i) _z(desc->iv_index[i]) = x[i];
}

// x is the output array for the queries and the input only for ZUN_BLOCK_STORE_IVS. Its required
// length depends on the mode: n, n_sr or n_sw entries.
int test_block_describe(zun_t* zun, const test_block_desc_t* desc, zun_real_t* x,
                        zun_real_t* residual, int mode) {
    (void)residual;
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            for (int i = 0; i < desc->n; ++i) x[i] = _z(desc->iv_index[i]);
            return 1;
        case ZUN_BLOCK_STORE_IVS:
            test_block_store(zun, desc, x);
            return 1;
        case ZUN_BLOCK_IV_VREFS:
            // References are returned through the same real array, so the integer positions are
            // converted to zun_real_t.
            for (int i = 0; i < desc->n; ++i) x[i] = desc->iv_index[i];
            return 1;
        case ZUN_BLOCK_SR_VREFS:
            for (int i = 0; i < desc->n_sr; ++i) x[i] = desc->sr_index[i];
            return 1;
        case ZUN_BLOCK_SWITCH_INDICES:
        // Both switch queries get the same list, sw_index.
        case ZUN_BLOCK_DIRECT_SWITCH_INDICES:
            for (int i = 0; i < desc->n_sw; ++i) x[i] = desc->sw_index[i];
            return 1;
        case ZUN_BLOCK_START_VALUES:
            for (int i = 0; i < desc->n; ++i) x[i] = desc->start[i];
            return 1;
        case ZUN_BLOCK_START_SET_FLAGS:
            // Marks the start value of each iteration variable as explicitly set.
            for (int i = 0; i < desc->n; ++i) x[i] = 1.0;
            return 1;
        case ZUN_BLOCK_MIN_VALUES:
        case ZUN_BLOCK_MAX_VALUES:
        case ZUN_BLOCK_NOMINAL_VALUES:
        case ZUN_BLOCK_RESIDUAL_NOMINALS:
        case ZUN_BLOCK_HEURISTIC_NOMINALS:
        case ZUN_BLOCK_NR_VREFS:
        case ZUN_BLOCK_STR_VREFS:
        case ZUN_BLOCK_DIRECT_NR_VREFS:
        case ZUN_BLOCK_DR_VREFS:
        case ZUN_BLOCK_DR_NOMINALS:
            return 1;
        default:
            // The caller goes on to its own mode tests after a 0 and returns -1 if none of them
            // matches.
            return 0;
    }
}
