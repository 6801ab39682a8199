# The solver kinds run on the test set through the block solver object of the tests.
target_link_libraries(bench_nonlinear_kinds PRIVATE zun_block_solver_test_set)
