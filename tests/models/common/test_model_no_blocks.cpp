/* test_model_no_blocks: the block registration of the generated test models that
 * have no equation blocks. */
#include "test_model.h"

int model_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
