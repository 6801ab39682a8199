/* test_block: the description modes of a generated block function, shared by the test
 * models with equation blocks. A block is described by the positions of its iteration
 * variables, their start values, the other reals it solves and the switches it
 * decides; the block's own code handles only residuals, discrete updates and the
 * coefficient matrix. */
#ifndef TEST_BLOCK_H
#define TEST_BLOCK_H

#include "zun_block_residual.h"

typedef struct test_block_desc_t {
    int n;               /* iteration variables */
    const int* iv_index; /* their positions in z (also their Real references) */
    const double* start; /* their start values */
    int n_sr;            /* reals the block solves (iteration variables included) */
    const int* sr_index; /* their positions in z */
    int n_sw;            /* switches the block decides */
    const int* sw_index; /* their positions in z */
} test_block_desc_t;

/* Handles every mode except ZUN_BLOCK_RESIDUALS, ZUN_BLOCK_UPDATE_DISCRETE and
 * ZUN_BLOCK_LINEAR_MATRIX: returns 1 when the mode was handled, 0 when it is the
 * block's own. Nothing is declared about bounds and nominals, so those modes leave
 * the prefilled arrays as they are. */
int test_block_describe(zun_t* zun, const test_block_desc_t* desc, zun_real_t* x,
                        zun_real_t* residual, int mode);

/* Writes x into the iteration variables of the block. */
void test_block_store(zun_t* zun, const test_block_desc_t* desc, const zun_real_t* x);

#endif
