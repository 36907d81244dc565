/*
 * Checks how a computer list is written to XML and read back, once through the CXMLComputerList
 * class and once through the functions saveListFile and readListFile. Slots ending in _data fill
 * tables of cases; the slot of the same name without the ending then runs once per row. Fixtures
 * go into a temporary folder that init() replaces before a row starts, so rows share no files. The
 * list-file tests borrow the tables of the class tests, which holds both interfaces to the same
 * accepted and refused input.
 */
#include "core/xmlfile/listfile.h"
#include "core/xmlfile/xmlcomputerlist.h"
#include "core/xmlfile/xmltextdecoder.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

namespace {

struct Entry
{
    QString name, mac, sn;
    bool operator==(const Entry&) const = default;
};
using Entries = QList<Entry>;

// Encodes text in the given UTF-16 or UTF-32 form, with a byte order mark if bom is set. The
// letter A in little-endian UTF-16 gives FF FE 41 00 with the mark and 41 00 without it.
QByteArray utf16(const QString& text, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encoder(encoding, bom ? QStringConverter::Flag::WriteBom
                                         : QStringConverter::Flag::Default);
    return encoder.encode(text);
}

// Entities 1 to 9 each hold ten references to the one below, starting from a text of three
// characters. Expanded, lol1 has 30 characters, lol2 300 and lol9 three billion, while the
// document itself stays under one kilobyte.
QByteArray billionLaughs()
{
    QByteArray dtd = "<!ENTITY lol0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        dtd += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&lol" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    return "<?xml version=\"1.0\"?><!DOCTYPE computers [" + dtd +
           "]><computers><computer name=\"&lol9;\" mac=\"&lol9;\" sn=\"\"/>&lol9;</computers>";
}

// One entity of 4,000 characters (within the reader's own limit per entity) used 10,000 times in
// each of two attributes: no nesting, yet 80 million characters.
QByteArray quadraticBlowup()
{
    // Three bytes per reference make 30,000 bytes per attribute. The file stays near 64 KB, well
    // below the 700 KB of the deeply nested row that openReads() accepts.
    const QByteArray refs = QByteArray("&a;").repeated(10000);
    return "<!DOCTYPE computers [<!ENTITY a \"" + QByteArray(4000, 'a') +
           "\">]><computers><computer name=\"" + refs + "\" mac=\"" + refs +
           "\" sn=\"\"/></computers>";
}

// Tries each index below getCount() and keeps the entries for which getComputer() succeeds. The
// result can be shorter than the count: in the row "incomplete elements skipped" four elements are
// counted and one entry comes back.
Entries readAll(const CXMLComputerList& list)
{
    Entries entries;
    for (quint32 i = 0; i < list.getCount(); ++i) {
        Entry entry;
        if (list.getComputer(i, entry.name, entry.mac, entry.sn))
            entries.append(entry);
    }
    return entries;
}

// Brings the list type of readListFile() into the form the tables use. Comparisons made through it
// cover name, mac and sn and no other field.
Entries entriesOf(const ComputerList& list)
{
    Entries entries;
    for (const ComputerEntry& entry : list)
        entries.append({entry.name, entry.mac, entry.sn});
    return entries;
}

} // namespace

// addColumn and QFETCH carry values through QMetaType. Declaring Entry there covers a QList of it
// as well; the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Entry)

class TestXMLComputerList : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void roundTrip_data();
    void roundTrip();
    void exportedFileForm();
    void openReads_data();
    void openReads();
    void openAnyFileGivesAClearResult_data();
    void openAnyFileGivesAClearResult();
    void openStopsAtMissingAttribute();
    void encodings_data();
    void encodings();
    void declaredEncoding_data();
    void declaredEncoding();
    void withoutDocument();
    void unreadDocumentTakesNoComputers();
    void reopeningDropsTheFirstDocument();
    void failedSaveKeepsTheOldFile();
    // The list-file reader and writer that the editor and orbeck-cli use.
    void listFileRoundTrip_data() { roundTrip_data(); }
    void listFileRoundTrip();
    // This slot and the other forwarding ones hand over the tables of the class tests, so a row
    // added there is tested here too.
    void readListFileTakesCompleteEntries_data() { openReads_data(); }
    void readListFileTakesCompleteEntries();
    void readListFileRefusesWhatOpenRefuses_data() { openAnyFileGivesAClearResult_data(); }
    void readListFileRefusesWhatOpenRefuses();

