// The bootstrap cycles: each draws the enzymes anew with replacement, estimates
// the replicate's distances, builds its tree by the method under test and
// counts the data's branches that the replicate tree also has.
//
// With more than one processor the replicates run on worker threads. The main
// thread draws every replicate's weights from ran1 in cycle order, up to 32
// cycles per worker ahead of the printing; the workers take the drawn cycles in
// order, one at a time, each with its own distances, branch list and counts,
// allocated once before the cycles, and capture what a cycle prints
// (driver/CAPTURE). The main thread then prints, cycle by cycle in order, the
// progress line and the cycle's captured messages, and a cycle that failed or
// ended the run ends the run there, with nothing of a later cycle printed. The
// counts are sums over the replicates, added up when all cycles are done.
//
// A consumer of the replicate trees, when one is given, receives each tree on
// the main thread right after its cycle's messages, so in cycle order too.
//
// A replicate whose drawn enzymes leave a pair without the estimate that the
// data give (the saturated value where the data have a distance) is not
// counted: its tree would be built from the saturated value, and NJ's
// arithmetic on it gives lengths that are not numbers. Its tree is not built,
// so it prints nothing; a replicate whose tree still has a length that is not
// finite is left out the same way. Its weights were drawn all the same, so the
// random sequence, and every later replicate, stays what it was.
#include "driver/CYCLES.hpp"

#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bootstrap/BRNCMP.hpp"
#include "bootstrap/RSMPLC.hpp"
#include "distance/RESTST.hpp"
#include "driver/CAPTURE.hpp"
#include "records/BLOCK.hpp"
#include "records/MESSAGE.hpp"
#include "tree/NJT.hpp"
#include "tree/UPGMA.hpp"

