// The 7-Zip binding over the installed library, on archives made by the
// real 7z tool: listing, byte-identical extraction, passwords and damage.
#include "support/SevenZipArchives.h"
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "restore/SevenZipErrors.h"
#include "restore/SevenZipInArchive.h"
#include "restore/SevenZipStream.h"
#include "support/LimitedChild.h"
#include "support/TempDir.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <map>

using namespace sevenzip;
using ::testing::HasSubstr;

namespace {

// Letters outside ASCII and a space: the 7z tool and the binding must agree on the encoding, and
// the switch must reach the tool as one argument.
const QString kPassword = QStringLiteral("пароль 7z");

// The name serves both as the archive's file name and as the label in failure messages: "solid" is
// packed into solid.7z.
struct ArchiveKind {
    const char *name;
    QStringList switches;
};

const QList<ArchiveKind> &Kinds()
{
    // The two encrypted kinds differ in what can be read without the password. With -mhe=off the
    // list of items stays readable and only the data are encrypted; with -mhe=on the list is
    // encrypted too, so even opening needs the password.
    static const QList<ArchiveKind> kinds{
        {"plain", {QStringLiteral("-ms=off")}},
        {"solid", {QStringLiteral("-ms=on")}},
        {"password", {QStringLiteral("-ms=on"), QStringLiteral("-p") + kPassword, QStringLiteral("-mhe=off")}},
        {"headers", {QStringLiteral("-p") + kPassword, QStringLiteral("-mhe=on")}},
    };
    return kinds;
}

// A password given (empty: none) and the error text it leads to.
struct PasswordCase {
    QString password;
    const char *text;
};

// The binding names items with backslashes, the sample tree with slashes: "docs/report.txt"
// becomes "docs\report.txt". The path is taken by value, so the caller's string is not changed.
QString WindowsForm(QString path) { return path.replace(QLatin1Char('/'), QLatin1Char('\\')); }

// The sample tree and its archives are shared by the whole suite and must not be changed by a
// test. What a test writes, such as a damaged copy, goes into work_, which each test has for
// itself.
class SevenZipArchiveTest : public ::testing::Test {
protected:
    // Runs once per suite, so the packing is not repeated for each test. The derived fixture below
    // is a suite of its own: it inherits this function, which then makes a new directory and tree
    // for it.
    static void SetUpTestSuite()
    {
        dir_ = new TestDir;
        tree_ = new QList<TreeEntry>(SampleTree(300));
        WriteTree(dir_->file(QStringLiteral("src")), *tree_);
        // The tool runs inside src and gets relative names, so the stored paths match those in the
        // tree. Run7z returns an empty string on success, otherwise text that the failure message
        // shows.
        for (const ArchiveKind &kind : Kinds())
            ASSERT_EQ(Run7z(QStringList{QStringLiteral("a"), QStringLiteral("-bd"), Archive(kind.name)} + kind.switches
                                + QStringList{QStringLiteral("docs"), QStringLiteral("data"),
                                              QStringLiteral("empty folder"), QStringLiteral("many")},
                            dir_->file(QStringLiteral("src"))),
                      QString());
    }
    static void TearDownTestSuite()
    {
        delete tree_;
        delete dir_;
    }
    void SetUp() override
    {
        // Each test logs into its own work_, so TraceText never shows lines written by another
        // test.
        savedTrace_ = GV.TraceLogFileName;
        GV.TraceLogFileName = work_.file(QStringLiteral("trace.log"));
    }
    void TearDown() override { GV.TraceLogFileName = savedTrace_; }

