/* zun_dynamic_state: release of the dynamic state sets and the no-op selection steps
 * for models without dynamic state sets. */
#include "zun_dynamic_state.h"

#include <cstdlib>

void zun_dynamic_state_copy_to_ds_values(zun_t* zun) { (void)zun; }

int zun_dynamic_state_update(zun_t* zun) {
    (void)zun;
    return 0;
}

int zun_dynamic_state_verify_choice(zun_t* zun) {
    (void)zun;
    return 0;
}

void zun_dynamic_state_delete_set(zun_t* zun, int i) {
    (void)zun;
    (void)i;
}

void zun_dynamic_state_delete(zun_t* zun) {
    if (zun->dynamic_state_sets) {
        for (int i = 0; i < zun->n_dynamic_state_sets; ++i) zun_dynamic_state_delete_set(zun, i);
    }
    free(zun->dynamic_state_sets);
    zun->dynamic_state_sets = nullptr;
}
