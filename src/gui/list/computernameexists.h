#pragma once

#include <QEvent>
#include <QString>

/// The entry dialog's question to its parent: is a computer of this name listed already? Sent
/// synchronously with QCoreApplication::sendEvent; the parent answers in its event() override by
/// calling setExists() and accepting the event.
class ComputerNameExistsEvent final : public QEvent
{
public:
    static constexpr QEvent::Type UM_COMPUTER_NAME_EXISTS =
        static_cast<QEvent::Type>(QEvent::User + 1);

    explicit ComputerNameExistsEvent(const QString& name)
        : QEvent(UM_COMPUTER_NAME_EXISTS)
        , m_strName(name)
    {}

    const QString& name() const { return m_strName; }
    /// The receiver's answer; false until answered.
    bool exists() const { return m_bExists; }
    void setExists(bool exists) { m_bExists = exists; }

    ComputerNameExistsEvent* clone() const override { return new ComputerNameExistsEvent(*this); }

protected:
    ComputerNameExistsEvent(const ComputerNameExistsEvent&) = default;

private:
    QString m_strName;
    bool m_bExists = false;
};