private:
    QString path(const QString& fileName) const { return m_dir->filePath(fileName); }
    QString write(const QByteArray& bytes, const QString& fileName = "list.xml") const;
    /// A file of the kind the table names (file, folder, fifo, device, large) holding content.
    QString place(const QString& kind, const QByteArray& content) const;

    std::unique_ptr<QTemporaryDir> m_dir;
};

// QtTest calls this before each row as well as before each test without a table. Assigning the new
// folder deletes the previous one with its content, so a list.xml left by one row cannot satisfy
// the next.
void TestXMLComputerList::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the full path of the new file. QVERIFY returns without a value and cannot be used here,
// so a failed write ends the program. The file is closed on return, before the caller opens the
// path.
QString TestXMLComputerList::write(const QByteArray& bytes, const QString& fileName) const
{
    QFile file(path(fileName));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write the fixture");
    return file.fileName();
}

void TestXMLComputerList::roundTrip_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::newRow("empty list") << Entries{};
    QTest::newRow("plain") << Entries{{"PC-1", "00-01-06-98-91-2A", "ABC123"},
                                      {"PC-2", "00-01-06-98-91-2B", ""}};
    QTest::newRow("markup characters")
        << Entries{{"A&B <\"C\"> 'D'", "00-01-06-98-91-2A", "<&\">"}};
    QTest::newRow("chinese") << Entries{{"办公室电脑", "00-01-06-98-91-2A", "开机"}};
    // XML turns a literal tab or line break in an attribute into a space on reading, so these
    // values survive only as character references. The value of two spaces shows that nothing is
    // trimmed.
    QTest::newRow("spaces, tab, line break") << Entries{{" a\tb\r\nc ", "  ", " "}};
    QTest::newRow("same name twice") << Entries{{"PC", "1", ""}, {"PC", "2", ""}};
}

void TestXMLComputerList::roundTrip()
{
    QFETCH(Entries, entries);
    {
        // The writing list lives in its own block and is gone before the file is read, so the
        // comparison rests on what reached the disk.
        CXMLComputerList list;
        QVERIFY(list.createNew());
        for (const Entry& entry : entries)
            list.addComputer(entry.name, entry.mac, entry.sn);
        QCOMPARE(list.getCount(), quint32(entries.size()));
        QVERIFY(list.save(path("list.xml")));
    }
    CXMLComputerList list;
    QVERIFY(list.open(path("list.xml")));
    QCOMPARE(readAll(list), entries);
}

