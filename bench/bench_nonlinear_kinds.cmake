# The solver kinds run on the test set through the block solver object of the tests.
target_link_libraries(bench_nonlinear_kinds PRIVATE zun_block_harness
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,zun_fake_model>")
