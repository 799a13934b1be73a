#pragma once

class UploadEngine;
class UploadView;
struct UploadRun;

// Reports a run's outcome: the box, the guidance step, and an ESC after anything but success.
void ShowOutcome(const UploadRun& run, UploadEngine& engine, UploadView& view);
