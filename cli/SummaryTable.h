#pragma once

#include "RunResult.h"

#include <QList>
#include <QString>

// The summary of a parallel run: one row per port (port, outcome, seconds, the box's text)
// and a count of the runs that burned.
QString SummaryTable(const QList<RunResult>& results);