namespace {

// Fewer enzymes leave too few distinct draws for a meaningful test.
constexpr std::uint16_t MINIMUM_ENZYMES = 10;

// Cycles drawn ahead of the printing, per worker: enough that the others work
// on while a worker that the system has set aside for a while holds the
// cycle to be printed next (on a busy machine this is often, and for several
// cycles' time), within a bound on the storage of the slots.
constexpr unsigned MOST_AHEAD_PER_WORKER = 32;
constexpr unsigned LEAST_AHEAD_PER_WORKER = 2;
constexpr std::size_t SLOTS_STORAGE = std::size_t{16} << 20;  // bytes

// What one cycle works on: the records of main for the one-thread run, a
// worker's own for the others.
struct Cycle_records {
  const Relist* relist;
  Tvcdata* wgt_re;
  Utmtx* dstmtx;
  Btbrnlist* brnlist2;
  Btbrnlist* brnlist1;       // whose counts rise
  const Utmtx* dst;          // the data's distances
  unsigned* not_estimable;   // per pair: the left-out replicates without its distance
};

// How a replicate that ran through went: counted, or left out because a pair
// has no estimate where the data have one, or because its tree has a length
// that is not finite.
enum Fate { COUNTED, NO_ESTIMATE, NONFINITE_TREE };

// Pairs saturated in the data are saturated in every replicate and are kept;
// every other saturated pair is counted in not_estimable.
bool every_distance_estimable(const Utmtx& replicate, const Utmtx& data, unsigned* not_estimable) {
  bool every = true;
  for (std::size_t p = 0; p < replicate.size; ++p) {
    if (replicate.data[p] < SATURATED || !(data.data[p] < SATURATED)) continue;
    ++not_estimable[p];
    every = false;
  }
  return every;
}

// Each step of a cycle returns 0, 1 after its failure line, or RUN_ENDS after
// the message of the function that ended the run, which gets no line.
int build_replicate(Treemethod method, std::uint16_t number_samples, const Cycle_records& records,
                    unsigned cycle) {
  const bool upgma_tree = method == UPGMA_TREE;
  const int status = upgma_tree ? upgma(records.brnlist2, number_samples, records.dstmtx)
                                : njt(records.brnlist2, number_samples, records.dstmtx);
  if (status == 0 || status == RUN_ENDS) return status;
  message_printf(upgma_tree ? "\r kelvo:(upgma) fail to construct UPGMA tree at %u cycle\n"
                            : "\r kelvo:(njt) fail to construct NJ tree at %u cycle\n",
                 cycle);
  return 1;
}

// One replicate after its weights are drawn. It writes only dstmtx, brnlist2,
// the counts of brnlist1 and not_estimable of its records.
int replicate(Treemethod method, const Runset& run, const Cycle_records& records, unsigned cycle,
              Fate* fate) {
  *fate = COUNTED;
  const int estimated =
      restst(records.relist, run.number_samples, records.wgt_re, records.dstmtx, nullptr);
  if (estimated == RUN_ENDS) return RUN_ENDS;
  if (estimated != 0) {
    message_printf("\r kelvo:(restst) fail to estimate genetic distances at %u cycle\n", cycle);
    return 1;
  }
  if (!every_distance_estimable(*records.dstmtx, *records.dst, records.not_estimable)) {
    *fate = NO_ESTIMATE;
    return 0;
  }
  if (const int built = build_replicate(method, run.number_samples, records, cycle); built != 0) {
    return built;
  }
  if (!finite_lengths(*records.brnlist2)) {
    *fate = NONFINITE_TREE;
    return 0;
  }
  if (brncmp(records.brnlist1, records.brnlist2, run.number_branchs, run.size_partition) != 0) {
    message_printf("\r kelvo:(brncmp) fail to compare two set of branches at %u cycle\n", cycle);
    return 1;
  }
  return 0;
}

int draw(Runset* run, Tvcdata* wgt_re, unsigned cycle) {
  const int status = rsmplc(&run->idum, run->number_restriction_enzymes, wgt_re);
  if (status == RUN_ENDS) return RUN_ENDS;
  if (status != 0) {
    message_printf("\r kelvo:(rsmplc) fail to resample loci at %u cycle\n", cycle);
    return 1;
  }
  return 0;
}

void print_progress(unsigned cycle) {
  std::printf("\r kelvo: resampling cycle %u", cycle);
  flush_progress();
}

// What the cycles of one tree left out.
struct Tally {
  unsigned no_estimate = 0;      // replicates with a pair without its distance
  unsigned nonfinite_tree = 0;   // replicates whose tree has a length that is not finite
  unsigned* not_estimable = nullptr;  // per pair, over the replicates of no_estimate
};

// Hands a finished replicate to the consumer, when it is counted and there is
// a consumer; a replicate left out is tallied instead.
void hand_over(const Replicate_consumer* consumer, unsigned cycle, Fate fate,
               const Btbrnlist& tree, const Utmtx& distances, Tally* tally) {
  if (fate == NO_ESTIMATE) ++tally->no_estimate;
  if (fate == NONFINITE_TREE) ++tally->nonfinite_tree;
  if (fate == COUNTED && consumer != nullptr) consumer->take(consumer->context, cycle, tree, distances);
}

// The straightforward run of the cycles, on this thread. The random sequence
// continues from the cycle before.
int cycles_in_turn(Treemethod method, Runset* run, const Runrecords& records,
                   const Replicate_consumer* consumer, Tally* tally) {
  const Cycle_records own{records.relist,   records.wgt_re, records.dstmtx,       records.brnlist2,
                          records.brnlist1, records.dst,    tally->not_estimable};
  for (std::uint16_t i = 0; i < run->number_replications; ++i) {
    const unsigned cycle = i + 1u;
    print_progress(cycle);
    if (const int status = draw(run, records.wgt_re, cycle); status != 0) return status;
    Fate fate = COUNTED;
    if (const int status = replicate(method, *run, own, cycle, &fate); status != 0) return status;
    hand_over(consumer, cycle, fate, *records.brnlist2, *records.dstmtx, tally);
  }
  return 0;
}

// The processors that this process may run on.
unsigned processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1;
}

// ---- the cycles on worker threads -------------------------------------------

enum Slot_state { SLOT_FREE, SLOT_DRAWN, SLOT_DONE };

