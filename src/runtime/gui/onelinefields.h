#pragma once

class QLineEdit;

namespace qf::rt {

// Makes every one-line field of the application (a QLineEdit, a spin box,
// a date or year box, a combo box) read Alt as the rich texts do: an Alt
// combination that reaches the field, which no button or menu carried,
// types nothing and goes on to the window around it. AltGr still types (it
// arrives without Alt, or with Control as well). Installing twice does
// nothing more.
void installOneLineFieldKeys();

// Limits `field` to `letters` letters as the tables store them: composed
// (NFC), so a letter written as a base and a combining accent counts once.
// Like QLineEdit's own maximum length it cuts what is typed, pasted or set
// beyond the limit, at the end of what came in; the text kept is left as
// written. Combining accents that come in where a letter was cut (typed or
// pasted after it) are cut with it, never composed onto the letter before.
// A validator the field has is asked first; set it before this.
void limitLetters(QLineEdit& field, int letters);

}  // namespace qf::rt
