// The image list of file and folder lists: the program's own icons first,
// one cached icon per file type.
#include "ui/SystemImageList.h"

#include <gtest/gtest.h>

// The image list lives between attach and detach, and lookups outside that span return -1.
// Attaching puts four own icons at indices 0 to 3, and file lookups then append one icon for each
// new extension. The index checks therefore depend on the order of the lookups.
TEST(SystemImageList, OwnIconsFirstThenOneCachedIconPerFileType)
{
    EXPECT_EQ(GetIconIndex(1, QStringLiteral("C:\\"), true, false), -1); // not attached yet
    ASSERT_TRUE(AttachSystemImageList());
    TSystemImageList *list = SystemImageList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Count(), 4);
    EXPECT_EQ(GetIconIndex(1, QStringLiteral("C:\\Users"), false, false), list->FolderIndex());
    EXPECT_EQ(GetIconIndex(1, QStringLiteral("E:\\"), false, false), list->DriveRootIndex());
    EXPECT_EQ(GetIconIndex(3, QStringLiteral("C:\\l"), false, false), list->FolderLinkIndex());
    EXPECT_EQ(GetIconIndex(4, QStringLiteral("C:\\l"), false, false), list->FileLinkIndex());

    // The two PDF paths differ in drive, folder, name and letter case, yet share index 4, the
    // first after the own icons; the text file then takes 5, which makes the count 6.
    const int pdf = GetIconIndex(2, QStringLiteral("C:\\a\\one.pdf"), false, false);
    EXPECT_EQ(pdf, 4);
    EXPECT_EQ(GetIconIndex(2, QStringLiteral("D:\\b\\two.PDF"), false, false), pdf);
    const int text = GetIconIndex(2, QStringLiteral("C:\\a\\three.txt"), false, false);
    EXPECT_EQ(text, 5);
    EXPECT_EQ(list->Count(), 6);
    for (int i = 0; i < list->Count(); ++i)
        EXPECT_FALSE(list->Icon(i).isNull()) << i;
    // Here the list is attached, so -1 comes from the first argument, 7, alone.
    EXPECT_EQ(GetIconIndex(7, QStringLiteral("C:\\a"), false, false), -1);

    DetachSystemImageList();
    EXPECT_EQ(GetIconIndex(2, QStringLiteral("C:\\a\\one.pdf"), false, false), -1);
}
