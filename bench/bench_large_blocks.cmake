# The district-heating loop through the block solver object of the tests, and
# cminpack's hybrd (linked by the runtime) called directly on the same equations.
target_link_libraries(bench_large_blocks PRIVATE zun_block_solver_test_set district_heating
  nonlinear_test_set)
