// Whether a window can be shown at all: a desktop to draw on. Checked before the toolkit
// starts, which would otherwise end the process with its own message in English.
#pragma once

// False when the process plainly has no display to open a window on (a session over ssh
// without X forwarding, cron).
bool HasDisplay();
