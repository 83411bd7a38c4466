# Every test runs through scripts/run-test: a private session bus, the offscreen platform,
# and private settings, data and cache folders. XVFB runs it under a real X server instead.
set(LUMORA_TEST_ARTIFACTS "${PROJECT_BINARY_DIR}/test-artifacts")
file(MAKE_DIRECTORY "${LUMORA_TEST_ARTIFACTS}")

function(lumora_add_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "SOURCES;LIBS;ARGS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} lumora_testsupport GTest::gtest GTest::gmock)
  set(runner "${PROJECT_SOURCE_DIR}/scripts/run-test")
  if(T_XVFB)
    set(mode --xvfb)
  else()
    set(mode --offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND ${runner} ${mode} $<TARGET_FILE:${name}> ${T_ARGS})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "LUMORA_TEST_ARTIFACTS=${LUMORA_TEST_ARTIFACTS};LUMORA_BIN_DIR=${PROJECT_BINARY_DIR}/bin;LUMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# A test whose body is a command (a shell script driving the built programs).
function(lumora_add_script_test name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT" "COMMAND" ${ARGN})
  if(T_XVFB)
    set(mode --xvfb)
  else()
    set(mode --offscreen)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/scripts/run-test" ${mode} ${T_COMMAND})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "LUMORA_TEST_ARTIFACTS=${LUMORA_TEST_ARTIFACTS};LUMORA_BIN_DIR=${PROJECT_BINARY_DIR}/bin;LUMORA_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
