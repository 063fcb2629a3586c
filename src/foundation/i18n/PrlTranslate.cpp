#include "foundation/i18n/PrlTranslate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QXmlStreamReader>

namespace {

TTranslateToolkit g_toolkit;

const QString kRootName = QStringLiteral("Parlon_translation_toolkit_dictionary_file");

// The file is read in two passes of the stream reader, so that the load can
// look for "Languages" before it reads the items, wherever they stand in the
// file, and memory stays near the file's size: no node tree is built. The
// first pass checks the whole document (well-formed, within the limits) and
// collects the languages; the second reads the items. Nodes that are no
// elements (comments, text, processing instructions) count in the position
// of an item like elements do.

// A language file nests four levels and holds a few thousand elements in
// well under a megabyte; files far beyond that are refused before they cost
// memory, time or stack.
constexpr int kMaxXmlDepth = 64;
constexpr qint64 kMaxXmlElements = 500000;
constexpr qint64 kMaxLanguageFileBytes = 32 * 1024 * 1024;
// Elements of the file carry a handful of attributes. The reader's check of
// repeated names takes time in the square of an element's attributes, so
// they are counted on the bytes before the reader sees them.
constexpr int kMaxXmlAttributes = 32;

// One child of "Languages" that is an element.
struct XmlLanguage {
    QString name;
    QString isEnabled;
    QString localeCodes;
};

// What the first pass finds.
struct XmlOutline {
    QString rootName;           // the document element
    bool hasLanguages = false;  // a "Languages" element directly below it
    int languagesChildren = 0;  // the first one's child nodes, of any kind
    QList<XmlLanguage> languages;
};

// A child node of the element open at the reader's position, in the sense
// of the position count: an element, a comment, a processing instruction or
// text that is not only white space.
bool isCountedNode(const QXmlStreamReader &reader)
{
    switch (reader.tokenType()) {
    case QXmlStreamReader::StartElement:
    case QXmlStreamReader::Comment:
    case QXmlStreamReader::ProcessingInstruction: return true;
    case QXmlStreamReader::Characters: return !reader.isWhitespace();
    default: return false;
    }
}

QString readerError(const QXmlStreamReader &reader)
{
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

qsizetype endOf(QByteArrayView text, qsizetype from, const char *closing)
{
    const qsizetype at = text.indexOf(QByteArrayView(closing), from);
    return at < 0 ? -1 : at + qsizetype(qstrlen(closing));
}

// Where the first tag with more attributes than the bound starts (its "<"),
// -1 when there is none. One pass over the bytes: comments, CDATA sections
// and processing instructions are passed over; a tag's attributes are its
// "=" outside quoted values. A declaration ("<!DOCTYPE" with its internal
// subset) counts every "=", quoted ones too, since the entities it declares
// may hold tags.
qsizetype firstCrowdedTag(QByteArrayView text)
{
    qsizetype i = 0;
    while ((i = text.indexOf('<', i)) >= 0) {
        const QByteArrayView at = text.sliced(i);
        qsizetype end = -1;
        if (at.startsWith("<!--")) {
            end = endOf(text, i + 4, "-->");
        } else if (at.startsWith("<![CDATA[")) {
            end = endOf(text, i + 9, "]]>");
        } else if (at.startsWith("<?")) {
            end = endOf(text, i + 2, "?>");
        } else {
            const bool declaration = at.startsWith("<!");
            char quote = 0;
            int equals = 0, brackets = 0;
            for (qsizetype j = i + 1; j < text.size() && end < 0; ++j) {
                const char c = text[j];
                if (c == '=' && (!quote || declaration) && ++equals > kMaxXmlAttributes)
                    return i;
                if (quote) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (declaration && (c == '[' || c == ']')) {
                    brackets += c == '[' ? 1 : -1;
                } else if (c == '>' && brackets <= 0) {
                    end = j + 1;
                }
            }
        }
        if (end < 0)
            return -1; // cut short: the reader refuses it
        i = end;
    }
    return -1;
}

// The first pass; an empty text on success, else the reader's error.
QString outlineXml(const QByteArray &data, XmlOutline &outline)
{
    // A crowded tag is never read: the reader stops where it starts.
    const qsizetype crowded = firstCrowdedTag(data);
    QXmlStreamReader reader(crowded < 0 ? data : data.left(crowded));
    int depth = 0;          // elements open
    int languagesDepth = 0; // 2 while inside the first "Languages"
    bool languagesDone = false;
    qint64 elements = 0;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (languagesDepth && depth == languagesDepth && isCountedNode(reader))
            ++outline.languagesChildren;
        if (token == QXmlStreamReader::StartElement) {
            if (depth >= kMaxXmlDepth) {
                reader.raiseError(QStringLiteral("Elements nested deeper than %1 levels").arg(kMaxXmlDepth));
                break;
            }
            if (++elements > kMaxXmlElements) {
                reader.raiseError(QStringLiteral("More than %1 elements").arg(kMaxXmlElements));
                break;
            }
            ++depth;
            if (depth == 1) {
                outline.rootName = reader.name().toString();
            } else if (depth == 2 && !languagesDone && reader.name() == QLatin1String("Languages")) {
                outline.hasLanguages = true;
                languagesDepth = depth;
            } else if (languagesDepth && depth == languagesDepth + 1) {
                const QXmlStreamAttributes attributes = reader.attributes();
                outline.languages.append({reader.name().toString(),
                                          attributes.value(QStringLiteral("IsEnabled")).toString(),
                                          attributes.value(QStringLiteral("LOCALE_ILANGUAGE_CODE")).toString()});
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (languagesDepth && depth == languagesDepth) {
                languagesDepth = 0;
                languagesDone = true;
            }
            --depth;
        }
    }
    if (crowded >= 0 && (!reader.hasError() || reader.error() == QXmlStreamReader::PrematureEndOfDocumentError))
        reader.raiseError(QStringLiteral("More than %1 attributes in one element").arg(kMaxXmlAttributes));
    return reader.hasError() ? readerError(reader) : QString();
}

// The number between "[" and the first "]" of a literal, as plain decimal text.
bool literalNumber(const QString &text, QString &number)
{
    if (text.isEmpty() || text.at(0) != QLatin1Char('['))
        return false;
    const qsizetype close = text.indexOf(QLatin1Char(']'));
    if (close < 0)
        return false;
    const QStringView digits = QStringView(text).mid(1, close - 1);
    if (digits.isEmpty() || digits.trimmed().size() != digits.size())
        return false;
    bool ok = false;
    const int n = digits.toInt(&ok);
    if (!ok)
        return false;
    number = QString::number(n);
    return true;
}

// Properties that hold no caption: formats, markup and selections that the
// walk would damage by removing "&" or by writing them back.
bool isNoCaption(const QString &lowerName)
{
    static const QStringList names = {
        QStringLiteral("stylesheet"), QStringLiteral("html"),          QStringLiteral("markdown"),
        QStringLiteral("inputmask"),  QStringLiteral("displayformat"), QStringLiteral("currenttext"),
        QStringLiteral("windowfilepath"),
    };
    return names.contains(lowerName);
}

} // namespace

void SetTranslateToolkit(const TTranslateToolkit &toolkit) { g_toolkit = toolkit; }

TPrlTranslate::TPrlTranslate(QObject *owner) : QObject(owner) { RegisterTranslationEngine(this); }

TPrlTranslate::~TPrlTranslate()
{
    if (TranslationEngine() == static_cast<ITranslationEngine *>(this))
        RegisterTranslationEngine(nullptr);
    FreeDictionary();
}

void TPrlTranslate::FreeDictionary() { FDictionary.clear(); }

int TPrlTranslate::GetIndLangID(const QString &id) const
{
    for (int i = 0; i < FDictionary.size(); ++i)
        if (FDictionary.at(i).LangID == id)
            return i;
    return -1;
}

const TLangDict *TPrlTranslate::GetDictLang(const QString &id) const
{
    for (const TLangDict &d : FDictionary)
        if (d.LangID.compare(id, Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

QString TPrlTranslate::InitDictionary(const QString &DictFileName)
{
    if (FInit)
        return {};
    FInit = true;
    FDictName = DictFileName;

    const QString host = platform::ToHostPath(DictFileName);
    if (host.isEmpty() || !QFileInfo(host).isFile())
        return QStringLiteral("Dictionary not found: ") + DictFileName;

    const QString err = loadDictionary(host);
    // The handlers go in after a full load and after a reading error, not
    // after a file that is no dictionary or an item without a number.
    const bool handlers = err.isEmpty() || err.startsWith(QLatin1String("Error at reading"));
    if (handlers && (FTranslateOnActivateForm || FTranslateOnShowHint) && g_toolkit.installApplicationHooks)
        g_toolkit.installApplicationHooks(*this);
    return err;
}

QString TPrlTranslate::loadDictionary(const QString &hostPath)
{
    const QString readError = QStringLiteral("Error at reading the dictionary. ");
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly))
        return readError + file.errorString();
    if (file.size() > kMaxLanguageFileBytes)
        return readError + QStringLiteral("The file is larger than %1 bytes").arg(kMaxLanguageFileBytes);
    // (read as large as it is: a read of the limit would take the limit's memory every time)
    const QByteArray data = file.readAll();
    if (data.size() > kMaxLanguageFileBytes) // grown while being read
        return readError + QStringLiteral("The file is larger than %1 bytes").arg(kMaxLanguageFileBytes);
    XmlOutline outline;
    if (const QString err = outlineXml(data, outline); !err.isEmpty())
        return readError + err;

    if (outline.rootName != kRootName)
        return QStringLiteral("Unknown file of the dictionary(1): ") + FDictName;
    if (!outline.hasLanguages || outline.languagesChildren == 0)
        return QStringLiteral("Unknown file of the dictionary(2): ") + FDictName;

    FreeDictionary();
    for (const XmlLanguage &lang : outline.languages) {
        if (lang.isEnabled != QLatin1String("1"))
            continue;
        TLangDict d;
        d.LangID = lang.name;
        d.LOCALE_ILANGUAGE_CODE = lang.localeCodes;
        FDictionary.append(d);
    }

    // The items, in the second pass over a document known to be sound.
    QXmlStreamReader reader(data);
    int depth = 0;
    int position = -1; // of the root's child node last met
    bool inItem = false;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (depth == 1 && isCountedNode(reader))
            ++position;
        if (token == QXmlStreamReader::EndElement) {
            if (--depth == 1)
                inItem = false;
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        ++depth;
        if (depth == 2 && reader.name() == QLatin1String("Item")) {
            inItem = true;
            for (TLangDict &d : FDictionary)
                d.Translate.append(QString());
            const QXmlStreamAttributes attributes = reader.attributes();
            if (!attributes.hasAttribute(QStringLiteral("N")))
                return QStringLiteral("The number \"%1\" not found in dictionary!").arg(position);
            const QString number = attributes.value(QStringLiteral("N")).toString();
            FDictNumbers.append(number);
            if (!FNumberRow.contains(number))
                FNumberRow.insert(number, int(FDictNumbers.size()) - 1);
        } else if (depth == 3 && inItem) {
            const int lang = GetIndLangID(reader.name().toString());
            if (lang >= 0)
                FDictionary[lang].Translate.last() = reader.attributes().value(QStringLiteral("Message")).toString();
        }
    }
    return {};
}

QString TPrlTranslate::Translate(const QString &AText, const QString &Lang)
{
    QString number;
    if (!literalNumber(AText, number))
        return AText;
    const TLangDict *dict = GetDictLang(Lang.isEmpty() ? FCurrentLangID : Lang);
    if (!dict)
        return AText;
    const int row = FNumberRow.value(number, -1);
    if (row < 0 || row >= dict->Translate.size())
        return AText;
    QString text = dict->Translate.at(row);
    text.replace(QLatin1String("<br>"), QLatin1String("\r\n"));
    return text;
}

void TPrlTranslate::GetLangIDs(QStringList *ALangs) const
{
    if (!ALangs)
        return;
    ALangs->clear();
    for (const TLangDict &d : FDictionary)
        ALangs->append(d.LangID);
}

bool TPrlTranslate::SetLangID(const QString &ALangID)
{
    for (const QString &id : {ALangID, DeleteAmpersand(ALangID)}) {
        const int i = GetIndLangID(id);
        if (i >= 0) {
            FCurrentLangID = FDictionary.at(i).LangID;
            return true;
        }
    }
    return false;
}

QString TPrlTranslate::GetLangIDbyCODE(const QString &code) const
{
    const QString needle = QLatin1Char(',') + code + QLatin1Char(',');
    for (const TLangDict &d : FDictionary)
        if ((QLatin1Char(',') + d.LOCALE_ILANGUAGE_CODE + QLatin1Char(',')).contains(needle))
            return d.LangID;
    return {};
}

void TPrlTranslate::NotTranslateListClear()
{
    FNotTranslateComponents.clear();
    FNotTranslateComponentProperies_Component.clear();
    FNotTranslateComponentProperies_PropertyName.clear();
    FNotTranslateClass.clear();
    FNotTranslateClassProperies_ClassName.clear();
    FNotTranslateClassProperies_PropertyName.clear();
}

void TPrlTranslate::NotTranslateComponentAdd(const QObject *component) { FNotTranslateComponents.append(component); }

void TPrlTranslate::NotTranslateComponentPropertyAdd(const QObject *component, const QString &propertyName)
{
    FNotTranslateComponentProperies_Component.append(component);
    FNotTranslateComponentProperies_PropertyName.append(propertyName.toLower());
}

void TPrlTranslate::NotTranslateClassAdd(const QString &className) { FNotTranslateClass.append(className.toLower()); }

void TPrlTranslate::NotTranslateClassPropertyAdd(const QString &className, const QString &propertyName)
{
    FNotTranslateClassProperies_ClassName.append(className.toLower());
    FNotTranslateClassProperies_PropertyName.append(propertyName.toLower());
}

bool TPrlTranslate::IsPropertyExcluded(const QObject *object, const QString &propertyName) const
{
    const QString prop = propertyName.toLower();
    for (int i = 0; i < FNotTranslateComponentProperies_Component.size(); ++i)
        if (FNotTranslateComponentProperies_Component.at(i) == object
            && FNotTranslateComponentProperies_PropertyName.at(i) == prop)
            return true;
    const QString cls = QString::fromLatin1(object->metaObject()->className()).toLower();
    for (int i = 0; i < FNotTranslateClassProperies_ClassName.size(); ++i)
        if (FNotTranslateClassProperies_ClassName.at(i) == cls && FNotTranslateClassProperies_PropertyName.at(i) == prop)
            return true;
    return false;
}

void TPrlTranslate::TranslateForm(QObject *AForm)
{
    if (AForm)
        TranslateAllComponents(AForm);
    NotTranslateListClear();
}

void TPrlTranslate::TranslateAllComponents(QObject *component)
{
    if (!component)
        return;
    const QString name = component->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return;
    try {
        TranslateComponent(component);
    } catch (...) {
        // One component that fails does not stop the walk.
    }
    const QObjectList owned = component->children();
    for (QObject *child : owned)
        TranslateAllComponents(child);
}

void TPrlTranslate::TranslateComponent(QObject *object)
{
    if (FNotTranslateComponents.contains(object))
        return;
    if (FNotTranslateClass.contains(QString::fromLatin1(object->metaObject()->className()).toLower()))
        return;
    auto properties = [this, object] { translateProperties(object); };
    if (g_toolkit.translateObject)
        g_toolkit.translateObject(object, *this, properties);
    else
        properties();
}

void TPrlTranslate::translateProperties(QObject *object)
{
    const QMetaObject *meta = object->metaObject();
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        if (prop.metaType().id() != QMetaType::QString || !prop.isWritable())
            continue;
        const QString name = QString::fromLatin1(prop.name()).toLower();
        if (name == QLatin1String("objectname") || isNoCaption(name) || IsPropertyExcluded(object, name))
            continue;
        const QString old = prop.read(object).toString();
        QString text;
        if (name == QLatin1String("plaintext")) {
            // The lines of a text box, each on its own, "&" kept.
            QStringList lines = old.split(QLatin1Char('\n'));
            for (QString &line : lines)
                line = Translate(line, QString());
            text = lines.join(QLatin1Char('\n'));
        } else {
            text = TranslateCaption(old);
        }
        // Writing back an unchanged text could still reset a widget's state.
        if (text != old)
            prop.write(object, text);
    }
}
