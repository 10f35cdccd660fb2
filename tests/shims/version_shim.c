/* Preloaded into the interpreter by the version tests: it stands in for
 * the interpreter's version text, so that the module's load-time version
 * check can be seen with other versions than the one installed. */
#include <stdlib.h>

const char *Py_GetVersion(void) {
    const char *fake = getenv("QV_FAKE_VERSION");
    return fake != NULL ? fake : "3.12.1";
}
