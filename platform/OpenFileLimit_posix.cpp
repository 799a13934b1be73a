#include "OpenFileLimit.h"

#include <algorithm>

#include <dirent.h>
#include <sys/resource.h>

quint64 OpenFileLimit::RaiseTo(quint64 needed) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const rlim_t before = limit.rlim_cur;
  if (before == RLIM_INFINITY || before >= needed) return before;
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? needed : std::min<rlim_t>(needed, limit.rlim_max);
  if (limit.rlim_cur <= before || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) return before;
  return limit.rlim_cur;
}

quint64 OpenFileLimit::Free() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  DIR* open = ::opendir("/proc/self/fd");
  if (open == nullptr) return 0;
  quint64 used = 0;
  while (const dirent* entry = ::readdir(open))
    if (entry->d_name[0] != '.') ++used;
  ::closedir(open);
  --used;  // the listing's own
  return limit.rlim_cur > used ? quint64(limit.rlim_cur - used) : 0;
}