    static QString Archive(const char *kind) { return dir_->file(QString::fromLatin1(kind) + QStringLiteral(".7z")); }
    static TComPtr<I7zInArchive> Create() { return CreateInArchive(CLSID_CFormat7z, SevenZipLibraryPath()); }
    // The password has to be set before OpenFile, because encrypted headers are read while
    // opening. The default is also given to archives without encryption, which open all the same.
    static TComPtr<I7zInArchive> Open(const QString &path, const QString &password = kPassword)
    {
        TComPtr<I7zInArchive> a = Create();
        a->SetArchivePassword(password);
        a->OpenFile(path);
        return a;
    }
    static quint32 IndexOf(I7zInArchive &a, const QString &path)
    {
        // A path that is not found marks the test as failed but does not stop it, and the caller
        // goes on with item 0. Later failures in the same test may then be mere consequences.
        for (quint32 i = 0; i < a.GetNumberOfItems(); ++i)
            if (a.GetItemPath(i) == WindowsForm(path))
                return i;
        ADD_FAILURE() << "no item " << path.toStdString();
        return 0;
    }
    static QByteArray Content(const QString &path)
    {
        // The result is empty for an unknown path as well as for an entry without data, so a
        // misspelt path would look like an empty file.
        for (const TreeEntry &e : *tree_)
            if (e.path == path)
                return e.data;
        return {};
    }
    // The item's failure as the caller sees it; empty when it was extracted.
    static QList<T7zItemFailure> ExtractFailures(I7zInArchive &a, quint32 index, QIODevice *target, bool test = false)
    {
        // Only item failures are turned into a result. Another error, such as one for an archive
        // that is not open, passes through to the test.
        try {
            a.ExtractItem(index, target, test);
        } catch (const E7zItemError &e) {
            return e.failures();
        }
        return {};
    }
    QString TraceText() const { return QString::fromUtf8(work_.read(QStringLiteral("trace.log"))); }

    // Pointers, because the shared objects have to be made when the suite starts and removed when
    // it ends, not at program start and exit.
    static TestDir *dir_;
    static QList<TreeEntry> *tree_;
    TestDir work_;
    QString savedTrace_;
};

TestDir *SevenZipArchiveTest::dir_ = nullptr;
QList<TreeEntry> *SevenZipArchiveTest::tree_ = nullptr;

TEST_F(SevenZipArchiveTest, EveryKindListsAllItemsAndExtractsThemByteIdentical)
{
    for (const ArchiveKind &kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        TComPtr<I7zInArchive> a = Open(Archive(kind.name));
        ASSERT_EQ(a->GetNumberOfItems(), quint32(tree_->size()));
        // Each listed item is taken out of this map. A path listed twice is therefore missing the
        // second time, and one never listed is left over for the check after the loop.
        QMap<QString, TreeEntry> expected;
        for (const TreeEntry &e : *tree_)
            expected.insert(WindowsForm(e.path), e);
        for (quint32 i = 0; i < a->GetNumberOfItems(); ++i) {
            const QString path = a->GetItemPath(i);
            ASSERT_TRUE(expected.contains(path)) << path.toStdString();
            const TreeEntry e = expected.take(path);
            EXPECT_EQ(a->GetItemIsFolder(i), e.folder) << path.toStdString();
            EXPECT_EQ(a->GetItemName(i), QFileInfo(e.path).fileName());
            EXPECT_EQ(a->GetItemSize(i), quint64(e.data.size()));
            // The source file's own time is the reference. One second of difference is allowed,
            // since a fraction of a second may be lost between the file system, the archive and
            // the conversion.
            const QDateTime written = QFileInfo(dir_->file(QStringLiteral("src/") + e.path)).lastModified();
            EXPECT_LE(qAbs(ToQDateTime(a->GetItemWriteTime(i)).msecsTo(written)), 1000) << path.toStdString();
            if (e.folder)
                continue;
            // One file is used for all items in turn, so it is truncated: a short item must not
            // keep the tail of a longer one before it.
            QFile out(work_.file(QStringLiteral("item")));
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            a->ExtractItem(i, &out, false);
            EXPECT_TRUE(out.isOpen()); // the caller's stream stays the caller's
            // Closing writes out what the file still buffers; reading it back before that could
            // miss the end.
            out.close();
            EXPECT_EQ(work_.read(QStringLiteral("item")), e.data) << path.toStdString();
        }
        EXPECT_TRUE(expected.isEmpty());
        a->Close();
    }
}

TEST_F(SevenZipArchiveTest, ExtractAllGivesEveryItemInOnePass)
{
    // The path is given in Windows form with a drive letter, so OpenFile has to find the local
    // file: "C:\x\solid.7z" stands for "/x/solid.7z".
    TComPtr<I7zInArchive> a = Open(QStringLiteral("C:") + WindowsForm(Archive("solid")));
    std::map<quint32, QByteArray> got;
    a->ExtractAll(false, [&](quint32 index) {
        // A std::map does not move its values when others are added, so the buffer's pointer to
        // got[index] stays valid. The lookup also creates the entry, which is why folders and
        // empty files count in got.size(). soOwned hands the buffer over to the stream, so nothing
        // here deletes it.
        auto *buffer = new QBuffer(&got[index]);
        buffer->open(QIODevice::WriteOnly);
        return TComPtr<ISequentialOutStream>(new T7zStream(buffer, soOwned));
    });
    ASSERT_EQ(got.size(), size_t(tree_->size()));
    // Folders are compared as well: they must have received no bytes, as Content is empty for
    // them.
    for (const auto &[index, data] : got)
        EXPECT_EQ(data, Content(a->GetItemPath(index).replace(QLatin1Char('\\'), QLatin1Char('/'))));
}

TEST_F(SevenZipArchiveTest, MissingOrWrongPasswordFailsTheEncryptedItem)
{
    const PasswordCase cases[] = {
        {QString(), "The archive is encrypted: a password is needed"},
        {QStringLiteral("wrong"), "Wrong password?"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Opening succeeds in both cases because only the data are encrypted. The size can thus be
        // read with no password or a wrong one, and the error comes with the extraction.
        TComPtr<I7zInArchive> a = Open(Archive("password"), c.password);
        const quint32 index = IndexOf(*a, QStringLiteral("docs/report.txt"));
        EXPECT_EQ(a->GetItemSize(index), quint64(Content(QStringLiteral("docs/report.txt")).size()));
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const QList<T7zItemFailure> failures = ExtractFailures(*a, index, &out);
        ASSERT_EQ(failures.size(), 1);
        // The failure carries the item's index in the archive, not its place among the items asked
        // for.
        EXPECT_EQ(failures[0].index, index);
        EXPECT_THAT(failures[0].text.toStdString(), HasSubstr(c.text));
        EXPECT_THAT(TraceText().toStdString(), HasSubstr("T7zInArchive.ExtractItem: "));
    }
}

TEST_F(SevenZipArchiveTest, EncryptedHeadersNeedTheRightPasswordToOpen)
{
    const PasswordCase cases[] = {
        {QString(), "The archive is encrypted: a password is needed"},
        {QStringLiteral("wrong"), "Cannot open encrypted archive. Wrong password?"},
    };
    for (const auto &c : cases) {
        TComPtr<I7zInArchive> a = Create();
        // The result says only whether a password was given: false for the empty one, true for
        // "wrong", although that one will not open the archive.
        EXPECT_EQ(a->SetArchivePassword(c.password), !c.password.isEmpty());
        try {
            a->OpenFile(Archive("headers"));
            ADD_FAILURE() << "opened with " << c.password.toStdString();
        } catch (const E7zError &e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.text));
        }
        // A failed opening must leave the object in the closed state, with no items to ask for.
        EXPECT_EQ(a->GetNumberOfItems(), 0u);
    }
}

