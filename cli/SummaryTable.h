#pragma once

#include "RunResult.h"

#include <QList>
#include <QString>

// The summary of a parallel run: one row per port (the port, outcome, seconds, the device it
// reached, the box's text) and a count of the runs that burned.
QString SummaryTable(const QList<RunResult>& results);
