#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;

namespace qf {

class ProductExtension;

// One sheet form a product's print dialog offers, by its number (NFORM).
struct PrintForm {
    int number = 1;
    QString name;
    bool enabled = true;
};

// The forms of one format and the one preset when the dialog opens.
struct PrintForms {
    QList<PrintForm> forms;
    int preset = 1;
};

// The context-menu classes set on the canvas: for a new design, by select
// mode, by background mode, and on a right press on the empty canvas in
// select mode. Empty: none.
struct CanvasMenus {
    QString newDesign;
    QString select;
    QString background;
    QString emptyCanvas;
};

// What makes one product's editor differ from another: constants read by
// the shared editor operations, and a factory of the product's hooks. One
// const instance per product; nothing in it changes at run time.
struct ProductProfile {
    QString editorClass;         // object name of the editor window, "PRAYERCARDS"
    QString prefix;              // two letters of the product's format codes
    QString defaultFormat;       // used when the start key names none of the product's
    QString defaultStartKey;     // format code + key digit, when the shell gives none
    QByteArray shellOpenMethod;  // shell command that opens the editor
    int menuItem = 0;            // shell menu item disabled while open; 0 none
    QString windowName;
    QString initialCaption;
    // The process-wide last format code and design name of this product.
    QString* lastFormatGlobal = nullptr;
    QString* lastLayoutGlobal = nullptr;
    QString titlePrefix;             // caption at set-up, before a design is chosen
    QString loadCaptionPrefix;       // caption on loading: prefix + trimmed name
    QString captionWord;             // caption after save and rebuild
    QStringList captionWordFormats;  // formats the caption word applies to; empty: all
    QString closeCaption;            // caption of the save-changes question on closing
    QString savePrompt;              // caption of the save-design dialog
    QString chooserTitle;            // caption of the choose-design dialog
    QString printJobName;
    QString printDialogClass;  // member of the print-dialog family
    QString printerClass;
    // NCARDS preset for a format; `itemsPerSheet` is the format's NSUB.
    std::function<int(const QString& format, int itemsPerSheet)> countPreset;
    // The device's copy count for a requested count n.
    std::function<int(const QString& format, int n, int itemsPerSheet)> copies;
    std::function<PrintForms(const QString& format)> forms;
    CanvasMenus canvasMenus;
    // Makes the product's hooks as a child of the editor; null: no hooks.
    std::function<ProductExtension*(QObject* editor)> extension;

    // A start key's format code: its first four characters, or the default
    // format when they do not begin with the prefix.
    QString formatOfStartKey(const QString& startKey) const;
    // The caption after save and rebuild: caption word + description +
    // "  -  " + name, both trimmed; without the caption word for a format it
    // does not apply to.
    QString savedCaption(const QString& format, const QString& description,
                         const QString& name) const;
    // The extension for `editor`, or a ProductExtension with no hooks.
    ProductExtension* makeExtension(QObject* editor) const;
};

// The items-per-sheet counting rules: the preset is NSUB when it lies in
// 1..10, else 1; the copies are Ceil(n / NSUB) for NSUB in 1..10, else
// Ceil(n / fallbackDivisor).
int itemsPerSheetPreset(int itemsPerSheet);
int itemsPerSheetCopies(int n, int itemsPerSheet, int fallbackDivisor);
// Ceil(n / divisor) for whole numbers, 0 for n <= 0.
int ceilDiv(int n, int divisor);

}  // namespace qf
