// Loading the 7-Zip library: what is refused, with which text, and that
// our interface ids are the installed library's.
#include "foundation/diagnostics/GlobalVariables.h"
#include "foundation/diagnostics/InstallSettings.h"
#include "restore/SevenZipErrors.h"
#include "restore/SevenZipInArchive.h"
#include "support/TempDir.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace sevenzip;
using ::testing::HasSubstr;

namespace {

// Gives the text of the error raised while the library is loaded, or an empty string when none is
// raised. The created object is dropped at once. Exceptions of other types are not caught and fail
// the calling test.
QString CreationError(const QString &library)
{
    try {
        CreateInArchive(CLSID_CFormat7z, library);
    } catch (const E7zError &e) {
        return e.message();
    }
    return {};
}

TEST(SevenZipLibrary, LibrariesThatCannotServeAreRefusedWithTheirReason)
{
    TestDir dir;
    const QString saved = GV.TraceLogFileName;
    GV.TraceLogFileName = dir.file(QStringLiteral("trace.log"));
    // Nothing is written under this name, so the first case is a path with no file behind it.
    const QString missing = dir.file(QStringLiteral("7z.so"));
    // The FAKE_7Z names are string literals set by the build, which is why they can be joined to
    // the text after them. The cases go from no file, through a real library that is not 7-Zip, to
    // fakes that each break one expectation. The fake without the module property gets the same
    // text as the one with a virtual destructor.
    const struct {
        QString library;
        QString text;
    } cases[] = {
        {missing, missing + QStringLiteral(" is not a 7z library")},
        {QStringLiteral("libz.so.1"), QStringLiteral("libz.so.1 is not a 7z library")},
        {QStringLiteral(FAKE_7Z_NO_HANDLER_PROPERTY), QStringLiteral(FAKE_7Z_NO_HANDLER_PROPERTY " is not a Format library")},
        {QStringLiteral(FAKE_7Z_NO_MODULE_PROP),
         QStringLiteral(FAKE_7Z_NO_MODULE_PROP " does not match this program's 7z interface: "
                                               "its IUnknown has a virtual destructor")},
        {QStringLiteral(FAKE_7Z_VIRTUAL_DESTRUCTOR),
         QStringLiteral(FAKE_7Z_VIRTUAL_DESTRUCTOR " does not match this program's 7z interface: "
                                                   "its IUnknown has a virtual destructor")},
        {QStringLiteral(FAKE_7Z_TWO_BYTE_CHARS),
         QStringLiteral(FAKE_7Z_TWO_BYTE_CHARS " does not match this program's 7z interface: "
                                               "its characters are not 4-byte wide characters")},
    };
    // EXPECT rather than ASSERT, so one wrong text does not hide the results of the cases after
    // it.
    for (const auto &c : cases)
        EXPECT_EQ(CreationError(c.library), c.text);
    const QString trace = QString::fromUtf8(dir.read(QStringLiteral("trace.log")));
    EXPECT_THAT(trace.toStdString(),
                HasSubstr((" Error loading library " + missing + "\r\n").toStdString())); // the message on one line
    GV.TraceLogFileName = saved;

    // The installed library passes, and a format it lacks shows on first use.
    EXPECT_EQ(CreationError(SevenZipLibraryPath()), QString());
    // Creation stands outside EXPECT_THROW on purpose: if it threw already, the test would fail
    // instead of taking that for the expected error.
    TComPtr<I7zInArchive> unknown = CreateInArchive(GUID{}, SevenZipLibraryPath());
    EXPECT_THROW(unknown->OpenFile(dir.write(QStringLiteral("x.7z"), "x")), E7zError);
}

TEST(SevenZipLibrary, InterfaceIdsAreTheLibrarysOwn)
{
    // RTLD_NOW resolves the library's symbols at once, so an unresolved one shows here and not at
    // a later call; RTLD_LOCAL keeps its exports from serving other libraries.
    void *lib = ::dlopen(SevenZipLibraryPath().toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
    // The test must stop on null: on Linux dlsym takes a null handle as RTLD_DEFAULT and would
    // search the libraries already loaded.
    ASSERT_NE(lib, nullptr);
    // Each exported name is paired with our constant. The names agree except in the last row,
    // where the library's general handler id stands against our id for the 7z format.
    const struct {
        const char *symbol;
        GUID ours;
    } ids[] = {
        {"IID_IUnknown", IID_IUnknown},
        {"IID_IProgress", IID_IProgress},
        {"IID_ISequentialInStream", IID_ISequentialInStream},
        {"IID_ISequentialOutStream", IID_ISequentialOutStream},
        {"IID_IInStream", IID_IInStream},
        {"IID_IOutStream", IID_IOutStream},
        {"IID_IStreamGetSize", IID_IStreamGetSize},
        {"IID_IOutStreamFinish", IID_IOutStreamFinish},
        {"IID_ICryptoGetTextPassword", IID_ICryptoGetTextPassword},
        {"IID_IArchiveOpenCallback", IID_IArchiveOpenCallback},
        {"IID_IArchiveExtractCallback", IID_IArchiveExtractCallback},
        {"IID_IArchiveOpenVolumeCallback", IID_IArchiveOpenVolumeCallback},
        {"IID_IArchiveOpenSetSubArchiveName", IID_IArchiveOpenSetSubArchiveName},
        {"IID_IInArchive", IID_IInArchive},
        {"CLSID_CArchiveHandler", CLSID_CFormat7z},
    };
    for (const auto &id : ids) {
        // dlsym gives the address of the exported variable, so this points into the library and
        // can be read only until dlclose.
        const auto *theirs = static_cast<const GUID *>(::dlsym(lib, id.symbol));
        ASSERT_NE(theirs, nullptr) << id.symbol;
        // The library exports the format template: its format byte is zero.
        GUID expected = id.ours;
        // string_view compares the characters; == on two const char pointers would compare
        // addresses.
        if (std::string_view(id.symbol) == "CLSID_CArchiveHandler")
            expected.Data4[5] = 0;
        EXPECT_TRUE(*theirs == expected) << id.symbol;
    }
    ::dlclose(lib);
}

} // namespace