TEST_F(SevenZipArchiveTest, PasswordHandlerIsAskedOnceAndCanRefuse)
{
    TComPtr<I7zInArchive> a = Create();
    int asked = 0;
    // Both the headers and the item's data need the password. A count of one after opening and
    // extracting shows that the first answer was kept.
    a->SetPasswordHandler([&](QString &password) {
        ++asked;
        password = kPassword;
        return true;
    });
    a->OpenFile(Archive("headers"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    a->ExtractItem(IndexOf(*a, QStringLiteral("data/random.bin")), &out, false);
    EXPECT_EQ(out.data(), Content(QStringLiteral("data/random.bin")));
    EXPECT_EQ(asked, 1);

    // Close forgets the password: the next opening asks again, and a refusal stops it.
    a->Close();
    // The count goes on from the first handler. Two in the end means that the old password was not
    // used again and that the refusal was not followed by another question.
    a->SetPasswordHandler([&](QString &) {
        ++asked;
        return false;
    });
    try {
        a->OpenFile(Archive("headers"));
        ADD_FAILURE() << "opened without a password";
    } catch (const E7zError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Operation aborted"));
    }
    EXPECT_EQ(asked, 2);
}

TEST_F(SevenZipArchiveTest, DamagedDataFailsOnlyTheDamagedItem)
{
    // Random data are stored as they are: flipping one of their bytes in the
    // archive damages exactly that item.
    const QByteArray random = Content(QStringLiteral("data/random.bin"));
    // Only the kinds without encryption can be used: in the others the item's bytes would not be
    // found in the archive.
    for (const char *kind : {"plain", "solid"}) {
        SCOPED_TRACE(kind);
        QByteArray bytes = dir_->read(Archive(kind));
        // A stretch of 64 bytes from inside the item marks the place. If the data had been
        // compressed, indexOf would give -1 and the ASSERT would stop the test before a wrong byte
        // is changed.
        const qsizetype at = bytes.indexOf(random.mid(150000, 64));
        ASSERT_GT(at, 0);
        // XOR with a value other than zero changes the byte whatever it was: 0x00 becomes 0x55,
        // 0xFF becomes 0xAA.
        bytes[at + 10] = char(bytes[at + 10] ^ 0x55);
        TComPtr<I7zInArchive> a = Open(work_.write(QStringLiteral("damaged.7z"), bytes));

        const quint32 damaged = IndexOf(*a, QStringLiteral("data/random.bin"));
        // Extracting and testing must find the same damage. A test needs no target, hence the null
        // pointer, and the second round also shows that the archive stays usable after a failure.
        for (const bool test : {false, true}) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            const QList<T7zItemFailure> failures = ExtractFailures(*a, damaged, test ? nullptr : &out, test);
            ASSERT_EQ(failures.size(), 1);
            EXPECT_EQ(failures[0].result, kOpCRCError);
            EXPECT_EQ(failures[0].text, QStringLiteral("CRC error"));
        }
        // The good items are read from the same open archive after the failures. In the solid one,
        // items may share a packed block, so this shows that the damage does not spread to them.
        for (const QString &path : {QStringLiteral("docs/report.txt"), QStringLiteral("many/f0299.txt")}) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            a->ExtractItem(IndexOf(*a, path), &out, false);
            EXPECT_EQ(out.data(), Content(path));
        }
    }
}

