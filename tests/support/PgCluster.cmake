# The throwaway PostgreSQL cluster (support/PgTestCluster.h), for the server
# tests and the benchmarks on the server; without the test framework.
add_library(qm_pg_cluster STATIC
  "${CMAKE_CURRENT_LIST_DIR}/PgTestCluster.cpp"
  "${CMAKE_CURRENT_LIST_DIR}/PgTestCluster.h")
qm_publish_headers(qm_pg_cluster PUBLIC DIRECTORY "${CMAKE_CURRENT_LIST_DIR}"
  BASE "${CMAKE_CURRENT_LIST_DIR}/.." HEADERS PgTestCluster.h)
target_link_libraries(qm_pg_cluster PUBLIC qm_cloud_postgres)
