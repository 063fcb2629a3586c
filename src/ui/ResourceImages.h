#pragma once
#include <QIcon>
#include <QPixmap>
#include <QString>

class QLabel;

// Pictures of the program's own resources (PNG files built into the
// program under ":/ui/<name>.png"): the two eyes of password fields
// ("eye_open16", "eye_closed16") and the shield of elevated actions
// ("shield32") and the program's logo in the about box ("Logo96").
QPixmap ResourcePng(const QString &name);
QIcon ResourceIcon(const QString &name);

// Loads the PNG picture into an image label; false when the program has no
// such picture (the label is left as it was).
bool LoadPNG_fromRES_to_TImage(QLabel *image, const QString &name);
