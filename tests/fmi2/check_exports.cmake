# Checks the dynamic symbol table of a unit: exactly the 35 FMI 2.0 Model Exchange
# functions are defined, nothing else. Run as: cmake -DNM=nm -DLIB=<unit.so> -P this
set(expected
  fmi2CompletedIntegratorStep fmi2DeSerializeFMUstate fmi2EnterContinuousTimeMode
  fmi2EnterEventMode fmi2EnterInitializationMode fmi2ExitInitializationMode
  fmi2FreeFMUstate fmi2FreeInstance fmi2GetBoolean fmi2GetContinuousStates
  fmi2GetDerivatives fmi2GetDirectionalDerivative fmi2GetEventIndicators
  fmi2GetFMUstate fmi2GetInteger fmi2GetNominalsOfContinuousStates fmi2GetReal
  fmi2GetString fmi2GetTypesPlatform fmi2GetVersion fmi2Instantiate
  fmi2NewDiscreteStates fmi2Reset fmi2SerializeFMUstate fmi2SerializedFMUstateSize
  fmi2SetBoolean fmi2SetContinuousStates fmi2SetDebugLogging fmi2SetFMUstate
  fmi2SetInteger fmi2SetReal fmi2SetString fmi2SetTime fmi2SetupExperiment
  fmi2Terminate)
list(SORT expected)
execute_process(COMMAND ${NM} -D --defined-only ${LIB}
  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" rows "${out}")
set(found "")
foreach(row ${rows})
  # "<address> <type> <name>[@@version]"
  if(row MATCHES "^[0-9a-fA-F]* +[A-Za-z] +([^ @]+)")
    list(APPEND found ${CMAKE_MATCH_1})
  endif()
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  set(extra ${found})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  if(found)
    list(REMOVE_ITEM missing ${found})
  endif()
  message(FATAL_ERROR "dynamic symbols of ${LIB} differ\n  extra: ${extra}\n  missing: ${missing}")
endif()
list(LENGTH found n)
message(STATUS "${LIB}: exactly the ${n} fmi2 functions are exported")