// One cycle in flight: its weights, what it printed, how it went.
struct Slot {
  Tvcdata weights;
  Cycle_capture capture;
  Slot_state state = SLOT_FREE;
  int status = 0;
  Fate fate = COUNTED;
  Btbrnlist tree;   // the replicate's tree, kept for a consumer only
  Utmtx distances;  // the replicate's distances, kept for a consumer only
};

struct Pool;

// A worker's own records, allocated before the cycles.
struct Worker {
  Pool* pool = nullptr;
  pthread_t thread{};
  bool started = false;
  bool parked = false;   // failed an assertion inside a cycle and waits for the end
  bool finished = false;
  Utmtx dstmtx;
  Btbrnlist brnlist2;
  Btbrnlist counts;           // brnlist1's partitions, the cycle's counts
  unsigned* totals = nullptr;  // the worker's counts over its cycles, per branch
  unsigned* not_estimable = nullptr;  // per pair, over the worker's left-out cycles
};

struct Pool {
  Treemethod method;
  const Runset* run;
  const Runrecords* records;
  const Replicate_consumer* consumer = nullptr;
  Slot* slots = nullptr;
  unsigned number_slots = 0;
  Worker* workers = nullptr;
  unsigned number_workers = 0;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t work = PTHREAD_COND_INITIALIZER;  // a cycle was drawn, or stop
  pthread_cond_t done = PTHREAD_COND_INITIALIZER;  // a cycle is done, or a worker left
  unsigned drawn = 0;  // cycles 0 .. drawn-1 may be taken
  unsigned taken = 0;  // cycles 0 .. taken-1 have been taken
  unsigned awaited = 0;  // the cycle that the main thread prints next
  bool stop = false;
};

// The worker's replicate tree outlives its next cycle in the slot: ids,
// lengths and partitions (the node references die with the builder's nodes).
void keep_tree(const Btbrnlist& from, Btbrnlist* to, unsigned size_partition) {
  for (unsigned b = 0; b < from.size; ++b) {
    const Btbrn& source = from.ptr_brns[b];
    Btbrn& target = to->ptr_brns[b];
    void* partition = target.vptr_partition;
    target = source;
    target.ptr_node1 = nullptr;
    target.ptr_node2 = nullptr;
    target.vptr_partition = partition;
    std::memcpy(partition, source.vptr_partition, size_partition);
  }
}

// Only the cycle that the main thread waits for wakes it: the others are
// printed when it gets there, and a wake-up for each would take a processor
// from a worker each time.
void mark_done(Pool* pool, Slot* slot, unsigned cycle, int status) {
  pthread_mutex_lock(&pool->lock);
  slot->status = status;
  slot->state = SLOT_DONE;
  if (cycle == pool->awaited) pthread_cond_broadcast(&pool->done);
  pthread_mutex_unlock(&pool->lock);
}

// Called on a worker whose assertion failed inside a cycle, before it waits.
void cycle_failed_assertion(Cycle_capture* capture) {
  auto* worker = static_cast<Worker*>(capture->owner);
  Pool* pool = worker->pool;
  Slot* slot = nullptr;
  for (unsigned s = 0; s < pool->number_slots; ++s) {
    if (&pool->slots[s].capture == capture) slot = &pool->slots[s];
  }
  pthread_mutex_lock(&pool->lock);
  worker->parked = true;
  slot->status = 1;
  slot->state = SLOT_DONE;
  pthread_cond_broadcast(&pool->done);
  pthread_mutex_unlock(&pool->lock);
}

