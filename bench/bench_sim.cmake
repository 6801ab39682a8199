# The simulator benchmark runs fmi2sim's own loop (its sources, compiled in) on the
# unpacked Norvalde unit of the build tree, and CVODE directly on the plain C equations.
set(fmi2sim_src ${PROJECT_SOURCE_DIR}/tools/fmi2sim)
target_sources(bench_sim PRIVATE
  ${fmi2sim_src}/sim_loop.cpp ${fmi2sim_src}/sim_integrator.cpp ${fmi2sim_src}/sim_setup.cpp
  ${fmi2sim_src}/model_description.cpp ${fmi2sim_src}/fmu_unit.cpp
  ${fmi2sim_src}/sim_logger.cpp ${fmi2sim_src}/csv_writer.cpp ${fmi2sim_src}/progress.cpp)
find_package(LibXml2 REQUIRED)
find_path(BENCH_SUNDIALS_INCLUDE_DIR cvode/cvode.h REQUIRED)
foreach(lib sundials_cvode sundials_nvecserial sundials_sunlinsoldense sundials_sunmatrixdense)
  find_library(BENCH_${lib} ${lib} REQUIRED)
  target_link_libraries(bench_sim PRIVATE ${BENCH_${lib}})
endforeach()
target_include_directories(bench_sim PRIVATE ${fmi2sim_src} ${BENCH_SUNDIALS_INCLUDE_DIR})
target_link_libraries(bench_sim PRIVATE norvalde_plain LibXml2::LibXml2)
target_compile_definitions(bench_sim PRIVATE ZUN_FMU_DIR="${CMAKE_BINARY_DIR}/fmus")
add_dependencies(bench_sim Norvalde Norvalde_fmu)
