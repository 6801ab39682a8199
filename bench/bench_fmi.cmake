# The FMI benchmark loads the built Norvalde unit through the test importer and
# compares it with the model's assignments written directly in C++.
target_link_libraries(bench_fmi PRIVATE zun_test_importer)
target_include_directories(bench_fmi PRIVATE ${PROJECT_SOURCE_DIR}/tests/fmi2)
add_dependencies(bench_fmi Norvalde Norvalde_fmu)
