# The instance of the generated test model DistrictHeating800, driven directly.
target_link_libraries(bench_large_block_instance PRIVATE districtheating800_model)
