# The model benchmark builds a runtime instance of the test model LinearNetwork.
target_link_libraries(bench_block_model PRIVATE zun_test_instance linearnetwork_model)