// roundTrip() would accept any form that reads back equal. This test fixes the bytes themselves:
// declaration, escaping, attribute order and root element.
void TestXMLComputerList::exportedFileForm()
{
    CXMLComputerList list;
    QVERIFY(list.createNew());
    list.addComputer("A&B", "00-01-06-98-91-2A", "");
    QVERIFY(list.save(path("list.xml")));
    QFile file(path("list.xml"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY2(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"), bytes);
    // Attributes in the order name, mac, sn; an empty SN is written too.
    QVERIFY2(bytes.contains("<computer name=\"A&amp;B\" mac=\"00-01-06-98-91-2A\" sn=\"\"/>"),
             bytes);
    QVERIFY2(bytes.contains("<computers>") && bytes.contains("</computers>"), bytes);
}

// Documents that must open. The count covers elements named computer directly below a root named
// computers, complete or not; the entries are those among them that have all three attributes.
void TestXMLComputerList::openReads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("count");
    QTest::addColumn<Entries>("entries");
    const Entry pc1{"PC-1", "M1", "S1"};
    QTest::newRow("plain") << QByteArray("<computers><computer name='PC-1' mac='M1' sn='S1'/>"
                                         "</computers>")
                           << 1 << Entries{pc1};
    // Names are matched with their case. The document still opens, as a list of zero computers.
    QTest::newRow("root Computers") << QByteArray("<Computers><computer name='PC-1' mac='M1' "
                                                  "sn='S1'/></Computers>")
                                    << 0 << Entries{};
    QTest::newRow("element Computer") << QByteArray("<computers><Computer name='PC-1' mac='M1' "
                                                    "sn='S1'/></computers>")
                                      << 0 << Entries{};
    QTest::newRow("attribute Name") << QByteArray("<computers><computer Name='PC-1' mac='M1' "
                                                  "sn='S1'/></computers>")
                                    << 1 << Entries{};
    QTest::newRow("nested below another element")
        << QByteArray("<computers><group><computer name='X' mac='M' sn=''/></group>"
                      "<computer name='PC-1' mac='M1' sn='S1'/></computers>")
        << 1 << Entries{pc1};
    QTest::newRow("computer inside computer")
        << QByteArray("<computers><computer name='PC-1' mac='M1' sn='S1'><computer name='X' "
                      "mac='M' sn=''/>text</computer></computers>")
        << 1 << Entries{pc1};
    QTest::newRow("root computer")
        << QByteArray("<computer name='PC-1' mac='M1' sn='S1'/>") << 0 << Entries{};
    // The first element lacks sn, the second name and the third mac. All four count, but only the
    // fourth can be read.
    QTest::newRow("incomplete elements skipped")
        << QByteArray("<computers><computer name='A' mac='M'/><computer mac='M' sn=''/>"
                      "<computer name='B' sn=''/><computer name='PC-1' mac='M1' sn='S1'/>"
                      "</computers>")
        << 4 << Entries{pc1};
    QTest::newRow("empty values, other attributes")
        << QByteArray("<computers><computer id='7' name='' mac='' sn=''/></computers>") << 1
        << Entries{{"", "", ""}};
    // x:computer is not counted, and x:name neither supplies nor replaces the plain name, so one
    // element remains and its name is PC-1.
    QTest::newRow("prefixed names are other names")
        << QByteArray("<computers xmlns:x='urn:x'><x:computer name='A' mac='M' sn=''/>"
                      "<computer x:name='A' name='PC-1' mac='M1' sn='S1'/></computers>")
        << 1 << Entries{pc1};
    QTest::newRow("comments, PIs, CDATA")
        << QByteArray("<?xml version='1.0'?><!-- c --><?pi x?><computers><![CDATA[<computer/>]]>"
                      "<computer name='PC-1' mac='M1' sn='S1'/></computers><!-- end -->")
        << 1 << Entries{pc1};
    QTest::newRow("character references")
        << QByteArray("<computers><computer name='&#x529E;&amp;&lt;&quot;' mac='M' sn='&#9;'/>"
                      "</computers>")
        << 1 << Entries{{"办&<\"", "M", "\t"}};
    // Naming an outside DTD is tolerated and the computer is read without it, whereas the row
    // "external entity" further down must be refused.
    QTest::newRow("external DTD is not fetched")
        << QByteArray("<!DOCTYPE computers SYSTEM \"http://127.0.0.1:9/list.dtd\"><computers>"
                      "<computer name='PC-1' mac='M1' sn='S1'/></computers>")
        << 1 << Entries{pc1};
    // A reader that called itself once per level could run out of stack here. The computer after
    // the nesting must still be found, so giving up midway fails the row.
    QString deep = "<computers>";
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    for (int i = 0; i < 100000; ++i)
        deep += "</a>";
    deep += "<computer name='PC-1' mac='M1' sn='S1'/></computers>";
    QTest::newRow("100,000 levels deep") << deep.toUtf8() << 1 << Entries{pc1};
}

void TestXMLComputerList::openReads()
{
    QFETCH(QByteArray, content);
    QFETCH(int, count);
    QFETCH(Entries, entries);
    CXMLComputerList list;
    QVERIFY(list.open(write(content)));
    QCOMPARE(list.getCount(), quint32(count));
    QCOMPARE(readAll(list), entries);
}

// Input that must be refused. The kind tells place() what to create; "missing" matches none of its
// branches, so the path it returns names nothing.
void TestXMLComputerList::openAnyFileGivesAClearResult_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("content");
    const QByteArray good = "<computers><computer name='PC-1' mac='M1' sn=''/></computers>";
    QTest::newRow("missing") << "missing" << QByteArray();
    QTest::newRow("folder") << "folder" << QByteArray();
    // Nothing writes to the pipe, so a plain blocking open for reading would wait forever and hang
    // the test.
    QTest::newRow("named pipe") << "fifo" << QByteArray();
    QTest::newRow("device") << "device" << QByteArray();
    QTest::newRow("empty") << "file" << QByteArray();
    QTest::newRow("not XML") << "file" << QByteArray("PC-1,00-01-06-98-91-2A,\n");
    // The length is given because the literal contains zero bytes. Without it the array would end
    // at the first of them, after 8 of the 11 bytes.
    QTest::newRow("binary") << "file" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0", 11);
    QTest::newRow("cut short") << "file" << good.left(good.size() - 5);
    QTest::newRow("content after the root") << "file" << good + "<computers/>";
    QTest::newRow("undeclared prefix") << "file" << QByteArray("<computers><x:a/></computers>");
    QTest::newRow("billion laughs") << "file" << billionLaughs();
    QTest::newRow("quadratic blow-up") << "file" << quadraticBlowup();
    QTest::newRow("external entity")
        << "file"
        << QByteArray("<!DOCTYPE computers [<!ENTITY e SYSTEM \"file:///etc/hostname\">]>"
                      "<computers><computer name='&e;' mac='M' sn=''/></computers>");
    // This entity stands for just two characters and the document is refused all the same, so the
    // amount of expansion is not what decides.
    QTest::newRow("harmless internal entity")
        << "file"
        << QByteArray("<!DOCTYPE computers [<!ENTITY e \"PC\">]>"
                      "<computers><computer name='&e;' mac='M' sn=''/></computers>");
    QTest::newRow("unsupported encoding")
        << "file" << QByteArray("<?xml version='1.0' encoding='x-no-such'?>") + good;
    // C3 opens a two-byte sequence that 28 cannot complete. Position 30 lies inside the name
    // value, between "PC-" and "1".
    QTest::newRow("bad UTF-8") << "file" << good.left(30) + "\xC3\x28" + good.mid(30);
    QTest::newRow("too large") << "large" << good;
}

void TestXMLComputerList::openAnyFileGivesAClearResult()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    const QString file = place(kind, content);
    CXMLComputerList list;
    QVERIFY(!list.open(file));
    QCOMPARE(list.getCount(), quint32(0));
    QString name = "kept";
    QString mac = "kept";
    QString sn = "kept";
    QVERIFY(!list.getComputer(0, name, mac, sn));
    QCOMPARE(name + mac + sn, "keptkeptkept");
}