TEST_F(SevenZipArchiveTest, UnreadableArchivesDoNotOpen)
{
    const QByteArray good = dir_->read(Archive("plain"));
    QByteArray badHeader = good;
    // A 7z archive keeps its list of items at the end of the file, so a byte inverted 20 from the
    // end damages the headers and leaves the packed data alone.
    badHeader[good.size() - 20] = char(badHeader[good.size() - 20] ^ 0xFF);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", good.left(good.size() / 2)},
        {"damaged headers", badHeader},
        {"not an archive", QByteArray("plain text, not an archive\n").repeated(50)},
        {"empty file", QByteArray()},
    };
    // All four kinds of damage lead to the same text, so a caller cannot tell them apart by the
    // message.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TComPtr<I7zInArchive> a = Create();
        try {
            a->OpenFile(work_.write(QStringLiteral("bad.7z"), c.bytes));
            ADD_FAILURE() << "opened";
        } catch (const E7zError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Cannot open the file as archive"));
        }
    }
    TComPtr<I7zInArchive> a = Create();
    // A missing file must raise an error too; its text is left open here.
    EXPECT_THROW(a->OpenFile(work_.file(QStringLiteral("missing.7z"))), E7zError);
}

// Every item's outcome after an extraction, one line each in index order:
// its path, ": " and "extracted" or the reason. The item-result handler
// and the raised error must tell the same.
QString Outcomes(I7zInArchive &a, const std::function<void()> &extract)
{
    // Two records of the same run: told is filled item by item during the extraction, raised from
    // the error at its end.
    QMap<quint32, QString> told;
    // The handler refers to a local map, so it must not be called after this function has
    // returned. The tests keep to that by running each further extraction through Outcomes, which
    // sets a new handler first.
    a.SetItemResultHandler([&](quint32 index, bool extracted, const QString &text) {
        told[index] = extracted ? QStringLiteral("extracted") : text;
    });
    QMap<quint32, QString> raised;
    try {
        extract();
    } catch (const E7zItemError &e) {
        for (const T7zItemFailure &f : e.failures())
            raised[f.index] = f.text;
    }
    QStringList lines;
    // QMap goes through its keys in ascending order, so the lines follow the index even when the
    // items were asked for as 2, 1.
    for (auto it = told.cbegin(); it != told.cend(); ++it) {
        lines << a.GetItemPath(it.key()) + QStringLiteral(": ") + it.value();
        // take removes the entry and gives an empty string when there is none, which is just what
        // an extracted item should have. An item told as "File too large" must have been raised
        // with the same words, or the extra line makes the comparison fail.
        if (raised.take(it.key()) != (it.value() == QLatin1String("extracted") ? QString() : it.value()))
            lines << QStringLiteral("(raised otherwise)");
    }
    // What is left was never told to the handler. Such a line spoils the expected text, so the
    // mismatch cannot pass unseen.
    for (auto it = raised.cbegin(); it != raised.cend(); ++it)
        lines << QStringLiteral("(raised only) ") + it.value();
    return lines.join(QLatin1Char('\n'));
}

