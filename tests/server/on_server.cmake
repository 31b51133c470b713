# kestrava_tests_on_server(TARGET FILTER): runs the tests of TARGET that the
# GoogleTest filter FILTER selects once more with their tables on the test
# server, as CTest entries named OnServer.<suite>.<test>. TARGET must link
# tables_on_server.cpp and server_test_support.cpp (see
# KESTRAVA_ON_SERVER_SOURCES); the fixture of tests/server starts the
# server before them.
set(KESTRAVA_TEST_SERVER_STATE ${PROJECT_BINARY_DIR}/tests/server/test-server)
set(KESTRAVA_TEST_SERVER_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/pg-server.sh)
set(KESTRAVA_ON_SERVER_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/server_test_support.cpp ${CMAKE_CURRENT_LIST_DIR}/tables_on_server.cpp)
# The environment of every test that reaches the test server: its service
# file, one connection string for every run wherever its socket lies.
set(KESTRAVA_TEST_SERVER_ENVIRONMENT
  "PGSERVICEFILE=${KESTRAVA_TEST_SERVER_STATE}/pg_service.conf;OSTRIN_TEST_SERVER=service=ostrin_test")

# Sets the server tests' properties on the tests listed in the variable
# list_variable once they are discovered (a list of variables does not pass
# through gtest_discover_tests' PROPERTIES), with extra_environment added.
function(kestrava_server_test_properties list_variable extra_environment)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${list_variable}_properties.cmake)
  set(environment "${KESTRAVA_TEST_SERVER_ENVIRONMENT}")
  if(extra_environment)
    string(APPEND environment ";${extra_environment}")
  endif()
  file(WRITE ${file} "set_tests_properties(\${${list_variable}} PROPERTIES FIXTURES_REQUIRED test_server "
    "TIMEOUT 120 ENVIRONMENT \"${environment}\")\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()

function(kestrava_tests_on_server target filter)
  gtest_discover_tests(${target} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60 TEST_PREFIX "OnServer."
    TEST_FILTER "${filter}" TEST_LIST ${target}_on_server)
  target_compile_definitions(${target} PRIVATE OSTRIN_TEST_SERVER_SCRIPT="${KESTRAVA_TEST_SERVER_SCRIPT}")
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  target_link_libraries(${target} PRIVATE PkgConfig::LIBPQ)
  add_dependencies(${target} ostrin_server)
  kestrava_server_test_properties(${target}_on_server "KESTRAVA_TEST_TABLES=server")
endfunction()