void* work(void* argument) {
  auto* worker = static_cast<Worker*>(argument);
  Pool* pool = worker->pool;
  const Runset& run = *pool->run;
  const unsigned number_branchs = run.number_branchs;
  pthread_mutex_lock(&pool->lock);
  for (;;) {
    while (!pool->stop && pool->taken == pool->drawn) pthread_cond_wait(&pool->work, &pool->lock);
    if (pool->stop) break;
    const unsigned cycle = pool->taken++;
    Slot* slot = &pool->slots[cycle % pool->number_slots];
    pthread_mutex_unlock(&pool->lock);

    for (unsigned b = 0; b < number_branchs; ++b) worker->counts.ptr_brns[b].bootstrap = 0;
    const Cycle_records own{pool->records->relist, &slot->weights,       &worker->dstmtx,
                            &worker->brnlist2,     &worker->counts,      pool->records->dst,
                            worker->not_estimable};
    slot->capture.owner = worker;
    slot->capture.on_end = cycle_failed_assertion;
    begin_capture(&slot->capture);
    Fate fate = COUNTED;
    const int status = replicate(pool->method, run, own, cycle + 1, &fate);
    end_capture();
    slot->fate = fate;
    if (status == 0 && fate == COUNTED) {
      for (unsigned b = 0; b < number_branchs; ++b) {
        worker->totals[b] += worker->counts.ptr_brns[b].bootstrap;
      }
      if (pool->consumer != nullptr) {
        keep_tree(worker->brnlist2, &slot->tree, run.size_partition);
        std::memcpy(slot->distances.data, worker->dstmtx.data,
                    slot->distances.size * sizeof(double));
      }
    }
    mark_done(pool, slot, cycle, status);
    pthread_mutex_lock(&pool->lock);
  }
  worker->finished = true;
  pthread_cond_broadcast(&pool->done);
  pthread_mutex_unlock(&pool->lock);
  return nullptr;
}

// Storage of the workers and slots, zero-filled; false when it is refused.
bool allocate_pool(Pool* pool, unsigned number_workers, unsigned number_slots) {
  const Runset& run = *pool->run;
  const std::size_t n = run.number_samples;
  const std::size_t pairs = n * (n - 1) / 2;
  const std::size_t branches = run.number_branchs;
  const std::size_t size_partition = run.size_partition;
  pool->workers = static_cast<Worker*>(std::calloc(number_workers, sizeof(Worker)));
  pool->slots = static_cast<Slot*>(std::calloc(number_slots, sizeof(Slot)));
  if (pool->workers == nullptr || pool->slots == nullptr) return false;
  pool->number_workers = number_workers;
  pool->number_slots = number_slots;
  for (unsigned s = 0; s < number_slots; ++s) {
    Slot& slot = pool->slots[s];
    slot = Slot{};
    slot.weights.size = run.number_restriction_enzymes;
    slot.weights.data = static_cast<std::uint16_t*>(
        std::calloc(run.number_restriction_enzymes == 0 ? 1 : run.number_restriction_enzymes,
                    sizeof(std::uint16_t)));
    if (slot.weights.data == nullptr) return false;
    if (pool->consumer != nullptr) {
      auto* brns = static_cast<Btbrn*>(std::calloc(branches, sizeof(Btbrn)));
      auto* table = static_cast<unsigned char*>(std::calloc(branches * size_partition, 1));
      slot.tree.ptr_brns = brns;
      if (brns == nullptr || table == nullptr) {
        std::free(table);
        return false;
      }
      slot.tree.size = static_cast<std::uint16_t>(branches);
      for (std::size_t b = 0; b < branches; ++b) brns[b].vptr_partition = table + b * size_partition;
      slot.distances.size = static_cast<std::uint16_t>(pairs);
      slot.distances.size_vector = static_cast<std::uint16_t>(n);
      slot.distances.data = static_cast<double*>(std::calloc(pairs, sizeof(double)));
      if (slot.distances.data == nullptr) return false;
    }
  }
  const Btbrnlist* brnlist1 = pool->records->brnlist1;
  for (unsigned w = 0; w < number_workers; ++w) {
    Worker& worker = pool->workers[w];
    worker = Worker{};
    worker.pool = pool;
    worker.dstmtx.size = static_cast<std::uint16_t>(pairs);
    worker.dstmtx.size_vector = static_cast<std::uint16_t>(n);
    worker.dstmtx.data = static_cast<double*>(std::calloc(pairs, sizeof(double)));
    auto* brns = static_cast<Btbrn*>(std::calloc(branches, sizeof(Btbrn)));
    auto* table = static_cast<unsigned char*>(std::calloc(branches * size_partition, 1));
    auto* counts = static_cast<Btbrn*>(std::calloc(branches, sizeof(Btbrn)));
    worker.totals = static_cast<unsigned*>(std::calloc(branches, sizeof(unsigned)));
    worker.not_estimable = static_cast<unsigned*>(std::calloc(pairs, sizeof(unsigned)));
    worker.brnlist2.ptr_brns = brns;
    worker.counts.ptr_brns = counts;
    if (worker.dstmtx.data == nullptr || brns == nullptr || table == nullptr ||
        counts == nullptr || worker.totals == nullptr || worker.not_estimable == nullptr) {
      std::free(table);
      return false;
    }
    worker.brnlist2.size = static_cast<std::uint16_t>(branches);
    worker.counts.size = static_cast<std::uint16_t>(branches);
    for (std::size_t b = 0; b < branches; ++b) {
      brns[b].vptr_partition = table + b * size_partition;
      counts[b] = brnlist1->ptr_brns[b];
      counts[b].bootstrap = 0;
    }
  }
  return true;
}

