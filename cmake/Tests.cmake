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
# the source root. The tests run side by side (`ctest -j`, as test.sh runs
# them): what a test needs beyond one core and its own temporary folders is
# declared below, with qv_test_needs.
if(QUORVEX_SANITIZE)
  set(QV_TEST_TIMEOUT 900)
else()
  set(QV_TEST_TIMEOUT 600)
endif()

# A slow test module run as several CTest tests: one per class named
# (`test_lab_slurm.RacedSweepOnCluster`) and one, under the file's own name,
# for its other classes (tests/support/run_part.py), so that a class
# added to the module later runs too. `ctest -R test_lab_slurm` runs them all.
set(QV_SPLIT_TESTS
  "test_lab_slurm ShardedSweepOnCluster RacedSweepOnCluster ClusterLifecycle"
  "test_play Runs Interrupts PlayScript DefaultRun"
  "test_host_runs WhatARunKeeps"
  "test_lab_shards_and_store Store")

# The classes of test_name that run as tests of their own, into out_var.
function(qv_split_parts test_name out_var)
  set(parts "")
  foreach(split IN LISTS QV_SPLIT_TESTS)
    string(REPLACE " " ";" split "${split}")
    list(POP_FRONT split split_name)
    if(split_name STREQUAL test_name)
      set(parts ${split})
    endif()
  endforeach()
  set(${out_var} ${parts} PARENT_SCOPE)
endfunction()

function(qv_add_python_test name)
  add_test(NAME ${name} COMMAND ${Python_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${QV_TEST_ENV}" TIMEOUT ${QV_TEST_TIMEOUT})
endfunction()

file(GLOB QV_PY_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/*/test_*.py)
foreach(test_file IN LISTS QV_PY_TESTS)
  get_filename_component(test_name ${test_file} NAME_WE)
  get_filename_component(test_dir ${test_file} DIRECTORY)
  get_filename_component(test_area ${test_dir} NAME)
  if(TEST ${test_name})
    message(FATAL_ERROR "two test files are named ${test_name}.py: test names must stay unique")
  endif()
  set(module tests.${test_area}.${test_name})
  qv_split_parts(${test_name} parts)
  if(parts)
    foreach(part IN LISTS parts)
      qv_add_python_test(${test_name}.${part} -m tests.support.run_part ${module} ${part})
    endforeach()
    qv_add_python_test(${test_name} -m tests.support.run_part ${module} --without ${parts})
  else()
    qv_add_python_test(${test_name} -m unittest -v ${module})
  endif()
endforeach()

# What a test needs beyond one core, for the tests that run beside it:
#   qv_test_needs(NAME PROCESSORS n)  it keeps n cores busy (worker processes,
#                                     parallel compiles, jobs of a cluster)
#   qv_test_needs(NAME RESOURCE_LOCK r) it holds r, a resource of the machine
#                                     with a fixed name (a port, a display
#                                     number, a folder outside its temporary
#                                     ones), which no other test holding r
#                                     runs beside
#   qv_test_needs(NAME TIMEOUT s)     it may take longer than the default
#   qv_test_needs(NAME RUN_SERIAL ON) only when nothing else can work
# NAME is a test file's stem; the properties reach every part of a split file.
function(qv_test_needs name)
  if(NOT TEST ${name})
    message(FATAL_ERROR "qv_test_needs: no test ${name} (renamed or removed? update cmake/Tests.cmake)")
  endif()
  qv_split_parts(${name} parts)
  list(TRANSFORM parts PREPEND ${name}.)
  set_tests_properties(${name} ${parts} PROPERTIES ${ARGN})
endfunction()

# Worker processes (--jobs, the tests' own pools) and parallel compiles.
qv_test_needs(test_lab_runs PROCESSORS 6)
qv_test_needs(test_lab_claims PROCESSORS 4)
qv_test_needs(test_lab_ranking PROCESSORS 8)
qv_test_needs(test_lab_ends PROCESSORS 3)
qv_test_needs(test_lab_shards_and_store PROCESSORS 3)
qv_test_needs(test_lab_cli PROCESSORS 2)
qv_test_needs(test_lab_simulators PROCESSORS 3)
qv_test_needs(test_rebound_names PROCESSORS 8)
qv_test_needs(test_interference_fuzzer_short_run PROCESSORS 4)
qv_test_needs(test_call_fuzzer_short_run PROCESSORS 3)
qv_test_needs(test_windows_build PROCESSORS 6)
qv_test_needs(test_docs_commands PROCESSORS 4)
# The cluster's jobs: three shards of two cores, then the merge; the race's
# two shards a round.
qv_test_needs(test_lab_slurm.ShardedSweepOnCluster PROCESSORS 6)
qv_test_needs(test_lab_slurm.RacedSweepOnCluster PROCESSORS 2)

# The longest tests start first (CTest orders by COST until it has timed
# a run of its own), so that none of them is left to run alone at the end.
foreach(long_test test_play.Runs test_rebound_names test_exit_with_threads_inside test_host_runs.WhatARunKeeps
                  test_docs_commands test_lab_slurm.RacedSweepOnCluster test_lab_runs test_size_command
                  test_lab_shards_and_store.Store)
  set_tests_properties(${long_test} PROPERTIES COST 100)
endforeach()

# Browser tests of the installed page, when Node.js is there to run them.
find_program(QV_NODE node)
if(QV_NODE AND EXISTS ${CMAKE_SOURCE_DIR}/tests/browser AND NOT QUORVEX_SANITIZE)
  add_test(NAME browser
           COMMAND ${QV_NODE} --test ${CMAKE_SOURCE_DIR}/tests/browser/
           WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  # node --test runs the three files side by side, each with a Chromium of its own.
  set_tests_properties(browser PROPERTIES ENVIRONMENT "${QV_TEST_ENV}" TIMEOUT ${QV_TEST_TIMEOUT} PROCESSORS 3)
endif()
