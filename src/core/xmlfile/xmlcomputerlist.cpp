#include "core/xmlfile/xmlcomputerlist.h"

#include "core/xmlfile/regularfile.h"
#include "core/xmlfile/xmltextdecoder.h"

#include <algorithm>
#include <new>
#include <optional>
#include <QList>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

/// What the class keeps of a file: whether its root is `computers`, and each `computer` child of
/// that root with whichever of the three attributes it has.
struct CXMLComputerList::Document
{
    struct Computer
    {
        std::optional<QString> name;
        std::optional<QString> mac;
        std::optional<QString> sn;
        // The delivery options, optional attributes that readers of the three skip.
        std::optional<QString> to;
        std::optional<QString> port;
        std::optional<QString> password;
    };

    bool hasRoot = false;
    QList<Computer> computers;
};

namespace {

using Document = CXMLComputerList::Document;

// Far beyond any real list (10,000 computers take well under 1 MiB), and small enough that reading
// a file cannot exhaust memory.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;

const QString kRootElement = QStringLiteral("computers");
const QString kComputerElement = QStringLiteral("computer");
const QString kNameAttribute = QStringLiteral("name");
const QString kMACAttribute = QStringLiteral("mac");
const QString kSNAttribute = QStringLiteral("sn");
const QString kToAttribute = QStringLiteral("to");
const QString kPortAttribute = QStringLiteral("port");
const QString kPasswordAttribute = QStringLiteral("password");

// The document an empty list starts from.
const QString kSeedText =
    QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\r\n<computers>\r\n</computers>");

Document::Computer readComputer(const QXmlStreamAttributes& attributes)
{
    Document::Computer computer;
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringView name = attribute.qualifiedName();
        if (name == kNameAttribute)
            computer.name = attribute.value().toString();
        else if (name == kMACAttribute)
            computer.mac = attribute.value().toString();
        else if (name == kSNAttribute)
            computer.sn = attribute.value().toString();
        else if (name == kToAttribute)
            computer.to = attribute.value().toString();
        else if (name == kPortAttribute)
            computer.port = attribute.value().toString();
        else if (name == kPasswordAttribute)
            computer.password = attribute.value().toString();
    }
    return computer;
}

// Fills document from a whole well-formed text; false for anything else. A document type with
// entity declarations is refused before any entity is expanded: a few nested entities can grow
// into gigabytes, and a list file has no use for them. External entities are never loaded.
bool parseDocument(const QString& text, Document& document)
{
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                return false;
            break;
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1)
                document.hasRoot = reader.qualifiedName() == kRootElement;
            else if (depth == 2 && document.hasRoot && reader.qualifiedName() == kComputerElement)
                document.computers.append(readComputer(reader.attributes()));
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

void writeComputer(QXmlStreamWriter& writer, const Document::Computer& computer)
{
    writer.writeEmptyElement(kComputerElement);
    if (computer.name)
        writer.writeAttribute(kNameAttribute, *computer.name);
    if (computer.mac)
        writer.writeAttribute(kMACAttribute, *computer.mac);
    if (computer.sn)
        writer.writeAttribute(kSNAttribute, *computer.sn);
    if (computer.to)
        writer.writeAttribute(kToAttribute, *computer.to);
    if (computer.port)
        writer.writeAttribute(kPortAttribute, *computer.port);
    if (computer.password)
        writer.writeAttribute(kPasswordAttribute, *computer.password);
}

// Set only when given, so that a computer without options is written as it always was.
std::optional<QString> setOrNone(const QString& value)
{
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

} // namespace

CXMLComputerList::CXMLComputerList() = default;

CXMLComputerList::~CXMLComputerList()
{
    close();
}

bool CXMLComputerList::open(const QString& path)
{
    close();
    try {
        m_document = std::make_unique<Document>();
        // Whatever cannot be read leaves the document empty: the caller then reads no computers.
        const std::optional<QByteArray> bytes = readRegularFile(path, kMaxFileBytes);
        if (!bytes)
            return false;
        const std::optional<QString> text = decodeXmlText(*bytes);
        if (!text)
            return false;
        Document document;
        if (!parseDocument(*text, document))
            return false;
        *m_document = std::move(document);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CXMLComputerList::createNew()
{
    close();
    try {
        auto document = std::make_unique<Document>();
        if (!parseDocument(kSeedText, *document))
            return false;
        m_document = std::move(document);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

quint32 CXMLComputerList::getCount() const
{
    return m_document ? static_cast<quint32>(m_document->computers.size()) : 0;
}

bool CXMLComputerList::getComputer(quint32 index, QString& name, QString& mac, QString& sn) const
{
    if (index >= getCount())
        return false;
    // Read in this order, stopping at the first missing attribute; what was read stays read.
    const Document::Computer& computer = m_document->computers.at(index);
    if (!computer.name)
        return false;
    name = *computer.name;
    if (!computer.mac)
        return false;
    mac = *computer.mac;
    if (!computer.sn)
        return false;
    sn = *computer.sn;
    return true;
}

void CXMLComputerList::addComputer(const QString& name, const QString& mac, const QString& sn)
{
    addComputer(name, mac, sn, {});
}

void CXMLComputerList::addComputer(const QString& name, const QString& mac, const QString& sn,
                                   const DeliveryOptions& options)
{
    if (!m_document || !m_document->hasRoot)
        return;
    m_document->computers.append({name, mac, sn, setOrNone(options.destination),
                                  setOrNone(deliveryPortText(options.port)),
                                  setOrNone(options.password)});
}

DeliveryOptions CXMLComputerList::getOptions(quint32 index) const
{
    DeliveryOptions options;
    if (index >= getCount())
        return options;
    const Document::Computer& computer = m_document->computers.at(index);
    options.destination = computer.to.value_or(QString());
    options.port = readDeliveryPort(computer.port.value_or(QString())).value_or(0);
    options.password = computer.password.value_or(QString());
    return options;
}

bool CXMLComputerList::save(const QString& path)
{
    if (!m_document)
        return false;
    // A document that was not read has no root element, and without one there is no XML to write.
    if (!m_document->hasRoot)
        return false;
    // Written beside the target and renamed over it only when complete, so a failed save never
    // leaves a truncated file where a good one stood.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A SecureOn password is a secret: a file holding one is for its owner's eyes only.
    const auto& computers = m_document->computers;
    if (std::any_of(computers.cbegin(), computers.cend(), [](const Document::Computer& computer) {
            return computer.password.has_value();
        }))
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QXmlStreamWriter writer(&file);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(kRootElement);
    for (const Document::Computer& computer : std::as_const(m_document->computers))
        writeComputer(writer, computer);
    writer.writeEndElement();
    writer.writeEndDocument();
    // The writer fails on a text XML cannot hold (control characters, broken surrogates) and on a
    // device error; the target then stays as it was.
    if (writer.hasError()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void CXMLComputerList::close()
{
    m_document.reset();
}