// Three items, the middle one 12,000 bytes: under a 4 KiB file-size limit
// only it cannot be written.
class SevenZipWriteFailureTest : public SevenZipArchiveTest {
protected:
    void SetUp() override
    {
        SevenZipArchiveTest::SetUp();
        // The tests address the items by number and rely on the order in which they are packed:
        // a.txt is 0, b.txt is 1, c.txt is 2.
        work_.write(QStringLiteral("src/a.txt"), "seven b");
        work_.write(QStringLiteral("src/b.txt"), PseudoRandom(12000, 3));
        work_.write(QStringLiteral("src/c.txt"), "seven c");
        // If packing fails, the ASSERT ends SetUp and the test body is not run, so no test works
        // on a missing t.7z.
        ASSERT_EQ(Run7z({QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-ms=on"), QStringLiteral("../t.7z"),
                         QStringLiteral("a.txt"), QStringLiteral("b.txt"), QStringLiteral("c.txt")},
                        work_.file(QStringLiteral("src"))),
                  QString());
        out_ = work_.file(QStringLiteral("out"));
        // An older b.txt stands at the destination, so a failed extraction can be seen to leave it
        // whole, and a good one to replace it.
        work_.write(QStringLiteral("out/b.txt"), kOld);
    }
    // The outcomes of extracting into new files in out_, under the limit.
    QString Limited(const std::function<void(I7zInArchive &, const T7zGetStreamCallback &)> &extract)
    {
        // The archive is opened and extracted inside the limited call, and only the text of the
        // outcomes comes out. a.txt and c.txt have 7 bytes each and fit under 4096; b.txt with
        // 12,000 does not.
        return RunWithFileSizeLimit(4096, [&] {
            TComPtr<I7zInArchive> a = Open(work_.file(QStringLiteral("t.7z")));
            return Outcomes(*a, [&] {
                extract(*a, [&](quint32 index) {
                    // A stream made from a path creates its own file, unlike one that is given an
                    // open device.
                    return TComPtr<ISequentialOutStream>(new T7zStream(out_ + QLatin1Char('/') + a->GetItemPath(index)));
                });
            });
        });
    }
    // The old b.txt is whole, nothing half-written is left.
    void ExpectOldFileAndNoTemporaryFiles(const QStringList &files)
    {
        EXPECT_EQ(work_.read(out_ + QStringLiteral("/b.txt")), kOld);
        // Hidden files are listed too, so a temporary file with a leading dot would be noticed.
        // entryList sorts by name, so the expected names must be given in that order.
        EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Hidden), files);
    }

    const QByteArray kOld = QByteArray("the previous b\n").repeated(20);
    QString out_;
};

