#pragma once

struct OutcomeMessage;
class UploadEngine;
class UploadView;
struct UploadRun;

// Reports a run's outcome: the box, then an ESC after anything but success. Returns the box.
OutcomeMessage ShowOutcome(const UploadRun& run, UploadEngine& engine, UploadView& view);
