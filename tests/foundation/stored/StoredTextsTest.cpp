/*
 * Checks the texts in which sources, storage places, logins and connections are kept, by parsing
 * stored strings and packing the results again. The key lookup and the password scrambling are
 * tested first, because the formats behind them use both: a value is found by its key, and a
 * password goes in as swapped Base64. The golden texts then go through parser and packer and must
 * come back unchanged or in their canonical form. Two pieces of state outlive a single call, the
 * connection type lookup and CriticalError, so a test that sets one clears it at its end.
 */
#include "foundation/stored/ConnectionLookup.h"
#include "foundation/stored/ConnectionTexts.h"
#include "foundation/stored/StoredTexts.h"
#include "foundation/text/ErrorContext.h"
#include "foundation/text/KeyValue.h"
#include "foundation/text/QKError.h"
#include "foundation/text/Scramble.h"
#include "support/GoldenTexts.h"

#include <QProcess>
#include <gtest/gtest.h>

// A key counts only at a boundary: the start of the text, the separator, or a character such as
// ":", a space or "=". In "login=mypassword#password=y" the "password" inside "mypassword" is
// therefore passed over and "y" is found. Keys match in any letter case, while values keep theirs.
TEST(KeyValue, GetValBoundaryAndCaseRules)
{
    const struct {
        const char *text, *key;
        char sep;
        const char *value;
    } cases[] = {
        {"ProxyPort=8080#Port=21", "Port", '#', "21"},
        {"ProxyPort=8080#Port=21", "proxyport", '#', "8080"},
        {"user:login=a#b", "login", '#', "a"},
        {"x login=a#b", "login", '#', "a"},
        {"login#b", "login", '#', ""},
        {"login=mypassword#password=y", "password", '#', "y"},
        {"a=1#b=", "b", '#', ""},
        {"a=1#b=tail", "b", '#', "tail"},
        {"FTPPort=21", "FTPport", '#', "21"},
        {"Name=MixedCase", "name", '#', "MixedCase"},
        {"w=1;Port=5;v=2", "port", ';', "5"},
        {"xPort=1#yPort=2", "Port", '#', ""},
        // A rejected occurrence without a separator behind it: the search
        // goes on right behind its "=".
        {"ProxyPort=Port=21", "Port", '#', "21"},
        {"xlogin=login=a", "login", '#', "a"},
        {"xlogin=ylogin=a", "login", '#', ""},
        {"xPort=Port=1#a=2", "Port", '#', ""},
        {"", "a", '#', ""},
    };
    // An absent key and an empty value both give an empty string here, so GetVal alone can't tell
    // them apart; IsValExists asks about presence.
    for (const auto &c : cases)
        EXPECT_EQ(GetVal(QString::fromUtf8(c.text), QString::fromUtf8(c.key), QLatin1Char(c.sep)), QString::fromUtf8(c.value))
            << c.text << " / " << c.key;

    // Unlike GetVal, getValWhole needs no boundary before the key, so "AccessParam" is found
    // inside "ObjectAccessParam". It returns the rest of the text, which lets the path below keep
    // its own "=" and "#".
    EXPECT_EQ(getValWhole(QStringLiteral("ObjectAccessParam=@5;"), QStringLiteral("AccessParam")), QStringLiteral("@5;"));
    EXPECT_EQ(getValWhole(QStringLiteral("FullPath=C:\\a=b#c"), QStringLiteral("fullpath")), QStringLiteral("C:\\a=b#c"));
    EXPECT_EQ(getValWhole(QStringLiteral("no key here"), QStringLiteral("FullPath")), QString());
    EXPECT_TRUE(IsValExists(QStringLiteral("a=1#b=2"), QStringLiteral("B")));
}

