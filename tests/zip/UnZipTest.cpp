// The reader component on real archives: extraction, placement, damaged and
// crafted archives, split sets, overwrite rules, cancel.
#include "ZipTestSupport.h"
#include "support/LimitedChild.h"
#include "zip/VCLUnZip.h"
#include "zip/ZipCodePages.h"
#include "zip/ZipErrors.h"

#include "foundation/files/AtomicFileWriter.h"
#include "foundation/files/PathText.h"

#include "platform/DriveTable.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The seconds are even because the DOS time of a ZIP entry counts in steps of two seconds; an odd
// second could come back changed and break the exact comparisons of modification times.
const QDateTime kStamp(QDate(2024, 5, 6), QTime(7, 8, 10));

// Paths handed to the component go through here, while the tests look at the results through Qt
// with host paths. Mixing the two forms up would make a test look in a different place than the
// component wrote to.
QString win(const QString &host)
{
    return platform::FromHostPath(host);
}

// Writes the tree with one known modification time and zips it with program and args.
QString makeZip(const TestDir &dir, const FileTree &tree, const QString &program, QStringList args,
                const QString &name = QStringLiteral("out.zip"))
{
    // The tree goes into a subfolder and the archive beside it, so the archive never becomes one
    // of its own entries. A second call with the same dir needs another archive name, since zip
    // and 7z add to an archive that already exists.
    const QString src = dir.file(QStringLiteral("src"));
    WriteTree(src, tree);
    QDirIterator it(src, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        // A folder cannot be opened for writing, so this is false for folders and only files get
        // the stamp. Tests may therefore compare the times of files, not those of folders.
        if (f.open(QIODevice::ReadWrite))
            f.setFileTime(kStamp, QFileDevice::FileModificationTime);
    }
    // The tool runs inside the source folder with "." as its input, which keeps the entry names
    // relative. The arguments are a copy, so appending to them does not change the caller's list.
    RunTool(program, args << dir.file(name) << QStringLiteral("."), src);
    return dir.file(name);
}

// Every file under folder, by relative name with "/".
FileTree readTree(const QString &folder)
{
    // Folders and files share one map: a folder is a key ending in "/" with no bytes, so "sub/"
    // cannot be confused with an empty file named "sub". filesOnly depends on this ending.
    FileTree t;
    // Hidden names are listed too, so that a leftover whose name starts with a dot shows up as a
    // difference from the expected tree.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(folder).relativeFilePath(p);
        if (QFileInfo(p).isDir()) {
            t[rel + QLatin1Char('/')] = QByteArray();
        } else {
            QFile f(p);
            f.open(QIODevice::ReadOnly);
            t[rel] = f.readAll();
        }
    }
    return t;
}

// What the events reported.
struct Events {
    // Reasons and names are kept in the order of the calls, so a test with one expected failure
    // can look at the first element after checking the size.
    QList<QPair<TSkipReason, QString>> skipped;
    QStringList ended;
    QList<int> badCrc;
    int badPassword = 0;
    // -1 means that the event never came, which differs from a run that completed with 0 entries.
    int complete = -1;
    int lastTotalPercent = -1;

    // The handlers capture this object by address, so it must stay in place for as long as the
    // component may raise events. A test that assigns its own handler to one of these events
    // replaces the recording one, and the matching member then stays at its initial value.
    void attach(TVCLUnZip &z)
    {
        z.OnSkippingFile = [this](TVCLUnZip *, TSkipReason r, const QString &n, int, bool &) { skipped.append({r, n}); };
        z.OnEndUnZip = [this](TVCLUnZip *, int, const QString &n) { ended.append(n); };
        z.OnBadCRC = [this](TVCLUnZip *, quint32, quint32, int index) { badCrc.append(index); };
        z.OnUnZipComplete = [this](TVCLUnZip *, int n) { complete = n; };
        z.OnTotalPercentDone = [this](TVCLUnZip *, int p) { lastTotalPercent = p; };
    }
};

// One extraction with a folder of its own: the component, its recorded events and the destination
// "out" inside that folder. As dir is declared before zip, it is built first and destroyed last,
// so the folder object outlives the component that works in it.
struct Extraction {
    TestDir dir;
    TVCLUnZip zip;
    Events events;
    QString out;

    // The constructor only configures; nothing is extracted before the test calls UnZip. Tests
    // change the defaults set here, such as DoAll or RecreateDirs, between the two steps. The
    // folder "out" is not created here, so a run that writes nothing may leave it missing.
    explicit Extraction(const QString &zipFile)
    {
        out = dir.file(QStringLiteral("out"));
        zip.SetZipName(win(zipFile));
        zip.SetDestDir(win(out));
        zip.RecreateDirs = true;
        zip.DoAll = true;
        zip.PauseSleepMs() = 10;
        events.attach(zip);
    }
};

// For tests where folder entries would only blur the result. With {"sub/", "sub/a.txt"} only
// "sub/a.txt" remains.
FileTree filesOnly(const FileTree &t)
{
    FileTree r;
    for (auto it = t.begin(); it != t.end(); ++it)
        if (!it.key().endsWith(QLatin1Char('/')))
            r[it.key()] = it.value();
    return r;
}

// Replaces every occurrence of from (names in local and central headers) by to, of the same length.
void patchBytes(const QString &file, const QByteArray &from, const QByteArray &to)
{
    // Equal lengths matter because the headers hold name lengths and offsets that are not
    // recalculated. The replacement covers the whole file, entry data included, so the searched
    // text must be unique to the names.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    // Without this check a missing name would leave the archive unchanged and the test would run
    // on an ordinary one. A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_TRUE(all.contains(from)) << from.constData();
    all.replace(from, to);
    // Reading moved the position to the end, so without the seek the patched bytes would be
    // appended instead of replacing the old ones.
    f.seek(0);
    f.write(all);
}

// Offset of the n-th central header.
qint64 centralHeaderOffset(const QString &zipFile, int n)
{
    // The header is found by its signature alone, counted from the start of the file, so the
    // archive's data must not contain the same four bytes.
    QFile f(zipFile);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    qint64 at = -1;
    // Each round starts one byte after the previous hit, and the initial -1 makes the first round
    // start at 0. For n = 1 the loop runs twice and ends on the second header.
    for (int i = 0; i <= n; ++i)
        at = all.indexOf(QByteArray("PK\x01\x02", 4), at + 1);
    return at;
}

// Overwrites four bytes in place, so for an offset inside the archive its length and all other
// offsets stay as they were.
void writeLE32At(const QString &file, qint64 offset, quint32 value)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(offset);
    QByteArray b;
    PutLE32(b, value);
    f.write(b);
}

