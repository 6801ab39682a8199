/* block_solver_fixture: a block solver of the scripted fake kind on a test problem,
 * with the default options (label "blk") and a captured log; deleted after each
 * test. */
#ifndef BLOCK_SOLVER_FIXTURE_H
#define BLOCK_SOLVER_FIXTURE_H

#include <gtest/gtest.h>

#include "block_log_capture.h"
#include "fake_kind.h"
#include "test_problem.h"

class BlockSolverFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_kind_reset();
        zun_block_solver_init_default_options(&options);
        options.label = label;
    }
    void TearDown() override { zun_delete_block_solver(&bs); }

    /* 0, or the creation's refusal. */
    int create(test_problem& p, zun_block_solver_callbacks_t cb,
               const zun_block_solver_kind_ops_t* ops = &fake_scripted_ops) {
        return zun_new_block_solver_with_ops(&bs, &capture.cb, capture.log, cb, p.n, &options, &p,
                                             ops);
    }

    char label[4] = "blk";
    zun_block_solver_options_t options{};
    block_log_capture capture{3};
    zun_block_solver_t* bs = nullptr;
};

#endif
