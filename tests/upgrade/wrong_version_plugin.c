/* A plug-in of a later contract version: the tool must not use its list. */
#include <stddef.h>
#include <stdint.h>

__attribute__((visibility("default"))) int32_t VMD_GetVersion(void) { return 3; }
__attribute__((visibility("default"))) void* VMD_GetUpdates(void) { return NULL; }
