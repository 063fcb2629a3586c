#pragma once

class QTreeView;

// The widget part of the translation engine: items of combo boxes, list,
// tree and table widgets, header captions of item views, tab captions of
// tab widgets and tool boxes, and the active-form and show-hint handlers.
// Install it once, before the first form is translated.
void InstallWidgetTranslation();

// The translated column captions of the main lists, by column position;
// a list given as nullptr is skipped, and so are columns the list lacks.
// Runs after TranslateCommonStrings, whose texts two backup columns use.
void TranslateVTcolumns(QTreeView *tasks, QTreeView *backups, QTreeView *timeTable, QTreeView *runLog);
