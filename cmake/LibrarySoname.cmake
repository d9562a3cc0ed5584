# ovardx_library_soname(<var> <library file>): the SONAME the library file
# records, the name a program linked against it loads at run time.
function(ovardx_library_soname var library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump RESULT_VARIABLE result ERROR_QUIET)
  string(REGEX MATCH "SONAME +([^ \n]+)" found "${dump}")
  if(NOT result EQUAL 0 OR NOT found)
    message(FATAL_ERROR "Cannot read the SONAME of ${library} (with ${CMAKE_OBJDUMP} -p)")
  endif()
  set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
