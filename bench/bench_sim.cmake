# The simulator benchmark runs fmi2sim's own loop (its sources but main.cpp, compiled
# in) on the unpacked Norvalde unit of the build tree, and CVODE directly on the plain
# C equations.
set(fmi2sim_src ${PROJECT_SOURCE_DIR}/tools/fmi2sim)
file(GLOB fmi2sim_sources CONFIGURE_DEPENDS ${fmi2sim_src}/*.cpp)
list(REMOVE_ITEM fmi2sim_sources ${fmi2sim_src}/main.cpp)
target_sources(bench_sim PRIVATE ${fmi2sim_sources})
find_package(LibXml2 REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(BENCH_LIBZIP REQUIRED IMPORTED_TARGET libzip)
find_path(BENCH_SUNDIALS_INCLUDE_DIR cvode/cvode.h REQUIRED)
foreach(lib sundials_cvode sundials_nvecserial sundials_sunlinsoldense sundials_sunmatrixdense)
  find_library(BENCH_${lib} ${lib} REQUIRED)
  target_link_libraries(bench_sim PRIVATE ${BENCH_${lib}})
endforeach()
target_include_directories(bench_sim PRIVATE ${fmi2sim_src} ${BENCH_SUNDIALS_INCLUDE_DIR})
target_link_libraries(bench_sim PRIVATE norvalde_plain LibXml2::LibXml2 PkgConfig::BENCH_LIBZIP)
target_compile_definitions(bench_sim PRIVATE ZUN_FMU_DIR="${CMAKE_BINARY_DIR}/fmus")
add_dependencies(bench_sim Norvalde Norvalde_fmu)
