/*
 * Draws the small pictures in code from a table of shape, colour and letter. The constructor first
 * makes every slot transparent, then paintEntry fills the slots named in the table, using
 * drawShape for the figure and adding the letter on top. Afterwards Pixmap and Icon only read the
 * finished list, which ImgListSmall shares with the whole program.
 */
#include "ui/ImgListSmall.h"

#include <QPainter>
#include <QPainterPath>

namespace {

enum class Shape { None, Folder, Disk, Badge, Circle, Cross, Triangle, Check, Play, Stop, Box };

// One picture: its shape, colour and an optional letter drawn over it.
struct SmallImageEntry {
    int index;
    Shape shape;
    QRgb colour;
    // Must not be null: paintEntry reads the first character without a test, and an empty text
    // means no letter.
    const char *letter;
};

// The index table of the pictures.
const SmallImageEntry kSmallImages[] = {
    {SmallImage::LocalFolder, Shape::Folder, 0xffe8b730, ""},
    {SmallImage::Group, Shape::Folder, 0xff8a6d1d, ""},
    {SmallImage::Ftp, Shape::Badge, 0xff2f6fbf, "F"},
    {SmallImage::Sftp, Shape::Badge, 0xff1f4f8f, "S"},
    {SmallImage::Done, Shape::Check, 0xff2e9e3e, ""},
    {SmallImage::Error, Shape::Cross, 0xffd02020, ""},
    {SmallImage::Task, Shape::Box, 0xff4a7ab0, ""},
    {SmallImage::NothingCreated, Shape::Circle, 0xff9a9a9a, ""},
    {SmallImage::Cancelled, Shape::Stop, 0xffe07a10, ""},
    {SmallImage::Disabled, Shape::Box, 0xffb0b0b0, ""},
    {SmallImage::Scheduled, Shape::Circle, 0xff3a8fd0, "t"},
    {SmallImage::NoResult, Shape::Circle, 0xffd0d0d0, "?"},
    {SmallImage::Network, Shape::Disk, 0xff4f8f4f, "N"},
    {SmallImage::Removable, Shape::Disk, 0xff7f5faf, "R"},
    {SmallImage::Zip, Shape::Box, 0xff8f6f2f, "Z"},
    {SmallImage::Sync, Shape::Circle, 0xff2f9f9f, "s"},
    {SmallImage::Full, Shape::Box, 0xff2f5f9f, "F"},
    {SmallImage::SevenZip, Shape::Box, 0xff3f3f3f, "7"},
    {SmallImage::Incremental, Shape::Box, 0xff5f8fcf, "+"},
    {SmallImage::DeletedInPart, Shape::Triangle, 0xffe0b000, "!"},
    {SmallImage::Running, Shape::Play, 0xff2080e0, ""},
    {SmallImage::EventRun4, Shape::Badge, 0xff8f5faf, "e"},
    {SmallImage::EventRun1, Shape::Badge, 0xff5f8f2f, "p"},
    {SmallImage::TimedRun, Shape::Circle, 0xff3aa05a, "t"},
    {SmallImage::EventRun5, Shape::Badge, 0xffaf7f2f, "d"},
    {SmallImage::EventRun0, Shape::Badge, 0xff4f6f9f, "l"},
    {SmallImage::Paused, Shape::Circle, 0xffe0a020, "II"},
    {SmallImage::ScheduledTask, Shape::Circle, 0xff3a8fd0, "t"},
    {SmallImage::ScheduledTaskOff, Shape::Circle, 0xffb0b0b0, "t"},
    {SmallImage::GroupOff, Shape::Folder, 0xffb0b0b0, ""},
    {SmallImage::YandexDisk, Shape::Badge, 0xffe03020, "Y"},
    {SmallImage::CloudMail, Shape::Badge, 0xff1f7fdf, "@"},
    {SmallImage::WebDav, Shape::Badge, 0xff3f7f3f, "W"},
};

// Coordinates are for a 16 x 16 picture. An outline from 1 with width 13 ends at 14, which leaves
// a margin for the pen on both sides.
void drawShape(QPainter &p, Shape shape, const QColor &c)
{
    // darker(150) divides the brightness by 1.5, so a value of 150 becomes 100 and the outline
    // stands out from the fill.
    p.setPen(QPen(c.darker(150), 1));
    p.setBrush(c);
    switch (shape) {
    case Shape::None: break;
    case Shape::Folder:
        // The folder's body spans 1 to 14 across and 4 to 13 down; the tab sits on its top edge,
        // from 2 to 4.
        p.drawRect(1, 4, 13, 9);
        p.drawRect(1, 2, 6, 2);
        break;
    case Shape::Disk: p.drawRoundedRect(1, 4, 13, 8, 2, 2); break;
    case Shape::Badge: p.drawRoundedRect(1, 1, 13, 13, 4, 4); break;
    case Shape::Circle: p.drawEllipse(1, 1, 13, 13); break;
    case Shape::Box: p.drawRect(2, 1, 11, 13); break;
    case Shape::Cross:
        // Cross and check mark are bare lines that the brush does not fill, so a thick pen in the
        // picture's own colour replaces the thin dark outline.
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(3, 3, 12, 12);
        p.drawLine(12, 3, 3, 12);
        break;
    case Shape::Check:
        p.setPen(QPen(c, 3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(2, 8, 6, 12);
        p.drawLine(6, 12, 13, 3);
        break;
    case Shape::Triangle: p.drawPolygon(QPolygon({QPoint(7, 1), QPoint(14, 14), QPoint(1, 14)})); break;
    case Shape::Play: p.drawPolygon(QPolygon({QPoint(3, 1), QPoint(14, 7), QPoint(3, 14)})); break;
    case Shape::Stop: p.drawRect(2, 2, 11, 11); break;
    }
}

QPixmap paintEntry(const SmallImageEntry &e)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined content, so it is cleared before painting.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The top byte is the opacity: 0xffe8b730 is opaque with red 232, green 183 and blue 48.
    drawShape(p, e.shape, QColor::fromRgba(e.colour));
    if (*e.letter) {
        QFont f = p.font();
        // A size in pixels keeps the letter fitted to the 16 pixel picture whatever the screen's
        // resolution.
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.setPen(e.shape == Shape::Triangle ? Qt::black : Qt::white);
        p.drawText(QRect(0, 1, 16, 15), Qt::AlignCenter, QString::fromUtf8(e.letter));
    }
    return pm;
}

} // namespace

TImgListSmall::TImgListSmall()
{
    // resize alone gives null pixmaps. Filling them makes a gap in the numbering, such as 18, a
    // blank picture of the normal size.
    pixmaps_.resize(SmallImage::Count);
    for (QPixmap &pm : pixmaps_) {
        pm = QPixmap(16, 16);
        pm.fill(Qt::transparent);
    }
    // The index is used unchecked, so it must stay below SmallImage::Count. A picture with index
    // 55 would need Count raised to 56; of two entries with one index the later wins.
    for (const SmallImageEntry &e : kSmallImages)
        pixmaps_[e.index] = paintEntry(e);
}

QPixmap TImgListSmall::Pixmap(int index) const
{
    // For -1 or 55 the result is a null pixmap, unlike the transparent 16 x 16 one of a gap.
    return index >= 0 && index < pixmaps_.size() ? pixmaps_.at(index) : QPixmap();
}

QIcon TImgListSmall::Icon(int index) const { return QIcon(Pixmap(index)); }

TImgListSmall &ImgListSmall()
{
    static TImgListSmall list;
    return list;
}
