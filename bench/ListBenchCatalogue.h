#pragma once
// The catalogue of the real shape that the list and check benchmarks share:
// 1,000 tasks at the top level (every tenth a group holding the next nine),
// 100,000 backups and 1,000,000 run-log rows; every task but kFocusedTask
// has its share times a scale, kFocusedTask the same rows in every scale,
// with a log text and planned runs. Built once into build/bench/task-lists
// and kept; the list indexes are made by whoever opens it as the program
// does (CreateListIndexes).
#include <QString>

constexpr int kListBenchTasks = 1000;
constexpr int kListBenchBackups = 100000;
constexpr int kListBenchLogRows = 1000000;
// The focused task's share: what its pages show.
constexpr int kFocusedBackups = kListBenchBackups / kListBenchTasks;
constexpr int kFocusedLogRows = kListBenchLogRows / kListBenchTasks;
constexpr int kFocusedTask = 500;

// The kept catalogue of that scale (1: as above; 10: ten times the other
// tasks' rows), built first when it is missing or was left unfinished.
QString ListBenchCatalogue(int scale);
