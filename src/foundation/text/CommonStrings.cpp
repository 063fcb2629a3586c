/*
 * Holds the translated words and phrases that are shared as global variables. They are empty until
 * TranslateCommonStrings runs, so it must be called once the translation is ready and before a
 * text is shown. Calling it again after a change of language replaces the values, but copies taken
 * earlier keep the old language. It writes the variables one after another without a lock, so no
 * other thread may read them meanwhile.
 */
#include "foundation/text/CommonStrings.h"
#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"

QString File_st, Files_st, FilesUpper_st, DataSize_st, Of_st;
QString Bytes_st, KB_st, MB_st, GB_st, Sec_st;
QString ErrorCopyFile_st, FileSize_st, Objects_st, Size_st, ErrorDeleteFile_st, FileSkipped_st;
QString FieldNotFilled_st, DiffAbbr_st, IncAbbr_st, Running_st, Waiting_st;
QString Attention_st, Error_st, Done_st, None_st;
QString MarkTasksToRun_st, Run_st, Cancel_st, CancelCurrentTask_st;
QString HintErrors_st, HintWarnings_st, HintCreated_st, HintNothingCreated_st, HintCancelled_st;
QString Copied_st, Deleted_st;
// Monday has index 0 and Sunday index 6, so a weekday number that starts at 1 for Monday needs 1
// subtracted.
std::array<QString, 7> WeekDays_st;
QString PathWithLetter_st, PathWithVolume_st, Threads_st;

void TranslateCommonStrings()
{
    File_st = Tr(QStringLiteral("[425]Файл"));
    Files_st = Tr(QStringLiteral("[226]файлов"));
    // Derived from the translated word instead of a message of its own, so it must follow the
    // assignment of Files_st.
    FilesUpper_st = FirstLetterCase(Files_st, QStringLiteral("UPPER"));
    DataSize_st = Tr(QStringLiteral("[95]Объем данных"));
    Of_st = Tr(QStringLiteral("[158]из"));
    Bytes_st = Tr(QStringLiteral("[787]байт"));
    KB_st = Tr(QStringLiteral("[251]Кб"));
    MB_st = Tr(QStringLiteral("[392]Mб"));
    GB_st = Tr(QStringLiteral("[811]Гб"));
    Sec_st = Tr(QStringLiteral("[434]сек."));
    // The %s stays in the stored text: this is a pattern, and the code that shows it has to put
    // the file name in.
    ErrorCopyFile_st = Tr(QStringLiteral("[639]Ошибка копирования файла \"%s\""));
    FileSize_st = Tr(QStringLiteral("[536]размер файла"));
    Objects_st = Tr(QStringLiteral("[178]объектов"));
    Size_st = Tr(QStringLiteral("[173]Размер"));
    ErrorDeleteFile_st = Tr(QStringLiteral("[454]Ошибка удаления файла \"%s\"."));
    FileSkipped_st = Tr(QStringLiteral("[84]Файл \"%s\" пропущен."));
    FieldNotFilled_st = Tr(QStringLiteral("[828]Поле \"%s\" не заполнено."));
    DiffAbbr_st = Tr(QStringLiteral("[652]разн"));
    IncAbbr_st = Tr(QStringLiteral("[653]добав"));
    // The dots are added outside the message, so translations must not contain them.
    Running_st = Tr(QStringLiteral("[655]Выполняется")) + QStringLiteral(" ...");
    Waiting_st = Tr(QStringLiteral("[656]Ожидает"));
    Attention_st = Tr(QStringLiteral("[34]Внимание!"));
    Error_st = Tr(QStringLiteral("[571]Ошибка"));
    Done_st = Tr(QStringLiteral("[170]Готово"));
    // The angle brackets are likewise added here around the translated word, so code that
    // recognises this entry should compare with None_st as a whole.
    None_st = QStringLiteral("< ") + Tr(QStringLiteral("[9]нет")) + QStringLiteral(" >");
    MarkTasksToRun_st = Tr(
        QStringLiteral("[1029]Отметьте задания, которые нужно выполнить, затем нажмите на кнопку \"Выполнить\""));
    Run_st = Tr(QStringLiteral("[105]Выполнить"));
    Cancel_st = Tr(QStringLiteral("[19]Отменить"));
    CancelCurrentTask_st = Tr(QStringLiteral("[813]Отменить текущее задание"));

    // Each part of a hint is a message of its own.
    const QString seeLog =
        QStringLiteral("\r\n") + Tr(QStringLiteral("[570]См. подробнее в журнале выполнения задания")) + QLatin1Char('.');
    // The addition in seeLog starts with a line break and ends with a full stop, so these hints
    // take up two lines. Only errors, warnings and "nothing created" refer to the log; the hints
    // for a created copy and for a cancelled task stay on one line.
    HintErrors_st = Tr(QStringLiteral("[1130]Есть ошибки.")) + seeLog;
    HintWarnings_st = Tr(QStringLiteral("[1131]Есть предупреждения.")) + seeLog;
    HintCreated_st = Tr(QStringLiteral("[371]Рез.копия создана"));
    HintNothingCreated_st = Tr(QStringLiteral("[1135]Ошибок нет, но и резервная копия не была создана.")) + seeLog;
    HintCancelled_st = Tr(QStringLiteral("[674]Задание отменено."));
    Copied_st = Tr(QStringLiteral("[723]Скопировано:"));
    Deleted_st = Tr(QStringLiteral("[328]Удалено"));
    // The order of the initialisers sets the index, so a name must not be moved.
    WeekDays_st = {
        Tr(QStringLiteral("[339]Понедельник")), Tr(QStringLiteral("[340]Вторник")), Tr(QStringLiteral("[341]Среда")),
        Tr(QStringLiteral("[342]Четверг")),     Tr(QStringLiteral("[343]Пятница")), Tr(QStringLiteral("[344]Суббота")),
        Tr(QStringLiteral("[345]Воскресенье")),
    };
    PathWithLetter_st = Tr(QStringLiteral("[106]Путь с буквой диска"));
    PathWithVolume_st = Tr(QStringLiteral("[112]Путь с именем тома"));
    Threads_st = Tr(QStringLiteral("[175]потоков"));
}
