#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "dialogs/printdialog.h"

class QObject;

namespace qf {

class ProductExtension;

// When the editor sets its caption: a design loaded, saved, or its
// controls rebuilt.
enum class CaptionMoment { Load, Save, Rebuild };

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
    // The caption at a moment for a format, its description and the design
    // name; nullopt keeps the caption shown. Unset: captionFor's default.
    std::function<std::optional<QString>(CaptionMoment, const QString& format,
                                         const QString& description, const QString& name)>
        caption;
    // Shell tool-bar items only this product's editor answers: enabled
    // while it is the active window, disabled otherwise.
    QList<int> toolItems;
    // The shell's recent items stay disabled after this editor saves.
    bool recentOffAfterSave = false;
    // The editor offers the prayer picker in text mode.
    bool prayers = true;
    // Its open editor greys the recent items of its designs.
    bool greysRecentItems = true;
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
    // The caption at `moment`: the profile's caption function, or by
    // default savedCaption, also on loading a stored design, so that a
    // design's caption reads the same after a save and after opening it
    // again; a new design (no name) gets loadCaptionPrefix. Nullopt: keep
    // the caption shown.
    std::optional<QString> captionFor(CaptionMoment moment, const QString& format,
                                      const QString& description, const QString& name) const;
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
