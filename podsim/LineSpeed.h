#pragma once

// The output baud rate set on a terminal, standard or not; -1 when it cannot be read.
int LineSpeed(int fd);
