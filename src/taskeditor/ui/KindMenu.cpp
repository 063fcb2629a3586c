/*
 * Fills an add menu from a fixed order of connection kinds, each item made by one lambda that ties
 * its kind to the caller's callback. The cloud items are created in every language and only hidden
 * outside the Russian interface, so the returned list keeps the same length and order.
 */
#include "taskeditor/ui/KindMenu.h"

#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/i18n/PrlTranslate.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/MessageFormat.h"
#include "foundation/text/Translate.h"

#include <QAction>
#include <QMenu>

namespace {

// Without a translator the cloud kinds stay hidden.
bool cloudKindsOffered() { return GV.Translator && GV.Translator->CurrentLangID() == QLatin1String("ru"); }

} // namespace

QString RemoteKindName(int kind)
{
    switch (kind) {
    case ckFTP: return QStringLiteral("FTP");
    case ckSFTP: return QStringLiteral("SFTP (SSH)");
    case ckWebDAV: return QStringLiteral("WebDAV");
    case ckYandex: return Tr(QStringLiteral("[642]Яндекс.Диск"));
    case ckCloudMail: return QStringLiteral("Mail");
    // ckLocal has no case and ends here too; its caption comes whole from the caller.
    default: return QString();
    }
}

QList<QAction *> FillKindMenu(QMenu *menu, const QString &localCaption, const QString &serverPattern,
                              const QString &cloudPattern, const std::function<void(int kind)> &pick)
{
    QList<QAction *> items;
    const auto add = [&](const QString &caption, int kind, bool visible) {
        QAction *a = menu->addAction(caption);
        a->setData(kind);
        a->setVisible(visible);
        // pick is copied into the connection, so whatever it captured by reference must live as
        // long as the menu.
        QObject::connect(a, &QAction::triggered, menu, [pick, kind] { pick(kind); });
        items << a;
    };
    add(localCaption, ckLocal, true);
    items << menu->addSeparator();
    for (int kind : {ckFTP, ckSFTP, ckWebDAV})
        add(Format(serverPattern, RemoteKindName(kind)), kind, true);
    const bool cloud = cloudKindsOffered();
    QAction *separator = menu->addSeparator();
    separator->setVisible(cloud);
    items << separator;
    for (int kind : {ckYandex, ckCloudMail})
        add(Format(cloudPattern, RemoteKindName(kind)), kind, cloud);
    // Eight entries: local at 0, servers at 2 to 4, cloud kinds at 6 and 7, separators at 1 and 5.
    return items;
}
