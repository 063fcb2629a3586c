#pragma once

class QWidget;

// Opens the preview window of the task modally, sized to 90 % of the
// given main window's width and height; nothing happens when the task's
// row cannot be read.
void ScanSource(int taskId, int mainWidth, int mainHeight, QWidget *parent = nullptr);
