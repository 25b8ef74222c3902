# Lists a GoogleTest executable's tests and writes the CTest file of its
# batches (see TestBatches.cmake). Included by CTest before the tests run.

# Appends "<command>(<arguments in brackets>)" to the variable named by out.
function(qm_append_test_command out command)
  set(line "${command}(")
  foreach(argument IN LISTS ARGN)
    string(APPEND line " [==[${argument}]==]")
  endforeach()
  set(${out} "${${out}}${line})\n" PARENT_SCOPE)
endfunction()

function(qm_write_test_batches)
  # Keywords that no test property is named after: the properties follow them.
  cmake_parse_arguments(ARG "" "TEST_EXECUTABLE;TEST_WORKING_DIRECTORY;TEST_BATCH_SIZE;TEST_FILE"
    "TEST_RUNNER;TEST_PROPERTIES" ${ARGN})
  execute_process(
    COMMAND ${ARG_TEST_RUNNER} "${ARG_TEST_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_TEST_WORKING_DIRECTORY}"
    TIMEOUT 60
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${ARG_TEST_EXECUTABLE} failed (${result}):\n${listing}${errors}")
  endif()

  # Suites as "<suite>.", tests as "  <test>", either with a "# ..." note of
  # its type or value parameter.
  string(REPLACE ";" "" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([A-Za-z0-9_/]+)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
      set(tests_of_${suite} "")
    elseif(line MATCHES "^  ([A-Za-z0-9_/]+)( +#.*)?$" AND suite)
      set(test "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "^DISABLED_")
        list(APPEND tests_of_${suite} "${suite}.${test}")
      endif()
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    set(tests ${tests_of_${suite}})
    list(LENGTH tests count)
    if(count EQUAL 0)
      continue()
    endif()
    math(EXPR batches "(${count} + ${ARG_TEST_BATCH_SIZE} - 1) / ${ARG_TEST_BATCH_SIZE}")
    foreach(batch RANGE 1 ${batches})
      math(EXPR first "(${batch} - 1) * ${ARG_TEST_BATCH_SIZE}")
      list(SUBLIST tests ${first} ${ARG_TEST_BATCH_SIZE} members)
      list(JOIN members ":" filter)
      set(name "${suite}")
      if(batches GREATER 1)
        set(name "${suite}.${batch}")
      endif()
      qm_append_test_command(script add_test "${name}" ${ARG_TEST_RUNNER} "${ARG_TEST_EXECUTABLE}"
        "--gtest_filter=${filter}")
      qm_append_test_command(script set_tests_properties "${name}" PROPERTIES ${ARG_TEST_PROPERTIES})
    endforeach()
  endforeach()
  file(WRITE "${ARG_TEST_FILE}" "${script}")
endfunction()
