#pragma once

namespace qf::rt {

// Qt hands the rows of a large image conversion, smooth scaling or fill to
// its global thread pool and waits for them: a pool thread that cannot start
// (the address space nearly used up, or a per-user process limit reached)
// would leave the painting waiting for ever. Called at start, from the
// window's thread, before anything is painted: the pool's threads get small
// stacks, and all of them are started there and kept, so that later painting
// need start none. Where a per-user process limit leaves room for fewer, the
// pool keeps to those, less `spare`: threads that others still start (the
// toolkit waits for those of its own for ever too). True when the pool was
// started. False where no room is left for it beyond `spare`, or none of its
// threads ran: the calling thread then does its painting on its own, the
// pool's threads left unstarted, until a later call starts them. The call
// never waits long.
bool keepPaintingThreadsStartable(int spare);

// How many threads, up to `wanted`, this process can start now: as many are
// started (with small stacks) and ended again before it returns.
int startableThreads(int wanted);

}  // namespace qf::rt
