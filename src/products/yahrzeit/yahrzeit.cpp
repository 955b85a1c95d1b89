#include "products/yahrzeit/yahrzeit.h"

#include <memory>

#include "controls/richtextcontrols.h"
#include "controls/rotatedtextcontrol.h"
#include "editor/editorlaunch.h"
#include "editor/objectkind.h"
#include "products/yahrzeit/dlgyahr.h"
#include "products/yahrzeit/yahrzeitfields.h"
#include "products/yahrzeit/yahrzeitprofile.h"
#include "products/yahrzeit/yahrzeittextkind.h"

namespace qf {

YAHRZEIT::YAHRZEIT(const QString& startKey, shell::STANDARDSHELLWINDOW* shell, QWidget* parent)
    : LayoutEditor(yahrzeitProfile(), startKey, shell, parent) {}

const ObjectKinds& YAHRZEIT::KINDS() const {
    static const ObjectKinds kinds = [] {
        ObjectKinds k;
        k.add(std::make_shared<YahrzeitTextKind>());
        return k;
    }();
    return kinds;
}

// ------------------------------------------------------------ adding

void YAHRZEIT::ADDDESCFIELD(const QString& letters, bool flag, const QString& code) {
    const QChar c = code.isEmpty() ? QChar(u'0') : code.at(0);
    if (c == u'0') {
        EditorContent::ADDDESCFIELD(letters, flag);
        return;
    }
    addObject(dateFieldDescriptor(letters, c, addOrigin(2, NMARGIN + 2)), dedicationPlaceholder(c));
}

void YAHRZEIT::ADDDESCHDD() {
    ADDDESCFIELD(QStringLiteral("CCD"), false, QStringLiteral("1"));
}

void YAHRZEIT::ADDDESCA20() {
    ADDDESCFIELD(QStringLiteral("CCD"), false, QStringLiteral("2"));
}

void YAHRZEIT::ADDDESCA01() {
    ADDDESCFIELD(QStringLiteral("CCD"), false, QStringLiteral("3"));
}

void YAHRZEIT::ADDDESCA10() {
    ADDDESCFIELD(QStringLiteral("CCD"), false, QStringLiteral("4"));
}

void YAHRZEIT::ADDDESC() {
    ADDDESCFIELD(QStringLiteral("CCD"), false, QString());
}

// ------------------------------------------------------------ dedication

void YAHRZEIT::SETHDD() {
    dedicate(u'1');
}

void YAHRZEIT::SETAD20() {
    dedicate(u'2');
}

void YAHRZEIT::SETAD01() {
    dedicate(u'3');
}

void YAHRZEIT::SETAD10() {
    dedicate(u'4');
}

void YAHRZEIT::dedicate(QChar code) {
    QWidget* control = OSELEDIT;
    auto* rotated = qobject_cast<DECONTROL*>(control);
    auto* rich = qobject_cast<RICHEDIT20*>(control);
    // Only a text with a slot of its own; a picture is left alone.
    const int n = rotated || rich ? __GETLAYOUTBYOBJECT(control) : 0;
    if (n == 0) return;
    Slot& slot = ALAYOUT[n];
    LCHANGE = true;
    if (dedicationCode(slot.descriptor) == code) {
        slot.descriptor.setAt(kDedicationPosition, u'0');
        return;
    }
    slot.descriptor.setAt(kDedicationPosition, code);
    slot.text = dedicationPlaceholder(code);
    if (rotated) {
        rotated->setCTEXT(slot.text);
        rotated->update();
    } else {
        // The rich text keeps what it shows.
        rich->setCTEXT(slot.text);
    }
}

// ------------------------------------------------------------ Hebrew dates

void YAHRZEIT::HEBREWDATES() {
    DLGYAHR dialog(this);
    bool plainHebrewDate = false;
    bool plainDates = false;
    bool dedicated = false;
    for (int n = 1; n <= ObjectSlots::kCount; ++n) {
        if (!ALAYOUT[n].control) continue;
        const QChar code = dedicationCode(ALAYOUT[n].descriptor);
        dedicated = dedicated || (code >= u'1' && code <= u'4');
        if (!qobject_cast<DECONTROL*>(ALAYOUT[n].control.data())) continue;
        plainHebrewDate = plainHebrewDate || code == u'1';
        plainDates = plainDates || (code >= u'2' && code <= u'4');
    }
    dialog.setPlainTargets(plainHebrewDate, plainDates);
    dialog.setDedicatedFields(dedicated);
    dialog.exec();
    if (dialog.RESULT == 2) {
        for (int n = 1; n <= ObjectSlots::kCount; ++n) {
            Slot& slot = ALAYOUT[n];
            if (!slot.control) continue;
            QString text;
            switch (dedicationCode(slot.descriptor).unicode()) {
                case u'1':
                    text = dialog.CHDDTEXT;
                    break;
                case u'2':
                    text = dialog.CAD20TEXT;
                    break;
                case u'3':
                    text = dialog.CAD01TEXT;
                    break;
                case u'4':
                    text = dialog.CAD10TEXT;
                    break;
                default:
                    continue;
            }
            if (auto* rotated = qobject_cast<DECONTROL*>(slot.control.data())) {
                slot.text = text;
                rotated->setCTEXT(text);
                rotated->update();
            } else if (auto* rich = qobject_cast<RICHEDIT20*>(slot.control.data())) {
                rich->VALUE(text);
            }
        }
        LCHANGE = true;
    }
    CANVAS()->update();
}

void registerYahrzeitEditor() {
    registerProductEditor(yahrzeitProfile(),
                          [](const ProductProfile&, const QString& key,
                             shell::STANDARDSHELLWINDOW& shell) -> EditorWindow* {
                              return new YAHRZEIT(key, &shell);
                          });
}

}  // namespace qf
