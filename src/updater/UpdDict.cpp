/*
 * Holds the updater's texts in a compiled table and serves them through a list of XML-like lines.
 * LoadDict writes the table into the list that SLDict returns, and TRLocal searches those lines
 * for an item number and a language. UpdLiteral reads the table directly and makes the "[n]"
 * literals that TRLocal takes. LoadDict therefore has to run before the first TRLocal, while
 * UpdLiteral works at any time.
 */
#include "updater/UpdDict.h"
#include "foundation/text/QKError.h"

#include <array>

namespace {

// Each item needs exactly this many texts. A shorter list still compiles, but its remaining
// entries are null pointers and that language's message comes out empty.
constexpr int kUpdDictLanguages = 10;
// The position of a code here selects the text in each item, so a new language must be added at
// the same position in both. Index 0 has to stay "ru", because UpdLiteral takes texts[0] as the
// Russian text.
const std::array<const char *, kUpdDictLanguages> kUpdDictLangIds = {"ru", "en", "fr", "de", "it",
                                                                     "tr", "ua", "pl", "zh", "hu"};

struct UpdDictItem {
    // The number that literals refer to. It has to be unique, since both lookups stop at the first
    // match; gaps such as the missing 9 and 14 do no harm.
    int n;
    // Written to the item's Conf attribute only; no lookup here reads it.
    int conf;
    std::array<const char *, kUpdDictLanguages> texts; // in the order of kUpdDictLangIds
};

// Texts of the updater's own items; "<br>" is a line break.
const UpdDictItem kUpdDictItems[] = {
    {3, 3,
     {"Не удалось проверить обновление.", "Unable to check for updates.",
      "Impossible de rechercher les mises à jour.", "Suche nach Updates nicht möglich.",
      "Impossibile verificare gli aggiornamenti.", "Güncellemeler denetlenemedi.",
      "Не вдалося перевірити оновлення.", "Nie można sprawdzić aktualizacji.", "无法检查更新。",
      "Nem sikerült ellenőrizni a frissítéseket."}},
    {4, 3,
     {"Вы используете самую свежую версию. Обновление не требуется.",
      "You are using the latest version of Varnok Backup. Update is not required.",
      "Vous utilisez la dernière version de Varnok Backup. Aucune mise à jour n'est nécessaire.",
      "Sie verwenden die neueste Version von Varnok Backup. Ein Update ist nicht erforderlich.",
      "Stai utilizzando l'ultima versione di Varnok Backup. L'aggiornamento non è necessario.",
      "Varnok Backup'ın en son sürümünü kullanıyorsunuz. Güncelleme gerekmiyor.",
      "Ви використовуєте найновішу версію Varnok Backup. Оновлення не потрібне.",
      "Używasz najnowszej wersji Varnok Backup. Aktualizacja nie jest wymagana.",
      "您正在使用最新版本的 Varnok Backup。无需更新。",
      "A Varnok Backup legújabb verzióját használja. Frissítésre nincs szükség."}},
    {5, 4, {"Обновить", "Update", "Mettre à jour", "Aktualisieren", "Aggiorna", "Güncelle", "Оновити", "Aktualizuj", "更新", "Frissítés"}},
    {6, 3,
     {"Найдена новая версия: %s", "The new version of Varnok Backup is available: %s",
      "Une nouvelle version de Varnok Backup est disponible : %s",
      "Eine neue Version von Varnok Backup ist verfügbar: %s",
      "È disponibile una nuova versione di Varnok Backup: %s", "Varnok Backup'ın yeni sürümü mevcut: %s",
      "Доступна нова версія Varnok Backup: %s", "Dostępna jest nowa wersja Varnok Backup: %s",
      "Varnok Backup 有新版本可用：%s", "Elérhető a Varnok Backup új verziója: %s"}},
    {7, 3,
     {"Список изменений, сделанных после вашей версии, представлен ниже.",
      "The list of changes made to the program after your version is shown below.",
      "La liste des modifications apportées au programme depuis votre version figure ci-dessous.",
      "Die Liste der Änderungen am Programm seit Ihrer Version wird unten angezeigt.",
      "Di seguito è riportato l'elenco delle modifiche apportate al programma dopo la tua versione.",
      "Sürümünüzden sonra programda yapılan değişikliklerin listesi aşağıda gösterilmektedir.",
      "Нижче наведено список змін, зроблених у програмі після вашої версії.",
      "Poniżej znajduje się lista zmian wprowadzonych w programie po Twojej wersji.",
      "以下是您的版本之后对程序所做的更改列表。",
      "Az alábbiakban a program az Ön verziója óta végrehajtott változásainak listája látható."}},
    {8, 3,
     {"Чтобы обновить программу, нажмите на соответствующую кнопку внизу окна.",
      "If you want to update the current version, click on the corresponding button at the bottom of the window.",
      "Pour mettre à jour la version actuelle, cliquez sur le bouton correspondant en bas de la fenêtre.",
      "Um die aktuelle Version zu aktualisieren, klicken Sie auf die entsprechende Schaltfläche unten im Fenster.",
      "Per aggiornare la versione corrente, fai clic sul pulsante corrispondente nella parte inferiore della finestra.",
      "Geçerli sürümü güncellemek istiyorsanız, pencerenin altındaki ilgili düğmeye tıklayın.",
      "Щоб оновити поточну версію, натисніть відповідну кнопку внизу вікна.",
      "Aby zaktualizować bieżącą wersję, kliknij odpowiedni przycisk u dołu okna.",
      "如果要更新当前版本，请单击窗口底部的相应按钮。",
      "Ha frissíteni szeretné a jelenlegi verziót, kattintson az ablak alján található megfelelő gombra."}},
    {10, 4,
     {"Обновить до версии %s", "Update to version %s", "Mettre à jour vers la version %s",
      "Auf Version %s aktualisieren", "Aggiorna alla versione %s", "%s sürümüne güncelle", "Оновити до версії %s",
      "Aktualizuj do wersji %s", "更新到版本 %s", "Frissítés a(z) %s verzióra"}},
    {11, 5,
     {"Служба \"%s\" запущена.<br>Остановите указанную службу, затем повторите попытку.",
      "The \"%s\" service is running.<br>Please stop this service, then try again.",
      "Le service \"%s\" est en cours d'exécution.<br>Veuillez arrêter ce service, puis réessayer.",
      "Der Dienst \"%s\" wird ausgeführt.<br>Bitte beenden Sie diesen Dienst und versuchen Sie es erneut.",
      "Il servizio \"%s\" è in esecuzione.<br>Arresta questo servizio, quindi riprova.",
      "\"%s\" hizmeti çalışıyor.<br>Lütfen bu hizmeti durdurun ve yeniden deneyin.",
      "Служба \"%s\" запущена.<br>Зупиніть цю службу, потім повторіть спробу.",
      "Usługa \"%s\" jest uruchomiona.<br>Zatrzymaj tę usługę, a następnie spróbuj ponownie.",
      "服务“%s”正在运行。<br>请停止此服务，然后重试。",
      "A(z) \"%s\" szolgáltatás fut.<br>Állítsa le ezt a szolgáltatást, majd próbálja újra."}},
    {12, 4,
     {"Запуск программы", "Run the program", "Lancer le programme", "Programm starten", "Avvia il programma",
      "Programı çalıştır", "Запуск програми", "Uruchom program", "运行程序", "A program indítása"}},
    {13, 5,
     {"Программа %s загружена в памяти.<br>Закройте ее, а также выгрузите из области уведомлений (System Tray), "
      "затем повторите попытку.",
      "Program %s is running.<br>Close this program (also close it in System Tray) and try again.",
      "Le programme %s est en cours d'exécution.<br>Fermez ce programme (fermez-le aussi dans la zone de "
      "notification) et réessayez.",
      "Das Programm %s wird ausgeführt.<br>Schließen Sie dieses Programm (auch im Infobereich) und versuchen Sie "
      "es erneut.",
      "Il programma %s è in esecuzione.<br>Chiudi questo programma (chiudilo anche nell'area di notifica) e riprova.",
      "%s programı çalışıyor.<br>Bu programı kapatın (sistem tepsisinde de kapatın) ve yeniden deneyin.",
      "Програма %s запущена.<br>Закрийте цю програму (також у системному треї) і повторіть спробу.",
      "Program %s jest uruchomiony.<br>Zamknij ten program (także w zasobniku systemowym) i spróbuj ponownie.",
      "程序 %s 正在运行。<br>请关闭此程序（也在系统托盘中关闭），然后重试。",
      "A(z) %s program fut.<br>Zárja be ezt a programot (a tálcán is), majd próbálja újra."}},
    {15, 3,
     {"Вы используете", "You are using", "Vous utilisez", "Sie verwenden", "Stai utilizzando", "Kullandığınız sürüm",
      "Ви використовуєте", "Używasz", "您正在使用", "Ön használja:"}},
};

// Makes one language line of an item, such as <de Message="Aktualisieren"/> after four blanks.
// Line breaks become "<br>" so that a message stays within one list entry, which TRLocal depends
// on. Quotes inside the text are not escaped; TRLocal allows for that when it looks for the end of
// the message.
QString updDictLine(const char *lang, const char *text)
{
    QString message = QString::fromUtf8(text);
    message.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return QStringLiteral("    <%1 Message=\"%2\"/>").arg(QLatin1String(lang), message);
}

} // namespace

