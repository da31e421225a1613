// Included with the include path of freestanding code; PROBE_HEADER names
// the header it tries.
#include PROBE_HEADER