// Creates what the kind names and returns the path to open. A failed setup ends the program,
// because a missing fixture would let the tests that expect a refusal pass for the wrong reason.
QString TestXMLComputerList::place(const QString& kind, const QByteArray& content) const
{
    const QString file = path("list.xml");
    if (kind == "file") {
        write(content);
    } else if (kind == "folder") {
        if (!QDir().mkpath(file))
            qFatal("cannot make the folder");
    } else if (kind == "fifo") {
        if (::mkfifo(QFile::encodeName(file).constData(), 0600) != 0)
            qFatal("cannot make the named pipe");
    } else if (kind == "device") {
        return "/dev/zero";
    } else if (kind == "large") {
        // A valid start, then zeros up to more than any list needs: a sparse file, quick to make.
        QFile large(write(content));
        if (!large.resize(17 * 1024 * 1024))
            qFatal("cannot grow the file");
    }
    return file;
}

// A false result from getComputer() does not mean that its strings are untouched: what was read
// before the gap is already stored. A caller must not rely on them after a failure.
void TestXMLComputerList::openStopsAtMissingAttribute()
{
    CXMLComputerList list;
    QVERIFY(list.open(write("<computers><computer name='A' sn='S'/></computers>")));
    QString name = "old";
    QString mac = "old";
    QString sn = "old";
    // Read in the order name, mac, sn: the name is read before the missing MAC ends the reading.
    QVERIFY(!list.getComputer(0, name, mac, sn));
    QCOMPARE(name, "A");
    QCOMPARE(mac, "old");
    QCOMPARE(sn, "old");
    QVERIFY(!list.getComputer(1, name, mac, sn));
    QCOMPARE(name, "A");
}

