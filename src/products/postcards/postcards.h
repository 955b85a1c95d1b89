#pragma once

#include <QPrinter>

#include "editor/layouteditor.h"
#include "products/postcards/mergefields.h"
#include "products/postcards/mergetable.h"

namespace qf {

// The post-card editor: the shared layout editor with address blocks, merge
// fields, their rendering, and merge printing of cards and address lists.
class POSTCARDS : public LayoutEditor {
    Q_OBJECT
public:
    using LayoutEditor::LayoutEditor;
    using LayoutEditor::METAGET;

    // "Add &address field": a 300 x 100 white rich text holding the address
    // in merge fields, at the add point (the canvas menu's place when there
    // is none). The design is marked changed even when no slot was free.
    Q_INVOKABLE void ADDRADDRESSFIELD();
    // "Insert &merge field": the field chosen in SELECTINS replaces the
    // selection (or goes in at the caret) of the rich text being edited;
    // nothing for any other object. It cannot be undone.
    Q_INVOKABLE void MERGEINSERT();
    // Whether a rich text of the design holds a merge field now.
    Q_INVOKABLE bool __ISMERGE() const;

    // The design picture of one card with `record`'s values in its merge
    // fields; an empty record draws the card as designed.
    rt::DesignPicture METAGET(const MergeRecord& record) const;

    // The print command: a design with a merge field goes to the merge
    // selection, any other prints sheets through the print dialog.
    Q_INVOKABLE void PRINTIT();
    // Opens the merge selection POMERGDLG with the format's adjustments and
    // a printing device on the printer chosen for the program, which its
    // printer set-up configures; it calls MERGEPRINT back for each print and
    // UPFORMAT for adjustments kept with the format.
    Q_INVOKABLE void MERGEIT();
    // The merge selection's call-back after it wrote merge.dbf: the cards
    // (one per addressee, over as many sheets as needed) or, with `list`,
    // the address list, on `device` as the selection configured it (a new
    // device on the printer chosen for the program when null). Reads
    // NCARDS, LREV, NSADJ, NHADJ, NVADJ and LEFTOUT of `dialog`, whose child
    // the progress window is. merge.dbf is read once at the start; when it
    // or one of its records cannot be read, nothing is printed and the user
    // is told. A job that ran to its end is followed by a word on how many
    // it printed and which addressees were left out and why.
    Q_INVOKABLE void MERGEPRINT(QObject* dialog, bool list, QPrinter* device);
    // Puts on `device` the page a merge job of the cards (of the address
    // list with `list`) prints on there: its orientation, and its paper
    // where the job sets one (a file, or the sheet's size when the settings
    // ask for it); a printer otherwise keeps its own paper. The merge
    // selection shows its printer set-up with that page and refuses a page
    // chosen there that the job would not print on.
    Q_INVOKABLE void MERGEPAGE(QPrinter* device, bool list);

    // The merge record the design picture draws while a card job runs.
    const MergeRecord& currentRecord() const { return record_; }

    // The merge job's counters beside NCARDS (its records): the records not
    // yet printed, the record number of the card or list entry printed
    // last, and the order.
    int NLEFT = 0;
    int NMERGE = 0;
    bool LREVORD = false;

private:
    // The request of a card job: the form and orientation of the format,
    // with the adjustments of `dialog` when there is one.
    PrintRequest cardRequest(const QObject* dialog) const;
    // Readies `device` for the address list: portrait, on letter paper
    // when it is a file.
    static void readyListDevice(QPrinter& device);
    bool printCards(const QList<ListRecord>& rows, const QObject& dialog, SequenceJob where);
    bool printList(QList<ListRecord> rows, const SequenceJob& where);
    // After a merge job: how many it printed, or sent to a printer that was
    // `stopped`, where the print went when it went to a file in place of a
    // printer (`device`; `replaced` when it took the place of a print
    // there), and the addressees left out.
    void reportMerge(QWidget* parent, const QString& job, bool list, int printed,
                     const QStringList& leftOut, const QPrinter* device = nullptr,
                     bool replaced = false, bool stopped = false);

    MergeRecord record_;
    bool listReplacedAFile_ = false;   // the last address list's
    bool listPrinterStopped_ = false;  // the last address list's
};

}  // namespace qf
