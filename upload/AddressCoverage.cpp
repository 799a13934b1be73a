#include "AddressCoverage.h"

#include <algorithm>
#include <iterator>

bool AddressCoverage::Add(quint64 first, quint64 last) {
  return Merge(m_ranges, first, last, &m_overlaps);
}

std::optional<quint64> AddressCoverage::Lowest() const {
  if (m_ranges.empty()) return std::nullopt;
  return m_ranges.cbegin()->first;
}

std::optional<quint64> AddressCoverage::Highest() const {
  if (m_ranges.empty()) return std::nullopt;
  return m_ranges.crbegin()->second;
}

bool AddressCoverage::Merge(Map& ranges, quint64 first, quint64 last, Map* overlaps) {
  bool met = false;
  auto next = ranges.upper_bound(first);
  if (next != ranges.begin() && std::prev(next)->second + 1 >= first) --next;
  while (next != ranges.end() && next->first <= last + 1) {
    const quint64 from = std::max(first, next->first);
    const quint64 to = std::min(last, next->second);
    if (from <= to) {
      met = true;
      if (overlaps) Merge(*overlaps, from, to, nullptr);
    }
    first = std::min(first, next->first);
    last = std::max(last, next->second);
    next = ranges.erase(next);
  }
  ranges.emplace(first, last);
  return met;
}

QList<AddressCoverage::Range> AddressCoverage::List(const Map& ranges) {
  QList<Range> list;
  for (const auto& [first, last] : ranges) list.append({first, last});
  return list;
}
