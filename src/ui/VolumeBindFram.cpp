/*
 * Offers the drive-letter and volume-label forms of the path in the bound edit as two radio
 * buttons. SetVolumeBindControls reads the edit and sets the buttons' check marks, texts and
 * visibility. The click handlers go the other way and rewrite the edit. No loop arises, because
 * SetVolumeBindControls leaves the edit alone and setChecked does not emit clicked.
 */
#include "ui/VolumeBindFram.h"

#include "foundation/files/PathText.h"
#include "foundation/files/VolumePaths.h"
#include "foundation/text/CommonStrings.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

TVolumeBindFrame::TVolumeBindFrame(QWidget *parent)
    : QFrame(parent), rbDisk(new QRadioButton(this)), rbVolume(new QRadioButton(this))
{
    setObjectName(QStringLiteral("TVolumeBindFrame"));
    rbDisk->setObjectName(QStringLiteral("rbDisk"));
    rbVolume->setObjectName(QStringLiteral("rbVolume"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(rbDisk);
    layout->addWidget(rbVolume);
    layout->addStretch(1);
    connect(rbDisk, &QRadioButton::clicked, this, &TVolumeBindFrame::rbDiskClick);
    connect(rbVolume, &QRadioButton::clicked, this, &TVolumeBindFrame::rbVolumeClick);
    hide();
}

void TVolumeBindFrame::SetVolumeBindControls()
{
    // Without a bound edit the path counts as empty.
    const QString path = edPath ? edPath->text().trimmed() : QString();
    QString letter, label;
    const QSignalBlocker blockDisk(rbDisk), blockVolume(rbVolume);
    if (const QString drive = ExtractDriveLetter(path); !drive.isEmpty()) {
        rbDisk->setChecked(true);
        letter = drive;
        label = NormalToVolume(drive);
        // A result equal to the input means there is no label, and the empty label hides the frame
        // below.
        if (label.compare(drive, Qt::CaseInsensitive) == 0)
            label.clear();
    } else if (const QString volume = ExtractVolumeName(path); !volume.isEmpty()) {
        rbVolume->setChecked(true);
        label = volume;
        letter = VolumeToNormal(volume);
        // Only a single character other than the volume name itself is accepted as a drive letter.
        if (letter.compare(volume, Qt::CaseInsensitive) == 0 || letter.size() != 1)
            letter.clear();
    }
    if (letter.isEmpty() || label.isEmpty()) {
        hide();
        return;
    }
    // For drive d with label Data the texts end in "(D:)" and "(<Data>:)".
    rbDisk->setText(PathWithLetter_st + QStringLiteral(" (") + letter.toUpper() + QStringLiteral(":)"));
    rbVolume->setText(PathWithVolume_st + QStringLiteral(" (<") + label + QStringLiteral(">:)"));
    show();
    repaint();
}

void TVolumeBindFrame::rbDiskClick()
{
    if (edPath)
        edPath->setText(VolumeToNormal(edPath->text()));
}

void TVolumeBindFrame::rbVolumeClick()
{
    if (edPath)
        edPath->setText(NormalToVolume(edPath->text()));
}
