# GoogleTest executables registered with CTest in batches: the tests of one
# suite run in one process, QM_TEST_BATCH_SIZE at a time, in the order the
# executable lists them. Starting a process (the sanitizers, Qt, a display
# server, a temporary home) costs about as much as a test, so one process per
# test spent half the run on start-ups.
#
# A batch of a suite of at most QM_TEST_BATCH_SIZE tests is named after the
# suite ("SWDatabaseTest"); the batches of a larger suite are numbered
# ("ImportTest.1", "ImportTest.2"). Disabled tests (the bodies of child
# processes) are not registered. A batch fails when any of its tests fails,
# and is skipped only when all of its tests were (the test mains exit with
# QM_TEST_SKIPPED_EXIT_CODE then).
#
# As with gtest_discover_tests(DISCOVERY_MODE PRE_TEST), the tests are listed
# when CTest runs, once after each build of the executable or change of its
# registration.

set(QM_TEST_BATCH_SIZE 8 CACHE STRING "Tests of one GoogleTest suite that run in one process")
set(QM_TEST_SKIPPED_EXIT_CODE 77)
set(QM_TEST_BATCHES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/TestBatchesWrite.cmake")

# qm_add_test_batches(<target> [BATCH_SIZE <n>] [PROPERTIES <name> <value>...])
# BATCH_SIZE, for an executable whose every test drives programs of its own
# for many seconds, replaces QM_TEST_BATCH_SIZE: smaller batches run side by
# side and each stays well inside the time-out on a loaded machine.
# PROPERTIES are set on every batch, one value per property.
function(qm_add_test_batches target)
  cmake_parse_arguments(ARG "" "BATCH_SIZE" "PROPERTIES" ${ARGN})
  set(batch_size ${QM_TEST_BATCH_SIZE})
  if(ARG_BATCH_SIZE)
    set(batch_size ${ARG_BATCH_SIZE})
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(batches_file "${base}_batches.cmake")
  get_property(runner TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)

  # Every argument in brackets, so that values with spaces or semicolons
  # reach the script whole.
  set(properties "")
  foreach(item IN ITEMS WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}"
      SKIP_RETURN_CODE ${QM_TEST_SKIPPED_EXIT_CODE} ${ARG_PROPERTIES})
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  set(runner_arguments "")
  foreach(item IN LISTS runner)
    string(APPEND runner_arguments " [==[${item}]==]")
  endforeach()

  # An executable not built (a build of some targets only) stands as one
  # failing test, as with gtest_discover_tests.
  file(GENERATE OUTPUT "${base}_batches_include.cmake" CONTENT
"if(NOT EXISTS [==[$<TARGET_FILE:${target}>]==])
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
  return()
endif()
if(NOT EXISTS [==[${batches_file}]==] OR
   NOT [==[${batches_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${target}>]==] OR
   NOT [==[${batches_file}]==] IS_NEWER_THAN \${CMAKE_CURRENT_LIST_FILE})
  include([==[${QM_TEST_BATCHES_SCRIPT}]==])
  qm_write_test_batches(
    TEST_EXECUTABLE [==[$<TARGET_FILE:${target}>]==]
    TEST_RUNNER${runner_arguments}
    TEST_WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]
    TEST_BATCH_SIZE ${batch_size}
    TEST_FILE [==[${batches_file}]==]
    TEST_PROPERTIES${properties})
endif()
include([==[${batches_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_batches_include.cmake")
endfunction()
