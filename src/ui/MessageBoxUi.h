#pragma once

// Installs the windowed message boxes. With VARNOK_MSGBOX_LOG set to a file
// name, boxes are not shown but appended to that file as
// "kind|caption|text" lines and answered "No" (unattended runs and tests).
void InstallMessageBoxUi();