TEST_F(SevenZipWriteFailureTest, FullDeviceFailsEveryItemWithItsReason)
{
    TComPtr<I7zInArchive> a = Open(work_.file(QStringLiteral("t.7z")));
    // /dev/full is a Linux device that can be opened but refuses each write with "No space left on
    // device". The failure therefore comes from writing, not from making the file.
    const auto toDevFull = [](quint32) {
        auto *full = new QFile(QStringLiteral("/dev/full"));
        full->open(QIODevice::WriteOnly);
        return TComPtr<ISequentialOutStream>(new T7zStream(full, soOwned));
    };
    const QString full = QStringLiteral(": No space left on device");
    // One failed item does not end the run here: b.txt and c.txt are still tried, and each gets
    // the reason of its own.
    EXPECT_EQ(Outcomes(*a, [&] { a->ExtractAll(false, toDevFull); }).toStdString(),
              (QStringLiteral("a.txt") + full + "\nb.txt" + full + "\nc.txt" + full).toStdString());
    // The items are asked for in reverse, but the outcomes are in index order. a.txt was not asked
    // for and must not appear.
    EXPECT_EQ(Outcomes(*a, [&] { a->ExtractItems({2, 1}, false, toDevFull); }).toStdString(),
              (QStringLiteral("b.txt") + full + "\nc.txt" + full).toStdString());
    QFile device(QStringLiteral("/dev/full"));
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    // This device belongs to the test and is passed as it is, so the error has to be found without
    // the stream owning or closing it.
    EXPECT_EQ(Outcomes(*a, [&] { a->ExtractItem(0, &device, false); }).toStdString(), ("a.txt" + full).toStdString());
}

TEST_F(SevenZipWriteFailureTest, FileSizeLimitFailsTheItemAndNamesTheItemsNotReached)
{
    const QString tooLarge = QStringLiteral("b.txt: File too large");
    // The run ends at b.txt. a.txt was finished before and stays extracted, while c.txt gets a
    // text of its own, so each item asked for has an outcome even if its turn never came.
    EXPECT_EQ(Limited([](I7zInArchive &a, const T7zGetStreamCallback &to) { a.ExtractAll(false, to); }).toStdString(),
              ("a.txt: extracted\n" + tooLarge + "\nc.txt: The item was not extracted").toStdString());
    ExpectOldFileAndNoTemporaryFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    EXPECT_EQ(work_.read(out_ + QStringLiteral("/a.txt")), QByteArray("seven b"));

    // Now the item that fails comes first, and the one after it is still named. With b.txt alone,
    // next, there is nothing left to name.
    EXPECT_EQ(Limited([](I7zInArchive &a, const T7zGetStreamCallback &to) { a.ExtractItems({1, 2}, false, to); })
                  .toStdString(),
              (tooLarge + "\nc.txt: The item was not extracted").toStdString());
    EXPECT_EQ(Limited([](I7zInArchive &a, const T7zGetStreamCallback &to) { a.ExtractItems({1}, false, to); })
                  .toStdString(),
              tooLarge.toStdString());
    // a.txt is still there from the first run; the two later ones did not ask for it and added no
    // file.
    ExpectOldFileAndNoTemporaryFiles({QStringLiteral("a.txt"), QStringLiteral("b.txt")});

    // One item into the caller's file: its last bytes wait in the file's
    // buffer until the end of the item, and fail there.
    const QString one = RunWithFileSizeLimit(4096, [&] {
        TComPtr<I7zInArchive> a = Open(work_.file(QStringLiteral("t.7z")));
        // The file lies outside out_, so it does not disturb the listing of that folder.
        QFile file(work_.file(QStringLiteral("one.txt")));
        file.open(QIODevice::WriteOnly);
        return Outcomes(*a, [&] { a->ExtractItem(1, &file, false); });
    });
    EXPECT_EQ(one.toStdString(), tooLarge.toStdString());
}

TEST_F(SevenZipWriteFailureTest, NewFilesTakeTheirNamesWhenTheItemIsGood)
{
    TComPtr<I7zInArchive> a = Open(work_.file(QStringLiteral("t.7z")));
    const QString aOut = out_ + QStringLiteral("/a.txt");
    // a folder stands where c.txt should go: the rename fails, the run goes on
    QDir().mkpath(out_ + QStringLiteral("/c.txt"));
    // The same kind of stream as in Limited, but without the limit, so b.txt can be written in
    // full.
    const auto toFiles = [&](quint32 index) {
        return TComPtr<ISequentialOutStream>(new T7zStream(out_ + QLatin1Char('/') + a->GetItemPath(index)));
    };
    // The data of c.txt are good and only the last step, giving the file its name, fails. That
    // still has to count as a failure of the item.
    EXPECT_EQ(Outcomes(*a, [&] { a->ExtractAll(false, toFiles); }).toStdString(),
              "a.txt: extracted\nb.txt: extracted\nc.txt: Is a directory");
    EXPECT_EQ(work_.read(aOut), QByteArray("seven b"));
    EXPECT_EQ(work_.read(out_ + QStringLiteral("/b.txt")), PseudoRandom(12000, 3));
    // Only files are listed, so the folder c.txt does not show. The file that could not be renamed
    // to c.txt would, had it been left behind.
    EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Hidden), QStringList({"a.txt", "b.txt"}));

    // a file that cannot be made fails its item only
    const auto intoMissing = [&](quint32 index) {
        return TComPtr<ISequentialOutStream>(
            new T7zStream(work_.file(QStringLiteral("missing/") + a->GetItemPath(index))));
    };
    EXPECT_EQ(Outcomes(*a, [&] { a->ExtractItems({0}, false, intoMissing); }).toStdString(),
              "a.txt: No such file or directory");
}

