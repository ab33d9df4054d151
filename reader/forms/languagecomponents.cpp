/*
 * Wraps Qt objects as LanguageComponent records, so that a language pass can read and write
 * captions without knowing the widget types. The overloads differ in the caption property they use
 * and in the kind they record. The get and set functions capture the bare object pointer, so the
 * object must outlive its record.
 */
#include "forms/languagecomponents.h"

#include "platform/controls.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QMenu>

namespace {

using Kind = LanguageComponent::Kind;

template <class Get, class Set>
LanguageComponent Component(const QObject* object, Kind kind, Get get, Set set)
{
    // The name is copied now, so the object needs its objectName before this call.
    return LanguageComponent { object->objectName().toStdString(), kind, get, set };
}

// Labels, buttons and menu commands keep their caption as text().
template <class Object> LanguageComponent TextCaption(Object* object, Kind kind)
{
    return Component(
        object, kind, [object] { return object->text().toStdString(); },
        [object](const std::string& caption) { object->setText(QString::fromStdString(caption)); });
}

} // namespace

LanguageComponent LanguageControl(QLabel* label)
{
    return TextCaption(label, Kind::Control);
}

LanguageComponent LanguageControl(QAbstractButton* button)
{
    return TextCaption(button, Kind::Control);
}

LanguageComponent LanguageControl(platform::TMemo* memo)
{
    return Component(
        memo, Kind::Control, [memo] { return memo->Text(); },
        [memo](const std::string& caption) { memo->SetText(caption); });
}

LanguageComponent UncaptionedControl(const QWidget* control)
{
    // Get and set stay empty and must not be called for such a control.
    return LanguageComponent { control->objectName().toStdString(), Kind::Control, {}, {} };
}

LanguageComponent LanguageMenuItem(QAction* item)
{
    return TextCaption(item, Kind::MenuItem);
}

LanguageComponent LanguageMenuItem(QMenu* item)
{
    // A QMenu keeps its caption as title(), not text(), so TextCaption does not fit.
    return Component(
        item, Kind::MenuItem, [item] { return item->title().toStdString(); },
        [item](const std::string& caption) { item->setTitle(QString::fromStdString(caption)); });
}
