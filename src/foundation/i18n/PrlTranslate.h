#pragma once
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "foundation/text/StrUtils.h"
#include "foundation/text/Translate.h"

class TPrlTranslate;

// One loaded language of the language file.
struct TLangDict {
    QString LangID;                // the element name: "ru", "en", ...
    QString LOCALE_ILANGUAGE_CODE; // as written: "0409,0809"
    QStringList Translate;         // row i: the message numbered DictNumbers[i]
    bool IsEnabled = true;
};

// What the toolkit adds to the walk over a form. The widget layer installs
// it (ui/TranslateForm.h); without it only the objects' text properties
// are translated.
struct TTranslateToolkit {
    // Texts of an object that are no properties: items of combo boxes and
    // lists, tree nodes, table cells, column captions, tab captions. It runs
    // translateProperties itself, so that it can keep state around it (a
    // combo box keeps its selected item, also when the walk fails).
    std::function<void(QObject *object, TPrlTranslate &engine, const std::function<void()> &translateProperties)>
        translateObject;
    // Installs the active-form and show-hint handlers of a loaded engine
    // whose TranslateOnActivateForm / TranslateOnShowHint are set.
    std::function<void(TPrlTranslate &engine)> installApplicationHooks;
};
void SetTranslateToolkit(const TTranslateToolkit &toolkit);

// The translation engine: the dictionary of the language file "qk.lng" and
// the walk over a form's objects. Created once by the start-up, it registers
// itself as the engine of Tr() and unregisters when destroyed.
//
// A form is walked along ownership (QObject children). An object whose
// objectName is empty is skipped together with everything it owns, and so
// are Qt's own parts (names beginning "qt_"): give every object that shows
// a literal a name.
class TPrlTranslate : public QObject, public ITranslationEngine {
    Q_OBJECT
public:
    explicit TPrlTranslate(QObject *owner = nullptr);
    ~TPrlTranslate() override;

    // Loads the language file once per engine; an error text, empty on success.
    QString InitDictionary(const QString &DictFileName);

    // A literal "[n]text" -> message n of Lang (the current language when empty);
    // anything it cannot resolve comes back unchanged.
    QString Translate(const QString &AText, const QString &Lang) override;
    QString CurrentLangID() const override { return FCurrentLangID; }
    // A caption of a form: every "&" removed, then translated.
    QString TranslateCaption(const QString &text) { return Translate(DeleteAmpersand(text), QString()); }

    // Translates a form's objects, then empties the not-translate lists.
    void TranslateForm(QObject *AForm);
    void TranslateAllComponents(QObject *component);

    void GetLangIDs(QStringList *ALangs) const;
    bool SetLangID(const QString &ALangID);
    QString GetLangIDbyCODE(const QString &code) const;

    // Exclusions for the next TranslateForm. Names are compared lower-cased
    // with the objects' class names (QMetaObject::className) and property
    // names; the toolkit's texts use the property names "items" (items,
    // nodes and cells), "columns" (header captions) and "tabs" (tab captions).
    void NotTranslateListClear();
    void NotTranslateComponentAdd(const QObject *component);
    void NotTranslateComponentPropertyAdd(const QObject *component, const QString &propertyName);
    void NotTranslateClassAdd(const QString &className);
    void NotTranslateClassPropertyAdd(const QString &className, const QString &propertyName);
    bool IsPropertyExcluded(const QObject *object, const QString &propertyName) const;

    QString DictName() const { return FDictName; }
    bool TranslateOnShowHint() const { return FTranslateOnShowHint; }
    void SetTranslateOnShowHint(bool on) { FTranslateOnShowHint = on; }
    bool TranslateOnActivateForm() const { return FTranslateOnActivateForm; }
    void SetTranslateOnActivateForm(bool on) { FTranslateOnActivateForm = on; }

    // Message numbers in file order; row i of every language's list.
    const QStringList &DictNumbers() const { return FDictNumbers; }

private:
    void FreeDictionary();
    int GetIndLangID(const QString &id) const;
    const TLangDict *GetDictLang(const QString &id) const;
    void TranslateComponent(QObject *object);
    void translateProperties(QObject *object);
    QString loadDictionary(const QString &hostPath);

    bool FInit = false;
    QString FDictName;
    bool FTranslateOnShowHint = false;
    bool FTranslateOnActivateForm = false;
    QString FCurrentLangID;
    QList<TLangDict> FDictionary;
    QStringList FDictNumbers;
    QHash<QString, int> FNumberRow; // first row of each number

    QList<const QObject *> FNotTranslateComponents;
    QList<const QObject *> FNotTranslateComponentProperies_Component;
    QStringList FNotTranslateComponentProperies_PropertyName;
    QStringList FNotTranslateClass;
    QStringList FNotTranslateClassProperies_ClassName;
    QStringList FNotTranslateClassProperies_PropertyName;
};
