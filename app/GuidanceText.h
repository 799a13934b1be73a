#pragma once

#include <QString>

// The status-bar text that names the user's next step; a null text for a step that has none.
QString GuidanceText(quint8 step);
