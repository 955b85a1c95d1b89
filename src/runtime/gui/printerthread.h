#pragma once

#include <atomic>
#include <chrono>
#include <functional>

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
    TooLate,  // it did not end within its bound: it goes on alone, and
              // ends within a moment (every question it asks gives up by
              // then); what it does after is no one's
};

// Where a task runs: on the printer thread, or on the calling thread
// (bounded the same way) where no thread is to be made for it: at start,
// where a per-user process limit leaves room for threads only to the
// toolkit's own, which it waits for for ever (toolkitthreads.h).
enum class TaskThread { Printer, Calling };

// A task's signs of life: the steady clock's count at the last, which the
// task sets as it gets on (a part of a document taken by the scheduler).
using SignOfLife = std::atomic<std::chrono::steady_clock::rep>;

// Runs `task` on the printer thread and waits for it `bound` ms at most,
// from the window's thread. Every question to the print scheduler the task
// asks gives up by then (SchedulerDeadline), wherever it runs. The task
// holds what it works on (shared pointers, copies): after TooLate its
// caller is gone. Where `answering`, the window's events are processed
// while it waits (the clerk may click); otherwise the window's thread only
// waits. Where no thread can start (a per-user process limit), the task
// runs on the calling thread, bounded the same way. A task given `alive`
// may take longer while it gets on: its bound counts from its last sign of
// life, and its questions are bounded by the scheduler's silence alone (a
// large document sent slowly is not cut off).
PrinterTask runOnPrinterThread(const std::function<void()>& task, int bound, bool answering,
                               TaskThread thread = TaskThread::Printer,
                               const SignOfLife* alive = nullptr);

}  // namespace qf::rt
