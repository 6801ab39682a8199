# The FMI benchmark loads the built Norvalde unit through the test importer and
# compares it with the model's assignments in plain C.
target_link_libraries(bench_fmi PRIVATE zun_test_importer norvalde_plain)
add_dependencies(bench_fmi Norvalde Norvalde_fmu)
