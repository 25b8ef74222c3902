# Helpers that give every folder the same target shape.

# Where the relocatable bundle is assembled inside the build tree.
set(QM_BUNDLE_DIR "${CMAKE_BINARY_DIR}/bundle")
set(QM_BUNDLE_BIN_DIR "${QM_BUNDLE_DIR}/bin")
set(QM_BUNDLE_LIBEXEC_DIR "${QM_BUNDLE_DIR}/libexec/quillmere")
set(QM_BUNDLE_RESOURCES_DIR "${QM_BUNDLE_DIR}/share/quillmere/resources")

# Every library publishes its headers through an include root of its own,
# <build>/include/<target>, which holds links to the headers of its folder and
# to nothing else (not those of sub-folders, which are libraries of their
# own). A target therefore reaches the headers of exactly the libraries it
# links; an include of any other header fails to build.
set(QM_INCLUDE_ROOT "${CMAKE_BINARY_DIR}/include")

# qm_header_root(<target>) -> the target's include root.
function(qm_header_root target out)
  set(${out} "${QM_INCLUDE_ROOT}/${target}" PARENT_SCOPE)
endfunction()

# qm_publish_headers(<target> <PUBLIC|PRIVATE> [DIRECTORY <dir>] [BASE <dir>]
#                    [HEADERS <names...>])
# Links the headers of DIRECTORY (default: the current source folder), or
# only the named ones, into the target's include root, at their path from
# BASE (default: the source root), so "storage/SWDatabase.h" names
# storage/SWDatabase.h.
function(qm_publish_headers target scope)
  cmake_parse_arguments(ARG "" "DIRECTORY;BASE" "HEADERS" ${ARGN})
  if(NOT ARG_DIRECTORY)
    set(ARG_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  if(NOT ARG_BASE)
    set(ARG_BASE "${PROJECT_SOURCE_DIR}")
  endif()
  file(RELATIVE_PATH folder "${ARG_BASE}" "${ARG_DIRECTORY}")
  qm_header_root(${target} root)
  set(linked "${root}/${folder}")
  file(MAKE_DIRECTORY "${linked}")
  if(ARG_HEADERS)
    list(TRANSFORM ARG_HEADERS PREPEND "${ARG_DIRECTORY}/" OUTPUT_VARIABLE headers)
  else()
    file(GLOB headers CONFIGURE_DEPENDS "${ARG_DIRECTORY}/*.h")
  endif()
  set(names "")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    list(APPEND names "${name}")
    file(CREATE_LINK "${header}" "${linked}/${name}" SYMBOLIC)
  endforeach()
  # Links of headers that are gone; generated headers are files, not links.
  file(GLOB present LIST_DIRECTORIES false "${linked}/*.h")
  foreach(item IN LISTS present)
    get_filename_component(name "${item}" NAME)
    if(IS_SYMLINK "${item}" AND NOT name IN_LIST names)
      file(REMOVE "${item}")
    endif()
  endforeach()
  target_include_directories(${target} ${scope} "${root}")
endfunction()

# qm_add_library(<target> [SOURCES <files...>] DEPENDS <libs...>)
# One static library per source folder; every .cpp/.h of the folder belongs to
# it unless SOURCES names them. Its headers (those of SOURCES, when given) are
# published as above, so two libraries of one folder publish only their own.
function(qm_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    set(own_headers ${ARG_SOURCES})
    list(FILTER own_headers INCLUDE REGEX "\\.h$")
    qm_publish_headers(${target} PUBLIC HEADERS ${own_headers})
  else()
    file(GLOB sources CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
    add_library(${target} STATIC ${sources})
    qm_publish_headers(${target} PUBLIC)
  endif()
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
endfunction()

# qm_add_helper_executable(<target> SOURCES ... DEPENDS ...)
# A program of the bundle that lives in libexec/quillmere.
function(qm_add_helper_executable target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_DEPENDS})
  qm_publish_headers(${target} PRIVATE)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${QM_BUNDLE_LIBEXEC_DIR}")
  install(TARGETS ${target} RUNTIME DESTINATION libexec/quillmere)
endfunction()

# qm_add_test_suite(<name> [POSTGRES] DEPENDS <libs...> [RUNNER <command...>]
#                   [BATCH_SIZE <n>])
# One GoogleTest executable per test folder, built from every *Test.cpp in it;
# its tests reach CTest in batches (TestBatches.cmake).
# POSTGRES: its processes share one throwaway PostgreSQL cluster.
# A runner (an X server's, as tests/support/run-on-own-display) starts the
# executable, for discovery and for each batch.
# BATCH_SIZE: tests per batch when not QM_TEST_BATCH_SIZE (TestBatches.cmake).
function(qm_add_test_suite name)
  qm_add_test_executable(${name} MAIN qm_test_main ${ARGN})
endfunction()

# qm_add_qt_test_suite(<name> DEPENDS <libs...>)
# The same for interface code: the Qt test main (offscreen, the application,
# the main queue on its event loop, appearance and language from the variables).
function(qm_add_qt_test_suite name)
  qm_add_test_executable(${name} MAIN qm_qt_test_main ${ARGN})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()

function(qm_add_test_executable name)
  cmake_parse_arguments(ARG "POSTGRES" "MAIN;BATCH_SIZE" "DEPENDS;RUNNER" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  add_executable(${name} ${sources})
  # In a unity build GCC takes a batch's files for headers and warns of the
  # fixtures they keep in anonymous namespaces.
  target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  # The tests' own code leaves out the sanitizer's null and alignment checks,
  # a quarter of its compile time under the dev preset; the code under test
  # keeps them, and AddressSanitizer still stops a test at any null access.
  target_compile_options(${name} PRIVATE -fno-sanitize=null,alignment)
  target_link_libraries(${name} PRIVATE ${ARG_MAIN} qm_test_support ${ARG_DEPENDS} GTest::gmock)
  if(ARG_RUNNER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_RUNNER}")
  endif()
  set(fixture_property "")
  if(ARG_POSTGRES)
    qm_add_pg_cluster_fixture(${name})
    set(fixture_property FIXTURES_REQUIRED "${name}.postgres")
  endif()
  set(batch_size "")
  if(ARG_BATCH_SIZE)
    set(batch_size BATCH_SIZE ${ARG_BATCH_SIZE})
  endif()
  qm_add_test_batches(${name} ${batch_size}
    # One value per property: a list value would be split when the tests are listed.
    PROPERTIES ENVIRONMENT "QUILLMERE_RESOURCES=${QM_BUNDLE_RESOURCES_DIR}"
      ENVIRONMENT_MODIFICATION "QUILLMERE_LIBEXEC=set:${QM_BUNDLE_LIBEXEC_DIR}"
      ${fixture_property})
endfunction()

# qm_add_pg_cluster_fixture(<test executable>)
# One PostgreSQL cluster for all processes of the test program: started
# before its first test, stopped after its last, failures included. The
# program finds it through "<program>.pg-cluster" (support/PgTestCluster.h).
function(qm_add_pg_cluster_fixture name)
  target_link_libraries(${name} PRIVATE qm_pg_test_support)
  add_dependencies(${name} qm-pg-test-cluster)
  set(description "$<TARGET_FILE:${name}>.pg-cluster")
  add_test(NAME ${name}.postgres.start
    COMMAND qm-pg-test-cluster start "${description}")
  add_test(NAME ${name}.postgres.stop
    COMMAND qm-pg-test-cluster stop "${description}")
  set_tests_properties(${name}.postgres.start PROPERTIES FIXTURES_SETUP "${name}.postgres")
  set_tests_properties(${name}.postgres.stop PROPERTIES FIXTURES_CLEANUP "${name}.postgres")
endfunction()

# qm_add_benchmark(<name> SOURCES ... DEPENDS ...)
function(qm_add_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS} benchmark::benchmark_main)
endfunction()

# qm_add_fuzzer(<name> SOURCES ... DEPENDS ...)
# A libFuzzer target; registered as a short CTest run so CI exercises it, and
# built by the qm_fuzzers target.
function(qm_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  add_dependencies(qm_fuzzers ${name})
  target_link_libraries(${name} PRIVATE ${ARG_DEPENDS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_test(NAME fuzz.${name} COMMAND ${name} -max_total_time=5 -rss_limit_mb=2048)
endfunction()