TEST(Scramble, MatchesTheBase64ToolAndSwapsPairs)
{
    // The lengths cover the three paddings of Base64: 1 byte ends in "==", 200 bytes end in one
    // "=", and 9 or 15 bytes need none. The Cyrillic sample also shows that the UTF-8 bytes are
    // encoded, not the UTF-16 units.
    for (const QString &pw : {QStringLiteral("a"), QStringLiteral("Pa55w0rd!"), QStringLiteral("пароль ü"), QString(200, QLatin1Char('z'))}) {
        QProcess tool;
        // Without -w0 the tool breaks its output into lines of 76 characters, and the 268
        // characters made from the 200 letters would no longer match.
        tool.start(QStringLiteral("base64"), {QStringLiteral("-w0")});
        tool.write(pw.toUtf8());
        // The tool reads until end of input, so without this it would keep waiting and the wait
        // below would run out.
        tool.closeWriteChannel();
        ASSERT_TRUE(tool.waitForFinished(10000));
        const QString expected = QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
        EXPECT_EQ(Base64Encode(pw), expected);
        EXPECT_EQ(EncryptLightQK(pw), ParaReverse(expected));
        EXPECT_EQ(DecryptLightQK(EncryptLightQK(pw)), pw);
    }
    EXPECT_EQ(EncryptLightQK(QStringLiteral("a")), QStringLiteral("QY==")); // "YQ==" with the first pair swapped
    EXPECT_EQ(EncryptLightQK(QString()), QString());
    EXPECT_EQ(DecryptLightQK(QString()), QString());
    // The characters are swapped in pairs, so with an odd count the last one stays in place.
    // Applying the swap twice gives the first text back, which is why one function serves both
    // directions.
    EXPECT_EQ(ParaReverse(QStringLiteral("abcde")), QStringLiteral("badce"));
    // Plain Base64 without the pair swap and without padding: the path has 22 bytes, which would
    // normally end in "==".
    EXPECT_EQ(GetBase64prepared(QStringLiteral("C:\\prog\\WorkingFolder\\")), QStringLiteral("QzpccHJvZ1xXb3JraW5nRm9sZGVyXA"));
}

TEST(StoredTexts, GoldenTextsRoundTrip)
{
    // A reference such as "@7;" carries only an id, so the parser asks this lookup for the type of
    // the connection. The lookup is shared by later calls until it is replaced.
    SetConnectionDataTypeLookup([](int id) -> std::optional<int> {
        if (id == 7)
            return 2; // a saved FTP connection
        return std::nullopt;
    });
    for (const GoldenSourceData &g : GoldenSourceDataTexts()) {
        QString access;
        TMassSourceData objects;
        int kind = -1;
        ParseSourceData(g.text, access, objects, kind);
        EXPECT_EQ(kind, g.kind) << g.name;
        EXPECT_EQ(access, g.accessParam) << g.name;
        // This has to be an ASSERT: the loop indexes both lists with the same i and would run past
        // the shorter one.
        ASSERT_EQ(objects.size(), g.objects.size()) << g.name;
        for (qsizetype i = 0; i < objects.size(); ++i) {
            EXPECT_EQ(objects[i].FullPath, g.objects[i].FullPath) << g.name;
            EXPECT_EQ(objects[i].ObjectType, g.objects[i].ObjectType) << g.name;
            EXPECT_EQ(objects[i].FF.Masks, g.objects[i].FF.Masks) << g.name;
            EXPECT_EQ(objects[i].FF.IsEmptyFoldersEnabled, g.objects[i].FF.IsEmptyFoldersEnabled) << g.name;
            EXPECT_EQ(objects[i].IsHidden, g.objects[i].IsHidden) << g.name;
        }
        // Packing what was just parsed must give the same text to the last character, which also
        // catches a field that the comparisons above don't name.
        EXPECT_EQ(PackSourceData(kind, objects, access), g.text) << g.name;
    }
    for (const GoldenStoragePaths &g : GoldenStoragePathsTexts()) {
        TMassStoragePath places;
        ParseStoragePaths(g.text, places);
        ASSERT_EQ(places.size(), g.places.size()) << g.name;
        for (qsizetype i = 0; i < places.size(); ++i) {
            EXPECT_EQ(places[i].FullPath, g.places[i].FullPath) << g.name;
            EXPECT_EQ(places[i].AccessParam, g.places[i].AccessParam) << g.name;
            EXPECT_EQ(places[i].TypePath, g.places[i].TypePath) << g.name;
            // Sort isn't compared with the golden data: the parser numbers the places by their
            // position, from 0.
            EXPECT_EQ(places[i].Sort, int(i)) << g.name;
        }
        QString repacked;
        // The index -1 rewrites the text from all places. The result is compared with the
        // canonical form rather than the input, since a readable text may differ from the one the
        // packer writes.
        PackStoragePaths(places, -1, repacked);
        EXPECT_EQ(repacked, g.canonical) << g.name;
    }
    // Takes the lookup away again so that its id 7 doesn't leak into other tests of the same
    // process.
    SetConnectionDataTypeLookup({});
}

