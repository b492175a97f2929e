# veltra_family(NAME DIR [DEPS targets...] [TEST_DEPS targets...])
#
# One static library from the sources of DIR (every *.cpp that is not a
# *_test.cpp) and, when DIR holds tests and the tests are built
# (VELTRA_BUILD_TESTS), one GoogleTest executable NAME_tests from its
# *_test.cpp files, registered with CTest. New files are picked up without
# editing any CMakeLists.txt.
#
# The ThreadSanitizer tree (VELTRA_TSAN) builds only the test files of the
# thread pool and of the operations that run on it: those that include
# ops/parallel.h or ops/test_threads.h.
function(veltra_family name dir)
  cmake_parse_arguments(F "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  if(VELTRA_TSAN)
    set(threaded "")
    foreach(t IN LISTS tests)
      file(STRINGS ${t} hit REGEX "#include \"ops/(parallel|test_threads)\\.h\"" LIMIT_COUNT 1)
      if(hit)
        list(APPEND threaded ${t})
      endif()
    endforeach()
    set(tests ${threaded})
  endif()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${F_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${F_DEPS})
  endif()
  if(tests AND VELTRA_BUILD_TESTS)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} ${F_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name}_tests PRIVATE VELTRA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  endif()
endfunction()

# veltra_peer_test(NAME SCRIPT [DRIVER target] [ARGS args...])
#
# A peer test: SCRIPT (a Python file beside the code it checks, run by the
# system interpreter, never a virtual environment's) gets --veltra (the built
# program), --source and, with DRIVER, --driver (a test-only executable).
# The script exits 77 when a module it needs is missing: ctest shows it as
# skipped. scripts/peer/veltra_peer.py holds the shared helpers. Registered
# only when the tests are built.
execute_process(COMMAND sh -c "command -pv python3" OUTPUT_VARIABLE VELTRA_SYSTEM_PYTHON
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE python_missing)
function(veltra_peer_test name script)
  cmake_parse_arguments(P "" "DRIVER" "ARGS" ${ARGN})
  if(NOT VELTRA_BUILD_TESTS OR VELTRA_TSAN)
    return()
  endif()
  if(NOT VELTRA_SYSTEM_PYTHON)
    message(STATUS "No system python3: peer test ${name} not registered")
    return()
  endif()
  set(args --veltra $<TARGET_FILE:veltra> --source ${PROJECT_SOURCE_DIR})
  if(P_DRIVER)
    list(APPEND args --driver $<TARGET_FILE:${P_DRIVER}>)
  endif()
  add_test(NAME ${name} COMMAND ${VELTRA_SYSTEM_PYTHON} ${script} ${args} ${P_ARGS})
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77
    ENVIRONMENT "PYTHONPATH=${PROJECT_SOURCE_DIR}/scripts/peer;PYTHONDONTWRITEBYTECODE=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
endfunction()
