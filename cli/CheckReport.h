#pragma once

#include "FileCheck.h"

#include <QString>

// kestrel-cli check's report: the findings, one per line, then the summary.
QString CheckReport(const FileCheck& check);
