# The pipe-network block through the block harness, and cminpack's hybrj directly.
target_link_libraries(bench_pipe_network PRIVATE zun_block_harness cminpack
  "$<LINK_LIBRARY:WHOLE_ARCHIVE,zun_fake_model>")
