#pragma once
// Loading the 7-Zip library: the module with its CreateObject entry
// (T7zPlugin) and a format handler's entries and class id (T7zArchive).
#include <QString>

#include "restore/SevenZipInterfaces.h"

// A property value filled by the library; the library's VariantClear frees it.
class TPropVariant {
public:
    explicit TPropVariant(sevenzip::VariantClearFunc clear) : clear_(clear) {}
    ~TPropVariant() { reset(); }
    TPropVariant(const TPropVariant &) = delete;
    TPropVariant &operator=(const TPropVariant &) = delete;

    // Empties the value and gives it to the library to fill.
    sevenzip::PROPVARIANT *put()
    {
        reset();
        return &value_;
    }
    const sevenzip::PROPVARIANT &value() const { return value_; }
    sevenzip::VARTYPE type() const { return value_.vt; }

    // Empty text unless the value is a string.
    QString toString() const;
    // Any integer type; 0 for other types.
    quint64 toUInt64() const;
    bool toBool() const { return value_.vt == sevenzip::VT_BOOL && value_.boolVal != 0; }

private:
    void reset();

    sevenzip::VariantClearFunc clear_;
    sevenzip::PROPVARIANT value_{};
};

class T7zPlugin {
public:
    // Loads the library (a path or a name the dynamic loader finds) and
    // checks that it speaks our interface. Raises E7zError:
    // "<name> is not a 7z library" when it cannot be loaded or lacks
    // CreateObject; "<name> does not match ..." when its conventions differ.
    explicit T7zPlugin(const QString &libraryName);
    virtual ~T7zPlugin();
    T7zPlugin(const T7zPlugin &) = delete;
    T7zPlugin &operator=(const T7zPlugin &) = delete;

    const QString &LibraryName() const { return libraryName_; }

    // A string the library may free (its own allocator); nullptr when out of memory.
    sevenzip::BSTR AllocString(const QString &text) const;
    // An empty value whose strings are freed by the library.
    sevenzip::VariantClearFunc VariantClear() const { return variantClear_; }

protected:
    // CreateObject; raises only for a negative result.
    void CreateObject(const sevenzip::GUID &clsid, const sevenzip::GUID &iid, void **object) const;
    void *Symbol(const char *name) const;

private:
    void Unload();
    void CheckConventions();

    QString libraryName_;
    void *module_ = nullptr;
    sevenzip::CreateObjectFunc createObject_ = nullptr;
    sevenzip::SysAllocStringLenFunc sysAllocStringLen_ = nullptr;
    sevenzip::VariantClearFunc variantClear_ = nullptr;
};

class T7zArchive : public T7zPlugin {
public:
    // Also needs GetHandlerProperty: "<name> is not a Format library".
    explicit T7zArchive(const QString &libraryName);

    void SetClassID(const sevenzip::GUID &classId) { classId_ = classId; }
    sevenzip::GUID GetClassID() const { return classId_; }

protected:
    sevenzip::GetHandlerPropertyFunc getHandlerProperty_ = nullptr;
    sevenzip::GUID classId_{};
};