QStringList &SLDict()
{
    // Every caller gets the same list, created empty on the first call and changeable through the
    // reference.
    static QStringList dict;
    return dict;
}

// Each item yields twelve lines: a head, ten languages in table order and a closing line. Clearing
// first keeps a second call from doubling the entries.
void LoadDict()
{
    QStringList &dict = SLDict();
    dict.clear();
    for (const UpdDictItem &item : kUpdDictItems) {
        // The first arg() replaces both places of %1, the second fills %2. Item 11 gives N="11"
        // Sort="11" Conf="5".
        dict << QStringLiteral("  <Item N=\"%1\" Sort=\"%1\" Conf=\"%2\" Comm=\"\">").arg(item.n).arg(item.conf);
        for (int i = 0; i < kUpdDictLanguages; ++i)
            dict << updDictLine(kUpdDictLangIds[i], item.texts[i]);
        dict << QStringLiteral("  </Item>");
    }
}

// An unknown number gives the bare "[n]" without text, which TRLocal then returns as it is.
QString UpdLiteral(int n)
{
    for (const UpdDictItem &item : kUpdDictItems)
        if (item.n == n)
            return QStringLiteral("[%1]").arg(n) + QString::fromUtf8(item.texts[0]);
    return QStringLiteral("[%1]").arg(n);
}

