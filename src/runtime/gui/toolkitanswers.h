#pragma once

#include <QString>
#include <memory>

namespace qf::rt {

// The toolkit asks the print service of a printer a dozen questions and
// more, one after another on the window's thread, as a set-up of it opens
// and while it is open: the service's printers, the default one, the
// printer, and the printer's description file, each several times. They
// are answered here from one look-up made before the set-up opens, in its
// wait, where the window is painted: a service that takes a second to
// answer each question opens the set-up all the same. (The toolkit's
// cupsGetDests, cupsGetNamedDest and cupsGetPPD are this program's, as
// printscheduler.cpp's connecting is.)
class ToolkitAnswers;

// What the toolkit asks of the printer `queue` (none: the computer's
// default printer) as a set-up of it opens, asked of the service once, on
// the calling thread: null where a question gave up (the service fell
// silent or answered too slowly); what was refused is asked again as the
// toolkit asks for it.
std::shared_ptr<ToolkitAnswers> askForToolkit(const QString& queue);

// While it lives, the toolkit's questions on this thread are answered from
// `answers` where they hold the answer; what they do not hold (a printer
// the clerk picks in the set-up) is asked of the service, and its answer
// kept for the next question. A null `answers` changes nothing.
class ToolkitAnswersHere {
public:
    explicit ToolkitAnswersHere(std::shared_ptr<ToolkitAnswers> answers);
    ~ToolkitAnswersHere();
    ToolkitAnswersHere(const ToolkitAnswersHere&) = delete;
    ToolkitAnswersHere& operator=(const ToolkitAnswersHere&) = delete;

private:
    std::shared_ptr<ToolkitAnswers> outer_;
};

}  // namespace qf::rt
