/* block_instance: a runtime instance of the fake model with one equation block
 * registered from zun_new as generated code registers it, solved by the fake Newton
 * kind. The block's generated function is test_block_F: two iteration variables
 * (the algebraics w0, w1), the residuals 2*w0 + w1 - x0 and w0 - w1 + 0.1*sw, one
 * switch sw, one Integer, one Boolean, one discrete Real and one String decided by
 * the block. Tests replace its discrete update or make it fail. */
#ifndef BLOCK_INSTANCE_H
#define BLOCK_INSTANCE_H

#include <functional>
#include <string>
#include <vector>

#include "../zun_core/core_instance.h"
#include "fake_kind.h"
#include "zun_block_residual.h"

struct test_block_config {
    /* Mode 18: the update of the discrete variables; default: sw := (w0 > 0.3). */
    std::function<void(zun_t*)> update;
    /* Residual evaluations (mode 2): runs before the equations; a non-zero result
     * fails the evaluation. */
    std::function<int(zun_t*)> before_residual;
    int residual_evaluations = 0;
    /* Added to the first residual of the evaluation that before_residual ran for. */
    double residual_offset = 0.0;
    /* What the block decides: switches, non-reals (the Integer, then the Boolean),
     * discrete reals, strings. */
    int n_sw = 1, n_nr = 2, n_dr = 1, n_str = 1;
    std::vector<double> start = {0.5, 0.5};
    /* The discrete Real's declared nominal (mode ZUN_BLOCK_DR_NOMINALS); 0: none. */
    double dr_nominal = 0.0;
};

test_block_config& test_block();

/* Positions in z of the fake model laid out by block_instance. */
struct block_layout {
    int w0, w1, x0, dx0, sw, i0, b0, d0;
};
block_layout layout_of(zun_t* zun);

struct block_instance {
    /* solver is the kind value registered (its Jacobian evaluator); ops the kind. */
    explicit block_instance(int log_level = 3, test_block_config config = test_block_config{},
                            int solver = ZUN_KINSOL_SOLVER,
                            const zun_block_solver_kind_ops_t* ops = &fake_newton_ops);
    ~block_instance();
    block_instance(const block_instance&) = delete;
    block_instance& operator=(const block_instance&) = delete;

    zun_block_residual_t* block() const { return inst->zun->dae_block_residuals[0]; }
    zun_t* zun() const { return inst->zun; }
    zun_real_t& z(int i) const { return (*inst->zun->z)[i]; }
    std::vector<std::string> texts() const { return inst->texts(); }

    core_instance* inst = nullptr;
    block_layout at{};
};

#endif
