#pragma once
#include <QString>

class ElasticPanel;

// The status line: shows `msg` on the panel, floods it, beeps `beeps` times and pauses 200 ms
// (window events keep running), then takes the flood away. The caption stays.
void DispElaMsg(ElasticPanel* panel, const QString& msg, int beeps = 2);
