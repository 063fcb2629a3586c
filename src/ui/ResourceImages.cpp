#include "ui/ResourceImages.h"

#include <QLabel>

// The pictures are compiled into this static library: register them once.
// (The resource initialiser cannot be called from inside a namespace.)
static void loadUiResources()
{
    static const bool loaded = [] {
        Q_INIT_RESOURCE(ui_images);
        return true;
    }();
    (void)loaded;
}

QPixmap ResourcePng(const QString &name)
{
    loadUiResources();
    return QPixmap(QStringLiteral(":/ui/") + name + QStringLiteral(".png"));
}

QIcon ResourceIcon(const QString &name) { return QIcon(ResourcePng(name)); }

bool LoadPNG_fromRES_to_TImage(QLabel *image, const QString &name)
{
    const QPixmap picture = ResourcePng(name);
    if (picture.isNull())
        return false;
    image->setPixmap(picture);
    return true;
}
