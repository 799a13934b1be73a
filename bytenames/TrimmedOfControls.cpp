/*
 * Trims a text by searching from each end for the nearest character above code 32.
 */
#include "TrimmedOfControls.h"

#include <algorithm>

QString TrimmedOfControls(const QString& text) {
  const auto shown = [](QChar c) { return c.unicode() > 32; };
  const auto first = std::find_if(text.cbegin(), text.cend(), shown);
  const auto last = std::find_if(text.crbegin(), text.crend(), shown).base();
  // With no such character first is the end and last the beginning, so the result is empty.
  return first < last ? QString(first, last - first) : QString();
}