// Searches hidden files and subfolders for the name prefix of the atomic writer. A folder that
// does not exist yields no names and so counts as having none.
bool noTemporaryFiles(const QString &folder)
{
    QDirIterator it(folder, {QLatin1String(kAtomicTempPrefix) + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    return !it.hasNext();
}

// Quiet, recursive and with the strongest compression; the default for tests that do not depend on
// how the data are packed.
const QStringList kZipArgs{"-q", "-r", "-9"};

} // namespace

// The label ends up in the names of the parameterized tests, so there it may hold only letters and
// digits and must be unique. EntryThatCannotBeWritten uses the same type for its own table, with
// the label only as trace text.
struct MakerCase {
    const char *label;
    const char *program;
    QStringList args;
};

// The parameter is an index into the table and not the case itself, so that the test body and the
// name generator read the same row.
class UnZipMakers : public ::testing::TestWithParam<int> {
public:
    static const std::vector<MakerCase> &cases()
    {
        // The table is built on the first call. The test registration below already needs its size
        // while the program's static objects are being set up, and a local static is ready then
        // whatever the order of initialization.
        static const std::vector<MakerCase> c = {
            {"zip0", "zip", {"-q", "-r", "-0"}},
            {"zip9", "zip", {"-q", "-r", "-9"}},
            {"zipP", "zip", {"-q", "-r", "-P", "secret"}},
            {"zip64", "zip", {"-q", "-r", "-fz"}},
            {"sevenZip", "7z", {"a", "-tzip"}},
            {"sevenZipAes128", "7z", {"a", "-tzip", "-mem=AES128", "-psecret"}},
            {"sevenZipAes256", "7z", {"a", "-tzip", "-mem=AES256", "-psecret"}},
        };
        return c;
    }
};

// Each maker packs the same sample tree, so a failing row points to one way of packing: stored,
// deflated, traditional encryption, Zip64 or AES. The count is one more than the tree's size
// because the archives also hold the folder "sub/", which the tree does not list.
TEST_P(UnZipMakers, ExtractsByteIdenticalFilesWithTheirDatesAndFolders)
{
    const MakerCase &m = cases()[size_t(GetParam())];
    TestDir src;
    const FileTree tree = SampleTree();
    const QString zipFile = makeZip(src, tree, QString::fromLatin1(m.program), m.args);
    Extraction x(zipFile);
    // The password is set for every row, so the rows without encryption also show that an unneeded
    // password does no harm.
    x.zip.Password = QStringLiteral("secret");
    EXPECT_EQ(x.zip.UnZip(), tree.size() + 1); // "sub/" is an entry of its own
    // The folder has to be added to the expectation because readTree reports folders, while the
    // tree holds only the paths that were written.
    FileTree expected = tree;
    expected[QStringLiteral("sub/")] = QByteArray();
    EXPECT_EQ(readTree(x.out), expected);
    EXPECT_TRUE(x.events.skipped.isEmpty());
    EXPECT_TRUE(x.events.badCrc.isEmpty());
    EXPECT_EQ(x.events.complete, tree.size() + 1);
    EXPECT_EQ(x.events.lastTotalPercent, 100);
    // Only files are compared, since makeZip stamps only files.
    for (const QString &name : filesOnly(tree).keys())
        EXPECT_EQ(QFileInfo(x.out + QLatin1Char('/') + name).lastModified(), kStamp) << name.toStdString();
    EXPECT_TRUE(x.zip.FilesList.isEmpty());
    EXPECT_TRUE(noTemporaryFiles(x.out));
}

// The upper bound of the range is exclusive, so the indexes run from 0 to the last row, and a row
// added to the table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P(Makers, UnZipMakers, ::testing::Range(0, int(UnZipMakers::cases().size())),
                         [](const ::testing::TestParamInfo<int> &i) { return UnZipMakers::cases()[size_t(i.param)].label; });

// A mask without a folder matches the name in any folder, and one with a folder matches the whole
// path written with backslashes. Upper and lower case do not matter: "docs\\*" selects DOCS/A.TXT.
TEST(UnZip, MasksSelectByFolderAndNameInLowerCase)
{
    TestDir src;
    FileTree tree = SampleTree();
    // Both the folder and the name are in capitals, so a match that respected case would miss them
    // in each of the first three rows.
    tree[QStringLiteral("DOCS/A.TXT")] = "upper";
    const QString zipFile = makeZip(src, tree, "zip", kZipArgs);
    // The expected names are compared with the sorted keys of a map, so they must be listed in its
    // order: capitals before small letters, Cyrillic after both. In the third row the folders are
    // dropped, and A.TXT and a.txt stay two files because the host's names respect case.
    struct Case {
        QStringList masks;
        bool recreate;
        QStringList expected;
    } cases[] = {
        {{"*.txt"}, true, {"DOCS/A.TXT", "a.txt", "empty.txt", QString::fromUtf8("sub/Привет.txt")}},
        {{"docs\\*", "sub\\m*"}, true, {"DOCS/A.TXT", "sub/mixed.bin"}},
        {{"*.bin", "*.txt"}, false, {"A.TXT", "a.txt", "empty.txt", "mixed.bin", QString::fromUtf8("Привет.txt")}},
        {{"nothing"}, true, {}},
    };
    for (const Case &c : cases) {
        Extraction x(zipFile);
        // With DoAll left on, as the constructor sets it, the masks would not decide what is
        // extracted.
        x.zip.DoAll = false;
        x.zip.RecreateDirs = c.recreate;
        x.zip.FilesList = c.masks;
        x.zip.UnZip();
        EXPECT_EQ(filesOnly(readTree(x.out)).keys(), c.expected) << c.masks.join(' ').toStdString();
        // The list is used up by a run, so a caller that extracts again with the same masks has to
        // fill it again.
        EXPECT_TRUE(x.zip.FilesList.isEmpty());
        EXPECT_FALSE(QDir(x.out + "/sub/deeper").exists()); // folder entries only through masks that match them
    }
}

// Names that point outside the destination are refused or made relative.
TEST(UnZip, EntryNamesNeverLeaveTheDestination)
{
    TestDir src;
    // The tree uses ordinary names as long as the ones patched in afterwards: "xx/evil.txt" and
    // "../evil.txt" both have 11 bytes, "z/srv/share/u.txt" and "//srv/share/u.txt" both 17.
    // Created directly, the patched names would be paths outside the source folder on this host.
    const FileTree tree = {{"xx/evil.txt", "evil"}, {"zabs.txt", "abs"}, {"C_/d.txt", "drive"},
                           {"z/srv/share/u.txt", "unc"}, {"ok.txt", "fine"}};
    const QString zipFile = makeZip(src, tree, "zip", kZipArgs);
    patchBytes(zipFile, "xx/evil.txt", "../evil.txt");
    patchBytes(zipFile, "zabs.txt", "/abs.txt");
    patchBytes(zipFile, "C_/d.txt", "C:/d.txt");
    patchBytes(zipFile, "z/srv/share/u.txt", "//srv/share/u.txt");
    // Both settings are needed because the folder part of a name matters only when folders are
    // recreated; otherwise just the last part of the name is used.
    for (const bool recreate : {true, false}) {
        Extraction x(zipFile);
        x.zip.RecreateDirs = recreate;
        x.zip.UnZip();
        const FileTree got = filesOnly(readTree(x.out));
        if (recreate) {
            // The leading slash, the drive and the server with its share are cut off, leaving
            // abs.txt, d.txt and u.txt directly in the destination. The name with ".." is not
            // shortened but refused, so evil.txt is absent here.
            EXPECT_EQ(got, (FileTree{{"abs.txt", "abs"}, {"d.txt", "drive"}, {"ok.txt", "fine"}, {"u.txt", "unc"}}));
        } else {
            EXPECT_EQ(got.size(), 5); // without folders every name is a plain name
        }
        // This is where "../evil.txt" would land when taken literally: beside "out", one level up.
        EXPECT_FALSE(QFile::exists(x.dir.file("evil.txt")));
        if (recreate) {
            // Only the refusal is reported as a skip; the names that were merely made relative
            // count as normal extractions. The event gives the name with backslashes.
            ASSERT_EQ(x.events.skipped.size(), 1);
            EXPECT_EQ(x.events.skipped[0].first, srCreateError);
            EXPECT_EQ(x.events.skipped[0].second, QStringLiteral("..\\evil.txt"));
        }
    }
}

