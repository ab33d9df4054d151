#pragma once
// A form's controls and menu items as the language pass sees them: the component's
// name, its kind and the get and set of its caption, taken from the Qt object that
// stands for it.

#include "settings/language.h"

class QAbstractButton;
class QAction;
class QLabel;
class QMenu;
class QWidget;

namespace platform {
class TMemo;
}

// Controls with a caption: a label's text, a button's caption, a memo's whole text.
LanguageComponent LanguageControl(QLabel* label);
LanguageComponent LanguageControl(QAbstractButton* button);
LanguageComponent LanguageControl(platform::TMemo* memo);
// A control without a caption (a picture, a panel, a list): never looked up.
LanguageComponent UncaptionedControl(const QWidget* control);

// Menu items: a command's caption, or the title of an item that opens a submenu.
LanguageComponent LanguageMenuItem(QAction* item);
LanguageComponent LanguageMenuItem(QMenu* item);