void free_pool(Pool* pool) {
  for (unsigned w = 0; w < pool->number_workers; ++w) {
    Worker& worker = pool->workers[w];
    if (worker.parked) continue;  // its thread may still refer to its records
    std::free(worker.dstmtx.data);
    if (worker.brnlist2.ptr_brns != nullptr) std::free(worker.brnlist2.ptr_brns[0].vptr_partition);
    std::free(worker.brnlist2.ptr_brns);
    std::free(worker.counts.ptr_brns);
    std::free(worker.totals);
    std::free(worker.not_estimable);
  }
  for (unsigned s = 0; s < pool->number_slots; ++s) {
    std::free(pool->slots[s].weights.data);
    if (pool->slots[s].tree.ptr_brns != nullptr) {
      std::free(pool->slots[s].tree.ptr_brns[0].vptr_partition);
    }
    std::free(pool->slots[s].tree.ptr_brns);
    std::free(pool->slots[s].distances.data);
    release_capture(&pool->slots[s].capture);
  }
  std::free(pool->slots);
  std::free(pool->workers);
}

// Lets every worker finish its cycle and leave. A parked worker waits until
// the process ends, which follows at once: an assertion failed in its cycle,
// whose replay ends the program, or an earlier cycle failed; it is neither
// joined nor detached.
void stop_workers(Pool* pool) {
  pthread_mutex_lock(&pool->lock);
  pool->stop = true;
  pthread_cond_broadcast(&pool->work);
  for (unsigned w = 0; w < pool->number_workers; ++w) {
    Worker& worker = pool->workers[w];
    if (!worker.started) continue;
    while (!worker.finished && !worker.parked) pthread_cond_wait(&pool->done, &pool->lock);
  }
  pthread_mutex_unlock(&pool->lock);
  for (unsigned w = 0; w < pool->number_workers; ++w) {
    Worker& worker = pool->workers[w];
    if (worker.started && !worker.parked) pthread_join(worker.thread, nullptr);
  }
}

