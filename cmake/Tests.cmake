# The Python tests run by the interpreter the modules were built for, with
# the built modules first on its path and then the source root (the package
# quorvex_tools and the tests' package tests).

set(QV_TEST_ENV
  "PYTHONPATH=${QV_MODULE_DIR}:${CMAKE_SOURCE_DIR}"
  "QV_MODULE_DIR=${QV_MODULE_DIR}"
  "QV_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "QV_PYTHON=${Python_EXECUTABLE}"
  "PYTHONDONTWRITEBYTECODE=1")

# Stands in for the interpreter's version text in the load tests.
add_library(qv_version_shim SHARED tests/shims/version_shim.c)
list(APPEND QV_TEST_ENV "QV_VERSION_SHIM=$<TARGET_FILE:qv_version_shim>")

if(QUORVEX_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE QV_LIBASAN OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The interpreter is a C program: without libstdc++ loaded at start-up the
  # sanitizer cannot find the real __cxa_throw to forward C++ throws to.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so.6
                  OUTPUT_VARIABLE QV_LIBSTDCXX OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(QV_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
  list(APPEND QV_TEST_ENV
    "LD_PRELOAD=${QV_LIBASAN} ${QV_LIBSTDCXX}"
    "PYTHONMALLOC=malloc"
    "QV_SANITIZED=1"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "LSAN_OPTIONS=suppressions=${QV_LSAN_SUPPRESSIONS}:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()

# Every tests/<area>/test_*.py is one CTest test named by its file's stem
# (`ctest -R test_live_scans`), run as the module tests.<area>.<stem> from
# the source root.
file(GLOB QV_PY_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/test_*.py)
foreach(test_file IN LISTS QV_PY_TESTS)
  get_filename_component(test_name ${test_file} NAME_WE)
  get_filename_component(test_dir ${test_file} DIRECTORY)
  get_filename_component(test_area ${test_dir} NAME)
  if(TEST ${test_name})
    message(FATAL_ERROR "two test files are named ${test_name}.py: test names must stay unique")
  endif()
  add_test(NAME ${test_name}
           COMMAND ${Python_EXECUTABLE} -m unittest -v tests.${test_area}.${test_name}
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${test_name} PROPERTIES ENVIRONMENT "${QV_TEST_ENV}" TIMEOUT 1200)
endforeach()

# Browser tests of the installed page, when Node.js is there to run them.
find_program(QV_NODE node)
if(QV_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/tests/browser AND NOT QUORVEX_SANITIZE)
  add_test(NAME browser
           COMMAND ${QV_NODE} --test ${CMAKE_SOURCE_DIR}/tests/browser/
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(browser PROPERTIES ENVIRONMENT "${QV_TEST_ENV}" TIMEOUT 600)
endif()

