#pragma once

#include <functional>

#include "runtime/gui/printscheduler.h"

namespace qf::rt {

// The program's one printer thread: what a print asks the print scheduler
// (making a job's device, sending a job) runs there while the window's
// thread waits for it within a bound, so that the window is held no longer
// than that, and, for a send, goes on answering meanwhile (the Cancel of a
// progress window). The thread is made with the first task and kept for
// the next ones.

// What became of a task given to the printer thread.
enum class PrinterTask {
    Done,     // it ran: on the printer thread, or on the calling one where
              // no thread can start
    Busy,     // not run: the thread is still held by an earlier task that
              // outlasted its bound; a print is told at once, and never
              // waits behind it
    TooLate,  // it did not end within its bound from its last sign of
              // life: it goes on alone, and ends within a moment (every
              // question it asks gives up by then); what it does after is
              // no one's
};

// Where a task runs: on the printer thread, or on the calling thread
// (bounded the same way) where no thread is to be made for it: at start,
// where a per-user process limit leaves room for threads only to the
// toolkit's own, which it waits for for ever (toolkitthreads.h).
enum class TaskThread { Printer, Calling };

// Runs `task` on the printer thread and waits for it from the window's
// thread while it gets on: until `bound` ms passed since its last sign of
// life, the scheduler's (SchedulerTask) or its own in `alive` (when given),
// and a moment more. Every question to the print scheduler the task asks
// gives up once the scheduler was silent for its bound, wherever it runs;
// a task without `alive` asks no more after one gave up (one silence
// answers all it would ask), one with it goes on (a send asks what became
// of its job). The task holds what it works on (shared pointers, copies):
// after TooLate its caller is gone. Where `answering`, the window's events
// are processed while it waits (the clerk may click); otherwise the
// window's thread only waits. Where no thread can start (a per-user process
// limit), or `thread` is Calling, the task runs on the calling thread, its
// questions bounded the same way.
PrinterTask runOnPrinterThread(const std::function<void()>& task, int bound, bool answering,
                               TaskThread thread = TaskThread::Printer,
                               const SignOfLife* alive = nullptr);

}  // namespace qf::rt
