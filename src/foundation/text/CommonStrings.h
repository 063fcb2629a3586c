#pragma once
#include <QString>
#include <array>

// Shared translated words and messages. TranslateCommonStrings fills them
// once the interface language is set; they are used instead of translating
// the same literals again. Before that they are empty.
extern QString File_st, Files_st, FilesUpper_st, DataSize_st, Of_st;
extern QString Bytes_st, KB_st, MB_st, GB_st, Sec_st;
extern QString ErrorCopyFile_st, FileSize_st, Objects_st, Size_st, ErrorDeleteFile_st, FileSkipped_st;
extern QString FieldNotFilled_st, DiffAbbr_st, IncAbbr_st, Running_st, Waiting_st;
extern QString Attention_st, Error_st, Done_st, None_st;
extern QString MarkTasksToRun_st, Run_st, Cancel_st, CancelCurrentTask_st;
extern QString HintErrors_st, HintWarnings_st, HintCreated_st, HintNothingCreated_st, HintCancelled_st;
extern QString Copied_st, Deleted_st;
extern std::array<QString, 7> WeekDays_st; // Monday first
extern QString PathWithLetter_st, PathWithVolume_st, Threads_st;

void TranslateCommonStrings();