TEST_F(SevenZipArchiveTest, ProgressIsReportedAndCanStopTheExtraction)
{
    // Without solid packing the item is packed by itself, so the announced total can be compared
    // with the size of this item alone.
    TComPtr<I7zInArchive> a = Open(Archive("plain"));
    const quint32 index = IndexOf(*a, QStringLiteral("docs/report.txt"));
    QList<std::pair<bool, quint64>> calls;
    // The handler's return value decides whether the extraction goes on; here it always does.
    a->SetProgressHandler([&](bool isTotal, quint64 value) {
        calls.append({isTotal, value});
        return true;
    });
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    a->ExtractItem(index, &out, false);
    // Has to stop the test when there were no calls, since first() and last() must not be used on
    // an empty list.
    ASSERT_FALSE(calls.isEmpty());
    // The total comes first and the progress values after it; the last of them may stay below the
    // total but not pass it.
    EXPECT_TRUE(calls.first().first);
    EXPECT_EQ(calls.first().second, a->GetItemSize(index));
    EXPECT_FALSE(calls.last().first);
    EXPECT_LE(calls.last().second, calls.first().second);

    // Returns true for the total and false for the first progress value, so the stop comes after
    // the extraction has begun. It is then reported as a failure of the item, which
    // ExtractFailures can catch.
    a->SetProgressHandler([](bool isTotal, quint64) { return isTotal; });
    const QList<T7zItemFailure> failures = ExtractFailures(*a, index, &out);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].text, QStringLiteral("Operation aborted"));
}

TEST_F(SevenZipArchiveTest, ItemWithoutStoredTimeHasTimeZero)
{
    work_.write(QStringLiteral("src/a.txt"), "a");
    // -mtm=off makes the tool leave out the modification time, so the item has none to report.
    ASSERT_EQ(Run7z({QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("-mtm=off"), QStringLiteral("../t.7z"),
                     QStringLiteral("a.txt")},
                    work_.file(QStringLiteral("src"))),
              QString());
    TComPtr<I7zInArchive> a = Open(work_.file(QStringLiteral("t.7z")));
    ASSERT_EQ(a->GetNumberOfItems(), 1u);
    EXPECT_EQ(a->GetItemWriteTime(0), 0.0);
}

TEST_F(SevenZipArchiveTest, ReadersOfAClosedArchiveGiveEmptyResultsAndATraceLine)
{
    TComPtr<I7zInArchive> a = Open(Archive("plain"));
    // After Close the object can still be asked: the readers give zero, false or an empty string
    // instead of raising an error, and only the extraction throws.
    a->Close();
    EXPECT_EQ(a->GetNumberOfItems(), 0u);
    EXPECT_EQ(a->GetItemPath(0), QString());
    EXPECT_EQ(a->GetItemSize(0), 0u);
    EXPECT_FALSE(a->GetItemIsFolder(0));
    // A null target is allowed in a test run, as with the damaged archive above, so the error
    // comes from the closed archive and not from the missing target.
    EXPECT_THROW(a->ExtractItem(0, nullptr, true), E7zError);
    // The line names the reader that was called, which is the only sign of the misuse, since its
    // empty result could also be a real value.
    EXPECT_THAT(TraceText().toStdString(), HasSubstr("  T7zInArchive.GetItemPath: The archive is not open\r\n"));
}

} // namespace