TEST(UnZip, DamagedDataFailOnlyTheirEntryAndLeaveNoFile)
{
    TestDir src;
    const FileTree tree = SampleTree();
    const QString stored = makeZip(src, tree, "zip", {"-q", "-r", "-0"}, "stored.zip");
    const QString aes = makeZip(src, tree, "7z", {"a", "-tzip", "-mem=AES256", "-psecret"}, "aes.zip");
    // Flips one byte of an entry's data, the fourth after the skipped front part. The headers stay
    // intact, so the entry is found and opened normally and the damage shows only in its contents.
    const auto flipIn = [](const QString &zipFile, const char *name, int skipFront) {
        const TZipHeaderInfo e = FindEntry(ReadDirectory(zipFile), QString::fromLatin1(name));
        FlipByte(zipFile, DataOffset(zipFile, e) + skipFront + 3);
    };
    // Stored data are the file's own bytes, so the flip changes the content and nothing but the
    // CRC can reveal it.
    flipIn(stored, "a.txt", 0);
    // With AES-256 the data begin with a salt of 16 bytes and a password verifier of 2. Skipping
    // these 18 puts the flip at offset 21, in the encrypted bytes: the password is accepted and
    // only the authentication code fails.
    flipIn(aes, "sub\\mixed.bin", 18);
    {
        SCOPED_TRACE("bad CRC");
        Extraction x(stored);
        // An older file is put in place with overwriting allowed, so the test shows that the
        // replacement waits for the CRC check and does not happen as the data arrive.
        x.dir.write("out/a.txt", "previous version");
        x.zip.OverwriteMode = Always;
        EXPECT_EQ(x.zip.UnZip(), tree.size()); // all but the damaged one
        EXPECT_EQ(x.events.badCrc.size(), 1);
        EXPECT_EQ(x.dir.read(x.out + "/a.txt"), QByteArray("previous version")); // never replaced by bad data
        EXPECT_TRUE(noTemporaryFiles(x.out));
    }
    {
        SCOPED_TRACE("AES code");
        Extraction x(aes);
        x.zip.Password = QStringLiteral("secret");
        EXPECT_EQ(x.zip.UnZip(), tree.size());
        ASSERT_EQ(x.events.skipped.size(), 1);
        // A failed authentication code is reported with the same reason as a wrong password,
        // although the password is right here. OnBadCRC is not the event to wait for with AES
        // entries.
        EXPECT_EQ(x.events.skipped[0].first, srBadPassword);
        EXPECT_FALSE(QFile::exists(x.out + "/sub/mixed.bin"));
        EXPECT_TRUE(noTemporaryFiles(x.out));
    }
}

TEST(UnZip, AnUnsupportedMethodIsSaidOnceAndSkipsOnlyItsEntries)
{
    // Two BZIP2 entries (method 12, packed by 7z) beside a deflated one.
    TestDir src;
    const QString folder = src.file(QStringLiteral("src"));
    WriteTree(folder, {{QStringLiteral("a.txt"), QByteArray(50000, 'a')},
                       {QStringLiteral("sub/b.txt"), QByteArray(50000, 'b')},
                       {QStringLiteral("c.txt"), QByteArray(50000, 'c')}});
    const QString zipFile = src.file(QStringLiteral("mixed.zip"));
    RunTool(QStringLiteral("7z"), {"a", "-bd", "-tzip", "-mm=BZip2", zipFile, "a.txt", "sub"}, folder);
    // The second run adds to the archive of the first, which is how one file comes to hold two
    // methods. It ends up with four entries: a.txt, the folder sub, sub/b.txt and c.txt.
    RunTool(QStringLiteral("7z"), {"a", "-bd", "-tzip", "-mm=Deflate", zipFile, "c.txt"}, folder);

    Extraction x(zipFile);
    x.dir.write("out/a.txt", "previous version");
    x.zip.OverwriteMode = Always;
    QStringList messages;
    // The message and the skip are counted separately, because the message is expected once for
    // the method while the skip event comes for each entry that uses it.
    x.zip.OnHandleMessage = [&](TVCLUnZip *, int id, const QString &text, const QString &, quint32, int &) {
        messages << QString::number(id) + QLatin1Char(' ') + text;
    };
    QStringList reasons;
    // This replaces the recording handler, so the skips are found in reasons and not in
    // x.events.skipped.
    x.zip.OnSkippingFile = [&](TVCLUnZip *z, TSkipReason r, const QString &name, int, bool &retry) {
        EXPECT_EQ(r, srUnknownMethod);
        reasons << name + QLatin1Char(' ') + z->SkipReasonText();
        retry = false;
    };
    EXPECT_EQ(x.zip.UnZip(), 2); // the folder and c.txt
    EXPECT_EQ(messages, QStringList{QStringLiteral("197 Unknown Compression Method: 12 (BZIP2)")});
    // Sorted, so that the comparison does not depend on the order in which 7z wrote the entries.
    reasons.sort();
    EXPECT_EQ(reasons, (QStringList{QStringLiteral("a.txt 12 (BZIP2)"), QStringLiteral("sub\\b.txt 12 (BZIP2)")}));
    EXPECT_TRUE(x.events.badCrc.isEmpty());
    EXPECT_EQ(x.dir.read(x.out + "/a.txt"), QByteArray("previous version"));
    EXPECT_FALSE(QFile::exists(x.out + "/sub/b.txt"));
    EXPECT_EQ(x.dir.read(x.out + "/c.txt"), QByteArray(50000, 'c'));
    EXPECT_TRUE(noTemporaryFiles(x.out));
}

