/* DistrictHeating_blocks: the hydraulic block of the generated test model
 * DistrictHeating and its registration (Newton kind, continuous variability). The
 * block declares nominals (Hmax), the lower bound 0 of every head and its dependency
 * pattern: node i's balance depends on p_{i-1}, p_i and p_{i+1}. */
#include <cmath>

#include "DistrictHeating_model.h"
#include "test_block.h"

namespace {

struct block_tables {
    int iv[DH_N];
    double start[DH_N];
    test_block_desc_t desc;
    block_tables() : desc{DH_N, iv, start, DH_N, iv, 0, nullptr} {
        for (int i = 1; i <= DH_N; ++i) {
            iv[i - 1] = DH_P + i - 1;
            start[i - 1] = 100.0 * (1.0 - 0.5 * i / DH_N);
        }
    }
};

const block_tables& tables() {
    static const block_tables t;
    return t;
}

int heads_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    const test_block_desc_t* desc = &tables().desc;
    if (mode == ZUN_BLOCK_MIN_VALUES) {
        for (int i = 0; i < DH_N; ++i) x[i] = 0.0;
        return 0;
    }
    if (mode == ZUN_BLOCK_NOMINAL_VALUES) {
        for (int i = 0; i < DH_N; ++i) x[i] = _Hmax_0;
        return 0;
    }
    if (test_block_describe(zun, desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, desc, x);
        for (int i = 1; i <= DH_N; ++i) {
            const double up = i == 1 ? _H0_8 : x[i - 2];
            const double q_in = district_heating_flow(up - x[i - 1], district_heating_k(i));
            const double q_out =
                i == DH_N ? 0.0 : district_heating_flow(x[i - 1] - x[i], district_heating_k(i + 1));
            residual[i - 1] = q_in - q_out -
                              _scale_2 * district_heating_c(i) * std::sqrt(std::fmax(x[i - 1], 0.0));
        }
        return 0;
    }
    return -1;
}

/* Only the dependency pattern is declared; the values come from differences. */
int heads_J(zun_t* zun, zun_real_t* x, zun_real_t** jac, int mode) {
    (void)zun;
    (void)x;
    if (mode != ZUN_BLOCK_JACOBIAN_DEPENDENCY) return -1;
    for (int j = 0; j < DH_N; ++j) {
        if (j > 0) jac[j][j - 1] = 1.0;
        jac[j][j] = 1.0;
        if (j < DH_N - 1) jac[j][j + 1] = 1.0;
    }
    return 0;
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    return zun_dae_add_equation_block(zun, heads_F, nullptr, heads_J, nullptr, DH_N, DH_N, 0, 0, 0,
                                      0, 0, 0, 0, ZUN_CONTINUOUS_VARIABILITY,
                                      ZUN_CONTINUOUS_VARIABILITY, ZUN_KINSOL_SOLVER, 0, "heads",
                                      -1);
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    return 0;
}
