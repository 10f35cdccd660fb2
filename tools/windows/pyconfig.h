/* The configuration of a 64-bit Windows CPython 3.12 (python312.dll), as far
   as an extension module compiled against the 3.12 headers sees it. Used for
   cross builds with mingw-w64, in place of the build machine's own
   configuration header, which describes a Linux interpreter.

   What differs from Linux: the data model is LLP64 (`long` has 32 bits,
   pointers and sizes 64), the platform is named by the MS_* macros, and the
   interpreter is a DLL whose functions and data are imported. */
#ifndef Py_CONFIG_H
#define Py_CONFIG_H

#if !defined(_WIN64) || !defined(__MINGW32__)
#error "this configuration header is for 64-bit Windows builds with mingw-w64"
#endif

/* The platform. */
#define MS_WIN64
#define MS_WIN32
#define MS_WINDOWS
#define NT_THREADS
#define WITH_THREAD

/* The interpreter is python312.dll: its names are declared dllimport and
   PyMODINIT_FUNC is dllexport. */
#define Py_ENABLE_SHARED 1
#define HAVE_DECLSPEC_DLL

/* Sizes of the C types (LLP64). Py_ssize_t then is intptr_t, 64 bits. */
#define SIZEOF_SHORT 2
#define SIZEOF_INT 4
#define SIZEOF_LONG 4
#define SIZEOF_LONG_LONG 8
#define SIZEOF_FLOAT 4
#define SIZEOF_DOUBLE 8
#define SIZEOF_VOID_P 8
#define SIZEOF_SIZE_T 8
#define SIZEOF_TIME_T 8
#define SIZEOF_WCHAR_T 2
#define SIZEOF__BOOL 1
#define ALIGNOF_SIZE_T 8
#define ALIGNOF_LONG 4

/* Headers the interpreter's own headers may include. */
#define HAVE_STDDEF_H 1
#define HAVE_SYS_STAT_H 1

/* x86-64: little-endian IEEE 754 doubles. */
#define DOUBLE_IS_LITTLE_ENDIAN_IEEE754 1

#endif /* Py_CONFIG_H */
