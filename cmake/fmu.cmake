# add_fmu(NAME MODEL_DESCRIPTION file SOURCES src...)
# Builds NAME.so (no lib prefix) into fmus/NAME/binaries/linux64/ on the runtime
# library, exporting only the fmi2 functions, and zips the unit into NAME.fmu:
# modelDescription.xml, binaries/linux64/NAME.so and resources/.
function(add_fmu NAME)
  cmake_parse_arguments(F "" "MODEL_DESCRIPTION;RESOURCES" "SOURCES" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/fmus/${NAME})
  add_library(${NAME} SHARED ${F_SOURCES})
  set_target_properties(${NAME} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${root}/binaries/linux64)
  target_link_libraries(${NAME} PRIVATE zun_runtime)
  if(ZUN_USE_IPO)
    set_property(TARGET ${NAME} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
  target_link_options(${NAME} PRIVATE
    -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/fmi2_exports.map
    -Wl,--no-undefined)
  set(fmu ${CMAKE_BINARY_DIR}/${NAME}.fmu)
  set(copy_resources "")
  set(resource_files "")
  if(F_RESOURCES)
    set(copy_resources COMMAND ${CMAKE_COMMAND} -E copy_directory ${F_RESOURCES} ${root}/resources)
    file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${F_RESOURCES}/*)
  endif()
  add_custom_command(OUTPUT ${fmu}
    COMMAND ${CMAKE_COMMAND} -E copy ${F_MODEL_DESCRIPTION} ${root}/modelDescription.xml
    COMMAND ${CMAKE_COMMAND} -E make_directory ${root}/resources
    ${copy_resources}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${fmu}
    COMMAND ${CMAKE_COMMAND} -E chdir ${root}
            ${CMAKE_COMMAND} -E tar cf ${fmu} --format=zip modelDescription.xml binaries resources
    DEPENDS ${NAME} ${F_MODEL_DESCRIPTION} ${resource_files}
    COMMENT "Packaging ${NAME}.fmu")
  add_custom_target(${NAME}_fmu ALL DEPENDS ${fmu})
  set_property(GLOBAL APPEND PROPERTY ZUN_FMUS ${NAME})
endfunction()