// Finds the item's head line, then the language line between it and the item's closing line, and
// cuts the message out of it. "[5]Обновить" with "de" gives "Aktualisieren". Placeholders such as
// %s stay in the result for the caller to fill.
QString TRLocal(const QString &literal, const QString &lang)
{
    const QStringList &dict = SLDict();
    // This test comes first, so an unloaded dictionary raises even for a literal that has no
    // number and would need no lookup.
    if (dict.isEmpty())
        throw EAssertionFailed(QStringLiteral("TRLocal: SLDict is empty"));
    if (!literal.startsWith(QLatin1Char('[')))
        return literal;
    const qsizetype close = literal.indexOf(QLatin1Char(']'), 1);
    if (close < 0)
        return literal;
    bool ok = false;
    // In "[11]..." the bracket closes at 3, so the two characters from position 1 are read. "[]"
    // or "[abc]" fails the conversion and the literal comes back whole.
    const int n = literal.mid(1, close - 1).toInt(&ok);
    if (!ok)
        return literal;
    // The closing quote belongs to the search text: without it item 1 would also match the head of
    // item 10 or 11.
    const QString itemStart = QStringLiteral("<Item N=\"%1\"").arg(n);
    qsizetype at = 0;
    while (at < dict.size() && !dict.at(at).contains(itemStart))
        ++at;
    // The bracket before and the blank after the code make it match as a whole tag. The comparison
    // is case-sensitive, so "DE" finds nothing.
    const QString langTag = QLatin1Char('<') + lang + QLatin1Char(' ');
    const QString messageStart = QStringLiteral(" Message=\"");
    // The step forward skips the head line. If no head was found, the index is already at the end
    // of the list and the loop does not start. Stopping at "</Item>" keeps the search from taking
    // the language line of the next item.
    for (++at; at < dict.size() && !dict.at(at).contains(QLatin1String("</Item>")); ++at) {
        const QString &line = dict.at(at);
        if (!line.contains(langTag))
            continue;
        const qsizetype from = line.indexOf(messageStart);
        if (from < 0)
            return literal;
        const qsizetype start = from + messageStart.size();
        // The message ends at the quote together with "/>", not at the first quote, because texts
        // such as item 11 hold quotes around %s. If the mark is missing, the rest of the line is
        // taken.
        const qsizetype end = line.indexOf(QLatin1String("\"/>"), start);
        QString text = line.mid(start, end < 0 ? -1 : end - start);
        text.replace(QLatin1String("<br>"), QLatin1String("\r\n"));
        return text;
    }
    // Reached when the item or the language is absent. The literal keeps its "[n]" prefix, so the
    // caller gets it with the number still in front.
    return literal;
}

// Only the first two parts of the version count. "8.5.2 beta" splits at the first dot into "8" and
// "5.2 beta"; the minor part is cut to "5.2" and then to "5", and the result is 8 * 10 + 5 = 85.
int VerToInt(const QString &text)
{
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    if (dot < 0)
        throw EAssertionFailed(QStringLiteral("Incorrect ver=") + text);
    QString minor = text.mid(dot + 1);
    if (const qsizetype blank = minor.indexOf(QLatin1Char(' ')); blank >= 0)
        minor.truncate(blank);
    if (const qsizetype next = minor.indexOf(QLatin1Char('.')); next >= 0)
        minor.truncate(next);
    bool okMajor = false, okMinor = false;
    const int major = text.left(dot).toInt(&okMajor);
    const int minorValue = minor.toInt(&okMinor);
    // Both parts must convert, so an empty part as in "8." or ".5" raises too. The blank is cut
    // from the minor part only.
    if (!okMajor || !okMinor)
        throw EAssertionFailed(QStringLiteral("Incorrect ver=") + text);
    return major * 10 + minorValue;
}
