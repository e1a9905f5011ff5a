// Declarations the deliverables keep to themselves. The library's classes are exported with
// default visibility, so that the hosts and the tools see the names they were built against;
// pieces added for the library's own use (scope objects, shared steps of the engine's paths)
// are marked with QV_HIDDEN and stay out of the exported symbol table.
#pragma once

#define QV_HIDDEN __attribute__((visibility("hidden")))
