/* Loads an extension module the way the interpreter's importer does on
   Windows (LoadLibraryExW with the module's own folder searched for the DLLs
   it needs), calls its PyInit_<name> and checks that what comes back is a
   module definition for multi-phase initialisation, named <name>.

   Usage: load_check.exe FILE NAME
   Prints one line: "ok", or what failed. Exit codes: 0 ok; 1 a check
   failed; 2 usage. */
#include <Python.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

typedef PyObject *(*InitFunction)(void);

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "load_check: takes FILE NAME\n");
        return 2;
    }
    const char *file = argv[1];
    const char *name = argv[2];

    wchar_t wide[MAX_PATH];
    wchar_t full[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, file, -1, wide, MAX_PATH) == 0 ||
        GetFullPathNameW(wide, MAX_PATH, full, NULL) == 0) {
        printf("load: the path %s can't be used\n", file);
        return 1;
    }
    HMODULE library =
        LoadLibraryExW(full, NULL, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS | LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR);
    if (library == NULL) {
        printf("load: LoadLibraryExW failed with error %lu\n", GetLastError());
        return 1;
    }

    char entry[256];
    snprintf(entry, sizeof entry, "PyInit_%s", name);
    FARPROC address = GetProcAddress(library, entry);
    if (address == NULL) {
        printf("load: no %s in the module\n", entry);
        return 1;
    }
    InitFunction init;
    memcpy(&init, &address, sizeof init);
    PyModuleDef *definition = (PyModuleDef *)init();
    if (definition == NULL) {
        printf("load: %s returned NULL\n", entry);
        return 1;
    }
    if (definition->m_name == NULL || strcmp(definition->m_name, name) != 0) {
        printf("load: %s returned the definition of \"%s\"\n", entry,
               definition->m_name ? definition->m_name : "(no name)");
        return 1;
    }
    if (definition->m_slots == NULL) {
        printf("load: %s returned a definition without slots (not multi-phase)\n", entry);
        return 1;
    }
    printf("ok\n");
    return 0;
}
