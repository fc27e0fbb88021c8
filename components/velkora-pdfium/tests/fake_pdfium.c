/* A shared library that looks like PDFium at first sight but lacks most of its functions. */

#include <stddef.h>

void FPDF_InitLibrary(void) {}

void* FPDF_LoadMemDocument64(const void* data, size_t size, const char* password) {
    (void)data;
    (void)size;
    (void)password;
    return NULL;
}
