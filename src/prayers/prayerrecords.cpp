/*
 * Walks the prayer table in its order and looks up single prayers by name for the editors.
 * SELECTPRAYER() runs the picker, passes the chosen name to prayerText() and puts the result into
 * the target. prayerText() returns a text or nothing, and a separate problem message tells an
 * unreadable text from a prayer that is not there.
 */
#include "prayers/prayerrecords.h"

#include "controls/editorprompts.h"
#include "data/tables.h"
#include "prayers/dlgprayerselection.h"
#include "runtime/gui/messagebox.h"
#include "runtime/richtext/richedit.h"
#include "runtime/text/cp1252.h"

namespace qf::prayers {

namespace {

// Stays on the current record if it has a name, so a caller must move first: without its skip(),
// nextPrayer() would stop at the same prayer again.
bool passNameless(data::CPPRAYERS& table) {
    while (!table.eof() && table.PRNAME().toString().trimmed().isEmpty()) table.skip();
    return !table.eof();
}

}  // namespace

bool firstPrayer(data::CPPRAYERS& table) {
    table.goTop();
    return passNameless(table);
}

bool nextPrayer(data::CPPRAYERS& table) {
    table.skip();
    return passNameless(table);
}

QString paddedPrayerName(const QString& typed) {
    const int width = data::CPPRAYERS::kNameLength;
    // Trimming comes before the cut, so leading blanks do not use up the width: "  Grace" becomes
    // "Grace" and 25 blanks, 30 in all.
    return rt::cp1252::composed(typed).trimmed().left(width).leftJustified(width, u' ');
}

std::optional<QString> prayerText(const QString& name, QString* problem) {
    if (name.trimmed().isEmpty()) return std::nullopt;
    data::CPPRAYERS table(true, true);
    showNetPathWarning(table.folderWarning());
    if (!table.isOpen() || !table.seek(paddedPrayerName(name))) return std::nullopt;
    const QVariant text = table.PRTEXT();
    // An invalid value means unreadable; a valid but empty text is still returned as the prayer's
    // text.
    if (!text.isValid()) {
        if (problem) *problem = prayerTextProblem(name, table.lastError());
        return std::nullopt;
    }
    return text.toString();
}

QString prayerTextProblem(const QString& name, const QString& why) {
    return unreadableProblem(QStringLiteral("The text of the prayer \"%1\"").arg(name.trimmed()),
                             why);
}

void showPrayerTextProblem(QWidget* owner, const QString& name, const QString& why) {
    rt::showMessage(owner, QStringLiteral("Prayers"), prayerTextProblem(name, why),
                    rt::MessageButtons::Ok, rt::MessageIcon::Warning);
}

bool SELECTPRAYER(QWidget* owner, rt::RichEdit* target) {
    DLGPRAYERSELECTION picker(owner);
    picker.SHOW();
    if (!picker.LSELECT || !target) return false;
    QString problem;
    const std::optional<QString> text = prayerText(picker.CPNAME, &problem);
    // Checked before the text, since both failures return nothing and only the unreadable one
    // fills problem.
    if (!problem.isEmpty()) {
        rt::showMessage(owner, QStringLiteral("Prayers"), problem, rt::MessageButtons::Ok,
                        rt::MessageIcon::Warning);
        return false;
    }
    if (!text) {
        rt::showMessage(
            owner, QStringLiteral("Prayer not found"),
            picker.CPNAME.isEmpty()
                ? QStringLiteral("No prayer was selected.")
                : QStringLiteral("The prayer \"%1\" could not be found.").arg(picker.CPNAME),
            rt::MessageButtons::Ok, rt::MessageIcon::Warning);
        return false;
    }
    // In place of what the field held, which its Undo brings back.
    target->replaceValue(*text);
    return true;
}

}  // namespace qf::prayers