// The cycles on the pool's workers, printed in order by this thread. Each
// cycle's weights are drawn into the run's wgt_re, as in the one-thread run,
// and copied to the cycle's slot.
int cycles_on_workers(Pool* pool, Runset* run, const Runrecords& records, Tally* tally) {
  const unsigned number_replications = run->number_replications;
  unsigned printed = 0;
  bool draw_failed = false;
  pthread_mutex_lock(&pool->lock);
  while (printed < number_replications) {
    // Draw ahead, in cycle order, into the free slots.
    while (!draw_failed && pool->drawn < number_replications &&
           pool->drawn < printed + pool->number_slots) {
      const unsigned cycle = pool->drawn;
      Slot* slot = &pool->slots[cycle % pool->number_slots];
      pthread_mutex_unlock(&pool->lock);
      clear_capture(&slot->capture);
      slot->capture.on_end = nullptr;
      begin_capture(&slot->capture);
      const int status = draw(run, records.wgt_re, cycle + 1);
      end_capture();
      if (status == 0) {
        std::memcpy(slot->weights.data, records.wgt_re->data,
                    slot->weights.size * sizeof(std::uint16_t));
      }
      pthread_mutex_lock(&pool->lock);
      if (status != 0) {
        // Nothing is drawn after a failed draw; the cycle is done as it is.
        draw_failed = true;
        slot->status = status;
        slot->state = SLOT_DONE;
        break;
      }
      slot->state = SLOT_DRAWN;
      pool->drawn = cycle + 1;
      pthread_cond_signal(&pool->work);
    }
    Slot* slot = &pool->slots[printed % pool->number_slots];
    pool->awaited = printed;
    while (slot->state != SLOT_DONE) pthread_cond_wait(&pool->done, &pool->lock);
    pthread_mutex_unlock(&pool->lock);

    const unsigned cycle = printed + 1;
    print_progress(cycle);
    const int status = slot->status;
    const Fate fate = slot->fate;
    const Btbrnlist* tree = &slot->tree;
    const Utmtx* distances = &slot->distances;
    if (slot->capture.ended != CAPTURE_GOES_ON) {
      // The replay ends the program: no worker takes another cycle.
      pthread_mutex_lock(&pool->lock);
      pool->stop = true;
      pthread_cond_broadcast(&pool->work);
      pthread_mutex_unlock(&pool->lock);
    }
    // Does not return when an assertion failed in the cycle.
    const int replayed = replay_capture(slot->capture);
    if (replayed != 0 || status != 0) {
      stop_workers(pool);
      return replayed != 0 ? replayed : status;
    }
    hand_over(pool->consumer, cycle, fate, *tree, *distances, tally);
    pthread_mutex_lock(&pool->lock);
    slot->state = SLOT_FREE;
    printed = cycle;
  }
  pthread_mutex_unlock(&pool->lock);
  stop_workers(pool);

  const unsigned number_branchs = run->number_branchs;
  for (unsigned b = 0; b < number_branchs; ++b) {
    unsigned count = records.brnlist1->ptr_brns[b].bootstrap;
    for (unsigned w = 0; w < pool->number_workers; ++w) count += pool->workers[w].totals[b];
    records.brnlist1->ptr_brns[b].bootstrap = static_cast<std::uint16_t>(count);
  }
  const std::size_t pairs = records.dst->size;
  for (unsigned w = 0; w < pool->number_workers; ++w) {
    for (std::size_t p = 0; p < pairs; ++p) tally->not_estimable[p] += pool->workers[w].not_estimable[p];
  }
  return 0;
}

// Slots for the cycles in flight: as many per worker as the bound on their
// storage allows, from 2 to 32, and one more for the cycle being printed.
// Slots beyond the cycles of the run would stay unused.
unsigned slots_for(const Runset& run, const Replicate_consumer* consumer,
                      unsigned number_workers) {
  const std::size_t n = run.number_samples;
  std::size_t bytes = sizeof(Slot) + std::size_t{run.number_restriction_enzymes} * 2;
  if (consumer != nullptr) {
    bytes += std::size_t{run.number_branchs} * (sizeof(Btbrn) + run.size_partition) +
             n * (n - 1) / 2 * sizeof(double);
  }
  std::size_t ahead = SLOTS_STORAGE / (bytes * number_workers);
  if (ahead > MOST_AHEAD_PER_WORKER) ahead = MOST_AHEAD_PER_WORKER;
  if (ahead < LEAST_AHEAD_PER_WORKER) ahead = LEAST_AHEAD_PER_WORKER;
  const std::size_t slots = ahead * number_workers + 1;
  const std::size_t needed = std::size_t{run.number_replications} + 1;
  return static_cast<unsigned>(slots < needed ? slots : needed);
}

