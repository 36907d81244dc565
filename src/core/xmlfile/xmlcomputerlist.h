#pragma once

#include "core/list/deliveryoptions.h"

#include <memory>
#include <QString>

/// An XML computer list file: root element `computers`, one `computer` element per computer with
/// the attributes `name`, `mac` and `sn`, and optionally `to`, `port` and `password` (the
/// computer's delivery options, which readers of the three pass over). Holds at most one document.
class CXMLComputerList
{
public:
    CXMLComputerList();
    virtual ~CXMLComputerList();
    CXMLComputerList(const CXMLComputerList&) = delete;
    CXMLComputerList& operator=(const CXMLComputerList&) = delete;

    /// Reads a file. A missing, unreadable or unacceptable file still gives an (empty) document and
    /// false, so that the caller reads a count of 0.
    bool open(const QString& path);
    /// Starts an empty list.
    bool createNew();
    quint32 getCount() const;
    /// True when the computer at index has all three attributes; outputs untouched when index is
    /// not below the count.
    bool getComputer(quint32 index, QString& name, QString& mac, QString& sn) const;
    void addComputer(const QString& name, const QString& mac, const QString& sn);
    /// As above, with the options that are set as attributes.
    void addComputer(const QString& name, const QString& mac, const QString& sn,
                     const DeliveryOptions& options);
    /// The options of the computer at index; a port that can't be read is none. Empty when index
    /// is not below the count.
    DeliveryOptions getOptions(quint32 index) const;
    /// Writes the document atomically, readable by its owner only when it holds a password: on
    /// failure a file already at path stays as it was. False
    /// also without a document, or with one that open could not read.
    bool save(const QString& path);
    void close();

    /// What is kept of a file; defined in the source.
    struct Document;

private:
    std::unique_ptr<Document> m_document;
};