// Each row changes one 32-bit field of one central header and leaves the rest of the archive
// intact. Both entries are stored, so no decompressor stands between the changed value and the
// check that has to notice it.
TEST(UnZip, HeaderValuesThatLie)
{
    TestDir src;
    const FileTree tree = {{"a.txt", "some text that is here"}, {"b.txt", "second"}};
    const QString zipFile = makeZip(src, tree, "zip", {"-q", "-r", "-0"});
    // In a central header the CRC is at offset 16, the uncompressed size at 24 and the offset of
    // the local header at 42. The announced size of 3 is below the size of either file (22 and 6
    // bytes), so that row works whichever of them comes first.
    struct Case {
        const char *label;
        int header;        // which central header
        int field;         // offset of the 32-bit field in it
        quint32 value;
        int badCrc;        // OnBadCRC calls
        int skippedFileOpen; // entries skipped with srFileOpenError
    } cases[] = {
        {"stored CRC 0 is compared like any other", 0, 16, 0, 1, 0},
        {"more data than announced", 0, 24, 3, 1, 0},
        {"a local header where there is none", 1, 42, 5, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The first ten characters of the label become the file name. They must differ between
        // rows, because QFile::copy does not overwrite an existing file and the row would then
        // patch the archive of an earlier one.
        const QString patched = src.file(QString::fromLatin1(c.label).left(10) + ".zip");
        QFile::copy(zipFile, patched);
        writeLE32At(patched, centralHeaderOffset(patched, c.header) + c.field, c.value);
        Extraction x(patched);
        // A wrong field costs only its own entry: one of two is extracted in every row, whether
        // the failure is a CRC mismatch or a local header that is not found.
        EXPECT_EQ(x.zip.UnZip(), 1); // the other entry goes on
        EXPECT_EQ(x.events.badCrc.size(), c.badCrc);
        EXPECT_EQ(x.events.skipped.size(), c.skippedFileOpen);
        if (c.skippedFileOpen) {
            EXPECT_EQ(x.events.skipped[0].first, srFileOpenError);
        }
        EXPECT_EQ(filesOnly(readTree(x.out)).size(), 1);
    }
}

// Whichever form of a non-ASCII password the archive was written with, it
// opens, also when the wrong form passes the one-byte check first.
TEST(UnZip, NonAsciiPasswordOpensInEitherFormWhateverTheCheckByte)
{
    const QString password = QString::fromUtf8("пароль");
    const QList<QByteArray> forms = TZipCodePages::Current().PasswordForms(password);
    // The test needs exactly two byte forms of the password, because it addresses the other one as
    // 1 - stored: for form 0 that is 1, and the reverse.
    ASSERT_EQ(forms.size(), 2);
    for (const int stored : {0, 1}) {
        for (const bool otherPasses : {false, true}) {
            SCOPED_TRACE(testing::Message() << "stored form " << stored << ", other passes " << otherPasses);
            TestDir src;
            const FileTree tree = SampleTree();
            const QString zipFile = makeZip(src, tree, QStringLiteral("zip"), {"-q", "-r", "-P", "secret"});
            // The archive is first made with a plain ASCII password and then re-encrypted under
            // the form in question, so the bytes of the password do not depend on how zip would
            // encode its command line.
            ReencryptEntries(zipFile, "secret", forms[stored], forms[1 - stored], otherPasses);
            Extraction x(zipFile);
            x.zip.Password = password;
            int asked = 0;
            // The component has to try both forms by itself; a question to the user would mean
            // that it gave up after the first.
            x.zip.OnBadPassword = [&](TVCLUnZip *, int, QString &) { ++asked; };
            EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
            EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
            EXPECT_TRUE(x.events.skipped.isEmpty());
            EXPECT_EQ(asked, 0);
            // The total must still end at exactly 100, also when data were first read with the
            // form that turned out wrong.
            EXPECT_EQ(x.events.lastTotalPercent, 100);
            EXPECT_TRUE(noTemporaryFiles(x.out));
        }
    }
}

// Covers the wrong password, the missing one and the one supplied by the event, each for the
// traditional encryption and for AES.
TEST(UnZip, PasswordsAreRetriedThroughTheEvent)
{
    TestDir src;
    const FileTree tree = SampleTree();
    // A wrong password passes the one check byte of the older encryption one
    // time in 256; for its empty file nothing more can tell it from the right
    // one, and what it extracts (nothing) is right. AES checks its verifier
    // and the authentication code: every wrong password is refused there.
    const auto refusedAll = [&](Extraction &x, bool traditional) {
        const int extracted = x.zip.UnZip();
        // Whether the empty file got through is read from the disk, and the expected counts follow
        // from it, so the rare accidental pass does not make the test fail at random.
        const int emptyPassed = QFileInfo::exists(x.out + QStringLiteral("/empty.txt")) ? 1 : 0;
        if (!traditional)
            EXPECT_EQ(emptyPassed, 0);
        EXPECT_EQ(extracted, 2 + emptyPassed); // the unencrypted folder entries
        // Every encrypted file is reported once, minus the empty one if it passed. Folders carry
        // no encryption and are extracted under any password, which explains the fixed 2 in the
        // count above.
        EXPECT_EQ(x.events.skipped.size(), filesOnly(tree).size() - emptyPassed);
        for (const auto &s : x.events.skipped)
            EXPECT_EQ(s.first, srBadPassword);
    };
    for (const QStringList &args : {QStringList{"-q", "-r", "-P", "secret"}, QStringList{"a", "-tzip", "-mem=AES192", "-psecret"}}) {
        // The first argument tells the two tools apart: "a" is the add command of 7z, while the
        // list for zip starts with an option. The archives get different names so that 7z does not
        // add to the one made by zip.
        const bool traditional = args[0] != "a";
        const QString zipFile = makeZip(src, tree, traditional ? "zip" : "7z", args, traditional ? "pk.zip" : "aes.zip");
        {
            SCOPED_TRACE("wrong password, no event");
            Extraction x(zipFile);
            x.zip.Password = QStringLiteral("wrong");
            refusedAll(x, traditional);
        }
        {
            SCOPED_TRACE("empty password");
            Extraction x(zipFile);
            refusedAll(x, traditional);
        }
        {
            SCOPED_TRACE("the event gives the right one");
            Extraction x(zipFile);
            x.zip.Password = QStringLiteral("wrong");
            int asked = 0;
            // The answer goes back through the reference. A single question for the whole archive
            // shows that the new password is kept for the entries that follow.
            x.zip.OnBadPassword = [&](TVCLUnZip *, int, QString &p) {
                ++asked;
                p = QStringLiteral("secret");
            };
            EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
            EXPECT_EQ(asked, 1);
            EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
        }
    }
}

TEST(UnZip, OverwriteModesAndReadOnlyTargets)
{
    TestDir src;
    const QString zipFile = makeZip(src, {{"f.txt", "new"}}, "zip", kZipArgs);
    // One day on either side of the entry's own time, far beyond any rounding of stored times, so
    // the comparison modes have a clear answer.
    const QDateTime older = kStamp.addDays(-1), newer = kStamp.addDays(1);
    // The modes judge the entry against the existing file: ifNewer replaces when the entry is
    // newer, so the row with the older file is replaced. Prompt without a handler counts as a no.
    struct Case {
        const char *label;
        TUZOverwriteMode mode;
        QDateTime existing;
        int prompt; // -1: no handler, 0: no, 1: yes
        bool replaced;
    } cases[] = {
        {"Always", Always, older, -1, true},          {"Never", Never, older, -1, false},
        {"ifNewer older file", ifNewer, older, -1, true}, {"ifNewer newer file", ifNewer, newer, -1, false},
        {"ifOlder newer file", ifOlder, newer, -1, true}, {"ifOlder older file", ifOlder, older, -1, false},
        {"Prompt yes", Prompt, older, 1, true},       {"Prompt no", Prompt, older, 0, false},
        {"Prompt without a handler", Prompt, older, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Extraction x(zipFile);
        x.dir.write("out/f.txt", "old");
        QFile f(x.out + "/f.txt");
        f.open(QIODevice::ReadWrite);
        // The time is set after the contents, since writing would change it again, and the file is
        // closed before the extraction looks at it.
        f.setFileTime(c.existing, QFileDevice::FileModificationTime);
        f.close();
        x.zip.OverwriteMode = c.mode;
        // Without a handler the event stays unset, which is a case of its own and different from a
        // handler that answers no.
        if (c.prompt >= 0)
            x.zip.OnPromptForOverwrite = [&](TVCLUnZip *, bool &yes, int, QString &) { yes = c.prompt == 1; };
        x.zip.UnZip();
        EXPECT_EQ(x.dir.read(x.out + "/f.txt"), QByteArray(c.replaced ? "new" : "old"));
        // Each file left alone must be reported, so a caller can tell a kept file from an
        // extracted one.
        EXPECT_EQ(x.events.skipped.size(), c.replaced ? 0 : 1);
        if (!c.replaced && !x.events.skipped.isEmpty()) {
            EXPECT_EQ(x.events.skipped[0].first, srNoOverwrite);
        }
    }
    // Overwriting is allowed in both rounds, so only ReplaceReadOnly decides. The refusal comes as
    // srCreateError, unlike the overwrite rules above, which give srNoOverwrite.
    for (const bool replaceReadOnly : {false, true}) {
        Extraction x(zipFile);
        const QString target = x.dir.write("out/f.txt", "old");
        ::chmod(QFile::encodeName(target).constData(), 0444);
        x.zip.OverwriteMode = Always;
        x.zip.ReplaceReadOnly = replaceReadOnly;
        x.zip.UnZip();
        EXPECT_EQ(x.dir.read(target), QByteArray(replaceReadOnly ? "new" : "old"));
        if (!replaceReadOnly) {
            ASSERT_EQ(x.events.skipped.size(), 1);
            EXPECT_EQ(x.events.skipped[0].first, srCreateError);
        }
    }
}

// A disk that fills up, imitated by a file-size limit of 4 KiB: an entry
// whose bytes do not all reach the disk is never reported extracted, is
// named with the system's reason, leaves no file behind and does not
// replace the file that was there. The failure ends only that entry.
TEST(UnZip, EntryThatCannotBeWrittenFailsWithTheSystemsReason)
{
    // Only big.bin with its 6000 bytes exceeds the limit of 4096. The other two files fit, so
    // their extraction shows that the run goes on after the failure.
    const FileTree tree = {{"big.bin", MixedBytes(6000, 9)}, {"small.txt", "fits"}, {"sub/more.txt", "fits too"}};
    const MakerCase makers[] = {
        {"stored", "zip", {"-q", "-r", "-0"}},
        {"deflated", "zip", {"-q", "-r", "-9"}},
        {"AES", "7z", {"a", "-tzip", "-mem=AES256", "-psecret"}},
    };
    const QByteArray old = QByteArray("previous version\n").repeated(10);
    for (const MakerCase &m : makers) {
        SCOPED_TRACE(m.label);
        TestDir src;
        // The archive and the earlier big.bin are made outside the limited run, so the limit
        // applies to the extraction alone.
        Extraction x(makeZip(src, tree, QString::fromLatin1(m.program), m.args));
        x.zip.Password = QStringLiteral("secret");
        x.zip.OverwriteMode = Always;
        x.dir.write("out/big.bin", old);
        // The count, the skips and the ended names are packed into one string, because that is all
        // the limited run hands back. What is on the disk is checked afterwards, outside the
        // limit.
        const QString outcome = RunWithFileSizeLimit(4096, [&] {
            QStringList skipped;
            x.zip.OnSkippingFile = [&](TVCLUnZip *z, TSkipReason r, const QString &name, int, bool &) {
                skipped << QStringLiteral("%1 %2: %3").arg(int(r)).arg(ExtractFileName(name), z->SkipReasonText());
            };
            QStringList ended;
            x.zip.OnEndUnZip = [&](TVCLUnZip *, int, const QString &name) { ended << ExtractFileName(name); };
            // The expected 3 is made up of small.txt, sub/more.txt and the folder. The folder does
            // not appear among the ended names, and big.bin is in neither the count nor that list.
            const int extracted = x.zip.UnZip();
            return QString::number(extracted) + QLatin1Char('|') + skipped.join(QLatin1Char('|')) + QLatin1Char('|')
                   + ended.join(QLatin1Char(','));
        });
        // "sub/" is an entry of its own
        EXPECT_EQ(outcome.toStdString(),
                  QStringLiteral("3|%1 big.bin: File too large|small.txt,more.txt").arg(int(srCreateError)).toStdString());
        EXPECT_EQ(x.dir.read(x.out + "/big.bin"), old);
        EXPECT_EQ(x.dir.read(x.out + "/small.txt"), QByteArray("fits"));
        EXPECT_EQ(x.dir.read(x.out + "/sub/more.txt"), QByteArray("fits too"));
        EXPECT_TRUE(noTemporaryFiles(x.out));
    }
}

TEST(UnZip, ReadOnlyAttributeIsRetained)
{
    TestDir src;
    // Not done with makeZip, because the mode has to change between writing the files and zipping
    // them.
    WriteTree(src.file("src"), {{"ro.txt", "locked"}, {"rw.txt", "open"}});
    ::chmod(QFile::encodeName(src.file("src/ro.txt")).constData(), 0444);
    RunTool("zip", {"-q", "-r", src.file("out.zip"), "."}, src.file("src"));
    for (const bool retain : {true, false}) {
        Extraction x(src.file("out.zip"));
        x.zip.RetainAttributes = retain;
        EXPECT_EQ(x.zip.UnZip(), 2);
        // The owner's write permission must be missing exactly when attributes are retained. The
        // second file guards against a rule that would make everything read-only.
        EXPECT_EQ(bool(QFileInfo(x.out + "/ro.txt").permissions() & QFile::WriteOwner), !retain);
        EXPECT_TRUE(QFileInfo(x.out + "/rw.txt").permissions() & QFile::WriteOwner);
    }
}

TEST(UnZip, SplitSetIsReadFromItsLastPart)
{
    TestDir src;
    FileTree tree = SampleTree();
    // With parts of 64 KiB, 200000 bytes that hardly compress fill three parts and reach into a
    // fourth, which the checks for set.z01 and set.z03 rely on.
    tree[QStringLiteral("more.bin")] = MixedBytes(200000, 11);
    const QString whole = makeZip(src, tree, "zip", {"-q", "-r", "-6", "-s", "64k"}, "set.zip");
    ASSERT_TRUE(QFile::exists(src.file("set.z01")));
    ASSERT_TRUE(QFile::exists(src.file("set.z03")));
    {
        Extraction x(whole);
        EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
        EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
        // The test does not set the mode: the component recognizes the split set by itself from
        // the last part it was given.
        EXPECT_EQ(x.zip.MultiMode, mmBlocks);
        EXPECT_GT(x.zip.NumberOfParts(), 3);
        // after reading further parts the name is that of the last part opened
        const int part = x.zip.CurrentDisk() + 1;
        EXPECT_EQ(x.zip.ZipName(), win(part == x.zip.NumberOfParts() ? src.file("set.zip")
                                                                     : src.file(QStringLiteral("set.z%1").arg(part, 2, 10, QLatin1Char('0')))));
    }
    {
        SCOPED_TRACE("part names from the event");
        QDir().mkpath(src.file("renamed"));
        // The pattern also matches set.zip. The last three characters are kept, so the parts
        // become part-z01, part-z02 and so on, with part-zip as the last. No usual naming rule
        // leads from one to the next, so the event has to supply the names.
        for (const QString &f : QDir(src.path()).entryList({"set.z*"}))
            QFile::rename(src.file(f), src.file("renamed/part-" + f.right(3)));
        QList<QPair<int, TSplitPartType>> asked;
        Extraction x(src.file("renamed/part-zip"));
        x.zip.OnFileNameForSplitPart = [&](TVCLUnZip *, QString &name, int part, TSplitPartType type) {
            asked.append({part, type});
            // The part number given to the event starts at 1, and the last part needs its own
            // branch because its name carries no number.
            name = win(src.file(part == x.zip.NumberOfParts() ? "renamed/part-zip" : QStringLiteral("renamed/part-z%1").arg(part, 2, 10, QLatin1Char('0'))));
        };
        EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
        EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
        ASSERT_FALSE(asked.isEmpty());
        EXPECT_TRUE(asked.contains(qMakePair(1, spFirst)));
    }
    {
        SCOPED_TRACE("a missing part");
        QFile::remove(src.file("renamed/part-z02"));
        Extraction x(src.file("renamed/part-zip"));
        x.zip.OnFileNameForSplitPart = [&](TVCLUnZip *, QString &name, int part, TSplitPartType) {
            name = win(src.file(part == x.zip.NumberOfParts() ? "renamed/part-zip" : QStringLiteral("renamed/part-z%1").arg(part, 2, 10, QLatin1Char('0'))));
        };
        // A missing part ends the whole run with an exception instead of skipping the entries in
        // it, and no half-made file may remain from the entry being read.
        EXPECT_THROW(x.zip.UnZip(), EFileOpenFailed);
        EXPECT_TRUE(noTemporaryFiles(x.out));
    }
}

TEST(UnZip, ArchivesWithoutAUsableDirectory)
{
    TestDir src;
    const FileTree tree = SampleTree();
    // zip -P writes data descriptors: the scan must step over them
    const QString zipFile = makeZip(src, tree, "zip", {"-q", "-r", "-P", "secret"});
    // Everything before this offset is local headers and data, which is all that the scan has to
    // work with.
    const qint64 dirStart = centralHeaderOffset(zipFile, 0);
    {
        SCOPED_TRACE("no directory: an error by default");
        QFile::copy(zipFile, src.file("cut.zip"));
        // Ten bytes of the first central header remain and the end record is gone, as in a
        // download that broke off.
        QFile(src.file("cut.zip")).resize(dirStart + 10);
        TVCLUnZip z;
        z.SetZipName(win(src.file("cut.zip")));
        EXPECT_THROW(z.ReadZip(), EIncompleteZip);
        Extraction x(src.file("cut.zip"));
        // UnZip reads the directory itself, so the same error comes without a ReadZip before it,
        // and the file list is cleared even then.
        EXPECT_THROW(x.zip.UnZip(), EIncompleteZip);
        EXPECT_TRUE(x.zip.FilesList.isEmpty());
    }
    {
        SCOPED_TRACE("no directory, scanned as asked");
        Extraction x(src.file("cut.zip"));
        // This mode allows the entries to be rebuilt from their local headers. IsImproperZip tells
        // the caller afterwards that the list came about that way.
        x.zip.IncompleteZipMode = izAssumeBad;
        x.zip.Password = QStringLiteral("secret");
        EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
        EXPECT_TRUE(x.zip.IsImproperZip());
        EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
    }
    {
        SCOPED_TRACE("two entries at one offset: the scan replaces the directory");
        QFile::copy(zipFile, src.file("dup.zip"));
        const auto entries = ReadDirectory(zipFile);
        // The second central header gets the first entry's local offset at field 42. One of the
        // two must be wrong, yet the directory can still be read in full, so only a comparison of
        // the offsets reveals it.
        writeLE32At(src.file("dup.zip"), centralHeaderOffset(src.file("dup.zip"), 1) + 42, entries[0].relative_offset);
        Extraction x(src.file("dup.zip"));
        x.zip.Password = QStringLiteral("secret");
        EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
        EXPECT_TRUE(x.zip.IsImproperZip());
        EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
    }
    {
        SCOPED_TRACE("not an archive");
        const QString junk = src.write("junk.zip", MixedBytes(5000, 1));
        // The same bytes give different errors: by default they are not an archive, while the mode
        // that assumes a damaged one looks for entries and reports a bad archive when it finds
        // none. The count stays 0 in both.
        for (const auto mode : {izAssumeNotAZip, izAssumeBad}) {
            TVCLUnZip z;
            z.SetZipName(win(junk));
            z.IncompleteZipMode = mode;
            if (mode == izAssumeNotAZip)
                EXPECT_THROW(z.ReadZip(), ENotAZipFile);
            else
                EXPECT_THROW(z.ReadZip(), EBadZipFile);
            EXPECT_EQ(z.GetCount(), 0);
        }
        TVCLUnZip z;
        // A file of zero bytes is treated as an archive without entries and raises no error,
        // unlike the junk above.
        z.SetZipName(win(src.write("empty.zip", {})));
        z.ReadZip();
        EXPECT_EQ(z.GetCount(), 0);
    }
    {
        SCOPED_TRACE("truncated inside stored data");
        const QString stored = makeZip(src, tree, "zip", {"-q", "-r", "-0"}, "stored.zip");
        const TZipHeaderInfo e = FindEntry(ReadDirectory(stored), QStringLiteral("sub\\mixed.bin"));
        // The cut falls 1000 bytes into the data of this entry and takes the directory with it, so
        // the scan is needed to reach the entry at all.
        QFile(stored).resize(DataOffset(stored, e) + 1000);
        Extraction x(stored);
        x.zip.IncompleteZipMode = izAssumeBad;
        // Written as try and catch because the message is compared as well; the failure line is
        // reached only if nothing was thrown.
        try {
            x.zip.UnZip();
            ADD_FAILURE() << "no error";
        } catch (const EFatalUnzipError &err) {
            EXPECT_EQ(err.message(), QStringLiteral("Premature end of file reached"));
        }
        EXPECT_FALSE(QFile::exists(x.out + "/sub/mixed.bin"));
        EXPECT_TRUE(noTemporaryFiles(x.out));
        EXPECT_TRUE(x.zip.FilesList.isEmpty());
    }
}

TEST(UnZip, CancelLeavesNoHalfWrittenFile)
{
    TestDir src;
    WriteTree(src.file("src"), {{"a.txt", "first"}, {"big.bin", MixedBytes(3000000, 2)}, {"z.txt", "last"}});
    // The files are named one by one because the order matters: a.txt has to be finished before
    // the cancel, and z.txt must still lie ahead of it.
    RunTool("zip", {"-q", "-9", src.file("out.zip"), "a.txt", "big.bin", "z.txt"}, src.file("src"));
    const QString zipFile = src.file("out.zip");
    Extraction x(zipFile);
    x.dir.write("out/big.bin", "existing");
    x.zip.OverwriteMode = Always;
    x.zip.OnFilePercentDone = [&](TVCLUnZip *z, int percent) {
        if (percent >= 50)
            z->CancelTheOperation();
    };
    // With DoAll alone the list would be empty from the start; a mask is put in so that the check
    // below shows it being cleared on a cancel too.
    x.zip.FilesList = {"*"};
    x.zip.DoAll = false;
    try {
        x.zip.UnZip();
        ADD_FAILURE() << "not cancelled";
    } catch (const EUserCanceled &e) {
        EXPECT_EQ(e.message(), QStringLiteral("User Aborted Operation"));
    }
    EXPECT_EQ(x.dir.read(x.out + "/a.txt"), QByteArray("first"));
    EXPECT_EQ(x.dir.read(x.out + "/big.bin"), QByteArray("existing"));
    EXPECT_FALSE(QFile::exists(x.out + "/z.txt"));
    EXPECT_TRUE(noTemporaryFiles(x.out));
    EXPECT_TRUE(x.zip.FilesList.isEmpty());
    // The component must be ready for another run after the exception.
    EXPECT_FALSE(x.zip.Busy());
}

// A failed or cancelled entry that had no file before leaves neither its
// name nor anything else in its folder, whether the new file is made
// unnamed or under a temporary name.
TEST(UnZip, FailedOrCancelledEntryLeavesNothingBehind)
{
    TestDir src;
    WriteTree(src.file("src"), {{"a.txt", MixedBytes(5000, 1)}, {"big.bin", MixedBytes(3000000, 2)}});
    // Stored without compression, so that one flipped byte damages the contents and leads to a CRC
    // error, not to an error in decompression.
    RunTool("zip", {"-q", "-0", src.file("out.zip"), "a.txt", "big.bin"}, src.file("src"));
    const QString zipFile = src.file("out.zip");
    FlipByte(zipFile, DataOffset(zipFile, FindEntry(ReadDirectory(zipFile), QStringLiteral("a.txt"))) + 100);
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed file" : "temporary name");
        AtomicFileWriter::SetUnnamedFilesAllowed(unnamed);
        for (const bool cancel : {false, true}) {
            SCOPED_TRACE(cancel ? "cancelled" : "bad CRC");
            Extraction x(zipFile);
            x.zip.FilesList = {cancel ? "big.bin" : "a.txt"};
            x.zip.DoAll = false;
            if (cancel)
                x.zip.OnFilePercentDone = [](TVCLUnZip *z, int percent) {
                    if (percent >= 50)
                        z->CancelTheOperation();
                };
            // One block serves both outcomes: a bad CRC returns normally with 0 entries, a cancel
            // throws. The check on cancel in each branch catches a run that ended the wrong way.
            try {
                EXPECT_EQ(x.zip.UnZip(), 0);
                EXPECT_FALSE(cancel);
                EXPECT_EQ(x.events.badCrc.size(), 1);
            } catch (const EUserCanceled &) {
                EXPECT_TRUE(cancel);
            }
            // Hidden names are included in the listing. A destination that was never created gives
            // an empty list as well, so both count as leaving nothing.
            EXPECT_EQ(QDir(x.out).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        }
    }
    // The switch belongs to the class and not to one extraction. The loop ends with false, which
    // would otherwise stay in force for the tests that follow.
    AtomicFileWriter::SetUnnamedFilesAllowed(true);
}

TEST(UnZip, EntriesByIndex)
{
    TestDir src;
    const FileTree tree = SampleTree();
    const QString zipFile = makeZip(src, tree, "7z", {"a", "-tzip", "-mem=AES256", "-psecret"});
    TVCLUnZip z;
    z.SetZipName(win(zipFile));
    // Setting the name does not read the directory; the entries are there only after ReadZip.
    EXPECT_EQ(z.GetCount(), 0);
    z.ReadZip();
    ASSERT_EQ(z.GetCount(), tree.size() + 1);
    // Sorting changes which entry an index means, so the indexes below are taken afterwards.
    z.Sort(ByName);
    QStringList names;
    for (int i = 0; i < z.GetCount(); ++i)
        names << z.GetFullname(i);
    EXPECT_EQ(names.first(), QStringLiteral("a.txt"));
    const int i = int(names.indexOf(QStringLiteral("sub\\mixed.bin")));
    ASSERT_GE(i, 0);
    EXPECT_EQ(z.GetFilename(i), QStringLiteral("mixed.bin"));
    EXPECT_EQ(z.GetPathname(i), QStringLiteral("sub\\"));
    EXPECT_EQ(z.GetUnCompressedSize(i), tree["sub/mixed.bin"].size());
    EXPECT_TRUE(z.GetIsEncrypted(i));
    EXPECT_EQ(z.GetEncryptionStrength(i), esAES256);
    // The header of an AES entry names a marker method; the text shows the real one found beneath
    // the encryption.
    EXPECT_EQ(z.GetCompressMethodStr(i), QStringLiteral("DEF"));
    // Disk numbers are reported from 1 here, also for an archive in a single file.
    EXPECT_EQ(z.GetDiskNo(i), 1);
    EXPECT_EQ(ToQDateTime(z.GetDateTime(i)), kStamp);
    try {
        z.GetFilename(99);
        ADD_FAILURE();
    } catch (const EEntryListError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Index 99 is out of range"));
    }
    // selected entries only
    z.SetSelected(i, true);
    EXPECT_EQ(z.SelectedCount(), 1);
    TestDir out;
    z.SetDestDir(win(out.path()));
    z.Password = QStringLiteral("secret");
    EXPECT_EQ(z.UnZipSelected(), 1);
    // RecreateDirs is not set on this object, and the file lands directly in the destination
    // without its folder "sub".
    EXPECT_EQ(out.read("mixed.bin"), tree["sub/mixed.bin"]);
    // Extracting clears the selection, so a second UnZipSelected would not repeat this entry.
    EXPECT_FALSE(z.GetSelected(i));
}

TEST(UnZip, StartEventPlacesOrSkipsEntries)
{
    TestDir src;
    const QString zipFile = makeZip(src, {{"keep.txt", "k"}, {"moved.txt", "m"}, {"skip.txt", "s"}}, "zip", kZipArgs);
    Extraction x(zipFile);
    const QString elsewhere = x.dir.file("elsewhere");
    // The handler can change the full target path or leave the entry out. An entry skipped this
    // way neither counts as extracted nor raises OnSkippingFile, because the caller already knows
    // about it.
    x.zip.OnStartUnZip = [&](TVCLUnZip *z, int index, QString &fName, bool &skip) {
        if (z->GetFilename(index) == "moved.txt")
            fName = win(elsewhere) + "\\deep\\moved.txt";
        skip = z->GetFilename(index) == "skip.txt";
    };
    EXPECT_EQ(x.zip.UnZip(), 2);
    EXPECT_EQ(filesOnly(readTree(x.out)), (FileTree{{"keep.txt", "k"}}));
    // The new target lies outside the destination, in folders that did not exist before and are
    // created on the way.
    EXPECT_EQ(x.dir.read(elsewhere + "/deep/moved.txt"), QByteArray("m"));
    EXPECT_TRUE(x.events.skipped.isEmpty());
}

// A set spanned over removable disks: each part is asked for, and with label
// checks the disk in the drive must carry the part's number.
TEST(UnZip, SpannedSetAsksForEachDisk)
{
    TestDir src;
    FileTree tree = SampleTree();
    makeZip(src, tree, "zip", {"-q", "-r", "-0", "-s", "64k"}, "set.zip");
    const QList<platform::DriveMapping> saved = platform::DriveMappings();
    // All parts lie in one folder, so changing a disk means only changing the label of drive R:
    // part 2 is in the drive when the label reads BACKUP002.
    const auto insertDisk = [&](int part) {
        platform::SetDriveMappings({{QLatin1Char('C'), "/", {}, platform::DriveType::Fixed},
                                    {QLatin1Char('R'), src.path(), QStringLiteral("BACKUP%1").arg(part, 3, 10, QLatin1Char('0')),
                                     platform::DriveType::Removable}});
    };
    const auto partFile = [](int part, int parts) {
        return part == parts ? QStringLiteral("R:\\set.zip") : QStringLiteral("R:\\set.z%1").arg(part, 2, 10, QLatin1Char('0'));
    };
    int parts = 0;
    // Counts the numbered parts and adds one for set.zip: with z01 to z03 the last round sets 4.
    for (auto it = 1; QFile::exists(src.file(QStringLiteral("set.z%1").arg(it, 2, 10, QLatin1Char('0')))); ++it)
        parts = it + 1;
    ASSERT_GT(parts, 2);
    {
        // The last disk is inserted first, since that is where the directory of a set lies.
        insertDisk(parts);
        Extraction x(src.file("set.zip"));
        // The name on the removable drive replaces the host path from the constructor, because the
        // drive type is what makes this a spanned set and not a split one.
        x.zip.SetZipName(QStringLiteral("R:\\set.zip"));
        QList<int> asked;
        x.zip.OnGetNextDisk = [&](TVCLUnZip *, int part, QString &name) {
            asked.append(part);
            if (asked.size() == 1)
                return; // the wrong disk is still in the drive: asked again
            insertDisk(part);
            name = partFile(part, parts);
        };
        EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
        EXPECT_EQ(x.zip.MultiMode, mmSpan);
        EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
        ASSERT_GE(asked.size(), 2);
        // The first question was left unanswered with the wrong disk in place, so the second must
        // be for the same part.
        EXPECT_EQ(asked[0], asked[1]);
    }
    {
        insertDisk(parts);
        Extraction x(src.file("set.zip"));
        x.zip.SetZipName(QStringLiteral("R:\\set.zip"));
        // An emptied name is the user's way of giving up, and it ends the run with its own
        // message.
        x.zip.OnGetNextDisk = [](TVCLUnZip *, int, QString &name) { name.clear(); };
        try {
            x.zip.UnZip();
            ADD_FAILURE();
        } catch (const EUserCanceled &e) {
            EXPECT_EQ(e.message(), QStringLiteral("User canceled loading new disk."));
        }
        EXPECT_TRUE(noTemporaryFiles(x.out));
    }
    {
        // All parts on one removable disk, declared a split set: the mode
        // survives the new name, and the parts are read without a question.
        insertDisk(parts);
        Extraction x(src.file("before.zip"));
        x.zip.MultiMode = mmBlocks;
        x.zip.SetZipName(QStringLiteral("R:\\set.zip"));
        int asked = 0;
        // Clearing the name would cancel the run, so any question would fail the test by exception
        // as well as by count.
        x.zip.OnGetNextDisk = [&](TVCLUnZip *, int, QString &name) {
            ++asked;
            name.clear();
        };
        EXPECT_EQ(x.zip.UnZip(), tree.size() + 1);
        EXPECT_EQ(x.zip.MultiMode, mmBlocks);
        EXPECT_EQ(asked, 0);
        EXPECT_EQ(filesOnly(readTree(x.out)), filesOnly(tree));
    }
    // The mappings are shared by the whole program and every path conversion uses them, so later
    // tests need the earlier ones back.
    platform::SetDriveMappings(saved);
}

// A writer that announced a central extra field it did not write: the next
// header is read again without it.
TEST(UnZip, CentralHeaderAfterAMissingExtraFieldIsReadAgain)
{
    TestDir src;
    const FileTree tree = {{"a.txt", "first"}, {"b.txt", "second"}, {"c.txt", "third"}};
    const QString zipFile = makeZip(src, tree, "zip", kZipArgs);
    QFile f(zipFile);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray all = f.readAll();
    const qint64 first = centralHeaderOffset(zipFile, 0);
    const auto *h = reinterpret_cast<const uchar *>(all.constData() + first);
    // The name length is at offset 28 and the extra length at 30. Both are copied out now, because
    // h points into the array and is no longer valid once bytes are removed from it.
    const int nameLength = GetLE16(h + 28), extraLength = GetLE16(h + 30);
    ASSERT_GT(extraLength, 0);
    all.remove(first + kCentralHeaderSize + nameLength, extraLength); // the extra field is gone, its length stays
    const qint64 end = all.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The directory's size stands at offset 12 of the end record. It is lowered by the removed
    // bytes so that size and position still agree, and the announced extra field remains the only
    // error.
    const quint32 dirSize = GetLE32(reinterpret_cast<const uchar *>(all.constData() + end + 12));
    QByteArray fixed;
    PutLE32(fixed, dirSize - quint32(extraLength));
    all.replace(end + 12, 4, fixed);
    // The contents have become shorter, so the file is emptied first; otherwise old bytes would
    // remain after the end record.
    f.resize(0);
    f.seek(0);
    f.write(all);
    f.close();
    Extraction x(zipFile);
    EXPECT_EQ(x.zip.UnZip(), 3);
    // The directory itself was repaired while reading, without falling back to a scan of the local
    // headers.
    EXPECT_FALSE(x.zip.IsImproperZip());
    EXPECT_EQ(readTree(x.out), tree);
}

TEST(UnZip, PausedExtractionGoesOnWhenRestarted)
{
    TestDir src;
    const QString zipFile = makeZip(src, {{"big.bin", MixedBytes(500000, 4)}}, "zip", kZipArgs);
    Extraction x(zipFile);
    bool paused = false;
    QElapsedTimer clock;
    // The flag lets only the first progress event pause the run; the later ones pass through, so
    // the extraction can finish.
    x.zip.OnFilePercentDone = [&](TVCLUnZip *z, int) {
        if (paused)
            return;
        paused = true;
        z->PauseTheOperation();
        clock.start();
        // A Qt timer fires only while events are being processed, so the restart also proves that
        // a paused extraction keeps the event loop running. If it did not, the test would never
        // end.
        QTimer::singleShot(100, [z] { z->RestartTheOperation(); });
    };
    EXPECT_EQ(x.zip.UnZip(), 1);
    // The clock starts before the timer, so the measured time includes the whole pause.
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_EQ(x.dir.read("out/big.bin"), MixedBytes(500000, 4));
}