// The cycles on one worker per processor; on one processor, or when the
// workers cannot be given their storage or threads, the cycles run in turn on
// this thread, with the same output.
int run_cycles(Treemethod method, Runset* run, const Runrecords& records,
               const Replicate_consumer* consumer, Tally* tally) {
  const unsigned number_workers = processors();
  if (number_workers < 2 || run->number_replications < 2) {
    return cycles_in_turn(method, run, records, consumer, tally);
  }
  Pool pool;
  pool.method = method;
  pool.run = run;
  pool.records = &records;
  pool.consumer = consumer;
  if (!allocate_pool(&pool, number_workers, slots_for(*run, consumer, number_workers))) {
    free_pool(&pool);
    return cycles_in_turn(method, run, records, consumer, tally);
  }
  unsigned started = 0;
  for (unsigned w = 0; w < number_workers; ++w) {
    Worker& worker = pool.workers[w];
    if (pthread_create(&worker.thread, nullptr, work, &worker) != 0) break;
    worker.started = true;
    ++started;
  }
  if (started == 0) {
    free_pool(&pool);
    return cycles_in_turn(method, run, records, consumer, tally);
  }
  const int status = cycles_on_workers(&pool, run, records, tally);
  free_pool(&pool);
  return status;
}

// The one warning of a tree whose cycles left replicates out: how many and
// why, the pair most often without its distance (the first in pair order among
// equals), and what gives more counted replicates.
void left_out_warning(Treemethod method, const Runset& run, const Runrecords& records,
                      const Tally& tally) {
  const unsigned left_out = tally.no_estimate + tally.nonfinite_tree;
  std::string text = "\r kelvo: " + std::to_string(left_out) + " of the " +
                     std::to_string(run.number_replications) + " replicates of the " +
                     (method == UPGMA_TREE ? "UPGMA" : "NJ") + " tree " +
                     (left_out == 1 ? "is" : "are") + " not counted";
  const bool both = tally.no_estimate > 0 && tally.nonfinite_tree > 0;
  if (tally.no_estimate > 0) {
    const std::size_t n = run.number_samples;
    std::size_t most = 0;
    for (std::size_t p = 1; p < records.dst->size; ++p) {
      if (tally.not_estimable[p] > tally.not_estimable[most]) most = p;
    }
    // Sample indices from 0 of pair `most`, in pair order.
    std::size_t i = 0;
    std::size_t first = 0;  // pair index of (i, i + 1)
    while (first + (n - 1 - i) <= most) first += n - 1 - (i++);
    const std::size_t j = i + 1 + (most - first);
    text += both ? ": " + std::to_string(tally.no_estimate) + " as their" : ": their";
    text += " enzymes leave a pair of samples without the distance that the data give (most "
            "often samples " +
            std::to_string(i + 1) + " and " + std::to_string(j + 1) + ", " +
            records.otulist->name[i] + " and " + records.otulist->name[j] + ", in " +
            std::to_string(tally.not_estimable[most]) + " of them)";
  }
  if (tally.nonfinite_tree > 0) {
    text += both ? ", " + std::to_string(tally.nonfinite_tree) + " as their" : ": their";
    text += " tree has a length that is not a finite number";
  }
  text += "; the tree file counts the other " + std::to_string(run.number_counted) +
          ". More replications or another set of enzymes give more counted replicates\n";
  run_time_warning(text.c_str());
}

}  // namespace

bool finite_lengths(const Btbrnlist& tree) {
  for (unsigned b = 0; b < tree.size; ++b) {
    if (!std::isfinite(tree.ptr_brns[b].length)) return false;
  }
  return true;
}

int bootstrap_cycles(Treemethod method, Runset* run, const Runrecords& records,
                     const Replicate_consumer* consumer) {
  run->number_counted = 0;
  if (run->number_replications == 0 || run->number_restriction_enzymes < MINIMUM_ENZYMES) {
    run->number_replications = 0;
    return 0;
  }
  std::fputs("\n kelvo: resampling start", stdout);
  const Block<unsigned> not_estimable(records.dst->size);
  if (!not_estimable) {
    memory_overflow();
    return 1;
  }
  Tally tally;
  tally.not_estimable = not_estimable.get();
  if (const int status = run_cycles(method, run, records, consumer, &tally); status != 0) {
    return status;
  }
  const unsigned left_out = tally.no_estimate + tally.nonfinite_tree;
  run->number_counted = static_cast<std::uint16_t>(run->number_replications - left_out);
  if (left_out > 0) left_out_warning(method, *run, records, tally);
  return 0;
}
