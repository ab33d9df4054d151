#pragma once
// Connects a control's signal to a form's handler behind the event guard.

#include "platform/boxes.h"

#include <QObject>
#include <functional>

namespace platform {

template <class Sender, class Signal, class Form, class Handler>
void Bind(Sender* sender, Signal signal, Form* form, Handler handler)
{
    QObject::connect(sender, signal, form, [form, handler] { Guarded([form, handler] { std::invoke(handler, form); }); });
}

} // namespace platform
