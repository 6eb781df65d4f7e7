#pragma once
#include <QString>
#include <functional>

class ElasticPanel;

// The status line: shows `msg` on the panel, floods it, beeps `beeps` times and pauses 200 ms
// (window events keep running), then takes the flood away. The caption stays.
void DispElaMsg(ElasticPanel* panel, const QString& msg, int beeps = 2);

// A message that describes a state ("日期格式錯誤" about a field's text, "存檔完成" about the
// decisions) belongs on the status line only while that state lasts. The window shows such a message
// with the test of its state and asks for a review whenever the state may have ended; a message the
// panel no longer shows is forgotten.
class StatusMessage {
  public:
    using Holds = std::function<bool()>;

    // `msg` was just shown; it describes a state while `holds` answers true (none: until replaced).
    void shown(const QString& msg, Holds holds = {});
    // Empties the panel when it still shows the message and its state has ended.
    void review(ElasticPanel* panel);

  private:
    QString msg_;
    Holds holds_;
};
