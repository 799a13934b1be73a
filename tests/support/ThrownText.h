#pragma once

#include "UploadError.h"

#include <QString>

#include <functional>

// The words of the UploadError that action throws; empty when it throws none.
inline QString ThrownText(const std::function<void()>& action) {
  try {
    action();
  } catch (const UploadError& error) {
    return QString::fromStdString(error.what());
  }
  return {};
}
