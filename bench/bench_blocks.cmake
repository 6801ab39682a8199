# The block benchmark builds its block solvers on a test runtime instance.
target_link_libraries(bench_blocks PRIVATE zun_test_instance zun_fake_model)
