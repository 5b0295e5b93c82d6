// Capture of one bootstrap cycle's standard-error bytes on the thread that
// runs it, so that the main thread can write them in cycle order: while a
// thread captures, every message form goes to the capture instead of the
// stream. A cycle that ends the run returns its status like any other; only
// a failing assertion is recorded: the thread notes it in `ended`, calls
// on_end and waits for good, and the main thread, reaching the cycle, writes
// the text and ends the program as the assertion would have.
#pragma once

#include <cstddef>

#include "records/MESSAGE.hpp"

enum Capture_end { CAPTURE_GOES_ON = 0, CAPTURE_ABORT = 2 };

struct Cycle_capture {
  Message_sink sink;           // first, so that the sink's address is the capture's
  char* text = nullptr;        // the bytes, not zero-terminated
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool overflowed = false;     // more room was refused: later messages are lost
  Capture_end ended = CAPTURE_GOES_ON;
  void (*on_end)(Cycle_capture* capture) = nullptr;  // called on the waiting thread
  void* owner = nullptr;                             // for on_end
};

// This thread's messages go to capture until end_capture.
void begin_capture(Cycle_capture* capture);
void end_capture();

// Empties the text for the next cycle; keeps its storage.
void clear_capture(Cycle_capture* capture);

// Frees the storage of the text.
void release_capture(Cycle_capture* capture);

// Writes the captured bytes to the standard error stream and, when an
// assertion failed in the cycle, ends the program as it would have; returns 0
// otherwise. A capture that lost messages for want of storage ends the run
// after its bytes, as a refused block of working storage does: File/Line
// error and RUN_ENDS (records/MESSAGE).
int replay_capture(const Cycle_capture& capture);
