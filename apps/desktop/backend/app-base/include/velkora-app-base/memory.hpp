#pragma once
// How the process hands memory back to the system. Page rasters of recognition, enhancement and
// scan editing are large and short-lived, and on many threads; left to the allocator's own
// rules, freed rasters stay with the process (its mmap threshold rises with every large free and
// each thread keeps an arena of its own), so a run over twenty scans left the process at its peak
// long after every document was closed.

namespace velkora {

// Set once at start, before any thread: blocks of 1 MiB and more are mapped on their own and
// unmapped when freed, a heap gives back what lies free at its top beyond 64 MiB, and there are
// at most as many heaps as processors, however many threads allocate.
void set_memory_policy();

// Gives the free memory of every heap back to the system; called when long work ends (a
// recognition or enhancement run) and when a document is closed.
void give_back_memory();

}  // namespace velkora
