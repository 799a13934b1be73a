#pragma once

#include <QtGlobal>

// The process's limit of open files. A parallel run holds a few pipes per child; the usual soft
// limit (1024) is far below what the system lets a process raise it to.
namespace OpenFileLimit {

// Raises the soft limit to needed, or as far as the hard limit lets it; never lowers it.
// Returns the soft limit in force afterwards.
quint64 RaiseTo(quint64 needed);

// How many more files the process may open now, under its soft limit.
quint64 Free();

}  // namespace OpenFileLimit
