#pragma once

#include "running_app.h"

// The core behind a headless shell whose main loop runs on a thread of its own.
using Harness = testkit::RunningApp;
