#pragma once
#include <QString>
#include <functional>

class QWidget;

// The one way the program shows a message box. Tests install a handler to answer it.
namespace msgbox {
enum class Icon { None, Information, Warning, Error, Question };
enum class Buttons { Ok, YesNo, OkCancel };
enum class Answer { None, Ok, Yes, No, Cancel };

Answer show(const QString& title, const QString& text, Icon icon = Icon::None, Buttons buttons = Buttons::Ok,
            QWidget* parent = nullptr);

using Handler = std::function<Answer(const QString& title, const QString& text, Icon, Buttons)>;
// Replaces the real box (pass an empty handler to restore it).
void setHandler(Handler handler);
}  // namespace msgbox
