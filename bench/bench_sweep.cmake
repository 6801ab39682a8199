# The study benchmark runs the built fmi2sim on the built Norvalde unit.
add_dependencies(bench_sweep fmi2sim Norvalde_fmu)
target_compile_definitions(bench_sweep PRIVATE
  FMI2SIM_EXE="$<TARGET_FILE:fmi2sim>"
  NORVALDE_FMU="${CMAKE_BINARY_DIR}/Norvalde.fmu")