// One body in different byte forms, and each row must yield the same entry. Where the bytes or
// their mark disagree with the declared name, the bytes are expected to win.
void TestXMLComputerList::encodings_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("needs"); // an encoding this Qt may lack
    const QString body = "<computers><computer name='办公室 PC' mac='M1' sn='开机'/></computers>";
    const auto decl = [](const char* encoding) {
        return QString("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(encoding);
    };
    using E = QStringConverter::Encoding;
    const QByteArray none;
    QTest::newRow("UTF-8 without declaration") << body.toUtf8() << none;
    QTest::newRow("UTF-8 with BOM") << "\xEF\xBB\xBF" + (decl("UTF-8") + body).toUtf8() << none;
    QTest::newRow("UTF-8 declared UTF-16") << (decl("UTF-16") + body).toUtf8() << none;
    QTest::newRow("UTF-16LE BOM declared UTF-8")
        << utf16(decl("UTF-8") + body, E::Utf16LE, true) << none;
    QTest::newRow("UTF-16BE BOM declared UTF-16")
        << utf16(decl("UTF-16") + body, E::Utf16BE, true) << none;
    QTest::newRow("UTF-16LE no BOM") << utf16(decl("UTF-16") + body, E::Utf16LE, false) << none;
    QTest::newRow("UTF-16BE no BOM, no declaration") << utf16(body, E::Utf16BE, false) << none;
    QTest::newRow("UTF-32LE BOM") << utf16(decl("UTF-32") + body, E::Utf32LE, true) << none;
    // These files carry no byte order mark, so the declared name has to tell the encoding. If this
    // Qt has no such encoder the row holds empty bytes, and encodings() skips it when the decoder
    // is lacking too.
    for (const char* name : {"GBK", "GB2312", "gb18030"}) {
        QStringEncoder encoder(name);
        const QByteArray bytes = encoder.isValid() ? encoder.encode(decl(name) + body) : none;
        QTest::newRow(name) << bytes << QByteArray(name);
    }
}

void TestXMLComputerList::encodings()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, needs);
    if (!needs.isEmpty() && !QStringDecoder(needs.constData()).isValid())
        QSKIP("this Qt has no decoder for the encoding");
    CXMLComputerList list;
    QVERIFY(list.open(write(content)));
    QCOMPARE(readAll(list), Entries({{"办公室 PC", "M1", "开机"}}));
}

void TestXMLComputerList::declaredEncoding_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::newRow("double quotes")
        << QByteArray("<?xml version=\"1.0\" encoding=\"GBK\"?><a/>") << QByteArray("GBK");
    QTest::newRow("single quotes, spaces")
        << QByteArray("<?xml version='1.0'\n encoding = 'gb2312' ?>") << QByteArray("gb2312");
    QTest::newRow("none") << QByteArray("<?xml version='1.0'?><a/>") << QByteArray();
    QTest::newRow("no declaration") << QByteArray("<a encoding='GBK'/>") << QByteArray();
    QTest::newRow("unclosed quote")
        << QByteArray("<?xml version='1.0' encoding='GBK?>") << QByteArray();
    QTest::newRow("bad name") << QByteArray("<?xml version='1.0' encoding='G B'?>") << QByteArray();
}

void TestXMLComputerList::declaredEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    // The leading :: is needed: inside the class the plain name means this test slot, which hides
    // the free function.
    QCOMPARE(::declaredEncoding(bytes), encoding);
}

// Before createNew() or open() the list has no document: an added computer is dropped without an
// error, and save() fails and creates no file.
void TestXMLComputerList::withoutDocument()
{
    CXMLComputerList list;
    QCOMPARE(list.getCount(), quint32(0));
    QString name = "kept";
    QString mac;
    QString sn;
    QVERIFY(!list.getComputer(0, name, mac, sn));
    QCOMPARE(name, "kept");
    list.addComputer("PC-1", "M", "");
    QCOMPARE(list.getCount(), quint32(0));
    QVERIFY(!list.save(path("list.xml")));
    QVERIFY(!QFile::exists(path("list.xml")));

    // close() returns to the same state and writes nothing.
    QVERIFY(list.createNew());
    list.addComputer("PC-1", "M", "");
    list.close();
    QCOMPARE(list.getCount(), quint32(0));
    QVERIFY(!list.save(path("list.xml")));
    QVERIFY(QDir(m_dir->path()).isEmpty());
}

