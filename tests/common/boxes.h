/*
 * While a Boxes object lives, every message box goes to its handler, which records title, text,
 * icon and buttons in shown and returns the constructor's answer.
 */
#pragma once
#include <QList>
#include <QString>

#include "platform/widgets/msgbox.h"

// Records every message box and answers it.
struct Boxes {
    struct Box {
        QString title, text;
        msgbox::Icon icon;
        msgbox::Buttons buttons;
    };
    explicit Boxes(msgbox::Answer answer = msgbox::Answer::Ok) {
        msgbox::setHandler(
            [this, answer](const QString& t, const QString& x, msgbox::Icon i, msgbox::Buttons b) {
                shown.append({t, x, i, b});
                return answer;
            });
    }
    // The handler captures this, so it is replaced before the object goes.
    ~Boxes() { msgbox::setHandler({}); }
    QList<Box> shown;
};
