#pragma once

#include "GuidanceStep.h"

#include <QString>

// The status-bar text that names the user's next step.
QString GuidanceText(GuidanceStep::Step step);
