# The district-heating loop and the banded test-set problems through the block solver
# object of the tests, and cminpack's hybrd (linked by the runtime) called directly.
target_link_libraries(bench_large_blocks PRIVATE zun_block_harness district_heating
  nonlinear_test_set "$<LINK_LIBRARY:WHOLE_ARCHIVE,zun_fake_model>")
