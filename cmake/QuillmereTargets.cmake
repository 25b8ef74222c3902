# Helpers that give every folder the same target shape.

# Where the relocatable bundle is assembled inside the build tree.
set(QM_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(QM_BUNDLE_BIN_DIR "${QM_BUNDLE_DIR}/bin")
set(QM_BUNDLE_LIBEXEC_DIR "${QM_BUNDLE_DIR}/libexec/quillmere")
set(QM_BUNDLE_RESOURCES_DIR "${QM_BUNDLE_DIR}/share/quillmere/resources")

# qm_add_library(<target> [SOURCES <files...>] DEPENDS <libs...>)
# One static library per source folder; every .cpp/.h of the folder belongs to
# it unless SOURCES names them.
function(qm_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SOURCES)
    set(sources ${ARG_SOURCES})
  else()
    file(GLOB sources CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/generated")
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# qm_add_helper_executable(<target> SOURCES ... DEPENDS ...)
# A program of the bundle that lives in libexec/quillmere.
function(qm_add_helper_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${QM_BUNDLE_LIBEXEC_DIR}")
  install(TARGETS ${target} RUNTIME DESTINATION libexec/quillmere)
endfunction()

# qm_add_test_suite(<name> DEPENDS <libs...> [RESOURCE_LOCK <lock>] [RUNNER <command...>])
# One GoogleTest executable per test folder, built from every *Test.cpp in it.
# Tests of suites that name the same lock never run at the same time; a
# runner (xvfb-run -a) starts the executable, for discovery and for each test.
function(qm_add_test_suite name)
  qm_add_test_executable(${name} MAIN qm_test_main ${ARGN})
endfunction()

# qm_add_qt_test_suite(<name> DEPENDS <libs...>)
# The same for interface code: the Qt test main (offscreen, the application,
# the main queue on its event loop, appearance and language from the variables).
function(qm_add_qt_test_suite name)
  qm_add_test_executable(${name} MAIN qm_qt_test_support ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

function(qm_add_test_executable name)
  cmake_parse_arguments(ARG "" "MAIN;RESOURCE_LOCK" "DEPENDS;RUNNER" ${ARGN})
  set(lock_property "")
  if(ARG_RESOURCE_LOCK)
    set(lock_property RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_MAIN} qm_test_support ${ARG_DEPENDS} GTest::gmock)
  if(ARG_RUNNER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUNNER}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # One value per property: a list value would be split when the tests are discovered.
    PROPERTIES ENVIRONMENT "QUILLMERE_RESOURCES=${QM_BUNDLE_RESOURCES_DIR}"
      ENVIRONMENT_MODIFICATION "QUILLMERE_LIBEXEC=set:${QM_BUNDLE_LIBEXEC_DIR}"
      ${lock_property})
endfunction()

# qm_add_benchmark(<name> SOURCES ... DEPENDS ...)
function(qm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark_main)
endfunction()

# qm_add_fuzzer(<name> SOURCES ... DEPENDS ...)
# A libFuzzer target; registered as a short CTest run so CI exercises it.
function(qm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.${name} COMMAND ${name} -max_total_time=5 -rss_limit_mb=2048)
endfunction()
