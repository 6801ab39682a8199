# The conformance table needs the test set, cminpack and the block harness.
target_link_libraries(bench_nonlinear_conformance PRIVATE zun_block_harness nonlinear_test_set
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,zun_fake_model>")
