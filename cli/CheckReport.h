#pragma once

#include "FileCheck.h"

#include <QJsonObject>
#include <QString>

// kestrel-cli check's report: the findings, one per line, then the summary.
QString CheckReport(const FileCheck& check);

// The same for scripts: {"file", "findings": [{"line", "column", "text", "run_goes_on"}],
// "record_lines", "data_bytes", "lowest_address", "highest_address" (four hexadecimal digits,
// or null), "overlap", "sum" (four hexadecimal digits), "whole_file_sent"}.
QJsonObject CheckJson(const QString& fileName, const FileCheck& check);

// 0 when nothing was found, 1 otherwise.
int CheckStatus(const FileCheck& check);
