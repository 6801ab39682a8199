# The block benchmark drives the runtime directly on the PumpNetwork test model and
# runs cminpack's hybrj on the same block.
target_link_libraries(bench_pump_network PRIVATE pumpnetwork_model cminpack)
