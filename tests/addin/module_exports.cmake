# The module's dynamic symbol table holds the in-process server's entry points, unmangled and
# defined in its code: run with -DNM=<nm> -DMODULE=<QuireAdd.so>.
execute_process(COMMAND ${NM} -D --defined-only ${MODULE}
  OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${MODULE}")
endif()
foreach(name DllRegisterServer DllUnregisterServer DllGetClassObject DllCanUnloadNow DllGetVersionInfo)
  if(NOT symbols MATCHES "[0-9a-f]+ T ${name}\n")
    message(FATAL_ERROR "${MODULE} does not export ${name} as a function:\n${symbols}")
  endif()
endforeach()
# Nothing of the add-in's own code leaks out under a C++ name.
if(symbols MATCHES " T _ZN(5addin|9navigator|5pages)")
  message(FATAL_ERROR "${MODULE} exports add-in internals:\n${symbols}")
endif()
message(STATUS "exports of ${MODULE} are in order")