// The object has these fields set, yet for an FTP source they are written with empty values. The
// lines themselves stay, so the layout is the same whatever the kind.
TEST(StoredTexts, RemoteKindWritesEmptyLocalOnlyLines)
{
    TSourceData o;
    o.FullPath = QStringLiteral("/backup/in");
    o.ObjectType = otFile;
    o.FF.ExcludedAttr = QStringLiteral("H");
    o.FF.IsEmptyFoldersEnabled = true;
    o.IsHidden = true;
    const QString text = PackSourceData(ckFTP, {o}, QStringLiteral("@7;"));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nFF.ExcludedAttr=\r\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\nFF.IsEmptyFoldersEnabled=\r\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\nIsHidden=\r\n")));
    // Since the text ends with a line break, 13 breaks mean 13 lines; leaving out a blanked line
    // would change the count.
    EXPECT_EQ(text.count(QStringLiteral("\r\n")), 13);
    EXPECT_EQ(PackSourceData(ckLocal, {}, QString()), QString());
}

TEST(StoredTexts, PackStoragePathsAppendsOrRebuilds)
{
    TMassStoragePath places(3);
    for (int i = 0; i < 3; ++i)
        places[i].FullPath = QStringLiteral("D:\\copies\\%1").arg(i);
    QString text;
    PackStoragePaths(places, -1, text);
    // A place takes two lines, FullPath and AccessParam, so sections 0 to 3 are the first two
    // places. The cut loses the final line break, which is added back.
    QString firstTwo = text.section(QStringLiteral("\r\n"), 0, 3) + QStringLiteral("\r\n");
    // An index of 0 or more appends that one place to the text already there. Adding place 2 to
    // the first two must equal the full rebuild.
    PackStoragePaths(places, 2, firstTwo);
    EXPECT_EQ(firstTwo, text);
    QString fromEmpty;
    PackStoragePaths(places, 0, fromEmpty); // appending to an empty text adds no empty line
    EXPECT_EQ(fromEmpty, text.section(QStringLiteral("\r\n"), 0, 1) + QStringLiteral("\r\n"));
    TMassStoragePath parsed;
    ParseStoragePaths(QStringLiteral("FullPath=a\r\nAccessParam=\r\nFullPath=b"), parsed);
    EXPECT_EQ(parsed.size(), 1); // the last place has no access line
    // The list still holds one place from the call above, so a size of 1 also shows that parsing
    // starts afresh instead of appending.
    ParseStoragePaths(QStringLiteral("FullPath=a\r\nAccessParam=\r\nnoise\r\nFullPath=b\r\nAccessParam=\r\n"), parsed);
    EXPECT_EQ(parsed.size(), 1); // a line without FullPath ends the list
}

TEST(StoredTexts, ValuesThatWouldBreakTheTextAreRefused)
{
    TSourceData o;
    // Written as it is, this path would put a second ObjectType line into the text, and reading
    // would take it for a real one. Packing throws instead of escaping.
    o.FullPath = QStringLiteral("C:\\a\r\nObjectType=2");
    EXPECT_THROW(PackSourceData(ckLocal, {o}, QString()), QKError);
    TMassStoragePath places(1);
    // A lone line feed is refused as well, not just the full CR LF pair.
    places[0].FullPath = QStringLiteral("D:\\x\ny");
    QString text;
    EXPECT_THROW(PackStoragePaths(places, -1, text), QKError);
    // "#" separates login from password, so "bob#x" would be read back as "bob".
    EXPECT_THROW(PackAccessParam(QStringLiteral("bob#x"), QStringLiteral("pw")), QKError);
}

TEST(StoredTexts, MalformedSourceDataRaisesWithMaskedContext)
{
    QString access;
    TMassSourceData objects;
    int kind = 0;
    // The header is well formed and carries a password, while "ObjectType=x" is no number. The
    // error is thus raised on a text that holds something to hide.
    const QString broken = QStringLiteral("AccessParam=login=bob#password=") + EncryptLightQK(QStringLiteral("s3cret"))
                           + QStringLiteral("\r\n----------------------------------------\r\nFullPath=C:\\a\r\nObjectType=x\r\n");
    EXPECT_THROW(ParseSourceData(broken, access, objects, kind), QKError);
    EXPECT_TRUE(CriticalError.HiddenText.startsWith(QStringLiteral("QKUtils.ParseSourceData: SourceData_st=")));
    // The scrambled form must stay out too, because DecryptLightQK turns it back without any key.
    EXPECT_FALSE(CriticalError.HiddenText.contains(EncryptLightQK(QStringLiteral("s3cret"))));
    CriticalError = {};
}

