# Operation tables that must not build: each case of
# tests/compile_checks/operation_rows.cpp is compiled on its own and passes
# only when the compiler stops for the expected reason; case 0, a good table,
# must compile.
set(QV_ROWS_CHECK ${CMAKE_SOURCE_DIR}/tests/compile_checks/operation_rows.cpp)
set(QV_ROWS_CHECK_COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Werror
    -I${CMAKE_SOURCE_DIR})
foreach(dir IN LISTS Python_INCLUDE_DIRS)
  list(APPEND QV_ROWS_CHECK_COMMAND -I${dir})
endforeach()

add_test(NAME compile_operation_table_good COMMAND ${QV_ROWS_CHECK_COMMAND} -DQV_CASE=0 ${QV_ROWS_CHECK})

set(QV_ROWS_CHECK_CASES
  "1|Single form takes exactly one parameter"
  "2|Fixed form takes 1 to kMaxParams parameters"
  "3|missing_parameter"
  "4|at most kMaxParams parameters")
foreach(entry IN LISTS QV_ROWS_CHECK_CASES)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 case)
  list(GET entry 1 reason)
  add_test(NAME compile_operation_table_refuses_${case}
           COMMAND ${QV_ROWS_CHECK_COMMAND} -DQV_CASE=${case} ${QV_ROWS_CHECK})
  set_tests_properties(compile_operation_table_refuses_${case} PROPERTIES PASS_REGULAR_EXPRESSION "${reason}")
endforeach()

# Calls with more arguments than a call passes: tests/compile_checks/call_arguments.cpp,
# each case compiled on its own as above.
set(QV_CALLS_CHECK ${CMAKE_SOURCE_DIR}/tests/compile_checks/call_arguments.cpp)
add_test(NAME compile_call_arguments_good COMMAND ${QV_ROWS_CHECK_COMMAND} -DQV_CASE=0 ${QV_CALLS_CHECK})
foreach(case 1 2 3)
  add_test(NAME compile_call_arguments_refuses_${case}
           COMMAND ${QV_ROWS_CHECK_COMMAND} -DQV_CASE=${case} ${QV_CALLS_CHECK})
  set_tests_properties(compile_call_arguments_refuses_${case} PROPERTIES
                       PASS_REGULAR_EXPRESSION "a call passes at most kMaxCallArgs arguments")
endforeach()

# Every form of work that the layer runs without the interpreter lock:
# tests/compile_checks/lock_release_forms.cpp must build.
add_test(NAME compile_lock_release_forms
         COMMAND ${QV_ROWS_CHECK_COMMAND} ${CMAKE_SOURCE_DIR}/tests/compile_checks/lock_release_forms.cpp)