void TestXMLComputerList::unreadDocumentTakesNoComputers()
{
    CXMLComputerList list;
    QVERIFY(!list.open(path("missing.xml")));
    list.addComputer("PC-1", "M", "");
    QCOMPARE(list.getCount(), quint32(0));
    QVERIFY(!list.save(path("out.xml")));
    QVERIFY(!QFile::exists(path("out.xml")));
}

// createNew() and open() drop the current document with its unsaved additions. Comparing the bytes
// before and after shows that PC-2 did not reach the opened file.
void TestXMLComputerList::reopeningDropsTheFirstDocument()
{
    const QString file = write("<computers><computer name='PC-1' mac='M1' sn=''/></computers>");
    const QByteArray before = [&file] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    CXMLComputerList list;
    QVERIFY(list.open(file));
    list.addComputer("PC-2", "M2", "");
    QCOMPARE(list.getCount(), quint32(2));
    QVERIFY(list.createNew());
    QCOMPARE(list.getCount(), quint32(0));
    list.addComputer("PC-3", "M3", "");
    QVERIFY(list.createNew());
    QCOMPARE(list.getCount(), quint32(0));
    QVERIFY(list.open(file));
    QCOMPARE(readAll(list), Entries({{"PC-1", "M1", ""}}));
    QFile after(file);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QCOMPARE(after.readAll(), before);
}

void TestXMLComputerList::failedSaveKeepsTheOldFile()
{
    CXMLComputerList good;
    QVERIFY(good.createNew());
    good.addComputer("PC-1", "M1", "");
    QVERIFY(good.save(path("list.xml")));

    // A control character cannot be written in XML 1.0: the save fails as a whole.
    CXMLComputerList bad;
    QVERIFY(bad.createNew());
    // The valid entry comes first, so a save that wrote straight into the target would have
    // overwritten the old content before it met the bad name.
    bad.addComputer("PC-2", "M2", "");
    bad.addComputer(QString("PC\x01"), "M3", "");
    QVERIFY(!bad.save(path("list.xml")));
    QVERIFY(!bad.save(path("no such folder/list.xml")));
    QVERIFY(!bad.save(QString()));

    CXMLComputerList reread;
    QVERIFY(reread.open(path("list.xml")));
    QCOMPARE(readAll(reread), Entries({{"PC-1", "M1", ""}}));
    // Hidden files are listed as well, so a temporary file left behind by one of the failed saves
    // would show up.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"list.xml"});
}

void TestXMLComputerList::listFileRoundTrip()
{
    QFETCH(Entries, entries);
    ComputerList list;
    for (const Entry& entry : entries)
        list.append({entry.name, entry.mac, entry.sn});
    QVERIFY(saveListFile(path("list.xml"), list));
    const std::optional<ComputerList> read = readListFile(path("list.xml"));
    QVERIFY(read);
    QCOMPARE(*read, list);
}

// The count column of the shared table is not fetched, since readListFile() returns just the
// complete entries. A document with none of them gives an empty list, which is not the same as an
// empty optional.
void TestXMLComputerList::readListFileTakesCompleteEntries()
{
    QFETCH(QByteArray, content);
    QFETCH(Entries, entries);
    const std::optional<ComputerList> read = readListFile(write(content));
    QVERIFY(read);
    QCOMPARE(entriesOf(*read), entries);
}

// A refusal is an empty optional. No partial list comes back, even for the file cut short after
// its one complete computer.
void TestXMLComputerList::readListFileRefusesWhatOpenRefuses()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QVERIFY(!readListFile(place(kind, content)));
}

// Starts a QCoreApplication without a GUI, so the test needs no display. The moc output is
// included below because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestXMLComputerList)
#include "tst_xmlcomputerlist.moc"