TEST(AccessParam, PackParseAndDisplay)
{
    const QString p = PackAccessParam(QStringLiteral("bob"), QStringLiteral("abc"));
    EXPECT_EQ(p, QStringLiteral("login=bob#password=") + EncryptLightQK(QStringLiteral("abc")));
    QString login, pw;
    ParseAccessParam(p, login, pw);
    EXPECT_EQ(login, QStringLiteral("bob"));
    EXPECT_EQ(pw, QStringLiteral("abc"));
    EXPECT_EQ(GetAccessParam_st(p), QStringLiteral("login: bob, password: ***"));
    // Twenty characters show as five stars, so the display doesn't give away the length of a long
    // password.
    EXPECT_EQ(GetAccessParam_st(PackAccessParam(QStringLiteral("bob"), QString(20, QLatin1Char('x')))),
              QStringLiteral("login: bob, password: *****"));
    // Only a pair is kept.
    EXPECT_EQ(PackAccessParam(QStringLiteral("guest"), QString()), QString());
    EXPECT_EQ(PackAccessParam(QString(), QStringLiteral("pw")), QString());
}

TEST(ConnectionTexts, DisplayAndUniqueKeys)
{
    const QString ftp = QStringLiteral("FTPAddress=ftp.example#FTPPort=2121#FTPlogin=bob#FTPpassword=") + EncryptLightQK(QStringLiteral("x"));
    // With both flags set the text has the protocol prefix and the port; with both cleared, as
    // below, it has neither.
    EXPECT_EQ(GetFTPSettings_st(ftp, true, true), QStringLiteral("FTP: ftp.example:2121, User: bob"));
    EXPECT_EQ(GetFTPSettings_st(ftp, false, false), QStringLiteral("ftp.example, User: bob"));
    // The unique key is made of address, port and login. The password is left out, so changing it
    // doesn't turn the entry into a different connection.
    EXPECT_EQ(GetFTPSettings_unique(ftp), QStringLiteral("ftp.example#2121#bob"));
    const QString sftp = QStringLiteral("SFTPAddress=h#SFTPPort=22#SFTPlogin=u");
    EXPECT_EQ(GetSFTPSettings_st(sftp, true, true), QStringLiteral("SSH: h:22, User: u"));
    EXPECT_EQ(GetSFTPSettings_unique(sftp), QStringLiteral("h#22#u"));
    EXPECT_EQ(GetYandexSettings_st(QStringLiteral("login=me"), false), QStringLiteral("Login: me"));
    EXPECT_EQ(GetYandexSettings_st(QStringLiteral("login=me"), true), QStringLiteral("[642]Яндекс.Диск (me)"));
    const QString dav = QStringLiteral("Address=dav.host#Port=8443#AuthType=Basic#Login=ann#Token=");
    EXPECT_EQ(GetWebDAVSettings_st(ckWebDAV, dav, false, true), QStringLiteral("dav.host:8443, Login: ann"));
    EXPECT_EQ(GetWebDAVSettings_st(ckWebDAV, dav, true, true), QStringLiteral("WebDAV (dav.host:8443)"));
    EXPECT_EQ(GetWebDAVSettings_st(ckCloudMail, dav, true, true), QStringLiteral("[501]Облако Mail (ann)"));
    // With OAuth there is no login to show, and the word "Token" takes its place.
    EXPECT_EQ(GetWebDAVSettings_st(ckCloudMail, QStringLiteral("AuthType=OAuth"), true, true), QStringLiteral("[501]Облако Mail (Token)"));
    EXPECT_EQ(GetWebDAVSettings_st(ckWebDAV, QStringLiteral("Address=a#AuthType=OAuth"), false, false), QStringLiteral("a, Token"));
    // A kind that is neither ckWebDAV nor ckCloudMail gives an empty text, not an error.
    EXPECT_EQ(GetWebDAVSettings_st(3, dav, true, true), QString());
    // Unlike the FTP key, this one has no port: 8443 is missing from it.
    EXPECT_EQ(GetWebDAVSettings_unique(dav), QStringLiteral("dav.host#ann#"));
    EXPECT_EQ(GetSMTPSettings_st(QStringLiteral("FromEmail=a@b.c#SMTPHost=smtp.b.c")), QStringLiteral("a@b.c (smtp.b.c)"));
    EXPECT_EQ(GetSMTPSettings_unique(QStringLiteral("FromEmail=a@b.c#SMTPHost=smtp.b.c")), QStringLiteral("a@b.c"));
}

// The bare number and the "@…;" form give the same kind of id. Anything else, the empty text
// included, fails an assertion, so a caller never gets a made-up id.
TEST(ConnectionLookup, Norm_id_stReadsReferences)
{
    EXPECT_EQ(Norm_id_st(QStringLiteral("@12;")), 12);
    EXPECT_EQ(Norm_id_st(QStringLiteral("34")), 34); // traced, accepted
    EXPECT_THROW(Norm_id_st(QStringLiteral("@x;")), EAssertionFailed);
    EXPECT_THROW(Norm_id_st(QString()), EAssertionFailed);
}
