#include "foundation/i18n/PrlTranslate.h"
#include "platform/DriveTable.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaProperty>
#include <QXmlStreamReader>
#include <vector>

namespace {

TTranslateToolkit g_toolkit;

const QString kRootName = QStringLiteral("Parlon_translation_toolkit_dictionary_file");

// The document as a tree of nodes, so that the load can look for
// "Languages" before it reads the items, wherever they stand in the file.
// The nodes lie side by side in one list (freed without recursion) and point
// to their children by index. Nodes that are no elements (comments, text,
// processing instructions) have no entry of their own but a child index of
// -1, because they count in the position of an item.
struct XmlNode {
    QString name;
    QXmlStreamAttributes attributes;
    QList<int> children;

    QString attribute(const QString &n) const { return attributes.value(n).toString(); }
    bool hasAttribute(const QString &n) const { return attributes.hasAttribute(n); }
};

struct XmlDocument {
    std::vector<XmlNode> nodes{XmlNode{}}; // node 0: the document itself
    const XmlNode &root() const { return nodes.front(); }
    const XmlNode &at(int index) const { return nodes.at(size_t(index)); }
};

// A language file nests four levels; deeper files are refused before they
// cost memory or stack.
constexpr int kMaxXmlDepth = 64;

// Reads the whole document; an empty text on success, else the reader's error.
QString parseXml(const QByteArray &data, XmlDocument &document)
{
    QXmlStreamReader reader(data);
    QList<int> open{0}; // the document and the elements not yet closed
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (open.size() > kMaxXmlDepth) {
                reader.raiseError(QStringLiteral("Elements nested deeper than %1 levels").arg(kMaxXmlDepth));
                break;
            }
            XmlNode node;
            node.name = reader.name().toString();
            node.attributes = reader.attributes();
            const int index = int(document.nodes.size());
            document.nodes.push_back(std::move(node));
            document.nodes[size_t(open.last())].children.append(index);
            open.append(index);
            break;
        }
        case QXmlStreamReader::EndElement: open.removeLast(); break;
        case QXmlStreamReader::Characters:
            if (!reader.isWhitespace())
                document.nodes[size_t(open.last())].children.append(-1);
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction: document.nodes[size_t(open.last())].children.append(-1); break;
        default: break;
        }
    }
    if (reader.hasError())
        return QStringLiteral("%1 (line %2, column %3)")
            .arg(reader.errorString())
            .arg(reader.lineNumber())
            .arg(reader.columnNumber());
    return {};
}

const XmlNode *findElement(const XmlDocument &document, const XmlNode &parent, const QString &name)
{
    for (const int c : parent.children)
        if (c >= 0 && document.at(c).name == name)
            return &document.at(c);
    return nullptr;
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
    XmlDocument document;
    if (const QString err = parseXml(file.readAll(), document); !err.isEmpty())
        return readError + err;

    const XmlNode *root = findElement(document, document.root(), kRootName);
    if (!root)
        return QStringLiteral("Unknown file of the dictionary(1): ") + FDictName;
    const XmlNode *languages = findElement(document, *root, QStringLiteral("Languages"));
    if (!languages || languages->children.isEmpty())
        return QStringLiteral("Unknown file of the dictionary(2): ") + FDictName;

    FreeDictionary();
    for (const int child : languages->children) {
        if (child < 0)
            continue;
        const XmlNode &lang = document.at(child);
        if (lang.attribute(QStringLiteral("IsEnabled")) != QLatin1String("1"))
            continue;
        TLangDict d;
        d.LangID = lang.name;
        d.LOCALE_ILANGUAGE_CODE = lang.attribute(QStringLiteral("LOCALE_ILANGUAGE_CODE"));
        FDictionary.append(d);
    }

    for (int position = 0; position < root->children.size(); ++position) {
        const int child = root->children.at(position);
        if (child < 0 || document.at(child).name != QLatin1String("Item"))
            continue;
        const XmlNode &item = document.at(child);
        for (TLangDict &d : FDictionary)
            d.Translate.append(QString());
        if (!item.hasAttribute(QStringLiteral("N")))
            return QStringLiteral("The number \"%1\" not found in dictionary!").arg(position);
        const QString number = item.attribute(QStringLiteral("N"));
        FDictNumbers.append(number);
        if (!FNumberRow.contains(number))
            FNumberRow.insert(number, int(FDictNumbers.size()) - 1);
        for (const int m : item.children) {
            if (m < 0)
                continue;
            const XmlNode &message = document.at(m);
            const int lang = GetIndLangID(message.name);
            if (lang >= 0)
                FDictionary[lang].Translate.last() = message.attribute(QStringLiteral("Message"));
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
