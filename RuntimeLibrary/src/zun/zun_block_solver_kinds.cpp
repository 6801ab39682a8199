/* zun_block_solver_kinds: the solver kinds built into this runtime, by kind value.
 * A kind plugs in by defining its ops table (declared in zun_block_solver.h) in its
 * own module and putting the table's address on its line below, in place of
 * nullptr. A kind left at nullptr is refused when a block asks for it. */
#include "zun_block_solver.h"

namespace {

const zun_block_solver_kind_ops_t* const built_in_kinds[] = {
    /* ZUN_SIMPLE_NEWTON_SOLVER = 0: zun_simple_newton */
    &zun_simple_newton_solver_ops,

    /* ZUN_KINSOL_SOLVER = 1: zun_kinsol_solver */
    &zun_kinsol_solver_ops,

    /* ZUN_LINEAR_SOLVER = 2: zun_linear_solver */
    &zun_linear_solver_ops,

    /* ZUN_MINPACK_SOLVER = 3: zun_minpack_solver */
    &zun_minpack_solver_ops,

    /* ZUN_REALTIME_SOLVER = 4: zun_realtime_solver */
    &zun_realtime_solver_ops,
};

constexpr int n_kinds = static_cast<int>(sizeof(built_in_kinds) / sizeof(built_in_kinds[0]));
static_assert(n_kinds == ZUN_REALTIME_SOLVER + 1, "one line per solver kind");

}  // namespace

const zun_block_solver_kind_ops_t* zun_block_solver_kind_ops(int kind) {
    if (kind < 0 || kind >= n_kinds) return nullptr;
    return built_in_kinds[kind];
}
