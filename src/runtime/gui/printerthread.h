#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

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
    Done,       // it ran: on the printer thread, or on the calling one where
                // no thread can start
    Busy,       // not run: the thread is still held by an earlier task that
                // outlasted its bound; a print is told at once, and never
                // waits behind it
    TooLate,    // it did not end within its bound from its last sign of
                // life: it goes on alone, and ends within a moment (every
                // question it asks gives up by then); what it does after is
                // no one's
    Cancelled,  // the clerk gave up waiting for a task that is no send: its
                // questions ended at once, and what it made is not used
};

// Where a task runs: on the printer thread, or on the calling thread
// (bounded the same way) where no thread is to be made for it: at start,
// where a per-user process limit leaves room for threads only to the
// toolkit's own, which it waits for for ever (toolkitthreads.h).
// PrinterIfRoom (the start's): on the printer thread where it runs
// already, or where a thread can start beyond those the toolkit may still
// start; otherwise on the calling thread.
enum class TaskThread { Printer, Calling, PrinterIfRoom };

// Runs `task` on the printer thread and waits for it from the window's
// thread while it gets on: until `bound` ms passed since its last sign of
// life, the scheduler's (SchedulerTask) or its own in `alive` (when given),
// and a moment more. Every question to the print scheduler the task asks
// gives up once the scheduler was silent for its bound, or at its ceiling
// (kQuestionCeiling), wherever it runs. A task without `alive` is one chain
// of questions (SchedulerChain: waited for kChainCeiling at most, and no
// longer than the calling thread's chain, where one runs, of which it is
// part) and asks no more after one gave up (one silence answers all it
// would ask); one with it, a send, goes on (it asks what became of its
// job). The task holds
// what it works on (shared pointers, copies): after TooLate its caller is
// gone.
// The window stays painted while it waits, its timers running. Where
// `answering`, every event is processed (the clerk may click: a Cancel of
// the caller's own sets `abandon`); otherwise what the clerk does reaches
// only a box of the wait's own, shown after a moment, whose Cancel sets
// `abandon` (a flag of the task's own where none is given, which ends its
// questions at once: Cancelled). Where no widget application runs, the
// window's thread only waits. Where no thread can start (a per-user process
// limit), or `thread` is Calling, the task runs on the calling thread, its
// questions bounded the same way.
PrinterTask runOnPrinterThread(const std::function<void()>& task, int bound, bool answering,
                               TaskThread thread = TaskThread::Printer,
                               const SignOfLife* alive = nullptr,
                               std::shared_ptr<std::atomic<bool>> abandon = nullptr);

// lookUpPrinter(name) on the printer thread, waited for as a device's
// making is (on the calling thread where that is the printer thread):
// NoAnswer where it did not end in time, the thread was held, or the clerk
// gave up waiting (`*cancelled` set then, where given).
PrinterLookup lookUpPrinterThere(const QString& name, bool* cancelled = nullptr);

// The stop told where the clerk gave up waiting for the printing service
// to make a print for the printer `name` (none: the default printer).
QString printerWaitCancelled(const QString& name);

}  // namespace qf::rt
