# Finds the CPython 3.12 that the modules are built for.
#
# Linux and other native builds: the interpreter by absolute path, in this
# order: an explicit -DPython_EXECUTABLE; the 3.12 that pyenv installed under
# the user's home; a python3.12 on PATH that actually runs. A pyenv shim is
# never taken: it runs whatever version the shell selects later.
#
# Windows: an explicit -DPython_EXECUTABLE; else the launcher's 3.12
# (`py -3.12`); else python.exe in the standard install folders; else the
# include folder and import library given directly (-DPython_INCLUDE_DIR,
# -DPython_LIBRARY), with no interpreter (and so no tests).
#
# Cross builds: no interpreter of the target runs on the build machine, so the
# include folder and import library are given directly. Without an
# interpreter, the module file name tag (Python_SOABI) defaults to the one of
# a 64-bit Windows 3.12.

set(_qv_given_directly "-DPython_INCLUDE_DIR=<the 3.12 include folder> and -DPython_LIBRARY=<its python312 import library>")

function(_qv_is_python312 candidate out)
  set(${out} FALSE PARENT_SCOPE)
  if(NOT candidate OR NOT EXISTS "${candidate}" OR candidate MATCHES "/shims/")
    return()
  endif()
  execute_process(COMMAND "${candidate}" -c "import sys; print('%d.%d' % sys.version_info[:2])"
                  OUTPUT_VARIABLE version OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0 AND version STREQUAL "3.12")
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# The first runnable 3.12 among `candidates`, into the cache.
function(_qv_take_first_python312)
  foreach(candidate IN LISTS ARGN)
    _qv_is_python312("${candidate}" ok)
    if(ok)
      set(Python_EXECUTABLE "${candidate}" CACHE FILEPATH "CPython 3.12 interpreter" FORCE)
      return()
    endif()
  endforeach()
endfunction()

# The interpreter's own path as the `py` launcher of Windows reports it.
function(_qv_python312_from_launcher out)
  set(${out} "" PARENT_SCOPE)
  find_program(_qv_py_launcher py)
  if(NOT _qv_py_launcher)
    return()
  endif()
  execute_process(COMMAND "${_qv_py_launcher}" -3.12 -c "import sys; print(sys.executable)"
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE rc ERROR_QUIET)
  if(rc EQUAL 0)
    file(TO_CMAKE_PATH "${path}" path)
    set(${out} "${path}" PARENT_SCOPE)
  endif()
endfunction()

set(_qv_with_interpreter TRUE)

if(CMAKE_CROSSCOMPILING)
  if(Python_EXECUTABLE)
    message(FATAL_ERROR "Python_EXECUTABLE cannot describe the target of a cross build: pass ${_qv_given_directly}")
  endif()
  if(NOT Python_INCLUDE_DIR OR NOT Python_LIBRARY)
    message(FATAL_ERROR "No CPython 3.12 for the cross build: pass ${_qv_given_directly}")
  endif()
  set(_qv_with_interpreter FALSE)
elseif(Python_EXECUTABLE)
  _qv_is_python312("${Python_EXECUTABLE}" ok)
  if(NOT ok)
    message(FATAL_ERROR "Python_EXECUTABLE=${Python_EXECUTABLE} is not a runnable CPython 3.12 (a pyenv shim is not accepted)")
  endif()
elseif(WIN32)
  _qv_python312_from_launcher(_qv_launched)
  file(TO_CMAKE_PATH "$ENV{LOCALAPPDATA}" _qv_local_app_data)
  file(TO_CMAKE_PATH "$ENV{ProgramFiles}" _qv_program_files)
  _qv_take_first_python312(
    "${_qv_launched}"
    "${_qv_local_app_data}/Programs/Python/Python312/python.exe"
    "${_qv_program_files}/Python312/python.exe"
    "C:/Python312/python.exe")
  if(NOT Python_EXECUTABLE)
    if(NOT Python_INCLUDE_DIR OR NOT Python_LIBRARY)
      message(FATAL_ERROR "No CPython 3.12 found (py -3.12, the standard install folders): pass -DPython_EXECUTABLE=<path to python.exe>, or ${_qv_given_directly}")
    endif()
    set(_qv_with_interpreter FALSE)
  endif()
else()
  set(_qv_candidates "")
  if(DEFINED ENV{PYENV_ROOT})
    file(GLOB _qv_pyenv "$ENV{PYENV_ROOT}/versions/3.12*/bin/python3.12")
    list(APPEND _qv_candidates ${_qv_pyenv})
  endif()
  if(DEFINED ENV{HOME})
    file(GLOB _qv_pyenv "$ENV{HOME}/.pyenv/versions/3.12*/bin/python3.12")
    list(SORT _qv_pyenv COMPARE NATURAL ORDER DESCENDING)
    list(APPEND _qv_candidates ${_qv_pyenv})
  endif()
  string(REPLACE ":" ";" _qv_path "$ENV{PATH}")
  foreach(dir IN LISTS _qv_path)
    if(NOT dir MATCHES "/shims/?$")
      list(APPEND _qv_candidates "${dir}/python3.12")
    endif()
  endforeach()
  _qv_take_first_python312(${_qv_candidates})
  if(NOT Python_EXECUTABLE)
    message(FATAL_ERROR "No CPython 3.12 found: pass -DPython_EXECUTABLE=/absolute/path/to/python3.12")
  endif()
endif()

if(_qv_with_interpreter)
  find_package(Python 3.12 EXACT REQUIRED COMPONENTS Interpreter Development.Module)
  message(STATUS "Quorvex builds for ${Python_EXECUTABLE}")
else()
  # With no interpreter to ask, the tag in the module file names is that of
  # the target: NAME.cp312-win_amd64.pyd, as a 64-bit Windows 3.12 looks for.
  if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT DEFINED Python_SOABI)
    set(Python_SOABI "cp312-win_amd64" CACHE STRING "Module file name tag of the target interpreter")
  endif()
  find_package(Python 3.12 EXACT REQUIRED COMPONENTS Development.Module)
  # The tests run the modules in the interpreter they were built for.
  set(BUILD_TESTING OFF CACHE BOOL "Build the tests (they need an interpreter to run in)")
  message(STATUS "Quorvex builds for the headers in ${Python_INCLUDE_DIR} and ${Python_LIBRARY}, without tests")
endif()
